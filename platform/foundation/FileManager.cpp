/*
 * Implements FileManager's operations directly on POSIX calls, turning each errno through
 * errorFromErrno into an Error that carries the path and the underlying POSIX code. Paths holding
 * a NUL are turned away by whole before any system call. The recursive helpers removeTree and
 * copyTree walk directories with listDirectory and lstat, so symbolic links are handled as links
 * rather than followed. Writes either go straight to the target, cleaned up by discardWritten on
 * failure, or through writeAtomically, which fills a recorded work file beside the target, syncs
 * it and renames it into place; moveItem and replaceItem fall back to copying across file systems.
 */
#include "platform/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/WorkSession.h"

namespace ns {
namespace {

namespace fs = std::filesystem;
using Access = FileManager::Access;

Error fail(int errnum, Access access, const fs::path& path) {
  return FileManager::errorFromErrno(errnum, access, path);
}

// A path the system would cut at a NUL names another file than the caller's: refused whole.
bool whole(const fs::path& path) { return isWholePath(path.native()); }

// Owns a descriptor so every early return closes it; close() lets a caller see the close's own
// error, which matters for writes that may fail only there.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the errno of a failed close (0 on success).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    // fd_ is set to -1 first, so the destructor does not close the descriptor a second time.
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0 or the errno of the failed write.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t length) {
  // write may accept part of the bytes; the loop advances by what was written and retries on
  // EINTR.
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

// After a failed write of `path` (`opened`: the file as it was opened, `fd` while it is still
// open, else -1), nothing half written stays under its name: the file the name itself holds is
// removed; one reached through a link is emptied while it is open; a device is left as it is.
void discardWritten(const struct stat& opened, int fd, const fs::path& path) {
  // Only regular files are removed or emptied. When fstat failed, opened is zeroed, which is not a
  // regular file, so nothing is touched.
  if (!S_ISREG(opened.st_mode)) return;
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return;
  // The same device and inode mean the name still holds the opened file, so it is unlinked. When
  // the name is a symbolic link, its target is kept but emptied through the open descriptor; with
  // fd -1, after the close, such a target is left as it is.
  if (named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    ::unlink(path.c_str());
  } else if (fd >= 0 && S_ISLNK(named.st_mode)) {
    (void)::ftruncate(fd, 0);
  }
}

// Names in a directory without "." and ".."; errno on failure.
int listDirectory(const fs::path& path, std::vector<std::string>& names) {
  struct Closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, Closer> dir(::opendir(path.c_str()));
  if (!dir) return errno;
  // errno is cleared before each readdir, because readdir answers null both at the end and on
  // failure and only errno tells them apart: 0 at the end means success.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  return errno;
}

Result<void> removeTree(const fs::path& path) {
  struct stat st {};
  // lstat, so a link to a directory is unlinked as a link and the directory it points to is never
  // emptied.
  if (::lstat(path.c_str(), &st) != 0) return fail(errno, Access::kWrite, path);
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (int err = listDirectory(path, names)) return fail(err, Access::kWrite, path);
    for (const auto& name : names) {
      // The first failing child stops the walk; what was already removed stays removed.
      if (auto done = removeTree(path / name); !done.ok()) return done;
    }
    if (::rmdir(path.c_str()) != 0) return fail(errno, Access::kWrite, path);
  } else if (::unlink(path.c_str()) != 0) {
    return fail(errno, Access::kWrite, path);
  }
  return {};
}

void copyTimes(int fd, const fs::path& path, const struct stat& source) {
  // Access and modification times are copied with nanoseconds. Without a descriptor,
  // AT_SYMLINK_NOFOLLOW sets the times of the path itself, not of a link's target.
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (fd >= 0) {
    ::futimens(fd, times);
  } else {
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

Result<void> copyFile(const fs::path& from, const fs::path& to, const struct stat& st) {
  FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return fail(errno, Access::kRead, from);
  FileDescriptor out(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (st.st_mode & 07777) | S_IWUSR));
  if (!out.valid()) return fail(errno, Access::kWrite, to);
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, Access::kRead, from);
    }
    if (n == 0) break;
    if (int err = writeAll(out.get(), buffer, static_cast<std::size_t>(n))) {
      return fail(err, Access::kWrite, to);
    }
  }
  ::fchmod(out.get(), st.st_mode & 07777);
  // Times are set after the last write, which would otherwise change the modification time again.
  copyTimes(out.get(), to, st);
  // The close is checked, since a write failure may be reported only there.
  if (int err = out.close()) return fail(err, Access::kWrite, to);
  return {};
}

Result<void> copyTree(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail(errno, Access::kRead, from);
  if (S_ISLNK(st.st_mode)) {
    // A link's st_size is the length of its target text; one byte more is allowed, and 256 is used
    // when the size reads 0.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return fail(errno, Access::kRead, from);
    target.resize(static_cast<std::size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return fail(errno, Access::kWrite, to);
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    // S_IRWXU lets the children be created inside even when the source folder denies the owner
    // writing; chmod sets the exact mode after they are copied.
    if (::mkdir(to.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
      return fail(errno, Access::kWrite, to);
    }
    std::vector<std::string> names;
    if (int err = listDirectory(from, names)) return fail(err, Access::kRead, from);
    for (const auto& name : names) {
      if (auto done = copyTree(from / name, to / name); !done.ok()) return done;
    }
    ::chmod(to.c_str(), st.st_mode & 07777);
    // Set after the children, since adding entries changes the folder's modification time.
    copyTimes(-1, to, st);
    return {};
  }
  if (S_ISREG(st.st_mode)) return copyFile(from, to, st);
  // Devices, sockets and pipes have no content to copy.
  return fail(ENOTSUP, Access::kRead, from);
}

std::atomic<bool>& cloudDrive() {
  // Made once on first use with the value true, and a reset hook sets it back to true, so a flag
  // turned off by setCloudDriveAvailable does not survive a process state reset.
  static std::atomic<bool>* available = [] {
    auto* made = new std::atomic<bool>(true);
    base::ProcessState::addResetHook("ns.CloudDrive", [made] { made->store(true); });
    return made;
  }();
  return *available;
}

}  // namespace

std::optional<std::string> FileManager::URLForUbiquityContainerIdentifier(
    const std::optional<std::string>& containerIdentifier) {
  if (!cloudDrive().load()) return std::nullopt;
  // A missing identifier uses a fixed default container name.
  const std::string name = containerIdentifier.value_or("iCloud~default");
  const fs::path folder = libraryDirectory() / "Mobile Documents" / name;
  return Url::fileUrlWithPath(folder, true).absoluteString();
}

void FileManager::setCloudDriveAvailable(bool available) { cloudDrive().store(available); }

// Separate tables for reading and writing: ENOENT becomes kFileReadNoSuchFileError when reading
// but kFileNoSuchFileError when writing. An errno neither table lists falls to
// kFileReadUnknownError or kFileWriteUnknownError.
long FileManager::cocoaCode(int errnum, Access access) {
  if (access == Access::kRead) {
    switch (errnum) {
      case ENOENT:
        return kFileReadNoSuchFileError;
      case EACCES:
      case EPERM:
        return kFileReadNoPermissionError;
      case ENAMETOOLONG:
        return kFileReadInvalidFileNameError;
      case EFBIG:
      case EOVERFLOW:
        return kFileReadTooLargeError;
      default:
        return kFileReadUnknownError;
    }
  }
  switch (errnum) {
    case ENOENT:
      return kFileNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileWriteNoPermissionError;
    case EEXIST:
    case ENOTEMPTY:
      return kFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
      return kFileWriteOutOfSpaceError;
    case EROFS:
      return kFileWriteVolumeReadOnlyError;
    case ENAMETOOLONG:
      return kFileWriteInvalidFileNameError;
    default:
      return kFileWriteUnknownError;
  }
}

Error FileManager::errorFromErrno(int errnum, Access access, const fs::path& path) {
  Json userInfo = Json::object();
  // The path lets localizedDescription name the file, and the underlying entry keeps the raw errno
  // visible to callers.
  userInfo[kFilePathErrorKey] = path.string();
  userInfo[kUnderlyingErrorKey] = Json{{"domain", kPOSIXErrorDomain}, {"code", errnum}};
  return Error(kCocoaErrorDomain, cocoaCode(errnum, access), std::move(userInfo));
}

bool FileManager::fileExists(const fs::path& path, bool* isDirectory) {
  if (!whole(path)) return false;
  struct stat st {};
  // stat follows links, so a link to a directory reports isDirectory true and a dangling link
  // answers false.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

Result<void> FileManager::createDirectory(const fs::path& path, bool withIntermediateDirectories) {
  if (!whole(path)) return fail(EINVAL, Access::kWrite, path);
  if (!withIntermediateDirectories) {
    if (::mkdir(path.c_str(), 0755) != 0) return fail(errno, Access::kWrite, path);
    return {};
  }
  fs::path current;
  // Builds the path one component at a time: "a/b/c" tries mkdir on "a", "a/b" and "a/b/c". An
  // existing directory is passed over; anything else already there fails with EEXIST.
  for (const auto& part : path) {
    if (part.empty()) continue;
    current /= part;
    if (::mkdir(current.c_str(), 0755) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // The error names the full requested path, not the component that failed.
    return fail(err, Access::kWrite, path);
  }
  return {};
}

bool FileManager::createFile(const fs::path& path, const Data& contents) {
  return writeData(contents, path, true).ok();
}

Result<void> FileManager::removeItem(const fs::path& path) {
  if (!whole(path)) return fail(EINVAL, Access::kWrite, path);
  return removeTree(path);
}

Result<void> FileManager::moveItem(const fs::path& from, const fs::path& to) {
  if (!whole(from)) return fail(EINVAL, Access::kWrite, from);
  if (!whole(to)) return fail(EINVAL, Access::kWrite, to);
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail(errno, Access::kWrite, from);
  // Never replaces what is at the destination, as on the device.
  int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // renameat2 answers EINVAL where the file system does not support RENAME_NOREPLACE; the fallback
  // checks the destination with lstat and then uses plain rename.
  if (result != 0 && errno == EINVAL) {
    struct stat target {};
    if (::lstat(to.c_str(), &target) == 0) return fail(EEXIST, Access::kWrite, to);
    result = ::rename(from.c_str(), to.c_str());
  }
  if (result == 0) return {};
  const int err = errno;
  // rename cannot cross file systems, so the item is copied, and the source is removed only after
  // the whole copy succeeded.
  if (err == EXDEV) {
    if (auto done = copyItem(from, to); !done.ok()) return done;
    return removeItem(from);
  }
  // EEXIST and ENOENT are reported against the destination; every other errno against the source.
  if (err == EEXIST || err == ENOENT) return fail(err, Access::kWrite, to);
  return fail(err, Access::kWrite, from);
}

Result<void> FileManager::replaceItem(const fs::path& original, const fs::path& replacement) {
  if (!whole(original)) return fail(EINVAL, Access::kWrite, original);
  if (!whole(replacement)) return fail(EINVAL, Access::kWrite, replacement);
  struct stat st {};
  if (::lstat(replacement.c_str(), &st) != 0) return fail(errno, Access::kWrite, replacement);
  // On one file system rename replaces the original in one step.
  if (::rename(replacement.c_str(), original.c_str()) == 0) return {};
  const int err = errno;
  if (err != EXDEV) return fail(err, Access::kWrite, original);
  // Another file system: a copy beside the original is renamed over it, recorded as a work file
  // while it exists.
  const std::string temp = WorkSession::workFileBeside(original).string();
  WorkSession::Record record(temp);
  if (auto done = copyItem(replacement, temp); !done.ok()) return done;
  if (::rename(temp.c_str(), original.c_str()) != 0) {
    const int renameErr = errno;
    // The rename's failure is the answer; a copy left is recorded for the next start's clean-up.
    (void)removeTree(temp);
    return fail(renameErr, Access::kWrite, original);
  }
  // The replacement is removed only after the original has been replaced.
  return removeItem(replacement);
}

Result<void> FileManager::copyItem(const fs::path& from, const fs::path& to) {
  if (!whole(from)) return fail(EINVAL, Access::kRead, from);
  if (!whole(to)) return fail(EINVAL, Access::kWrite, to);
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail(errno, Access::kRead, from);
  struct stat target {};
  // An existing destination is refused before anything is written.
  if (::lstat(to.c_str(), &target) == 0) return fail(EEXIST, Access::kWrite, to);
  // A folder copied into itself would never end.
  if (S_ISDIR(st.st_mode) && isPathWithin(to, from, EqualPath::kInside))
    return fail(EINVAL, Access::kWrite, to);
  auto copied = copyTree(from, to);
  // The copy's failure is the answer; removing what it made is a best effort.
  if (!copied.ok()) (void)removeTree(to);
  return copied;
}

Result<std::vector<std::string>> FileManager::contentsOfDirectory(const fs::path& path) {
  if (!whole(path)) return fail(EINVAL, Access::kRead, path);
  std::vector<std::string> names;
  if (int err = listDirectory(path, names)) return fail(err, Access::kRead, path);
  return names;
}

Result<FileManager::Attributes> FileManager::attributesOfItem(const fs::path& path) {
  if (!whole(path)) return fail(EINVAL, Access::kRead, path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(errno, Access::kRead, path);
  Attributes attributes;
  attributes.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds plus nanoseconds as a double: tv_sec 1 and tv_nsec 500000000 give 1.5.
  attributes.modificationDate = Date::dateWithTimeIntervalSince1970(
      static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
  // Devices, sockets and pipes leave type as Attributes starts it.
  if (S_ISREG(st.st_mode)) {
    attributes.type = FileType::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    attributes.type = FileType::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    attributes.type = FileType::kSymbolicLink;
  }
  return attributes;
}

Result<Data> FileManager::readData(const fs::path& path) {
  if (!whole(path)) return fail(EINVAL, Access::kRead, path);
  FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return fail(errno, Access::kRead, path);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(errno, Access::kRead, path);
  // Opening a directory read-only can succeed, so it is refused here with EISDIR.
  if (S_ISDIR(st.st_mode)) return fail(EISDIR, Access::kRead, path);
  Data data;
  // The stat size only reserves space; the loop reads until read answers 0, so a file that grows,
  // or reports size 0, is still read whole.
  data.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, Access::kRead, path);
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

Result<void> FileManager::writeData(const Data& data, const fs::path& path, bool atomically) {
  if (!whole(path)) return fail(EINVAL, Access::kWrite, path);
  if (!atomically) {
    // O_TRUNC discards the old contents before the new are written, which is why a failure must
    // clean up through discardWritten.
    FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid()) return fail(errno, Access::kWrite, path);
    struct stat opened {};
    // A zeroed stat makes discardWritten leave the path alone.
    if (::fstat(out.get(), &opened) != 0) opened = {};
    int err = writeAll(out.get(), data.data(), data.size());
    if (err) discardWritten(opened, out.get(), path);
    // A close error counts only when the writes succeeded; the descriptor is already closed, so
    // discardWritten gets -1 and cannot empty a linked target.
    if (int closeErr = out.close(); !err && closeErr) {
      err = closeErr;
      discardWritten(opened, -1, path);
    }
    if (err) return fail(err, Access::kWrite, path);
    return {};
  }
  return writeAtomically(path, [&data](const ByteWriter& write) { return write(data); });
}

Result<void> FileManager::writeAtomically(const fs::path& path,
                                          const std::function<bool(const ByteWriter&)>& produce) {
  if (!whole(path)) return fail(EINVAL, Access::kWrite, path);
  // The new bytes go to a work file beside the target, recorded in the process's work session
  // before it exists, so a process killed before the rename leaves nothing the next start keeps.
  WorkSession::Record record;
  std::string temp;
  int fd = -1;
  // Up to 16 names are tried. Only EEXIST, a name already taken, leads to another try; any other
  // error stops at once, and O_NOFOLLOW refuses a link found under the name.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = WorkSession::workFileBeside(path).string();
    record = WorkSession::Record(temp);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(errno, Access::kWrite, path);
  FileDescriptor out(fd);
  // Made 0600, then set to 0644 through the descriptor, so the final mode does not depend on the
  // umask.
  int err = ::fchmod(out.get(), 0644) == 0 ? 0 : errno;
  if (!err) {
    const bool made = produce([&](std::span<const std::uint8_t> bytes) {
      // After the first failed write later chunks are skipped, and false tells the producer to
      // stop.
      if (!err) err = writeAll(out.get(), bytes.data(), bytes.size());
      return err == 0;
    });
    // A producer that gives up without a failed write leaves the file unfinished.
    if (!made && !err) err = EIO;
  }
  // fsync before the rename, so the data is on disk before the target's name points to it.
  if (!err && ::fsync(out.get()) != 0) err = errno;
  // The first error is kept; a close error counts only when nothing failed before it.
  if (int closeErr = out.close(); !err) err = closeErr;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return fail(err, Access::kWrite, path);
  }
  return {};
}

}  // namespace ns
