#include "runtime/kit/QNZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kCopyBufferSize = 256 * 1024;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// One entry of an archive being written.
struct SourceEntry {
  std::string name;  // "a/b.txt", folders "a/"
  fs::path file;     // empty for folders
  mode_t mode = 0;   // type and permission bits
};

void setError(ns::Error* error, QNZipArchive::ErrorCode code, const std::string& text) {
  if (error)
    *error =
        ns::Error(QNZipArchive::kErrorDomain, code, Json{{ns::kLocalizedDescriptionKey, text}});
}

// libzip removes an archive that ends up without entries, so an empty one is written directly:
// the end-of-central-directory record alone.
bool writeEmptyArchive(const std::string& path) {
  ns::Data record(22, 0);
  const std::uint8_t signature[] = {0x50, 0x4b, 0x05, 0x06};
  std::copy(std::begin(signature), std::end(signature), record.begin());
  return ns::FileManager::writeData(record, path, true).ok();
}

bool writeArchive(const std::string& path, const std::vector<SourceEntry>& entries) {
  if (path.empty()) return false;
  if (entries.empty()) return writeEmptyArchive(path);
  int code = 0;
  ZipHandle archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) return false;
  for (const SourceEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.file.empty()) {
      index = zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      zip_source_t* source = zip_source_file(archive.get(), entry.file.c_str(), 0, 0);
      if (!source) return false;
      index = zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
      if (index < 0) {
        zip_source_free(source);
        return false;
      }
      if (zip_set_file_compression(archive.get(), index, ZIP_CM_DEFLATE, kCompressionLevel) != 0) {
        return false;
      }
    }
    if (index < 0) return false;
    zip_file_set_external_attributes(archive.get(), index, 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(entry.mode) << 16);
  }
  // zip_close writes the archive beside the target and renames it into place; on failure the
  // handle stays open and is discarded.
  if (zip_close(archive.get()) != 0) return false;
  archive.release();
  return true;
}

mode_t modeOf(const fs::file_status& status, mode_t type) {
  return type | (static_cast<mode_t>(status.permissions()) & 0777);
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Collects the folder's items, sorted by name so archives of the same tree are the same.
bool collect(const fs::path& folder, const std::string& prefix, const fs::path& root,
             const fs::path& archive, std::vector<SourceEntry>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> items;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    items.push_back(*it);
  }
  if (ec) return false;
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& item : items) {
    const std::string name = prefix + item.path().filename().string();
    fs::file_status status = item.symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(status)) {
      out.push_back({name + "/", {}, modeOf(status, S_IFDIR)});
      if (!collect(item.path(), name + "/", root, archive, out)) return false;
    } else if (fs::is_regular_file(status)) {
      if (!sameFile(item.path(), archive))
        out.push_back({name, item.path(), modeOf(status, S_IFREG)});
    } else if (fs::is_symlink(status)) {
      fs::path target = fs::canonical(item.path(), ec);
      if (ec) continue;
      fs::file_status targetStatus = fs::status(target, ec);
      if (!ec && fs::is_regular_file(targetStatus) &&
          ns::isPathWithin(target, root, ns::EqualPath::kOutside) && !sameFile(target, archive)) {
        out.push_back({name, target, modeOf(targetStatus, S_IFREG)});
      }
    }
  }
  return true;
}

// --- Extraction -------------------------------------------------------------------------------

struct Item {
  zip_uint64_t index = 0;
  std::vector<std::string> components;
  bool directory = false;
  mode_t permissions = 0;
  std::optional<std::time_t> mtime;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Splits an entry name into the components it lands on; nothing when it is absolute or climbs
// out of the destination.
std::optional<std::vector<std::string>> safeComponents(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out.emplace_back(part);
    start = slash + 1;
  }
  return out;
}

// Opens (making them as needed) the folders `components[0, count)` below `root`, never following
// a symbolic link on the way.
Fd openFolders(int root, const std::vector<std::string>& components, std::size_t count) {
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
    const char* part = components[i].c_str();
    if (::mkdirat(current.get(), part, 0755) != 0 && errno != EEXIST) return Fd();
    current = Fd(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// Writes one file entry into the open folder `folder` through a temporary file renamed over the
// final name, so an existing file (or a link of that name) is replaced, never written through.
bool extractFile(zip_t* archive, const Item& item, int folder, bool overwrite, ns::Error* error) {
  const std::string& name = item.components.back();
  struct stat existing;
  if (!overwrite && ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return true;
  }
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  Fd out;
  for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
    temporary = ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    out = Fd(::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0 && errno != EEXIST) break;
  }
  if (out.get() < 0) {
    setError(error, QNZipArchive::kErrorWriteFailed, "cannot create " + name);
    return false;
  }
  auto discard = [&] {
    out.reset();
    ::unlinkat(folder, temporary.c_str(), 0);
  };
  zip_file_t* entry = zip_fopen_index(archive, item.index, 0);
  if (!entry) {
    discard();
    setError(error, QNZipArchive::kErrorReadFailed, "cannot read the entry for " + name);
    return false;
  }
  std::vector<char> buffer(kCopyBufferSize);
  bool ok = true;
  for (;;) {
    zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    if (n < 0) {
      ok = false;
      setError(error, QNZipArchive::kErrorReadFailed, "damaged data for " + name);
      break;
    }
    if (n == 0) break;
    for (zip_int64_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        setError(error, QNZipArchive::kErrorWriteFailed, "cannot write " + name);
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  zip_fclose(entry);
  if (ok) {
    ::fchmod(out.get(), item.permissions);
    if (item.mtime) {
      std::array<timespec, 2> times{timespec{*item.mtime, 0}, timespec{*item.mtime, 0}};
      ::futimens(out.get(), times.data());
    }
    ok = ::close(out.release()) == 0;
    if (!ok) setError(error, QNZipArchive::kErrorWriteFailed, "cannot write " + name);
  }
  if (ok && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    ok = false;
    setError(error, QNZipArchive::kErrorWriteFailed, "cannot replace " + name);
  }
  if (!ok) discard();
  return ok;
}

}  // namespace

bool QNZipArchive::createZipFileAtPath(const std::string& path,
                                       const std::vector<std::string>& paths) {
  std::vector<SourceEntry> entries;
  for (const std::string& file : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    std::string name = fs::path(file).filename().string();
    if (name.empty()) return false;
    entries.push_back({name, fs::path(file), modeOf(status, S_IFREG)});
  }
  return writeArchive(path, entries);
}

bool QNZipArchive::createZipFileAtPath(const std::string& path, const std::string& directoryPath) {
  std::error_code ec;
  fs::path root = fs::canonical(directoryPath, ec);
  if (ec || !fs::is_directory(root, ec)) return false;
  std::vector<SourceEntry> entries;
  if (!collect(root, "", root, fs::path(path), entries)) return false;
  return writeArchive(path, entries);
}

bool QNZipArchive::unzipFileAtPath(const std::string& path, const std::string& destination,
                                   bool overwrite, const std::optional<std::string>& password,
                                   ns::Error* error) {
  int code = 0;
  ZipHandle archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    setError(error, kErrorOpenFailed, "not a readable zip archive");
    return false;
  }
  if (password) zip_set_default_password(archive.get(), password->c_str());

  // Every entry is checked before anything is written, so a hostile archive leaves no trace.
  std::vector<Item> items;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (!name) {
      setError(error, kErrorOpenFailed, "damaged central directory");
      return false;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes);
    const mode_t unixMode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    auto components = safeComponents(name);
    if (!components || (unixMode & S_IFMT) == S_IFLNK) {
      setError(error, kErrorUnsafeEntry, std::string("refused entry ") + name);
      return false;
    }
    if (components->empty()) continue;
    Item item;
    item.index = index;
    item.components = std::move(*components);
    item.directory = std::string_view(name).back() == '/';
    mode_t permissions = unixMode & 0777;
    if (item.directory) {
      item.permissions = (permissions ? permissions : 0755) | 0700;
    } else {
      item.permissions = permissions ? permissions : 0644;
    }
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME)) {
      item.mtime = stat.mtime;
    }
    items.push_back(std::move(item));
  }

  std::error_code ec;
  fs::create_directories(destination, ec);
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    setError(error, kErrorWriteFailed, "cannot open the destination folder");
    return false;
  }
  // Entries of one folder usually follow each other: keep the last folder open.
  std::vector<std::string> openedPath;
  Fd opened;
  for (const Item& item : items) {
    std::size_t depth = item.directory ? item.components.size() : item.components.size() - 1;
    std::vector<std::string> folderPath(item.components.begin(),
                                        item.components.begin() + static_cast<long>(depth));
    if (opened.get() < 0 || folderPath != openedPath) {
      opened = openFolders(root.get(), item.components, depth);
      openedPath = folderPath;
      if (opened.get() < 0) {
        setError(error, kErrorWriteFailed, "cannot make the folder for an entry");
        return false;
      }
    }
    if (item.directory) {
      ::fchmod(opened.get(), item.permissions);
      continue;
    }
    if (!extractFile(archive.get(), item, opened.get(), overwrite, error)) return false;
  }
  return true;
}
