#include "runtime/kit/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/Log.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "runtime/kit/WorkFolder.h"
#include "runtime/kit/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

using SourceEntry = omvi::kit::ZipWriter::Entry;

ns::Error zipArchiveError(omvi::kit::ZipArchive::ErrorCode code, const std::string& text) {
  return ns::Error(omvi::kit::ZipArchive::kErrorDomain, code,
                   Json{{ns::kLocalizedDescriptionKey, text}});
}

// The archive is written in the work folder and renamed into place whole, so no half-written
// archive ever stands under its name.
bool writeArchive(const std::string& path, const std::vector<SourceEntry>& entries) {
  if (path.empty()) return false;
  ns::WorkSession::Record record;
  const auto job = omvi::kit::WorkFolder::makeJobFolder(path, "zip", &record);
  if (!job) return false;
  const fs::path temporary = *job / "archive";
  int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && omvi::kit::ZipWriter::write(fd, entries);
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  std::error_code ec;
  fs::remove_all(*job, ec);
  return ok;
}

mode_t modeOf(const fs::file_status& status, mode_t type) {
  return type | (static_cast<mode_t>(status.permissions()) & 0777);
}

std::uint64_t fileSize(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::time_t mtimeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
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
      // The work folder holds the archive being written.
      if (sameFile(item.path(), omvi::kit::WorkFolder::rootPath())) continue;
      out.push_back({name + "/", {}, modeOf(status, S_IFDIR), 0, mtimeOf(item.path())});
      if (!collect(item.path(), name + "/", root, archive, out)) return false;
    } else if (fs::is_regular_file(status)) {
      if (!sameFile(item.path(), archive)) {
        out.push_back({name, item.path(), modeOf(status, S_IFREG), fileSize(item.path()),
                       mtimeOf(item.path())});
      }
    } else if (fs::is_symlink(status)) {
      fs::path target = fs::canonical(item.path(), ec);
      if (ec) continue;
      fs::file_status targetStatus = fs::status(target, ec);
      if (!ec && fs::is_regular_file(targetStatus) &&
          ns::isPathWithin(target, root, ns::EqualPath::kOutside) && !sameFile(target, archive)) {
        out.push_back(
            {name, target, modeOf(targetStatus, S_IFREG), fileSize(target), mtimeOf(target)});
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
  std::uint64_t size = 0;  // as the archive declares it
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

// Opens the existing folders `components[0, count)` below `root` without making any, never
// following a symbolic link.
Fd openExistingFolders(int root, const std::vector<std::string>& components, std::size_t count) {
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
    current = Fd(::openat(current.get(), components[i].c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// Writes all of `data`, going on after a short write or an interrupted one.
bool writeFully(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes one file entry as `name` in the staging folder; libzip checks the entry's CRC as the
// last bytes are read, so a written file is a whole, sound one.
ns::Result<void> extractFile(zip_t* archive, const Item& item, int folder,
                             const std::string& name) {
  const std::string shown = item.components.back();
  Fd out(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot create " + shown);
  }
  zip_file_t* entry = zip_fopen_index(archive, item.index, 0);
  if (!entry) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                           "cannot read the entry for " + shown);
  }
  std::vector<char> buffer(kCopyBufferSize);
  ns::Result<void> copied;
  std::uint64_t written = 0;
  for (;;) {
    zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    if (n < 0) {
      copied = zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                               "damaged data for " + shown + ": " + zip_file_strerror(entry));
      break;
    }
    if (n == 0) break;
    // The declared size is what the free-space check trusted: an entry that inflates to more is
    // refused before the excess reaches the disk.
    if (static_cast<std::uint64_t>(n) > item.size - written) {
      copied = zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                               "damaged entry " + shown + ": more data than its declared " +
                                   std::to_string(item.size) + " bytes");
      break;
    }
    written += static_cast<std::uint64_t>(n);
    if (!writeFully(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
      copied = zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot write " + shown);
      break;
    }
  }
  zip_fclose(entry);
  if (copied && written != item.size) {
    copied = zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                             "damaged entry " + shown + ": " + std::to_string(written) +
                                 " bytes instead of " + std::to_string(item.size));
  }
  if (!copied) return copied;
  ::fchmod(out.get(), item.permissions);
  if (item.mtime) {
    std::array<timespec, 2> times{timespec{*item.mtime, 0}, timespec{*item.mtime, 0}};
    ::futimens(out.get(), times.data());
  }
  if (::close(out.release()) != 0) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot write " + shown);
  }
  return {};
}

std::string joined(const std::vector<std::string>& components, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += components[i];
  }
  return out;
}

// What an entry would meet in the destination: nothing, a folder, or something else (a file, a
// link). Links are never followed.
enum class Existing { None, Folder, Other };

Existing existingAt(int root, const std::vector<std::string>& components, std::size_t count) {
  if (count == 0) return Existing::Folder;
  Fd parent = openExistingFolders(root, components, count - 1);
  if (parent.get() < 0) {
    // A missing folder on the way is made later; anything else in the way is a clash.
    for (std::size_t i = 1; i < count; ++i) {
      Existing e = existingAt(root, components, i);
      if (e == Existing::None) return Existing::None;
      if (e == Existing::Other) return Existing::Other;
    }
    return Existing::None;
  }
  struct stat st {};
  if (::fstatat(parent.get(), components[count - 1].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Existing::None;
  }
  return S_ISDIR(st.st_mode) ? Existing::Folder : Existing::Other;
}

// Free bytes for an unprivileged writer on the file system that holds `path` (or its nearest
// existing folder).
std::optional<std::uint64_t> freeSpace(fs::path path) {
  std::error_code ec;
  while (!path.empty() && !fs::exists(path, ec)) path = path.parent_path();
  if (path.empty()) path = ".";
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Journal lines an unzip keeps in its staging folder while it changes the destination, each
// written before the change it names, so a start after a crash can undo a half-done placement:
//   "D <destination>"   first: the destination folder
//   "R <folder>"        a folder on the way to the destination that did not exist before
//   "F <path>"          a folder made inside the destination
//   "K <path> <name>"   what stood at <path> moves to <name> in the staging folder
//   "P <path> <name>"   the staged file <name> moves to <path>
//   "E"                 everything is in place
// Paths and names are written in hex, so any byte may occur in them.
constexpr const char* kJournalName = "journal";

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

class Journal {
 public:
  explicit Journal(int staging)
      : fd_(::openat(staging, kJournalName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
                     0600)) {}
  bool ok() const { return fd_.get() >= 0; }
  bool add(char kind, std::string_view path = {}, std::string_view name = {}) {
    std::string line(1, kind);
    if (!path.empty() || kind != 'E') line += ' ' + hex(path);
    if (!name.empty()) line += ' ' + hex(name);
    line += '\n';
    return ::write(fd_.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

 private:
  Fd fd_;
};

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// The changes made to the destination, journalled, so a failure (or the next start after a
// crash) can put it back as it was.
class Placement {
 public:
  Placement(int root, int staging, Journal& journal)
      : root_(root), staging_(staging), journal_(journal) {}

  // Makes the missing folders of `components[0, count)` and opens the last.
  Fd folders(const std::vector<std::string>& components, std::size_t count) {
    Fd current(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
      const char* part = components[i].c_str();
      struct stat st {};
      if (::fstatat(current.get(), part, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!journal_.add('F', joined(components, i + 1))) return Fd();
        if (::mkdirat(current.get(), part, 0755) == 0) {
          steps_.push_back({Step::MadeFolder, components, i + 1, {}});
        } else if (errno != EEXIST) {
          return Fd();
        }
      }
      current = Fd(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
  }

  // Moves the staged file `staged` to `components` inside the open folder `folder`; whatever
  // was there is kept aside first.
  bool place(int folder, const std::string& staged, const std::vector<std::string>& components) {
    const std::string& name = components.back();
    const std::string path = joined(components, components.size());
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      std::string aside = "kept-" + std::to_string(steps_.size());
      if (!journal_.add('K', path, aside)) return false;
      if (::renameat(folder, name.c_str(), staging_, aside.c_str()) != 0) return false;
      steps_.push_back({Step::KeptAside, components, components.size(), aside});
    }
    if (!journal_.add('P', path, staged)) return false;
    if (::renameat(staging_, staged.c_str(), folder, name.c_str()) != 0) return false;
    steps_.push_back({Step::Placed, components, components.size(), staged});
    return true;
  }

  // Undoes every step, last first. A placed file goes back to the staging folder, so the journal
  // still reads true and undoing it again after a crash changes nothing.
  void rollBack() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      Fd parent = openExistingFolders(root_, it->components, it->count - 1);
      if (parent.get() < 0) continue;
      const char* name = it->components[it->count - 1].c_str();
      switch (it->kind) {
        case Step::MadeFolder:
          ::unlinkat(parent.get(), name, AT_REMOVEDIR);
          break;
        case Step::Placed:
          ::renameat(parent.get(), name, staging_, it->name.c_str());
          break;
        case Step::KeptAside:
          ::renameat(staging_, it->name.c_str(), parent.get(), name);
          break;
      }
    }
    steps_.clear();
  }

 private:
  struct Step {
    enum Kind { MadeFolder, KeptAside, Placed } kind;
    std::vector<std::string> components;
    std::size_t count;
    std::string name;  // in the staging folder
  };
  int root_;
  int staging_;
  Journal& journal_;
  std::vector<Step> steps_;
};

// What the checks let through: the entries to extract, in archive order, and the bytes their
// files declare.
struct CheckedEntries {
  std::vector<Item> items;
  std::uint64_t declaredBytes = 0;
};

// Checks one entry before anything is written: a readable record, a safe name that is no symbolic
// link, no encryption unless a password is given for a method libzip reads, a compression method
// libzip reads. Nothing for an entry that names the destination itself ("./").
ns::Result<std::optional<Item>> checkEntry(zip_t* archive, zip_uint64_t index,
                                           const std::optional<std::string>& password) {
  using omvi::kit::ZipArchive;
  const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (!name) {
    return zipArchiveError(ZipArchive::kErrorOpenFailed, "damaged central directory");
  }
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
  const mode_t unixMode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
  auto components = safeComponents(name);
  if (!components || (unixMode & S_IFMT) == S_IFLNK) {
    return zipArchiveError(ZipArchive::kErrorUnsafeEntry, std::string("refused entry ") + name);
  }
  zip_stat_t stat{};
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) {
    return zipArchiveError(ZipArchive::kErrorOpenFailed, std::string("damaged entry ") + name);
  }
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE &&
      (!password || !zip_encryption_method_supported(stat.encryption_method, 0))) {
    return zipArchiveError(ZipArchive::kErrorUnsupportedEntry,
                           std::string("encrypted entry ") + name);
  }
  if ((stat.valid & ZIP_STAT_COMP_METHOD) &&
      !zip_compression_method_supported(stat.comp_method, 0)) {
    return zipArchiveError(ZipArchive::kErrorUnsupportedEntry,
                           std::string("unsupported compression method ") +
                               std::to_string(stat.comp_method) + " for " + name);
  }
  if (components->empty()) return std::optional<Item>();
  Item item;
  item.index = index;
  item.components = std::move(*components);
  item.directory = std::string_view(name).back() == '/';
  mode_t permissions = unixMode & 0777;
  if (item.directory) {
    item.permissions = (permissions ? permissions : 0755) | 0700;
  } else {
    item.permissions = permissions ? permissions : 0644;
    item.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
  }
  if (stat.valid & ZIP_STAT_MTIME) item.mtime = stat.mtime;
  return std::optional<Item>(std::move(item));
}

// Checks every entry, and that no path of the archive is both a file and a folder.
ns::Result<CheckedEntries> checkEntries(zip_t* archive,
                                        const std::optional<std::string>& password) {
  CheckedEntries checked;
  std::set<std::string> files, folders;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    OMVI_TRY_ASSIGN(std::optional<Item> item,
                    checkEntry(archive, static_cast<zip_uint64_t>(i), password));
    if (!item) continue;
    checked.declaredBytes += item->size;  // none for a folder
    (item->directory ? folders : files).insert(joined(item->components, item->components.size()));
    for (std::size_t depth = 1; depth < item->components.size(); ++depth) {
      folders.insert(joined(item->components, depth));
    }
    checked.items.push_back(std::move(*item));
  }
  for (const std::string& file : files) {
    if (folders.count(file)) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorClash,
                             "\"" + file + "\" is both a file and a folder");
    }
  }
  return checked;
}

// Refuses an archive whose files declare more bytes than the destination's file system has free.
ns::Result<void> checkFreeSpace(const std::string& destination, std::uint64_t declaredBytes) {
  if (auto space = freeSpace(destination); space && declaredBytes > *space) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorNoSpace,
                           "the archive needs " + std::to_string(declaredBytes) + " bytes, " +
                               std::to_string(*space) + " are free");
  }
  return {};
}

// Where one unzip works: a staging folder on the destination's file system (moving a file in is a
// rename) whose journal lets the next start finish the undoing when this process dies half-way,
// and the destination folder, made with the missing folders on the way to it.
class UnzipStage {
 public:
  // Makes the staging folder, journals the destination and the folders on the way that do not
  // exist yet, then makes those folders and opens the destination. Leaves nothing on failure.
  ns::Result<void> prepare(const std::string& destination) {
    std::error_code ec;
    const fs::path target = fs::absolute(fs::path(destination), ec).lexically_normal();
    const fs::path folderPath = target.has_filename() ? target : target.parent_path();
    auto made = omvi::kit::WorkFolder::makeJobFolder(folderPath / "_", "unzip");
    if (!made) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                             "cannot make a staging folder for the destination");
    }
    stagingPath_ = std::move(made).value();
    staging_ = Fd(::open(stagingPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    journal_.emplace(staging_.get());
    for (fs::path p = folderPath; p.has_relative_path() && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path()) {
      madeFolders_.push_back(p);
    }
    bool journalled =
        staging_.get() >= 0 && journal_->ok() && journal_->add('D', folderPath.string());
    for (auto it = madeFolders_.rbegin(); journalled && it != madeFolders_.rend(); ++it) {
      journalled = journal_->add('R', it->string());
    }
    if (!journalled) {
      removeStaging();
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                             "cannot write in the staging folder");
    }
    fs::create_directories(folderPath, ec);
    root_ = Fd(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_.get() < 0) {
      return fail(zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                                  "cannot open the destination folder"));
    }
    return {};
  }

  // Removes the folders made on the way and the staging folder; hands `error` on.
  ns::Error fail(ns::Error error) {
    std::error_code ec;
    for (const fs::path& p : madeFolders_) fs::remove(p, ec);
    removeStaging();
    return error;
  }

  // Journals that everything is in place and removes the staging folder.
  void finish() {
    journal_->add('E');
    removeStaging();
  }

  int root() const { return root_.get(); }
  int staging() const { return staging_.get(); }
  Journal& journal() { return *journal_; }

 private:
  void removeStaging() {
    std::error_code ec;
    fs::remove_all(stagingPath_, ec);
  }

  fs::path stagingPath_;
  Fd staging_;
  std::optional<Journal> journal_;
  std::vector<fs::path> madeFolders_;  // deepest first
  Fd root_;
};

// Refuses an entry that meets something in its way in the destination: a file or a link where it
// needs a folder, or a folder where its file goes.
ns::Result<void> refuseClashesInDestination(int root, const std::vector<Item>& items) {
  for (const Item& item : items) {
    const std::size_t n = item.components.size();
    for (std::size_t depth = 1; depth <= n; ++depth) {
      Existing e = existingAt(root, item.components, depth);
      bool last = depth == n;
      bool clash = last && !item.directory ? e == Existing::Folder : e == Existing::Other;
      if (clash) {
        return zipArchiveError(
            omvi::kit::ZipArchive::kErrorClash,
            "\"" + joined(item.components, depth) + "\" is in the way in the destination");
      }
      if (e == Existing::None) break;
    }
  }
  return {};
}

// Writes every file entry into the staging folder, named by its place in `items`.
ns::Result<void> extractFiles(zip_t* archive, const std::vector<Item>& items, int staging) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].directory) continue;
    OMVI_TRY(extractFile(archive, items[i], staging, std::to_string(i)));
  }
  return {};
}

// Moves everything into place: makes the folders and gives them their modes, and moves each
// staged file to its path, unless something stands there and `overwrite` is off. A failure puts
// back everything changed so far.
ns::Result<void> placeEntries(UnzipStage& stage, const std::vector<Item>& items, bool overwrite) {
  Placement placement(stage.root(), stage.staging(), stage.journal());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    std::size_t depth = item.directory ? item.components.size() : item.components.size() - 1;
    Fd folder = placement.folders(item.components, depth);
    bool ok = folder.get() >= 0;
    if (ok && item.directory) {
      ::fchmod(folder.get(), item.permissions);
      continue;
    }
    if (ok && !overwrite) {
      struct stat st {};
      if (::fstatat(folder.get(), item.components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        continue;
      }
    }
    if (ok) ok = placement.place(folder.get(), std::to_string(i), item.components);
    if (!ok) {
      placement.rollBack();
      return zipArchiveError(
          omvi::kit::ZipArchive::kErrorWriteFailed,
          "cannot move \"" + joined(item.components, item.components.size()) + "\" into place");
    }
  }
  return {};
}

// One line of an unzip's journal, its path and name decoded.
struct JournalLine {
  char kind = 0;
  std::string path;
  std::string name;
};

// The whole lines of the journal in the staging folder; none when there is no journal or a line
// cannot be read.
std::vector<JournalLine> readJournal(int staging) {
  Fd journal(::openat(staging, kJournalName, O_RDONLY | O_CLOEXEC));
  if (journal.get() < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(journal.get(), buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<JournalLine> lines;
  std::size_t start = 0;
  // A line cut short by the crash never happened: it is written before its change.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(text.data() + start, end - start);
    if (line.empty()) continue;
    JournalLine parsed{line[0], {}, {}};
    std::size_t space = line.find(' ', 2);
    if (line.size() > 2) {
      auto path = unhex(line.substr(2, space == std::string_view::npos ? line.npos : space - 2));
      if (!path) return {};
      parsed.path = *path;
    }
    if (space != std::string_view::npos) {
      auto name = unhex(line.substr(space + 1));
      if (!name) return {};
      parsed.name = *name;
    }
    lines.push_back(std::move(parsed));
  }
  return lines;
}

}  // namespace

bool omvi::kit::ZipArchive::createZipFileAtPath(const std::string& path,
                                                const std::vector<std::string>& paths) {
  std::vector<SourceEntry> entries;
  for (const std::string& file : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    std::string name = fs::path(file).filename().string();
    if (name.empty()) return false;
    entries.push_back(
        {name, fs::path(file), modeOf(status, S_IFREG), fileSize(file), mtimeOf(file)});
  }
  return writeArchive(path, entries);
}

bool omvi::kit::ZipArchive::createZipFileAtPath(const std::string& path,
                                                const std::string& directoryPath) {
  std::error_code ec;
  fs::path root = fs::canonical(directoryPath, ec);
  if (ec || !fs::is_directory(root, ec)) return false;
  std::vector<SourceEntry> entries;
  if (!collect(root, "", root, fs::path(path), entries)) return false;
  return writeArchive(path, entries);
}

ns::Result<void> omvi::kit::ZipArchive::unzipFileAtPath(
    const std::string& path, const std::string& destination, bool overwrite,
    const std::optional<std::string>& password) {
  int code = 0;
  ZipHandle archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    // The cause as it is: a missing file is no damaged archive.
    switch (code) {
      case ZIP_ER_NOENT:
        return zipArchiveError(kErrorOpenFailed, "no such file");
      case ZIP_ER_NOZIP:
        return zipArchiveError(kErrorOpenFailed, "not a zip archive");
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
        return zipArchiveError(kErrorOpenFailed, "the file cannot be read");
      default:
        return zipArchiveError(kErrorOpenFailed, "a damaged zip archive");
    }
  }
  if (password) zip_set_default_password(archive.get(), password->c_str());

  // Every entry is checked before anything is written, so a refused archive leaves no trace.
  OMVI_TRY_ASSIGN(const CheckedEntries checked, checkEntries(archive.get(), password));
  OMVI_TRY(checkFreeSpace(destination, checked.declaredBytes));

  // Files are written into the staging folder, then moved into place; any failure puts
  // everything back.
  UnzipStage stage;
  OMVI_TRY(stage.prepare(destination));
  if (auto clear = refuseClashesInDestination(stage.root(), checked.items); !clear) {
    return stage.fail(clear.error());
  }
  if (auto extracted = extractFiles(archive.get(), checked.items, stage.staging()); !extracted) {
    return stage.fail(extracted.error());
  }
  if (auto placed = placeEntries(stage, checked.items, overwrite); !placed) {
    return stage.fail(placed.error());
  }
  stage.finish();
  return {};
}

void omvi::kit::ZipArchive::finishInterruptedUnzip(const std::string& stagingFolder) {
  Fd staging(::open(stagingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (staging.get() < 0) return;
  const std::vector<JournalLine> lines = readJournal(staging.get());
  if (lines.empty() || lines.front().kind != 'D' || lines.back().kind == 'E') return;
  // Only a destination inside the data folder is touched (a journal copied with a data folder,
  // or written by someone else, may name anything); one never made leaves only folders to undo.
  Fd root(ns::WorkSession::openFolderInsideDataFolder(lines.front().path));
  if (struct stat st{}; root.get() < 0 && ::lstat(lines.front().path.c_str(), &st) == 0) {
    base::log(base::LogLevel::kWarning, "an unzip journal was ignored: \"" + lines.front().path +
                                            "\" is no folder inside the data folder");
    return;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->kind == 'R') {
      const fs::path made(it->path);
      Fd parent(ns::WorkSession::openFolderInsideDataFolder(made.parent_path()));
      if (parent.get() >= 0 && made.has_filename()) {
        ::unlinkat(parent.get(), made.filename().c_str(), AT_REMOVEDIR);
      }
      continue;
    }
    if (root.get() < 0 || (it->kind != 'F' && it->kind != 'K' && it->kind != 'P')) continue;
    const std::vector<std::string> components = splitPath(it->path);
    Fd parent = openExistingFolders(root.get(), components, components.size() - 1);
    if (parent.get() < 0) continue;
    const char* name = components.back().c_str();
    struct stat st {};
    const bool inStaging = !it->name.empty() && ::fstatat(staging.get(), it->name.c_str(), &st,
                                                          AT_SYMLINK_NOFOLLOW) == 0;
    switch (it->kind) {
      case 'F':
        ::unlinkat(parent.get(), name, AT_REMOVEDIR);
        break;
      case 'P':
        // Still staged: it never moved.
        if (!inStaging) ::unlinkat(parent.get(), name, 0);
        break;
      case 'K':
        if (inStaging) ::renameat(staging.get(), it->name.c_str(), parent.get(), name);
        break;
    }
  }
}
