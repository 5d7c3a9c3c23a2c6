/*
 * Provides work folders and work files for replacing files by rename. A job folder goes into the
 * current work session's folder when that folder lies on the target's device, and otherwise hidden
 * beside the target. replaceContents and replacePlace write a fresh file, sync it, rename it over
 * the target, then sync the target's folder. A record is taken before each work item is made, so a
 * killed process leaves it for the next start. reclaim removes the folders of sessions no longer
 * held by a running process.
 */
#include "runtime/kit/WorkFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/WorkSession.h"
#include "runtime/kit/ZipArchive.h"

namespace fs = std::filesystem;

namespace {

// The device of the folder a new `target` would be made in.
std::optional<dev_t> deviceOfFolder(const fs::path& target) {
  // The target and its folders may not exist yet, so this climbs to the nearest existing ancestor;
  // an empty path falls back to ".".
  fs::path folder = target.parent_path();
  std::error_code ec;
  while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

std::optional<fs::path> makeFolderIn(const fs::path& parent, const std::string& prefix) {
  // mkdtemp replaces the six X's with unique characters and creates the folder with mode 0700.
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried; a zero-byte write counts as a failure, so the
    // loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ns::Error workFileError(int errnum, const fs::path& path) {
  return ns::FileManager::errorFromErrno(errnum, ns::FileManager::Access::kWrite, path);
}

}  // namespace

fs::path omvi::kit::WorkFolder::rootPath() { return ns::WorkSession::rootPath(); }

ns::Result<fs::path> omvi::kit::WorkFolder::makeJobFolder(const fs::path& target,
                                                          std::string_view tag,
                                                          ns::WorkSession::Record* record) {
  const auto device = deviceOfFolder(target);
  // The session folder is used only on the same device, because the final rename cannot cross file
  // systems; if mkdtemp fails, this falls through to the folder beside the target.
  if (auto current = ns::WorkSession::current(); current && device && current->second == *device) {
    if (auto folder = makeFolderIn(current->first, std::string(tag) + "-")) return *folder;
  }
  // Hidden beside the target, in its nearest folder that exists.
  fs::path parent = target.parent_path();
  fs::path name = target.filename();
  std::error_code ec;
  // Uses the first missing component as the name: for /a/b/c with only /a present, the folder is
  // made beside /a/b.
  while (!parent.empty() && !fs::is_directory(parent, ec)) {
    name = parent.filename();
    parent = parent.parent_path();
  }
  if (parent.empty()) parent = ".";
  // Recorded (when asked) before it exists, so a kill at any moment leaves it to the next start.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path folder = ns::WorkSession::workFileBeside(parent / name, tag);
    if (record) *record = ns::WorkSession::Record(folder);
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    // Only EEXIST leads to another attempt; any other error, or 16 collisions, ends in failure.
    if (errno != EEXIST) break;
  }
  // errno is saved before the record is reset, since that reset may change it.
  const int failure = errno;
  if (record) *record = {};
  return workFileError(failure, target);
}

ns::Result<void> omvi::kit::WorkFolder::replaceContents(const fs::path& target,
                                                        std::string_view bytes) {
  return replaceContents(target, [bytes](int fd) { return writeAll(fd, bytes); });
}

ns::Result<void> omvi::kit::WorkFolder::replaceContents(const fs::path& target,
                                                        const std::function<bool(int fd)>& write) {
  std::error_code ec;
  // The link is resolved so that the rename replaces the file it leads to, not the link itself;
  // the target must already exist as a regular file.
  const fs::path real = fs::canonical(target, ec);
  struct stat st {};
  if (ec || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return workFileError(ec ? ec.value() : errno ? errno : EINVAL, target);
  }
  // Made beside the file the link leads to, but told about the path the caller gave.
  ns::WorkSession::Record record;
  const auto job = makeJobFolder(real, "write", &record);
  if (!job) {
    // The new error carries the errno code stored in the job error's underlying info.
    return workFileError(job.error().userInfo().at(ns::kUnderlyingErrorKey).at("code").get<int>(),
                         target);
  }
  const fs::path temporary = *job / "contents";
  int failure = 0;
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    failure = errno;
  } else if (!write(fd) || ::fchmod(fd, st.st_mode & 07777) != 0 || ::fsync(fd) != 0) {
    failure = errno ? errno : EIO;
  }
  // A close error counts only when nothing failed before it.
  if (fd >= 0 && ::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temporary.c_str(), real.c_str()) != 0) failure = errno;
  // The job folder is removed on every path; after a successful rename it holds nothing left to
  // keep.
  fs::remove_all(*job, ec);
  if (failure) return workFileError(failure, target);
  // The rename itself reaches the disk with the folder.
  if (int folder = ::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

ns::Result<void> omvi::kit::WorkFolder::copyFile(const fs::path& from, const fs::path& target) {
  // The copy lands in a recorded sibling part file, so the target never holds a partial copy.
  const fs::path temporary = ns::WorkSession::workFileBeside(target, "part");
  const ns::WorkSession::Record record(temporary);
  std::error_code ec;
  if (fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec)) {
    fs::rename(temporary, target, ec);
  }
  if (!ec) return {};
  std::error_code ignored;
  // Reached when either the copy or the rename failed.
  fs::remove(temporary, ignored);
  return workFileError(ec.value(), target);
}

void omvi::kit::WorkFolder::reclaim() {
  const fs::path root = rootPath();
  std::error_code ec;
  const auto own = ns::WorkSession::own();
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    if (own && folder == *own) continue;
    // Anything at the root that is not a real folder is removed outright.
    if (!it->is_directory(ec) || it->is_symlink(ec)) {
      fs::remove(folder, ec);
      continue;
    }
    int fd = -1;
    // Locked: its process still runs.
    if (!ns::WorkSession::isAbandoned(folder, fd)) continue;
    ns::WorkSession::removeRecorded(folder);
    for (fs::directory_iterator job(folder, ec), jobEnd; !ec && job != jobEnd; job.increment(ec)) {
      // Interrupted unzips are finished in each job folder before the whole session folder is
      // deleted.
      if (job->is_directory(ec) && !job->is_symlink(ec))
        omvi::kit::ZipArchive::finishInterruptedUnzip(job->path());
    }
    fs::remove_all(folder, ec);
    if (fd >= 0) ::close(fd);
  }
}

ns::Result<void> omvi::kit::WorkFolder::replacePlace(const ns::RootedPlace& place,
                                                     const std::function<bool(int fd)>& write,
                                                     mode_t mode, unsigned renameFlags) {
  // A place without a name is a folder itself, which cannot be written as a file.
  if (place.name.empty()) return ns::posixError(EISDIR, "write");
  struct stat folder {};
  if (::fstat(place.folder.get(), &folder) != 0) return ns::posixError(errno, "stat");
  // The session's own folder when the rename can reach the place from there; else beside the
  // place, recorded by the text the walk reached it by (read by the clean-up alone, which trusts
  // no text it reads).
  ns::FileDescriptor workFolder;
  std::filesystem::path record;
  if (auto session = ns::WorkSession::current(); session && session->second == folder.st_dev) {
    workFolder = ns::FileDescriptor(
        ::open(session->first.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!workFolder.valid()) {
    auto beside = place.folder.duplicate();
    if (!beside) return beside.error();
    workFolder = std::move(*beside);
    const std::string display = place.displayPath();
    // The record is set only for a work file beside the place; an empty record means the session's
    // own folder is used.
    record = fs::path(display).parent_path();
  }
  ns::WorkSession::Record recorded;
  std::string name;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const fs::path work = ns::WorkSession::workFileBeside(
        (record.empty() ? fs::path("/") : record) / place.name, "write");
    name = work.filename().string();
    if (!record.empty()) recorded = ns::WorkSession::Record(work);
    fd = ::openat(workFolder.get(), name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return ns::posixError(errno, "create");
  ns::FileDescriptor file(fd);
  int failure = 0;
  // Cleared so that a callback failing without setting errno reports EIO.
  errno = 0;
  if (!write(file.get())) {
    failure = errno ? errno : EIO;
  } else if (::fchmod(file.get(), mode & 07777) != 0 || ::fsync(file.get()) != 0) {
    failure = errno;
  }
  if (::close(file.release()) != 0 && !failure) failure = errno;
  // renameFlags are passed through unchanged; RENAME_NOREPLACE, for example, makes an existing
  // name fail with EEXIST.
  if (!failure && ::renameat2(workFolder.get(), name.c_str(), place.folder.get(),
                              place.name.c_str(), renameFlags) != 0) {
    failure = errno;
  }
  if (failure) {
    ::unlinkat(workFolder.get(), name.c_str(), 0);
    return ns::posixError(failure, "write");
  }
  // The rename itself reaches the disk with the folder.
  if (const int synced = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      synced >= 0) {
    ::fsync(synced);
    ::close(synced);
  }
  return {};
}
