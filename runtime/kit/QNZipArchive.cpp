/*
 * Writes zip archives from a file list or a folder tree through libzip, and extracts archives into
 * a destination folder. Writing gathers SourceEntry records (names, sources, Unix modes).
 * writeArchiveInParallel then either hands them to writeArchive or deflates them into per-worker
 * part archives and copies the compressed data into the result in entry order. Extraction first
 * checks every entry without writing, then extracts the files into a staging folder beside the
 * destination. Last, it moves them in through Placement, which records each change so rollBack can
 * undo them. Destination folders are opened relative to descriptors with O_NOFOLLOW.
 */
#include "runtime/kit/QNZipArchive.h"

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

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/Group.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"

namespace fs = std::filesystem;

namespace {

// Deflate level for every file entry, in the serial writer and in each parallel part.
constexpr int kCompressionLevel = 6;
// Bytes read per zip_fread call during extraction; one such buffer is allocated per extracted
// file.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// An archive still owned at scope exit is discarded without being written; success paths release
// the handle after zip_close.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// One entry of an archive being written.
struct SourceEntry {
  std::string name;  // "a/b.txt", folders "a/"
  fs::path file;     // empty for folders
  // Shifted into the upper 16 bits of the entry's external attributes when written.
  mode_t mode = 0;   // type and permission bits
};

// Fills error only when the caller passed one; the text goes under the localized-description key
// in kErrorDomain.
void setError(ns::Error* error, QNZipArchive::ErrorCode code, const std::string& text) {
  if (error)
    *error =
        ns::Error(QNZipArchive::kErrorDomain, code, Json{{ns::kLocalizedDescriptionKey, text}});
}

// libzip removes an archive that ends up without entries, so an empty one is written directly:
// the end-of-central-directory record alone.
bool writeEmptyArchive(const std::string& path) {
  // 22 bytes is the record's fixed size with no archive comment; everything after the four
  // signature bytes stays zero, which declares zero entries.
  ns::Data record(22, 0);
  const std::uint8_t signature[] = {0x50, 0x4b, 0x05, 0x06};
  std::copy(std::begin(signature), std::end(signature), record.begin());
  return ns::FileManager::writeData(record, path, true).ok();
}

bool writeArchive(const std::string& path, const std::vector<SourceEntry>& entries) {
  if (path.empty()) return false;
  // An empty entry list would leave no file through libzip, so it takes the direct path.
  if (entries.empty()) return writeEmptyArchive(path);
  int code = 0;
  // ZIP_TRUNCATE starts from no entries even if a file exists at path; libzip writes nothing until
  // zip_close.
  ZipHandle archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) return false;
  for (const SourceEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.file.empty()) {
      index = zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      zip_source_t* source = zip_source_file(archive.get(), entry.file.c_str(), 0, 0);
      // Returning discards the handle, so nothing is written to path on any failure before
      // zip_close.
      if (!source) return false;
      index = zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
      if (index < 0) {
        // A source that zip_file_add refused still belongs to the caller and is freed here; an
        // added source is owned by the archive.
        zip_source_free(source);
        return false;
      }
      if (zip_set_file_compression(archive.get(), index, ZIP_CM_DEFLATE, kCompressionLevel) != 0) {
        return false;
      }
    }
    if (index < 0) return false;
    // The mode goes in the high 16 bits with host system Unix; for example, a regular file 0644 is
    // 0100644, which becomes 0x81A40000.
    zip_file_set_external_attributes(archive.get(), index, 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(entry.mode) << 16);
  }
  // zip_close writes the archive beside the target and renames it into place; on failure the
  // handle stays open and is discarded.
  if (zip_close(archive.get()) != 0) return false;
  // A successful zip_close frees the archive itself, so the handle is released rather than
  // discarded.
  archive.release();
  return true;
}

// Below this much file data one thread zips faster than starting others.
constexpr std::uintmax_t kParallelBytes = 4u << 20;

// Deleter for the read-only part handles; discarding leaves the part files as they are.
struct PartCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Deflates the files on the dispatch pool, each worker into a part archive of its own in a folder
// beside the result, then assembles the result from the parts' compressed data (libzip copies it
// as it is) in the entries' order. Parts take disk, not memory; they are removed at the end.
bool writeArchiveInParallel(const std::string& path, const std::vector<SourceEntry>& entries) {
  // Pairs of (entry index, file size) for file entries only; a size that cannot be read counts as
  // 0.
  std::vector<std::pair<std::size_t, std::uintmax_t>> files;
  std::uintmax_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].file.empty()) continue;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(entries[i].file, ec);
    if (ec) size = 0;
    files.emplace_back(i, size);
    total += size;
  }
  // One worker per file at most, and at least 2 when there are enough files. For example, 8 cores
  // with 3 files gives 3 workers, and a single file gives 1 and falls back to the serial writer.
  const std::size_t workers =
      std::min<std::size_t>(files.size(), std::max(2u, std::thread::hardware_concurrency()));
  if (total < kParallelBytes || workers < 2) return writeArchive(path, entries);

  // Largest first, each to the least loaded worker.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    // Equal sizes are ordered by entry index, so the grouping is the same on every run.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<std::vector<std::size_t>> groups(workers);
  std::vector<std::uintmax_t> load(workers, 0);
  for (const auto& [entry, size] : files) {
    // Greedy balance: each file goes to the worker with the smallest total so far. For example,
    // sizes 5, 4, 3, 2 over two workers give {5, 2} and {4, 3}.
    std::size_t least =
        static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    groups[least].push_back(entry);
    load[least] += size;
  }

  const fs::path target(path);
  // A hidden folder beside the result, so /x/out.zip gets /x/.out.zip.parts-XXXXXX, with mkdtemp
  // replacing the X's.
  std::string folderTemplate =
      (target.parent_path() / ("." + target.filename().string() + ".parts-XXXXXX")).string();
  if (!::mkdtemp(folderTemplate.data())) return false;
  const fs::path partsFolder = folderTemplate;
  std::error_code ec;
  // Removes the parts folder with everything in it; errors are absorbed by ec.
  auto cleanUp = [&] { fs::remove_all(partsFolder, ec); };

  // Where each file entry's compressed data ended up: part, index in it.
  std::vector<std::pair<std::size_t, zip_uint64_t>> placed(entries.size());
  // Uses char rather than vector<bool> so each worker writes its own byte and never shares packed
  // bits with another worker.
  std::vector<char> partOk(workers, 0);
  auto group = std::make_shared<dispatch::Group>();
  for (std::size_t g = 0; g < workers; ++g) {
    group->enter();
    // The by-reference captures (groups, placed, partOk, partsFolder) outlive the task because
    // group->wait() below blocks until every worker has left.
    dispatch::globalQueue()->async([&, g, group] {
      const fs::path part = partsFolder / (std::to_string(g) + ".zip");
      int code = 0;
      ZipHandle archive(zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
      bool ok = archive != nullptr;
      for (std::size_t i = 0; ok && i < groups[g].size(); ++i) {
        const SourceEntry& entry = entries[groups[g][i]];
        zip_source_t* source = zip_source_file(archive.get(), entry.file.c_str(), 0, 0);
        zip_int64_t index =
            source ? zip_file_add(archive.get(), std::to_string(i).c_str(), source, 0) : -1;
        if (source && index < 0) zip_source_free(source);
        ok = index >= 0 && zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                                    ZIP_CM_DEFLATE, kCompressionLevel) == 0;
        // The part starts empty and entries are only added, so the index returned here is the one
        // the part has when reopened read-only below.
        if (ok) placed[groups[g][i]] = {g, static_cast<zip_uint64_t>(index)};
      }
      // A worker that failed leaves partOk[g] at 0, and its handle is discarded unwritten.
      if (ok && zip_close(archive.get()) == 0) {
        archive.release();
        partOk[g] = 1;
      }
      // Reached on every path through the task, so wait cannot hang on a failed worker.
      group->leave();
    });
  }
  group->wait();
  // A single failed part aborts the whole archive before the result is opened.
  if (std::find(partOk.begin(), partOk.end(), 0) != partOk.end()) {
    cleanUp();
    return false;
  }

  // The parts stay open until the result is closed, because zip_source_zip reads from them during
  // zip_close.
  std::vector<std::unique_ptr<zip_t, PartCloser>> parts;
  for (std::size_t g = 0; g < workers; ++g) {
    int code = 0;
    parts.emplace_back(
        zip_open((partsFolder / (std::to_string(g) + ".zip")).c_str(), ZIP_RDONLY, &code));
    if (!parts.back()) {
      cleanUp();
      return false;
    }
  }
  int code = 0;
  ZipHandle archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  bool ok = archive != nullptr;
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    const SourceEntry& entry = entries[i];
    zip_int64_t index = -1;
    if (entry.file.empty()) {
      index = zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      const auto [g, partIndex] = placed[i];
      zip_source_t* source =
          zip_source_zip(archive.get(), parts[g].get(), partIndex, ZIP_FL_COMPRESSED, 0, -1);
      index =
          source ? zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
      if (source && index < 0) zip_source_free(source);
    }
    ok = index >= 0;
    if (ok) {
      zip_file_set_external_attributes(archive.get(), static_cast<zip_uint64_t>(index), 0,
                                       ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(entry.mode) << 16);
    }
  }
  ok = ok && zip_close(archive.get()) == 0;
  if (ok) archive.release();
  // On failure, reset discards the unwritten result; the parts are closed before their folder is
  // removed.
  archive.reset();
  parts.clear();
  cleanUp();
  return ok;
}

// Keeps only the permission bits and adds the file type; for example, S_IFREG with 0755 gives
// 0100755. Setuid, setgid and sticky bits are dropped.
mode_t modeOf(const fs::file_status& status, mode_t type) {
  return type | (static_cast<mode_t>(status.permissions()) & 0777);
}

// Compares file identity; any error, such as a missing path, counts as not the same file.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Collects the folder's items, sorted by name so archives of the same tree are the same.
bool collect(const fs::path& folder, const std::string& prefix, const fs::path& root,
             const fs::path& archive, std::vector<SourceEntry>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> items;
  // A listing error ends the loop with ec set and fails the whole collection.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    items.push_back(*it);
  }
  if (ec) return false;
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& item : items) {
    const std::string name = prefix + item.path().filename().string();
    // symlink_status reports a link as a link instead of following it.
    fs::file_status status = item.symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(status)) {
      // A folder entry is pushed before its contents, so a parent's name always precedes its
      // children's.
      out.push_back({name + "/", {}, modeOf(status, S_IFDIR)});
      if (!collect(item.path(), name + "/", root, archive, out)) return false;
    } else if (fs::is_regular_file(status)) {
      // Skips the archive being written when it lies inside the tree.
      if (!sameFile(item.path(), archive))
        out.push_back({name, item.path(), modeOf(status, S_IFREG)});
    } else if (fs::is_symlink(status)) {
      // Links are fully resolved and dangling ones are skipped. Only a regular file that
      // ns::isPathWithin places under root is stored, as a plain file under the link's name. Links
      // to folders or devices add nothing.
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
  // Index of the entry in the opened archive.
  zip_uint64_t index = 0;
  std::vector<std::string> components;
  // True when the stored name ends with '/'.
  bool directory = false;
  mode_t permissions = 0;
  // Set only when the archive records a modification time for the entry.
  std::optional<std::time_t> mtime;
};

// Owns one descriptor and closes it on destruction or reset; -1 means none. It is move-only,
// because declaring the move operations removes the copies.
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
  // Hands the descriptor back without closing it, so the caller can check close's own result.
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
  // Splits on '/', dropping empty and "." parts, and refuses a leading slash or any "..". For
  // example, "a/./b//c" gives {a, b, c}, "a/../b" is refused, and "./" gives an empty list.
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets the text after the last slash be read; for "a/" the final part is empty and
  // dropped.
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

// Opens the existing folders `components[0, count)` below `root` without making any, never
// following a symbolic link.
Fd openExistingFolders(int root, const std::vector<std::string>& components, std::size_t count) {
  // Works on a duplicate of root so replacing current never closes the caller's descriptor; count
  // 0 returns that duplicate.
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
    current = Fd(::openat(current.get(), components[i].c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// Writes one file entry as `name` in the staging folder; libzip checks the entry's CRC as the
// last bytes are read, so a written file is a whole, sound one.
bool extractFile(zip_t* archive, const Item& item, int folder, const std::string& name,
                 ns::Error* error) {
  // Only the last component appears in error messages.
  const std::string shown = item.components.back();
  Fd out(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    setError(error, QNZipArchive::kErrorWriteFailed, "cannot create " + shown);
    return false;
  }
  zip_file_t* entry = zip_fopen_index(archive, item.index, 0);
  if (!entry) {
    setError(error, QNZipArchive::kErrorReadFailed, "cannot read the entry for " + shown);
    return false;
  }
  std::vector<char> buffer(kCopyBufferSize);
  bool ok = true;
  for (;;) {
    zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    // A negative count covers damaged data, including a CRC mismatch found when the last bytes are
    // read.
    if (n < 0) {
      ok = false;
      setError(error, QNZipArchive::kErrorReadFailed,
               "damaged data for " + shown + ": " + zip_file_strerror(entry));
      break;
    }
    if (n == 0) break;
    for (zip_int64_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      // An interrupted write is retried; a zero-byte write counts as a failure so the loop cannot
      // spin.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        setError(error, QNZipArchive::kErrorWriteFailed, "cannot write " + shown);
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  zip_fclose(entry);
  // A partly written staged file is left in the staging folder, which the caller removes on
  // failure.
  if (!ok) return false;
  ::fchmod(out.get(), item.permissions);
  if (item.mtime) {
    // Access and modification times are both set to the archive's mtime, in whole seconds.
    std::array<timespec, 2> times{timespec{*item.mtime, 0}, timespec{*item.mtime, 0}};
    ::futimens(out.get(), times.data());
  }
  // close is checked because a deferred write error can surface only there.
  if (::close(out.release()) != 0) {
    setError(error, QNZipArchive::kErrorWriteFailed, "cannot write " + shown);
    return false;
  }
  return true;
}

// Joins the first count components with '/'; for example, {a, b, c} with 2 gives "a/b", and 0
// gives "".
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
  // Zero components names the destination itself, which is an open folder.
  if (count == 0) return Existing::Folder;
  Fd parent = openExistingFolders(root, components, count - 1);
  // The parent could not be opened, so a shallower level is either missing or not a folder. For
  // example, in "a/b/c" with a as a file, depth 1 reports Other, which is a clash.
  if (parent.get() < 0) {
    // A missing folder on the way is made later; anything else in the way is a clash.
    for (std::size_t i = 1; i < count; ++i) {
      Existing e = existingAt(root, components, i);
      if (e == Existing::None) return Existing::None;
      if (e == Existing::Other) return Existing::Other;
    }
    return Existing::None;
  }
  struct stat st;
  // Any stat failure is taken as nothing being there.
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
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // Blocks available to unprivileged users times the fragment size; for example, 1000 blocks of
  // 4096 bytes give 4,096,000.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// The changes made to the destination, so a failure can put it back as it was.
class Placement {
 public:
  Placement(int root, int staging) : root_(root), staging_(staging) {}

  // Makes the missing folders of `components[0, count)` and opens the last.
  Fd folders(const std::vector<std::string>& components, std::size_t count) {
    // Starts from a duplicate of root. Each folder made here is recorded with its depth so
    // rollBack can remove it; a folder that already existed is not recorded.
    Fd current(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && current.get() >= 0; ++i) {
      const char* part = components[i].c_str();
      if (::mkdirat(current.get(), part, 0755) == 0) {
        steps_.push_back({Step::MadeFolder, components, i + 1, {}});
      } else if (errno != EEXIST) {
        return Fd();
      }
      current = Fd(::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
  }

  // Moves the staged file `staged` to `components` inside the open folder `folder`; whatever
  // was there is kept aside first.
  bool place(int folder, const std::string& staged, const std::vector<std::string>& components) {
    const std::string& name = components.back();
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      // The name is unique per step, such as "kept-3", so several set-aside items never collide in
      // the staging folder.
      std::string aside = "kept-" + std::to_string(steps_.size());
      // The staging folder is on the same file system, so the old item is renamed aside intact and
      // can be renamed back.
      if (::renameat(folder, name.c_str(), staging_, aside.c_str()) != 0) return false;
      steps_.push_back({Step::KeptAside, components, components.size(), aside});
    }
    if (::renameat(staging_, staged.c_str(), folder, name.c_str()) != 0) return false;
    steps_.push_back({Step::Placed, components, components.size(), {}});
    return true;
  }

  // Undoes every step, last first.
  void rollBack() {
    // Runs in reverse, so a placed file is removed before the item it replaced returns, and files
    // leave their folders before the folders are removed; a folder that is not empty stays.
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      // Each step's parent is reopened from root without following links; a step whose parent is
      // gone is skipped.
      Fd parent = openExistingFolders(root_, it->components, it->count - 1);
      if (parent.get() < 0) continue;
      const char* name = it->components[it->count - 1].c_str();
      switch (it->kind) {
        case Step::MadeFolder:
          ::unlinkat(parent.get(), name, AT_REMOVEDIR);
          break;
        case Step::Placed:
          ::unlinkat(parent.get(), name, 0);
          break;
        case Step::KeptAside:
          ::renameat(staging_, it->aside.c_str(), parent.get(), name);
          break;
      }
    }
    steps_.clear();
  }

 private:
  struct Step {
    enum Kind { MadeFolder, KeptAside, Placed } kind;
    std::vector<std::string> components;
    // How many components name the step's target: a made folder's depth, or the full length for a
    // file.
    std::size_t count;
    // The item's name in the staging folder; used only by KeptAside steps.
    std::string aside;
  };
  int root_;
  int staging_;
  std::vector<Step> steps_;
};

}  // namespace

bool QNZipArchive::createZipFileAtPath(const std::string& path,
                                       const std::vector<std::string>& paths) {
  // Each path is stored flat under its file name. A path that is not a regular file (links are
  // followed) or has no file name fails the call before anything is written.
  std::vector<SourceEntry> entries;
  for (const std::string& file : paths) {
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    std::string name = fs::path(file).filename().string();
    if (name.empty()) return false;
    entries.push_back({name, fs::path(file), modeOf(status, S_IFREG)});
  }
  return writeArchiveInParallel(path, entries);
}

bool QNZipArchive::createZipFileAtPath(const std::string& path, const std::string& directoryPath) {
  std::error_code ec;
  // canonical resolves links and relative parts, so collect compares resolved link targets against
  // the real root.
  fs::path root = fs::canonical(directoryPath, ec);
  if (ec || !fs::is_directory(root, ec)) return false;
  std::vector<SourceEntry> entries;
  // The archive path is passed so the archive is not packed into itself when it lies in the tree.
  if (!collect(root, "", root, fs::path(path), entries)) return false;
  return writeArchiveInParallel(path, entries);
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
  // The default password applies to every encrypted entry read later.
  if (password) zip_set_default_password(archive.get(), password->c_str());

  // Every entry is checked before anything is written, so a refused archive leaves no trace.
  std::vector<Item> items;
  std::set<std::string> files, folders;
  std::uint64_t declaredBytes = 0;
  // A negative count from libzip runs no iterations.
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
    // The mode is taken only from entries made on Unix; otherwise it is 0 and the defaults below
    // apply.
    const mode_t unixMode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    auto components = safeComponents(name);
    // Entries stored as symbolic links are refused outright, like absolute or climbing names.
    if (!components || (unixMode & S_IFMT) == S_IFLNK) {
      setError(error, kErrorUnsafeEntry, std::string("refused entry ") + name);
      return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0) {
      setError(error, kErrorOpenFailed, std::string("damaged entry ") + name);
      return false;
    }
    // An encrypted entry passes only with a password and a method libzip can decrypt.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE &&
        (!password || !zip_encryption_method_supported(stat.encryption_method, 0))) {
      setError(error, kErrorUnsupportedEntry, std::string("encrypted entry ") + name);
      return false;
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) &&
        !zip_compression_method_supported(stat.comp_method, 0)) {
      setError(error, kErrorUnsupportedEntry,
               std::string("unsupported compression method ") + std::to_string(stat.comp_method) +
                   " for " + name);
      return false;
    }
    // A name such as "./" has no components: it is checked but not extracted.
    if (components->empty()) continue;
    Item item;
    item.index = index;
    item.components = std::move(*components);
    item.directory = std::string_view(name).back() == '/';
    mode_t permissions = unixMode & 0777;
    if (item.directory) {
      // Folders always get owner rwx so their contents can be written; for example, a stored 0555
      // becomes 0755, and 0 becomes 0755.
      item.permissions = (permissions ? permissions : 0755) | 0700;
    } else {
      item.permissions = permissions ? permissions : 0644;
      // Sums the uncompressed sizes the archive declares, for the space check below.
      if (stat.valid & ZIP_STAT_SIZE) declaredBytes += stat.size;
    }
    if (stat.valid & ZIP_STAT_MTIME) item.mtime = stat.mtime;
    (item.directory ? folders : files).insert(joined(item.components, item.components.size()));
    for (std::size_t depth = 1; depth < item.components.size(); ++depth) {
      folders.insert(joined(item.components, depth));
    }
    items.push_back(std::move(item));
  }
  for (const std::string& file : files) {
    if (folders.count(file)) {
      setError(error, kErrorClash, "\"" + file + "\" is both a file and a folder");
      return false;
    }
  }
  // Uses the nearest existing ancestor of the destination; if statvfs fails, the check is skipped.
  if (auto space = freeSpace(destination); space && declaredBytes > *space) {
    setError(error, kErrorNoSpace,
             "the archive needs " + std::to_string(declaredBytes) + " bytes, " +
                 std::to_string(*space) + " are free");
    return false;
  }

  // What stands in the destination must not be in the way either.
  std::error_code ec;
  const fs::path target = fs::path(destination).lexically_normal();
  // A trailing slash leaves no filename, so "/x/out/" uses "/x/out".
  const fs::path folderPath = target.has_filename() ? target : target.parent_path();
  // The staging folder is made here; a bare relative name uses ".".
  const fs::path parent = folderPath.has_parent_path() ? folderPath.parent_path() : fs::path(".");
  std::vector<fs::path> madeFolders;
  // Collects the destination levels that do not exist yet, deepest first, so removeMadeFolders
  // removes children before parents.
  for (fs::path p = folderPath; !p.empty() && !fs::exists(fs::symlink_status(p, ec));
       p = p.parent_path()) {
    madeFolders.push_back(p);
  }
  // A failure here surfaces when open below fails.
  fs::create_directories(target, ec);
  auto removeMadeFolders = [&] {
    for (const fs::path& p : madeFolders) fs::remove(p, ec);
  };
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    removeMadeFolders();
    setError(error, kErrorWriteFailed, "cannot open the destination folder");
    return false;
  }
  // Walks each item's prefixes from the shallowest. An existing folder on the way is fine, and
  // anything else is a clash. At the last component, a file entry clashes only with a folder,
  // since existing files are replaced or kept.
  for (const Item& item : items) {
    const std::size_t n = item.components.size();
    for (std::size_t depth = 1; depth <= n; ++depth) {
      Existing e = existingAt(root.get(), item.components, depth);
      bool last = depth == n;
      bool clash = last && !item.directory ? e == Existing::Folder : e == Existing::Other;
      if (clash) {
        removeMadeFolders();
        setError(error, kErrorClash,
                 "\"" + joined(item.components, depth) + "\" is in the way in the destination");
        return false;
      }
      // Deeper levels cannot exist under a missing one, so the walk stops.
      if (e == Existing::None) break;
    }
  }

  // Files are written into a staging folder beside the destination (the same file system, so
  // moving them in is a rename), then moved into place; any failure puts everything back.
  std::string stagingTemplate =
      (parent / ("." + folderPath.filename().string() + ".unzip-XXXXXX")).string();
  // For destination /x/out, this makes /x/.out.unzip-XXXXXX.
  if (!::mkdtemp(stagingTemplate.data())) {
    removeMadeFolders();
    setError(error, kErrorWriteFailed, "cannot make a staging folder beside the destination");
    return false;
  }
  const fs::path stagingPath = stagingTemplate;
  Fd staging(::open(stagingPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Removes the staging folder, with any staged files, and the destination folders made above; it
  // returns false so callers can write return fail().
  auto fail = [&] {
    fs::remove_all(stagingPath, ec);
    removeMadeFolders();
    return false;
  };
  if (staging.get() < 0) {
    setError(error, kErrorWriteFailed, "cannot open the staging folder");
    return fail();
  }
  // All files are extracted before anything is placed, so a damaged entry fails with the
  // destination unchanged. Staged names are the item index.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].directory &&
        !extractFile(archive.get(), items[i], staging.get(), std::to_string(i), error)) {
      return fail();
    }
  }

  Placement placement(root.get(), staging.get());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // A file needs its parent folders; a folder entry needs itself.
    std::size_t depth = item.directory ? item.components.size() : item.components.size() - 1;
    Fd folder = placement.folders(item.components, depth);
    bool ok = folder.get() >= 0;
    // A folder entry's permissions are applied whether the folder was just made or already
    // existed.
    if (ok && item.directory) {
      ::fchmod(folder.get(), item.permissions);
      continue;
    }
    // Without overwrite, an existing name is kept, and the staged copy is removed with the staging
    // folder.
    if (ok && !overwrite) {
      struct stat st;
      if (::fstatat(folder.get(), item.components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        continue;
      }
    }
    if (ok) ok = placement.place(folder.get(), std::to_string(i), item.components);
    if (!ok) {
      // Rolling back before fail lets set-aside items return from the staging folder before it is
      // deleted.
      placement.rollBack();
      setError(
          error, kErrorWriteFailed,
          "cannot move \"" + joined(item.components, item.components.size()) + "\" into place");
      return fail();
    }
  }
  // Whatever remains in staging is only staged files that were skipped, not kept-aside originals.
  fs::remove_all(stagingPath, ec);
  return true;
}
