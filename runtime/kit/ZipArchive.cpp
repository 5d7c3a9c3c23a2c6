#include "runtime/kit/ZipArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/base/Log.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/WorkSession.h"
#include "runtime/kit/WorkFileBeside.h"
#include "runtime/kit/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

using Fd = ns::FileDescriptor;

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
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                           "the archive cannot be put in place: " +
                               renamed.error().localizedDescription());
  }
  return {};
}

ns::Result<omvi::kit::WorkFileBeside> workFileFor(const ns::RootedPlace& archive) {
  auto work = omvi::kit::WorkFileBeside::make(archive, "zip");
  if (!work) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed,
                           "no work file can be made beside the archive: " +
                               work.error().localizedDescription());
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
  const int fd = relative.empty()
                     ? ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                     : omvi::kit::ZipWriter::openBeneath(root, relative, O_RDONLY | O_DIRECTORY,
                                                         false);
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
      out.push_back(SourceEntry{name + "/", -1, {}, false, modeOf(item.st, S_IFDIR), 0,
                                item.st.st_mtime});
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

// Writes one file entry as `name` in the staging folder, through `buffer` (one for the whole
// unzip); libzip checks the entry's CRC as the last bytes are read, so a written file is a whole,
// sound one.
ns::Result<void> extractFile(zip_t* archive, const Item& item, int folder, const std::string& name,
                             std::vector<char>& buffer) {
  const std::string& shown = item.components.back();
  Fd out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  item.permissions));
  if (!out.valid()) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorWriteFailed, "cannot create " + shown);
  }
  zip_file_t* entry = zip_fopen_index(archive, item.index, 0);
  if (!entry) {
    return zipArchiveError(omvi::kit::ZipArchive::kErrorReadFailed,
                           "cannot read the entry for " + shown);
  }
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
    const bool written = pending_.empty() || writeFully(fd_.get(), pending_.data(), pending_.size());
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

  // Makes the missing folders of `components[0, count)` and answers the last, open. In a
  // destination made by this unzip nothing is looked up first: what is missing is known.
  int folders(const std::vector<std::string>& components, std::size_t count, bool fresh) {
    for (std::size_t i = chain_.keep(components, count); i < count; ++i) {
      const char* part = components[i].c_str();
      struct stat st {};
      if (fresh || ::fstatat(chain_.last(), part, &st, AT_SYMLINK_NOFOLLOW) != 0) {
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
  // there is kept aside first. `look` says whether something may be there.
  bool place(int folder, const std::string& staged, const std::vector<std::string>& components,
             bool look) {
    const std::string& name = components.back();
    const std::string path = joined(components, components.size());
    struct stat st {};
    if (look && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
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

// Where one unzip works: a staging folder on the destination's file system (moving a file in is a
// rename) whose journal lets the next start finish the undoing when this process dies half-way,
// and the destination folder, made with the missing folders on the way to it, all reached from
// the descriptor of the place the caller found.
class UnzipStage {
 public:
  // Opens the folders of the destination that are there, makes the staging folder, journals the
  // destination and the folders still to make, then makes those folders and opens the
  // destination. Leaves nothing on failure.
  ns::Result<void> prepare(const omvi::kit::ZipArchive::Destination& destination) {
    using omvi::kit::ZipArchive;
    std::vector<std::string> names;
    if (!destination.place.name.empty()) names.push_back(destination.place.name);
    names.insert(names.end(), destination.below.begin(), destination.below.end());
    Fd current(::fcntl(destination.place.folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) {
      return zipArchiveError(ZipArchive::kErrorWriteFailed, "cannot open the destination folder");
    }
    // The text of the destination, for the journal only: the next start reads it to undo.
    std::string text = destination.place.displayPath();
    for (const std::string& name : destination.below) text = joinedText(text, name);
    std::size_t existing = 0;
    for (; existing < names.size(); ++existing) {
      struct stat st {};
      if (::fstatat(current.get(), names[existing].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) break;
        return zipArchiveError(ZipArchive::kErrorWriteFailed,
                               "cannot open the destination folder: " +
                                   std::string(std::strerror(errno)));
      }
      Fd next(::openat(current.get(), names[existing].c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) {
        // A link (put there since the place was found) or a file: nothing is made through it.
        return zipArchiveError(ZipArchive::kErrorWriteFailed,
                               "\"" + names[existing] + "\" on the way is no folder");
      }
      current = std::move(next);
    }
    // Texts of the folders to make, outermost first.
    std::vector<std::string> madeTexts;
    {
      std::string base = destination.place.displayPath();
      std::size_t index = 0;
      if (!destination.place.name.empty()) {
        if (existing == 0) madeTexts.push_back(base);
        index = 1;
      }
      for (const std::string& name : destination.below) {
        base = joinedText(base, name);
        if (index++ >= existing) madeTexts.push_back(base);
      }
    }
    if (auto made = makeStaging(current.get(), names.empty() ? std::string() : names.back());
        !made) {
      return made;
    }
    bool journalled = journal_->ok() && journal_->add('D', text);
    for (const std::string& made : madeTexts) {
      if (journalled) journalled = journal_->add('R', made);
    }
    if (!journalled) {
      removeStaging();
      return zipArchiveError(ZipArchive::kErrorWriteFailed, "cannot write in the staging folder");
    }
    for (std::size_t i = existing; i < names.size(); ++i) {
      if (::mkdirat(current.get(), names[i].c_str(), 0755) != 0 && errno != EEXIST) {
        return fail(zipArchiveError(ZipArchive::kErrorWriteFailed,
                                    "cannot make the destination folder: " +
                                        std::string(std::strerror(errno))));
      }
      Fd next(::openat(current.get(), names[i].c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) {
        return fail(zipArchiveError(ZipArchive::kErrorWriteFailed,
                                    "cannot open the destination folder"));
      }
      made_.push_back({std::move(current), names[i]});
      current = std::move(next);
    }
    fresh_ = existing < names.size();
    root_ = std::move(current);
    return {};
  }

  // Removes the folders made on the way and the staging folder; hands `error` on.
  ns::Error fail(ns::Error error) {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      ::unlinkat(it->first.get(), it->second.c_str(), AT_REMOVEDIR);
    }
    made_.clear();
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
  // Whether the destination folder was made by this unzip: nothing but its entries is in it.
  bool fresh() const { return fresh_; }
  Journal& journal() { return *journal_; }

 private:
  // The staging folder: in the work session when that lies on the destination's file system,
  // else hidden in the nearest folder of the destination that exists (`folder`), recorded while
  // it lives.
  ns::Result<void> makeStaging(int folder, const std::string& destinationName) {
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
      const std::string target = destinationName.empty() ? std::string("unzip") : destinationName;
      const std::string folderText = currentPathOf(folder);
      for (int attempt = 0; stagingParent_.valid() && attempt < 16; ++attempt) {
        const std::string name =
            ns::WorkSession::workFileBeside(fs::path(target), "unzip").filename().string();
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
    (void)ns::removeTree(staging);
    stagingName_.clear();
    record_ = {};
  }

  Fd stagingParent_;
  std::string stagingName_;
  ns::WorkSession::Record record_;
  Fd staging_;
  std::optional<Journal> journal_;
  // Folders made on the way: the folder each was made in and its name, outermost first.
  std::vector<std::pair<Fd, std::string>> made_;
  Fd root_;
  bool fresh_ = false;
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
ns::Result<void> extractFiles(zip_t* archive, const std::vector<Item>& items, int staging) {
  std::vector<char> buffer(kCopyBufferSize);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].directory) continue;
    OMVI_TRY(extractFile(archive, items[i], staging, std::to_string(i), buffer));
  }
  return {};
}

// Moves everything into place: makes the folders and gives them their modes, and moves each
// staged file to its path, unless something stands there and `overwrite` is off. A failure puts
// back everything changed so far.
ns::Result<void> placeEntries(UnzipStage& stage, const std::vector<Item>& items, bool overwrite) {
  Placement placement(stage.root(), stage.staging(), stage.journal());
  const bool fresh = stage.fresh();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    std::size_t depth = item.directory ? item.components.size() : item.components.size() - 1;
    const int folder = placement.folders(item.components, depth, fresh);
    bool ok = folder >= 0;
    if (ok && item.directory) {
      ::fchmod(folder, item.permissions);
      continue;
    }
    // In a folder this unzip made, only a file the archive names twice can be there already.
    const bool look = !fresh || item.repeated;
    if (ok && look && !overwrite) {
      struct stat st {};
      if (::fstatat(folder, item.components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        continue;
      }
    }
    if (ok) ok = placement.place(folder, std::to_string(i), item.components, look);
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
    entries.push_back(SourceEntry{file.name, file.fd, {}, false, modeOf(st, S_IFREG),
                                  static_cast<std::uint64_t>(st.st_size), st.st_mtime});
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
    return zipArchiveError(kErrorOpenFailed, "the folder cannot be read: " +
                                                 collected.error().localizedDescription());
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
  int code = 0;
  const std::string name = "/proc/self/fd/" + std::to_string(archiveFd);
  ZipHandle archive(zip_open(name.c_str(), ZIP_RDONLY, &code));
  if (!archive) return openError(code);
  if (password) zip_set_default_password(archive.get(), password->c_str());

  // Every entry is checked before anything is written, so a refused archive leaves no trace.
  OMVI_TRY_ASSIGN(const CheckedEntries checked, checkEntries(archive.get(), password));
  OMVI_TRY(checkFreeSpace(destination.place.folder.get(), checked.declaredBytes));

  // Files are written into the staging folder, then moved into place; any failure puts
  // everything back.
  UnzipStage stage;
  OMVI_TRY(stage.prepare(destination));
  if (!stage.fresh()) {
    if (auto clear = refuseClashesInDestination(stage.root(), checked.items); !clear) {
      return stage.fail(clear.error());
    }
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
