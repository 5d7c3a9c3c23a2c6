#include "runtime/kit/ZipArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/WorkSession.h"
#include "runtime/kit/WorkFileBeside.h"
#include "runtime/kit/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

using Fd = ns::FileDescriptor;

constexpr std::size_t kCopyBufferSize = 256 * 1024;
// Files of at least this size on average are written on two threads.
constexpr std::uint64_t kLargeFileBytes = 64 * 1024;

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

using SourceEntry = omvi::kit::ZipWriter::Entry;

ns::Error zipArchiveError(omvi::kit::ZipArchive::ErrorCode code, const std::string& text) {
  return ns::Error(omvi::kit::ZipArchive::kErrorDomain, code,
                   Json{{ns::kLocalizedDescriptionKey, text}});
}

// --- Creation ---------------------------------------------------------------------------------

// The archive is written to a work file beside its place and renamed over it whole, so no
// half-written archive ever stands under its name.
ns::Result<void> writeArchive(const ns::RootedPlace& archive, omvi::kit::WorkFileBeside& work,
                              const std::vector<SourceEntry>& entries, int folder) {
  if (!omvi::kit::ZipWriter::write(work.fd(), entries, folder)) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                           "a file cannot be read whole or the archive cannot be written");
  }
  if (auto renamed = work.commit(archive.name); !renamed) {
    return zipArchiveError(
        omvi::kit::ZipArchive::kErrorWriteFailed,
        "the archive cannot be put in place: " + renamed.error().localizedDescription());
  }
  return {};
}

ns::Result<omvi::kit::WorkFileBeside> workFileFor(const ns::RootedPlace& archive) {
  auto work = omvi::kit::WorkFileBeside::make(archive, "zip");
  if (!work) {
    return zipArchiveError(
        omvi::kit::ZipArchive::kErrorWriteFailed,
        "no work file can be made beside the archive: " + work.error().localizedDescription());
  }
  return work;
}

using FileId = std::pair<dev_t, ino_t>;

FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

mode_t modeOf(const struct stat& st, mode_t type) { return type | (st.st_mode & 0777); }

// One item of a folder being listed.
struct Listed {
  std::string name;
  struct stat st {};
  std::string linkTarget;  // for a symbolic link
};

// The items of the folder `relative` beneath `root` ("" for the root itself), sorted by name so
// archives of the same tree are the same.
ns::Result<std::vector<Listed>> listBeneath(int root, const std::string& relative) {
  const int fd = relative.empty() ? ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : omvi::kit::ZipWriter::openBeneath(
                                        root, relative, O_RDONLY | O_DIRECTORY, false);
  if (fd < 0) return ns::posixError(errno, "open");
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int code = errno;
    ::close(fd);
    return ns::posixError(code, "opendir");
  }
  std::vector<Listed> items;
  int failure = 0;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    Listed item;
    item.name = entry->d_name;
    if (item.name == "." || item.name == "..") continue;
    if (::fstatat(::dirfd(dir), entry->d_name, &item.st, AT_SYMLINK_NOFOLLOW) != 0) {
      failure = errno;
      break;
    }
    if (S_ISLNK(item.st.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target.data(), target.size());
      if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        item.linkTarget = std::move(target);
      }
    }
    items.push_back(std::move(item));
    errno = 0;
  }
  if (!failure) failure = errno;
  ::closedir(dir);
  if (failure) return ns::posixError(failure, "list");
  std::sort(items.begin(), items.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return items;
}

// The folder's own path as the kernel knows it now, for links written with absolute targets; empty
// when it cannot be read.
std::string currentPathOf(int folder) {
  std::string path(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::string();
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// Where a link of the folder `prefix` ("a/b/", "" at the top) leads, as a path beneath the root
// whose own path is `rootPath`; nothing for an absolute target outside it. Whether the path stays
// beneath the root is for the kernel to say when it is opened.
std::optional<std::string> linkPathBeneath(const std::string& target, const std::string& prefix,
                                           const std::string& rootPath) {
  if (target.empty()) return std::nullopt;
  if (target.front() != '/') return prefix + target;
  if (rootPath.empty() || !target.starts_with(rootPath)) return std::nullopt;
  if (rootPath == "/") return target.substr(1);
  if (target.size() == rootPath.size()) return std::string(".");
  if (target[rootPath.size()] != '/') return std::nullopt;
  return target.substr(rootPath.size() + 1);
}

// Collects the items beneath the folder `root`, each folder's items sorted by name and placed
// after the folder's own entry. Nothing is followed out of the folder: every folder is opened
// beneath `root` with no link on the way, and a link is stored only when the kernel finds a
// regular file where it leads, beneath `root`. The files `skip` names are left out.
ns::Result<void> collect(int root, const std::set<FileId>& skip, std::vector<SourceEntry>& out) {
  struct Level {
    std::string prefix;
    std::vector<Listed> items;
    std::size_t next = 0;
  };
  const std::string rootPath = currentPathOf(root);
  std::vector<Level> levels;
  OMVI_TRY_ASSIGN(auto top, listBeneath(root, ""));
  levels.push_back({"", std::move(top), 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.items.size()) {
      levels.pop_back();
      continue;
    }
    const Listed& item = level.items[level.next++];
    const std::string name = level.prefix + item.name;
    if (S_ISDIR(item.st.st_mode)) {
      out.push_back(
          SourceEntry{name + "/", -1, {}, false, modeOf(item.st, S_IFDIR), 0, item.st.st_mtime});
      OMVI_TRY_ASSIGN(auto inner, listBeneath(root, name));
      levels.push_back({name + "/", std::move(inner), 0});
    } else if (S_ISREG(item.st.st_mode)) {
      if (skip.count(idOf(item.st))) continue;
      out.push_back(SourceEntry{name, -1, name, false, modeOf(item.st, S_IFREG),
                                static_cast<std::uint64_t>(item.st.st_size), item.st.st_mtime});
    } else if (S_ISLNK(item.st.st_mode)) {
      const auto path = linkPathBeneath(item.linkTarget, level.prefix, rootPath);
      if (!path) continue;
      Fd target(omvi::kit::ZipWriter::openBeneath(root, *path, O_RDONLY, true));
      struct stat st {};
      if (!target.valid() || ::fstat(target.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
          skip.count(idOf(st))) {
        continue;
      }
      out.push_back(SourceEntry{name, -1, *path, true, modeOf(st, S_IFREG),
                                static_cast<std::uint64_t>(st.st_size), st.st_mtime});
    }
  }
  return {};
}

// --- Extraction -------------------------------------------------------------------------------

struct Item {
  zip_uint64_t index = 0;
  std::vector<std::string> components;
  bool directory = false;
  // A file whose path an earlier entry of the archive names too.
  bool repeated = false;
  mode_t permissions = 0;
  std::optional<std::time_t> mtime;
  std::uint64_t size = 0;  // as the archive declares it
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
  for (std::size_t i = 0; i < count && current.valid(); ++i) {
    current = Fd(::openat(current.get(), components[i].c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// The folders open along the path last walked below a root, so that entries of one folder, which
// archives keep together, reach it without walking from the root again. Never a link.
class FolderChain {
 public:
  explicit FolderChain(int root) : root_(root) {}

  // Keeps the folders the path `components[0, count)` shares with the chain and closes the rest;
  // answers how many it keeps.
  std::size_t keep(const std::vector<std::string>& components, std::size_t count) {
    std::size_t kept = 0;
    while (kept < names_.size() && kept < count && names_[kept] == components[kept]) ++kept;
    names_.resize(kept);
    folders_.resize(kept);
    return kept;
  }
  int last() const { return folders_.empty() ? root_ : folders_.back().get(); }
  std::size_t size() const { return names_.size(); }
  // Opens the existing folder `name` in the last one and adds it; false when it is no folder.
  bool enter(const std::string& name) {
    Fd folder(::openat(last(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return false;
    names_.push_back(name);
    folders_.push_back(std::move(folder));
    return true;
  }

 private:
  int root_;
  std::vector<std::string> names_;
  std::vector<Fd> folders_;
};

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

// The process's file mode mask, read once without changing it (umask() would, for every thread);
// all bits when it cannot be read, so every mode is then set explicitly.
mode_t processMask() {
  static const mode_t mask = [] {
    mode_t value = 0777;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned int parsed = 0;
      while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
          value = static_cast<mode_t>(parsed);
          break;
        }
      }
      std::fclose(status);
    }
    return value;
  }();
  return mask;
}

// The central directory's record of one entry, as this file reads it itself.
struct RawEntry {
  std::uint64_t headerOffset = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t madeBy = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t attributes = 0;
  // Extra fields that change how the entry is read: a name in UTF-8 (0x7075), AES (0x9901).
  bool unusualFields = false;
  std::string name;
};

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

bool readFully(int fd, unsigned char* out, std::size_t length, std::uint64_t at) {
  while (length > 0) {
    const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    length -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The archive's central directory read by this file's own code: nothing when it is not the
// plain form (one disk, records where the end record says) or a record does not fit.
std::optional<std::vector<RawEntry>> readCentralDirectory(int fd, std::uint64_t fileSize) {
  constexpr std::uint64_t kEndBytes = 22;
  if (fileSize < kEndBytes) return std::nullopt;
  const std::uint64_t tailBytes = std::min<std::uint64_t>(fileSize, kEndBytes + 0xFFFF);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailBytes));
  if (!readFully(fd, tail.data(), tail.size(), fileSize - tailBytes)) return std::nullopt;
  // One end record, its comment reaching the end of the file: where there are more, which one
  // counts is libzip's to judge.
  std::optional<std::size_t> end;
  for (std::size_t i = tail.size() - kEndBytes + 1; i-- > 0;) {
    if (le32(&tail[i]) != 0x06054b50) continue;
    if (end || i + kEndBytes + le16(&tail[i + 20]) != tail.size()) return std::nullopt;
    end = i;
  }
  if (!end) return std::nullopt;
  const unsigned char* record = &tail[*end];
  const std::uint64_t endAt = fileSize - tailBytes + *end;
  if (le16(record + 4) != 0 || le16(record + 6) != 0) return std::nullopt;
  std::uint64_t count = le16(record + 10);
  std::uint64_t directoryBytes = le32(record + 12);
  std::uint64_t directoryAt = le32(record + 16);
  std::uint64_t directoryEnd = endAt;
  if (count == 0xFFFF || directoryBytes == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) {
    // The ZIP64 end record, through its locator just before the end record.
    if (endAt < 20) return std::nullopt;
    unsigned char locator[20];
    if (!readFully(fd, locator, sizeof locator, endAt - 20) || le32(locator) != 0x07064b50) {
      return std::nullopt;
    }
    const std::uint64_t zip64At = le64(locator + 8);
    unsigned char zip64[56];
    if (zip64At > fileSize - sizeof zip64 || !readFully(fd, zip64, sizeof zip64, zip64At) ||
        le32(zip64) != 0x06064b50) {
      return std::nullopt;
    }
    count = le64(zip64 + 32);
    directoryBytes = le64(zip64 + 40);
    directoryAt = le64(zip64 + 48);
    directoryEnd = zip64At;
  }
  constexpr std::uint64_t kRecordBytes = 46;
  // A directory larger than any plain archive's is libzip's to read.
  constexpr std::uint64_t kMostDirectoryBytes = 256u << 20;
  if (directoryAt > directoryEnd || directoryBytes > directoryEnd - directoryAt ||
      count > directoryBytes / kRecordBytes || directoryBytes > kMostDirectoryBytes) {
    return std::nullopt;
  }
  std::vector<unsigned char> directory(static_cast<std::size_t>(directoryBytes));
  if (!readFully(fd, directory.data(), directory.size(), directoryAt)) return std::nullopt;
  std::vector<RawEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (directory.size() - at < kRecordBytes) return std::nullopt;
    const unsigned char* r = &directory[at];
    if (le32(r) != 0x02014b50) return std::nullopt;
    const std::size_t nameBytes = le16(r + 28), extraBytes = le16(r + 30),
                      commentBytes = le16(r + 32);
    if (directory.size() - at - kRecordBytes < nameBytes + extraBytes + commentBytes) {
      return std::nullopt;
    }
    RawEntry entry;
    entry.madeBy = le16(r + 4);
    entry.flags = le16(r + 8);
    entry.method = le16(r + 10);
    entry.dosTime = le16(r + 12);
    entry.dosDate = le16(r + 14);
    entry.attributes = le32(r + 38);
    entry.crc = le32(r + 16);
    entry.compressed = le32(r + 20);
    entry.size = le32(r + 24);
    entry.headerOffset = le32(r + 42);
    entry.name.assign(reinterpret_cast<const char*>(r + kRecordBytes), nameBytes);
    // Sizes and the offset that do not fit 32 bits are in the ZIP64 field, in this order.
    const unsigned char* extra = r + kRecordBytes + nameBytes;
    for (std::size_t e = 0; e + 4 <= extraBytes;) {
      const std::uint16_t id = le16(extra + e), length = le16(extra + e + 2);
      if (e + 4 + length > extraBytes) break;
      entry.unusualFields = entry.unusualFields || id == 0x7075 || id == 0x9901;
      if (id == 0x0001) {
        const unsigned char* field = extra + e + 4;
        std::size_t used = 0;
        for (std::uint64_t* value : {&entry.size, &entry.compressed, &entry.headerOffset}) {
          if (*value != 0xFFFFFFFF) continue;
          if (used + 8 > length) return std::nullopt;
          *value = le64(field + used);
          used += 8;
        }
      }
      e += 4 + length;
    }
    at += kRecordBytes + nameBytes + extraBytes + commentBytes;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Whether this file's own reading gives every entry as libzip would: names of printable ASCII
// (which libzip takes as they stand), no field that changes a name or encrypts, no encryption,
// stored or deflated data. Other archives are read by libzip.
bool isPlainArchive(const std::vector<RawEntry>& entries) {
  for (const RawEntry& entry : entries) {
    if (entry.unusualFields || (entry.flags & 1) != 0 ||
        (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE)) {
      return false;
    }
    for (unsigned char c : entry.name) {
      if ((c < 32 || c > 127) && c != '\r' && c != '\n' && c != '\t') return false;
    }
  }
  return true;
}

// Where a file entry's data comes from: libzip, or, for a plain archive (isPlainArchive), this
// file's own reading, which several threads may share.
struct EntrySource {
  zip_t* archive = nullptr;
  int fd = -1;
  std::uint64_t fileSize = 0;
  const std::vector<RawEntry>* entries = nullptr;
  // Whether a second thread pays: files large enough on average that inflating them outweighs
  // making them (for many small files the file system's work dominates, and two threads making
  // files at once cost more CPU than they save time).
  bool large = false;
  bool own() const { return entries != nullptr; }
};

// One thread's reader of file entries: writes an entry's data into a new file, never past the
// size the archive declares for it, and checks its CRC before the file counts as written.
class EntryWriter {
 public:
  explicit EntryWriter(const EntrySource& source) : source_(source), buffer_(kCopyBufferSize) {}
  ~EntryWriter() {
    if (inflating_) inflateEnd(&stream_);
  }
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // Writes the file entry `item` as `name` in the open folder `folder`.
  ns::Result<void> write(const Item& item, int folder, const std::string& name) {
    const std::string& shown = item.components.back();
    Fd out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    item.permissions));
    if (!out.valid()) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot create " + shown);
    }
    written_ = 0;
    OMVI_TRY(source_.own() ? copyOwn(item, out.get()) : copyLibzip(item, out.get()));
    if (written_ != item.size) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                             "damaged entry " + shown + ": " + std::to_string(written_) +
                                 " bytes instead of " + std::to_string(item.size));
    }
    // Made with its mode already unless the mask took bits away.
    if ((item.permissions & processMask()) != 0) ::fchmod(out.get(), item.permissions);
    if (item.mtime) {
      std::array<timespec, 2> times{timespec{*item.mtime, 0}, timespec{*item.mtime, 0}};
      ::futimens(out.get(), times.data());
    }
    if (::close(out.release()) != 0) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot write " + shown);
    }
    return {};
  }

 private:
  static constexpr std::size_t kWindowBytes = 256 * 1024;

  // Writes `n` bytes the entry gave; the declared size is what the free-space check trusted, so
  // an entry that gives more is refused before the excess reaches the disk.
  ns::Result<void> emit(const Item& item, int out, const char* data, std::size_t n) {
    const std::string& shown = item.components.back();
    if (n > item.size - written_) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                             "damaged entry " + shown + ": more data than its declared " +
                                 std::to_string(item.size) + " bytes");
    }
    written_ += n;
    if (!writeFully(out, data, n)) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot write " + shown);
    }
    return {};
  }

  ns::Error damaged(const Item& item, const std::string& what) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                           "damaged data for " + item.components.back() + ": " + what);
  }

  // libzip checks the entry's CRC as the last bytes are read.
  ns::Result<void> copyLibzip(const Item& item, int out) {
    zip_file_t* entry = zip_fopen_index(source_.archive, item.index, 0);
    if (!entry) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                             "cannot read the entry for " + item.components.back());
    }
    ns::Result<void> copied;
    for (;;) {
      const zip_int64_t n = zip_fread(entry, buffer_.data(), buffer_.size());
      if (n < 0) {
        copied = damaged(item, zip_file_strerror(entry));
        break;
      }
      if (n == 0) break;
      copied = emit(item, out, buffer_.data(), static_cast<std::size_t>(n));
      if (!copied) break;
    }
    zip_fclose(entry);
    return copied;
  }

  // Up to `length` bytes of the archive at `at`, from the window, read again from `at` when it
  // does not hold `at`, or (with `whole`) not all of the bytes asked for; nothing past the end of
  // the file.
  std::string_view view(std::uint64_t at, std::uint64_t length, bool whole = false) {
    const std::uint64_t windowEnd = windowStart_ + windowLength_;
    if (at < windowStart_ || at >= windowEnd || (whole && length > windowEnd - at)) {
      if (window_.empty()) window_.resize(kWindowBytes);
      ssize_t n = 0;
      do {
        n = ::pread(source_.fd, window_.data(), window_.size(), static_cast<off_t>(at));
      } while (n < 0 && errno == EINTR);
      windowStart_ = at;
      windowLength_ = n > 0 ? static_cast<std::size_t>(n) : 0;
      if (windowLength_ == 0) return {};
    }
    const std::size_t offset = static_cast<std::size_t>(at - windowStart_);
    return std::string_view(
        window_.data() + offset,
        static_cast<std::size_t>(std::min<std::uint64_t>(length, windowLength_ - offset)));
  }

  ns::Result<void> copyOwn(const Item& item, int out) {
    const RawEntry& raw = (*source_.entries)[item.index];
    const std::string_view header = view(raw.headerOffset, 30, true);
    if (header.size() < 30 ||
        le32(reinterpret_cast<const unsigned char*>(header.data())) != 0x04034b50) {
      return damaged(item, "no local header");
    }
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    std::uint64_t at = raw.headerOffset + 30 + le16(h + 26) + le16(h + 28);
    std::uint64_t left = raw.compressed;
    if (at > source_.fileSize || left > source_.fileSize - at) {
      return damaged(item, "data past the end of the archive");
    }
    std::uint32_t crc = 0;
    if (raw.method == ZIP_CM_STORE) {
      while (left > 0) {
        const std::string_view data = view(at, left);
        if (data.empty()) return damaged(item, "read error");
        OMVI_TRY(emit(item, out, data.data(), data.size()));
        crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data.data()),
                                               static_cast<uInt>(data.size())));
        at += data.size();
        left -= data.size();
      }
    } else {
      if (!inflating_) {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return damaged(item, "zlib error");
        inflating_ = true;
      } else if (inflateReset(&stream_) != Z_OK) {
        return damaged(item, "zlib error");
      }
      stream_.avail_in = 0;
      for (;;) {
        if (stream_.avail_in == 0 && left > 0) {
          const std::string_view data = view(at, std::min<std::uint64_t>(left, 64 * 1024));
          if (data.empty()) return damaged(item, "read error");
          stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
          stream_.avail_in = static_cast<uInt>(data.size());
          at += data.size();
          left -= data.size();
        }
        stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        stream_.avail_out = static_cast<uInt>(buffer_.size());
        const uInt before = stream_.avail_in;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t produced = buffer_.size() - stream_.avail_out;
        if (produced > 0) {
          OMVI_TRY(emit(item, out, buffer_.data(), produced));
          crc = static_cast<std::uint32_t>(crc32(
              crc, reinterpret_cast<const Bytef*>(buffer_.data()), static_cast<uInt>(produced)));
        }
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR) return damaged(item, "Zlib error");
        // No progress with nothing left to give it: the stream ends early.
        if (produced == 0 && stream_.avail_in == before && left == 0) {
          return damaged(item, "Zlib error");
        }
      }
    }
    if (crc != raw.crc && written_ == item.size) return damaged(item, "CRC error");
    return {};
  }

  const EntrySource& source_;
  std::vector<char> buffer_;
  std::vector<char> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  z_stream stream_{};
  bool inflating_ = false;
  std::uint64_t written_ = 0;
};

// What one thread does with the entry at an index, its state its own.
using EntryWork = std::function<ns::Result<void>(EntryWriter&, std::size_t)>;

// Runs the work `makeWork` makes for each thread over the indexes [0, count): on this thread, or,
// when `threads` allows it and the source's files are large (EntrySource::large), on two threads
// taking the next index in turn. The first failure stops the rest and is the answer.
ns::Result<void> forEachEntry(const EntrySource& source, std::size_t count, bool threads,
                              const std::function<EntryWork()>& makeWork) {
  const std::size_t wanted =
      threads && source.own() && source.large
          ? std::min<std::size_t>(
                {2, std::max<std::size_t>(1, std::thread::hardware_concurrency()), count})
          : 1;
  if (wanted <= 1) {
    EntryWriter writer(source);
    const EntryWork work = makeWork();
    for (std::size_t i = 0; i < count; ++i) OMVI_TRY(work(writer, i));
    return {};
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  base::Mutex mutex;
  std::optional<ns::Error> failure;
  auto run = [&] {
    EntryWriter writer(source);
    const EntryWork work = makeWork();
    while (!stopped.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      if (auto done = work(writer, i); !done) {
        base::MutexLock lock(mutex);
        if (!failure) failure = done.error();
        stopped = true;
        return;
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < wanted; ++t) {
    // Without a thread to spare, this one does all the work.
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) return *failure;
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

// Free bytes for an unprivileged writer on the file system of the open folder `folder`.
std::optional<std::uint64_t> freeSpace(int folder) {
  struct statvfs info {};
  if (::fstatvfs(folder, &info) != 0) return std::nullopt;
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
// Paths and names are written in hex, so any byte may occur in them. Lines may be written for a
// run of changes at once, ahead of them: undoing a change that never happened changes nothing.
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
  bool ok() const { return fd_.valid(); }
  // Adds a line to the lines not written yet.
  void note(char kind, std::string_view path = {}, std::string_view name = {}) {
    pending_ += kind;
    if (!path.empty() || kind != 'E') pending_ += ' ' + hex(path);
    if (!name.empty()) pending_ += ' ' + hex(name);
    pending_ += '\n';
  }
  // Writes the lines noted so far; nothing may change before it succeeds.
  bool flush() {
    const bool written =
        pending_.empty() || writeFully(fd_.get(), pending_.data(), pending_.size());
    pending_.clear();
    return written;
  }
  bool add(char kind, std::string_view path = {}, std::string_view name = {}) {
    note(kind, path, name);
    return flush();
  }

 private:
  Fd fd_;
  std::string pending_;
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
      : root_(root), staging_(staging), journal_(journal), chain_(root) {}

  // Makes the missing folders of `components[0, count)` and answers the last, open.
  int folders(const std::vector<std::string>& components, std::size_t count) {
    for (std::size_t i = chain_.keep(components, count); i < count; ++i) {
      const char* part = components[i].c_str();
      struct stat st {};
      if (::fstatat(chain_.last(), part, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        journal_.note('F', joined(components, i + 1));
        if (!journal_.flush()) return -1;
        if (::mkdirat(chain_.last(), part, 0755) == 0) {
          steps_.push_back({Step::MadeFolder, components, i + 1, {}});
        } else if (errno != EEXIST) {
          return -1;
        }
      }
      if (!chain_.enter(components[i])) return -1;
    }
    return chain_.last();
  }

  // Moves the staged file `staged` to `components` inside the open folder `folder`; whatever was
  // there is kept aside first.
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
    journal_.note('P', path, staged);
    if (!journal_.flush()) return false;
    if (::renameat(staging_, staged.c_str(), folder, name.c_str()) != 0) return false;
    steps_.push_back({Step::Placed, components, components.size(), staged});
    return true;
  }

  // Undoes every step, last first. A placed file goes back to the staging folder, so the journal
  // still reads true and undoing it again after a crash changes nothing.
  void rollBack() {
    chain_.keep({}, 0);
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      Fd parent = openExistingFolders(root_, it->components, it->count - 1);
      if (!parent.valid()) continue;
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
  FolderChain chain_;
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
    const std::string path = joined(item->components, item->components.size());
    if (item->directory) {
      folders.insert(path);
    } else {
      item->repeated = !files.insert(path).second;
    }
    // Each folder on the way once: a folder's entries follow one another in most archives.
    for (std::size_t depth = item->components.size() - 1; depth >= 1; --depth) {
      if (!folders.insert(joined(item->components, depth)).second) break;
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

// An entry's DOS time as libzip gives it: local time, daylight saving as mktime decides; each
// time worked out once (entries of an archive share few).
std::time_t dosTimeOf(std::uint16_t time, std::uint16_t date,
                      std::map<std::uint32_t, std::time_t>& known) {
  const std::uint32_t key = static_cast<std::uint32_t>(date) << 16 | time;
  if (auto found = known.find(key); found != known.end()) return found->second;
  std::tm tm{};
  tm.tm_isdst = -1;
  tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = (time >> 11) & 31;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time << 1) & 62;
  return known[key] = std::mktime(&tm);
}

// The checks of checkEntry and checkEntries on a plain archive read by this file's own code.
ns::Result<CheckedEntries> checkPlainEntries(const std::vector<RawEntry>& entries) {
  using omvi::kit::ZipArchive;
  CheckedEntries checked;
  std::set<std::string> files, folders;
  std::map<std::uint32_t, std::time_t> times;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& entry = entries[i];
    const mode_t unixMode =
        (entry.madeBy >> 8) == ZIP_OPSYS_UNIX ? static_cast<mode_t>(entry.attributes >> 16) : 0;
    auto components = safeComponents(entry.name);
    if (!components || (unixMode & S_IFMT) == S_IFLNK) {
      return zipArchiveError(ZipArchive::kErrorUnsafeEntry, "refused entry " + entry.name);
    }
    if (components->empty()) continue;
    Item item;
    item.index = i;
    item.components = std::move(*components);
    item.directory = entry.name.back() == '/';
    const mode_t permissions = unixMode & 0777;
    if (item.directory) {
      item.permissions = (permissions ? permissions : 0755) | 0700;
    } else {
      item.permissions = permissions ? permissions : 0644;
      item.size = entry.size;
    }
    item.mtime = dosTimeOf(entry.dosTime, entry.dosDate, times);
    checked.declaredBytes += item.size;
    const std::string path = joined(item.components, item.components.size());
    if (item.directory) {
      folders.insert(path);
    } else {
      item.repeated = !files.insert(path).second;
    }
    for (std::size_t depth = item.components.size() - 1; depth >= 1; --depth) {
      if (!folders.insert(joined(item.components, depth)).second) break;
    }
    checked.items.push_back(std::move(item));
  }
  for (const std::string& file : files) {
    if (folders.count(file)) {
      return zipArchiveError(ZipArchive::kErrorClash,
                             "\"" + file + "\" is both a file and a folder");
    }
  }
  return checked;
}

// Refuses an archive whose files declare more bytes than the destination's file system has free.
ns::Result<void> checkFreeSpace(int folder, std::uint64_t declaredBytes) {
  if (auto space = freeSpace(folder); space && declaredBytes > *space) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorNoSpace,
                           "the archive needs " + std::to_string(declaredBytes) + " bytes, " +
                               std::to_string(*space) + " are free");
  }
  return {};
}

std::string joinedText(std::string folder, const std::string& name) {
  if (folder != "/") folder += '/';
  return folder + name;
}

// The folders of a destination that are there, opened one name at a time from the place's
// descriptor, never through a link: the deepest of them, and the names still to be made below it.
struct DestinationWalk {
  Fd deepest;
  std::vector<std::string> missing;
  // The destination's text, for the journal the next start reads.
  std::string text;
};

ns::Result<DestinationWalk> walkDestination(const omvi::kit::ZipArchive::Destination& destination) {
  using omvi::kit::ZipArchive;
  DestinationWalk walk;
  std::vector<std::string> names;
  if (!destination.place.name.empty()) names.push_back(destination.place.name);
  names.insert(names.end(), destination.below.begin(), destination.below.end());
  walk.text = destination.place.displayPath();
  for (const std::string& name : destination.below) walk.text = joinedText(walk.text, name);
  walk.deepest = Fd(::fcntl(destination.place.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!walk.deepest.valid()) {
    return zipArchiveError(ZipArchive::kErrorWriteFailed, "cannot open the destination folder");
  }
  std::size_t existing = 0;
  for (; existing < names.size(); ++existing) {
    Fd next(::openat(walk.deepest.get(), names[existing].c_str(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.valid()) {
      walk.deepest = std::move(next);
      continue;
    }
    if (errno == ENOENT) break;
    // A link (put there since the place was found) or a file: nothing is made through it.
    return zipArchiveError(ZipArchive::kErrorWriteFailed,
                           "\"" + names[existing] +
                               "\" on the way is no folder: " + std::string(std::strerror(errno)));
  }
  walk.missing.assign(names.begin() + static_cast<std::ptrdiff_t>(existing), names.end());
  return walk;
}

// Makes a file entry in the open folder `folder`. One whose name an earlier entry took is written
// beside it first (its data checked as every entry's), then put over it when `overwrite` is set,
// else dropped.
ns::Result<void> extractNewFile(EntryWriter& writer, const Item& item, int folder, bool overwrite) {
  const std::string& name = item.components.back();
  if (!item.repeated) return writer.write(item, folder, name);
  const std::string aside =
      ns::WorkSession::workFileBeside(fs::path(name), "repeat").filename().string();
  OMVI_TRY(writer.write(item, folder, aside));
  if (!overwrite) {
    ::unlinkat(folder, aside.c_str(), 0);
    return {};
  }
  if (::renameat(folder, aside.c_str(), folder, name.c_str()) != 0) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot write " + name);
  }
  return {};
}

// An unzip into a folder that is not there yet: everything is extracted into a new hidden folder
// beside it (recorded while it exists, so the next start removes what a killed process left),
// which is renamed to the destination's name only when every entry is whole. The destination
// appears in one step, or not at all.
ns::Result<void> unzipIntoNewFolder(const EntrySource& source, const std::vector<Item>& items,
                                    DestinationWalk& walk, bool overwrite) {
  using omvi::kit::ZipArchive;
  const int parent = walk.deepest.get();
  const std::string& name = walk.missing.front();
  const std::string parentText = currentPathOf(parent);
  std::string hidden;
  ns::WorkSession::Record record;
  for (int attempt = 0; attempt < 16 && hidden.empty(); ++attempt) {
    const std::string candidate =
        ns::WorkSession::workFileBeside(fs::path(name), "unzip").filename().string();
    // Recorded before it exists, so a kill at any moment leaves it to the next start.
    if (!parentText.empty()) record = ns::WorkSession::Record(fs::path(parentText) / candidate);
    if (::mkdirat(parent, candidate.c_str(), 0700) == 0) {
      hidden = candidate;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (hidden.empty()) {
    return zipArchiveError(ZipArchive::kErrorWriteFailed, "cannot make the destination folder: " +
                                                              std::string(std::strerror(errno)));
  }
  auto extract = [&]() -> ns::Result<void> {
    Fd root(::openat(parent, hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (std::size_t i = 1; root.valid() && i < walk.missing.size(); ++i) {
      if (::mkdirat(root.get(), walk.missing[i].c_str(), 0755) != 0) break;
      root = Fd(::openat(root.get(), walk.missing[i].c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!root.valid()) {
      return zipArchiveError(ZipArchive::kErrorWriteFailed, "cannot make the destination folder");
    }
    // The folders first, then the files, which threads may share out.
    bool repeated = false;
    {
      FolderChain chain(root.get());
      for (const Item& item : items) {
        repeated = repeated || item.repeated;
        const std::size_t depth =
            item.directory ? item.components.size() : item.components.size() - 1;
        for (std::size_t i = chain.keep(item.components, depth); i < depth; ++i) {
          if (::mkdirat(chain.last(), item.components[i].c_str(), 0755) != 0 && errno != EEXIST) {
            return zipArchiveError(ZipArchive::kErrorWriteFailed,
                                   "cannot make \"" + joined(item.components, i + 1) + "\"");
          }
          if (!chain.enter(item.components[i])) {
            return zipArchiveError(ZipArchive::kErrorWriteFailed,
                                   "cannot open \"" + joined(item.components, i + 1) + "\"");
          }
        }
        if (item.directory) ::fchmod(chain.last(), item.permissions);
      }
    }
    // A name the archive gives twice is written in archive order, the later entry last.
    OMVI_TRY(forEachEntry(source, items.size(), !repeated, [&]() -> EntryWork {
      auto chain = std::make_shared<FolderChain>(root.get());
      return [&, chain](EntryWriter& writer, std::size_t i) -> ns::Result<void> {
        const Item& item = items[i];
        if (item.directory) return {};
        const std::size_t depth = item.components.size() - 1;
        for (std::size_t d = chain->keep(item.components, depth); d < depth; ++d) {
          if (!chain->enter(item.components[d])) {
            return zipArchiveError(ZipArchive::kErrorWriteFailed,
                                   "cannot open \"" + joined(item.components, d + 1) + "\"");
          }
        }
        return extractNewFile(writer, item, chain->last(), overwrite);
      };
    }));
    // The folder gets the mode a folder made on the way gets.
    ::fchmod(root.get(), 0755 & ~processMask());
    if (walk.missing.size() > 1) {
      Fd top(::openat(parent, hidden.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (top.valid()) ::fchmod(top.get(), 0755 & ~processMask());
    }
    if (::syscall(SYS_renameat2, parent, hidden.c_str(), parent, name.c_str(), RENAME_NOREPLACE) !=
        0) {
      return zipArchiveError(
          ZipArchive::kErrorWriteFailed,
          "cannot move the destination into place: " + std::string(std::strerror(errno)));
    }
    return {};
  };
  auto extracted = extract();
  if (!extracted) {
    ns::RootedPlace made;
    made.folder = Fd(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    made.name = hidden;
    // The extraction's failure is the answer; a hidden tree left is recorded as work.
    (void)ns::removePlaceTree(made);
  }
  return extracted;
}

// Where one unzip into an existing folder works: a staging folder on the destination's file
// system (moving a file in is a rename) whose journal lets the next start finish the undoing when
// this process dies half-way.
class UnzipStage {
 public:
  // Makes the staging folder and journals the destination. Leaves nothing on failure.
  ns::Result<void> prepare(DestinationWalk& walk) {
    root_ = std::move(walk.deepest);
    if (auto made = makeStaging(root_.get()); !made) return made;
    if (!journal_->ok() || !journal_->add('D', walk.text)) {
      removeStaging();
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                             "cannot write in the staging folder");
    }
    return {};
  }

  // Removes the staging folder; hands `error` on.
  ns::Error fail(ns::Error error) {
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
  // The staging folder: in the work session when that lies on the destination's file system,
  // else hidden in the destination itself, recorded while it lives.
  ns::Result<void> makeStaging(int folder) {
    struct stat st {};
    const auto session = ns::WorkSession::current();
    if (session && ::fstat(folder, &st) == 0 && st.st_dev == session->second) {
      stagingParent_ =
          Fd(::open(session->first.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      for (int attempt = 0; stagingParent_.valid() && attempt < 16; ++attempt) {
        const std::string name =
            ns::WorkSession::workFileBeside(fs::path("unzip"), "job").filename().string();
        if (::mkdirat(stagingParent_.get(), name.c_str(), 0700) == 0) {
          stagingName_ = name;
          break;
        }
        if (errno != EEXIST) break;
      }
    }
    if (stagingName_.empty()) {
      stagingParent_ = Fd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
      const std::string folderText = currentPathOf(folder);
      for (int attempt = 0; stagingParent_.valid() && attempt < 16; ++attempt) {
        const std::string name =
            ns::WorkSession::workFileBeside(fs::path("unzip"), "unzip").filename().string();
        // Recorded before it exists, so a kill at any moment leaves it to the next start.
        if (!folderText.empty()) record_ = ns::WorkSession::Record(fs::path(folderText) / name);
        if (::mkdirat(stagingParent_.get(), name.c_str(), 0700) == 0) {
          stagingName_ = name;
          break;
        }
        record_ = {};
        if (errno != EEXIST) break;
      }
    }
    if (stagingName_.empty()) {
      return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                             "cannot make a staging folder for the destination");
    }
    staging_ = Fd(::openat(stagingParent_.get(), stagingName_.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    journal_.emplace(staging_.get());
    return {};
  }

  void removeStaging() {
    if (stagingName_.empty()) return;
    ns::RootedPlace staging;
    staging.folder = Fd(::fcntl(stagingParent_.get(), F_DUPFD_CLOEXEC, 0));
    staging.name = stagingName_;
    // Still recorded until here; a staging tree that stays is the next start's to remove.
    (void)ns::removePlaceTree(staging);
    stagingName_.clear();
    record_ = {};
  }

  Fd stagingParent_;
  std::string stagingName_;
  ns::WorkSession::Record record_;
  Fd staging_;
  std::optional<Journal> journal_;
  Fd root_;
};

// Refuses an entry that meets something in its way in the destination: a file or a link where it
// needs a folder, or a folder where its file goes.
ns::Result<void> refuseClashesInDestination(int root, const std::vector<Item>& items) {
  FolderChain chain(root);
  for (const Item& item : items) {
    const std::size_t n = item.components.size();
    // The folders the chain holds are there and are folders.
    const std::size_t kept = chain.keep(item.components, n);
    std::optional<std::size_t> clashAt;
    if (kept == n && !item.directory) clashAt = n;
    for (std::size_t depth = kept + 1; !clashAt && depth <= n; ++depth) {
      const bool last = depth == n;
      struct stat st {};
      if (::fstatat(chain.last(), item.components[depth - 1].c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
          0) {
        break;  // nothing in the way below a missing name
      }
      if (S_ISDIR(st.st_mode)) {
        if (last && !item.directory) {
          clashAt = depth;
        } else if (!last && !chain.enter(item.components[depth - 1])) {
          clashAt = depth;
        }
      } else if (!last || item.directory) {
        clashAt = depth;
      }
    }
    if (clashAt) {
      return zipArchiveError(
          omvi::kit::ZipArchive::kErrorClash,
          "\"" + joined(item.components, *clashAt) + "\" is in the way in the destination");
    }
  }
  return {};
}

// Writes every file entry into the staging folder, named by its place in `items`.
ns::Result<void> extractFiles(const EntrySource& source, const std::vector<Item>& items,
                              int staging) {
  return forEachEntry(source, items.size(), true, [&]() -> EntryWork {
    return [&](EntryWriter& writer, std::size_t i) -> ns::Result<void> {
      if (items[i].directory) return {};
      return writer.write(items[i], staging, std::to_string(i));
    };
  });
}

// Moves everything into place: makes the folders and gives them their modes, and moves each
// staged file to its path, unless something stands there and `overwrite` is off. A failure puts
// back everything changed so far.
ns::Result<void> placeEntries(UnzipStage& stage, const std::vector<Item>& items, bool overwrite) {
  Placement placement(stage.root(), stage.staging(), stage.journal());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    std::size_t depth = item.directory ? item.components.size() : item.components.size() - 1;
    const int folder = placement.folders(item.components, depth);
    bool ok = folder >= 0;
    if (ok && item.directory) {
      ::fchmod(folder, item.permissions);
      continue;
    }
    if (ok && !overwrite) {
      struct stat st {};
      if (::fstatat(folder, item.components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        continue;
      }
    }
    if (ok) ok = placement.place(folder, std::to_string(i), item.components);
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
  if (!journal.valid()) return {};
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

// An archive read by libzip through a window of its bytes: libzip reads small pieces here and
// there (a record, an entry's header and data), and a piece that lies in the window costs no
// system call. Reads use pread, so a file cut short while it is read only ends early (a mapping
// would fault). One archive, one thread.
class ArchiveSource {
 public:
  explicit ArchiveSource(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) size_ = static_cast<std::uint64_t>(st.st_size);
  }

  std::uint64_t size() const { return size_; }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    return static_cast<ArchiveSource*>(user)->run(data, length, command);
  }

 private:
  static constexpr std::size_t kWindowBytes = 256 * 1024;

  zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL, 0);
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = size_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: {
        if (length < 2 * sizeof(int)) return -1;
        const int codes[2] = {zipError_, systemError_};
        std::memcpy(data, codes, sizeof codes);
        return sizeof codes;
      }
      case ZIP_SOURCE_SEEK: {
        if (length < sizeof(zip_source_args_seek_t)) return fail(ZIP_ER_INVAL, 0);
        zip_source_args_seek_t seek{};
        std::memcpy(&seek, data, sizeof seek);
        const std::int64_t from = seek.whence == SEEK_SET   ? 0
                                  : seek.whence == SEEK_CUR ? static_cast<std::int64_t>(offset_)
                                  : seek.whence == SEEK_END ? static_cast<std::int64_t>(size_)
                                                            : -1;
        if (from < 0) return fail(ZIP_ER_INVAL, 0);
        const std::int64_t to = from + seek.offset;
        if (to < 0 || static_cast<std::uint64_t>(to) > size_) return fail(ZIP_ER_INVAL, 0);
        offset_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(offset_);
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default:
        return fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  zip_int64_t read(char* out, zip_uint64_t length) {
    if (offset_ >= size_) return 0;
    length = std::min<zip_uint64_t>(length, size_ - offset_);
    std::uint64_t done = 0;
    while (done < length) {
      const std::uint64_t at = offset_ + done;
      if (at >= windowStart_ && at < windowStart_ + windowLength_) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(length - done, windowStart_ + windowLength_ - at));
        std::memcpy(out + done, window_.data() + (at - windowStart_), n);
        done += n;
        continue;
      }
      if (length - done >= kWindowBytes) {
        // A large read goes straight to the caller.
        const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(length - done),
                                  static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(ZIP_ER_READ, errno);
        if (n == 0) break;
        done += static_cast<std::uint64_t>(n);
        continue;
      }
      if (window_.empty()) window_.resize(kWindowBytes);
      const ssize_t n = ::pread(fd_, window_.data(), window_.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(ZIP_ER_READ, errno);
      windowStart_ = at;
      windowLength_ = static_cast<std::size_t>(n);
      if (n == 0) break;
    }
    offset_ += done;
    return static_cast<zip_int64_t>(done);
  }

  zip_int64_t fail(int zipError, int systemError) {
    zipError_ = zipError;
    systemError_ = systemError;
    return -1;
  }

  int fd_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::vector<char> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  int zipError_ = ZIP_ER_OK;
  int systemError_ = 0;
};

ns::Error openError(int code) {
  // The cause as it is: a missing file is no damaged archive.
  switch (code) {
    case ZIP_ER_NOENT:
      return zipArchiveError(omvi::kit::ZipArchive::kErrorOpenFailed, "no such file");
    case ZIP_ER_NOZIP:
      return zipArchiveError(omvi::kit::ZipArchive::kErrorOpenFailed, "not a zip archive");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      return zipArchiveError(omvi::kit::ZipArchive::kErrorOpenFailed, "the file cannot be read");
    default:
      return zipArchiveError(omvi::kit::ZipArchive::kErrorOpenFailed, "a damaged zip archive");
  }
}

}  // namespace

ns::Result<void> omvi::kit::ZipArchive::createZipFileAtPlace(const ns::RootedPlace& archive,
                                                             const std::vector<FileToZip>& files) {
  std::vector<SourceEntry> entries;
  for (const FileToZip& file : files) {
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || file.name.empty() ||
        file.name.find('/') != std::string::npos) {
      return zipArchiveError(kErrorOpenFailed, "\"" + file.name + "\" is no file to zip");
    }
    entries.push_back(SourceEntry{file.name,
                                  file.fd,
                                  {},
                                  false,
                                  modeOf(st, S_IFREG),
                                  static_cast<std::uint64_t>(st.st_size),
                                  st.st_mtime});
  }
  OMVI_TRY_ASSIGN(auto work, workFileFor(archive));
  return writeArchive(archive, work, entries, -1);
}

ns::Result<void> omvi::kit::ZipArchive::createZipFileAtPlace(const ns::RootedPlace& archive,
                                                             int folder) {
  struct stat st {};
  if (folder < 0 || ::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
    return zipArchiveError(kErrorOpenFailed, "the source is no folder");
  }
  OMVI_TRY_ASSIGN(auto work, workFileFor(archive));
  // The archive being written, and one of that name already there, are never zipped into it.
  std::set<FileId> skip;
  if (::fstat(work.fd(), &st) == 0) skip.insert(idOf(st));
  if (!archive.name.empty() &&
      ::fstatat(archive.folder.get(), archive.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    skip.insert(idOf(st));
  }
  std::vector<SourceEntry> entries;
  if (auto collected = collect(folder, skip, entries); !collected) {
    return zipArchiveError(
        kErrorOpenFailed, "the folder cannot be read: " + collected.error().localizedDescription());
  }
  return writeArchive(archive, work, entries, folder);
}

ns::Result<omvi::kit::ZipArchive::Destination> omvi::kit::ZipArchive::destinationFor(
    const std::string& text,
    const std::function<ns::Result<ns::RootedPlace>(const std::string&)>& find) {
  auto whole = find(text);
  if (whole || ns::posixCode(whole.error()) != ENOENT) {
    if (!whole) return whole.error();
    return Destination{std::move(*whole), {}};
  }
  // A folder on the way is missing: the deepest text that reaches a place, and the plain names
  // after it.
  std::string shorter = text;
  while (!shorter.empty() && shorter.back() == '/') shorter.pop_back();
  std::vector<std::string> below;
  for (;;) {
    const std::size_t slash = shorter.rfind('/');
    if (slash == std::string::npos || slash == 0) return whole.error();
    const std::string name = shorter.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return whole.error();
    below.insert(below.begin(), name);
    shorter.resize(slash);
    while (shorter.size() > 1 && shorter.back() == '/') shorter.pop_back();
    auto place = find(shorter);
    if (place) return Destination{std::move(*place), std::move(below)};
    if (ns::posixCode(place.error()) != ENOENT) return place.error();
  }
}

ns::Result<void> omvi::kit::ZipArchive::unzipFileToPlace(
    int archiveFd, const Destination& destination, bool overwrite,
    const std::optional<std::string>& password) {
  if (archiveFd < 0) return openError(ZIP_ER_NOENT);
  ArchiveSource reader(archiveFd);
  EntrySource source;
  source.fd = archiveFd;
  source.fileSize = reader.size();
  // A plain archive (most are) is read by this file's own code, its entries' data on several
  // threads; any other by libzip.
  ZipHandle archive;
  const auto raw = password ? std::nullopt : readCentralDirectory(archiveFd, source.fileSize);
  std::optional<CheckedEntries> checked;
  if (raw && isPlainArchive(*raw)) {
    // Every entry is checked before anything is written, so a refused archive leaves no trace.
    OMVI_TRY_ASSIGN(checked, checkPlainEntries(*raw));
    source.entries = &*raw;
    const auto files =
        static_cast<std::uint64_t>(std::count_if(checked->items.begin(), checked->items.end(),
                                                 [](const Item& item) { return !item.directory; }));
    source.large = files > 0 && checked->declaredBytes / files >= kLargeFileBytes;
  } else {
    zip_error_t error{};
    zip_error_init(&error);
    zip_source_t* opened = zip_source_function_create(&ArchiveSource::callback, &reader, &error);
    archive.reset(opened ? zip_open_from_source(opened, ZIP_RDONLY, &error) : nullptr);
    if (!archive) {
      const int code = zip_error_code_zip(&error);
      zip_error_fini(&error);
      if (opened) zip_source_free(opened);
      return openError(code);
    }
    zip_error_fini(&error);
    if (password) zip_set_default_password(archive.get(), password->c_str());
    OMVI_TRY_ASSIGN(checked, checkEntries(archive.get(), password));
    source.archive = archive.get();
  }
  OMVI_TRY(checkFreeSpace(destination.place.folder.get(), checked->declaredBytes));

  OMVI_TRY_ASSIGN(DestinationWalk walk, walkDestination(destination));
  if (!walk.missing.empty()) return unzipIntoNewFolder(source, checked->items, walk, overwrite);
  // Into a folder that is there: files are written into the staging folder, then moved into
  // place; any failure puts everything back.
  UnzipStage stage;
  OMVI_TRY(stage.prepare(walk));
  if (auto clear = refuseClashesInDestination(stage.root(), checked->items); !clear) {
    return stage.fail(clear.error());
  }
  if (auto extracted = extractFiles(source, checked->items, stage.staging()); !extracted) {
    return stage.fail(extracted.error());
  }
  if (auto placed = placeEntries(stage, checked->items, overwrite); !placed) {
    return stage.fail(placed.error());
  }
  stage.finish();
  return {};
}

void omvi::kit::ZipArchive::finishInterruptedUnzip(const std::string& stagingFolder) {
  Fd staging(::open(stagingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!staging.valid()) return;
  const std::vector<JournalLine> lines = readJournal(staging.get());
  if (lines.empty() || lines.front().kind != 'D' || lines.back().kind == 'E') return;
  // Only a destination inside the data folder is touched (a journal copied with a data folder,
  // or written by someone else, may name anything); one never made leaves only folders to undo.
  Fd root(ns::WorkSession::openFolderInsideDataFolder(lines.front().path));
  if (struct stat st{}; !root.valid() && ::lstat(lines.front().path.c_str(), &st) == 0) {
    base::log(base::LogLevel::kWarning, "an unzip journal was ignored: \"" + lines.front().path +
                                            "\" is no folder inside the data folder");
    return;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->kind == 'R') {
      const fs::path made(it->path);
      Fd parent(ns::WorkSession::openFolderInsideDataFolder(made.parent_path()));
      if (parent.valid() && made.has_filename()) {
        ::unlinkat(parent.get(), made.filename().c_str(), AT_REMOVEDIR);
      }
      continue;
    }
    if (!root.valid() || (it->kind != 'F' && it->kind != 'K' && it->kind != 'P')) continue;
    const std::vector<std::string> components = splitPath(it->path);
    Fd parent = openExistingFolders(root.get(), components, components.size() - 1);
    if (!parent.valid()) continue;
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
