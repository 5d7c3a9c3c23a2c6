#include "runtime/kit/WorkFileBeside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace omvi::kit {

namespace {

// The folder of a place as the walk reached it, for the work session's record only: the next
// start removes the file by a walk that trusts no link.
std::string folderText(const ns::RootedPlace& place) {
  std::string text = place.displayPath();
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : text.substr(0, slash);
}

}  // namespace

ns::Result<WorkFileBeside> WorkFileBeside::make(const ns::RootedPlace& place, std::string_view tag,
                                                mode_t mode) {
  if (place.name.empty()) return ns::posixError(EISDIR, "write");
  WorkFileBeside work;
  auto folder = place.folder.duplicate();
  if (!folder) return folder.error();
  work.folder_ = std::move(*folder);
  const std::filesystem::path recorded(folderText(place));
  for (int attempt = 0; attempt < 16; ++attempt) {
    work.name_ =
        ns::WorkSession::workFileBeside(std::filesystem::path(place.name), tag).filename().string();
    // Recorded before it exists, so a kill at any moment leaves it to the next start.
    work.record_ = ns::WorkSession::Record(recorded / work.name_);
    const int fd = ::openat(work.folder_.get(), work.name_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      work.file_ = ns::FileDescriptor(fd);
      work.done_ = false;
      // The mode asked for, whatever the process's mask.
      ::fchmod(fd, mode);
      return work;
    }
    if (errno != EEXIST) return ns::posixError(errno, "create");
  }
  return ns::posixError(EEXIST, "create");
}

WorkFileBeside::WorkFileBeside(WorkFileBeside&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      name_(std::move(other.name_)),
      record_(std::move(other.record_)),
      done_(std::exchange(other.done_, true)) {}

WorkFileBeside& WorkFileBeside::operator=(WorkFileBeside&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    record_ = std::move(other.record_);
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

WorkFileBeside::~WorkFileBeside() { discard(); }

void WorkFileBeside::discard() {
  if (!done_ && folder_.valid() && !name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
  done_ = true;
}

ns::Result<void> WorkFileBeside::sync() {
  if (::fsync(file_.get()) != 0) return ns::posixError(errno, "fsync");
  return {};
}

ns::Result<void> WorkFileBeside::commit(const std::string& name, Existing existing) {
  if (done_) return ns::posixError(EINVAL, "commit");
  if (name.empty() || name.find('/') != std::string::npos) return ns::posixError(EINVAL, "commit");
  const unsigned flags = existing == Existing::kKeep ? RENAME_NOREPLACE : 0;
  long renamed =
      ::syscall(SYS_renameat2, folder_.get(), name_.c_str(), folder_.get(), name.c_str(), flags);
  // A file system without RENAME_NOREPLACE: looked at first, then renamed.
  if (renamed != 0 && errno == EINVAL && flags != 0) {
    struct stat st {};
    if (::fstatat(folder_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return ns::posixError(EEXIST, "rename");
    }
    renamed = ::renameat(folder_.get(), name_.c_str(), folder_.get(), name.c_str());
  }
  if (renamed != 0) return ns::posixError(errno, "rename");
  done_ = true;
  return {};
}

}  // namespace omvi::kit
