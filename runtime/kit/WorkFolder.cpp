#include "runtime/kit/WorkFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "runtime/kit/ZipArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kSessionPrefix = "s-";

// This process's session: its folder and the open, locked lock file inside it. A forked child
// makes a session of its own rather than writing into its parent's.
struct Session {
  std::mutex mutex;
  pid_t owner = 0;
  fs::path folder;
  dev_t device = 0;
  int lock = -1;

  ~Session() {
    // A process that ends normally leaves no session behind.
    if (owner == ::getpid() && !folder.empty()) {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  }
};

Session& session() {
  static Session instance;
  return instance;
}

bool lockFolder(const fs::path& folder, int& fd, bool wait) {
  fd = ::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    ::close(fd);
    fd = -1;
    return false;
  }
  return true;
}

// The session folder, made on first use; nothing when the home cannot hold one.
std::optional<std::pair<fs::path, dev_t>> currentSession() {
  Session& s = session();
  std::lock_guard lock(s.mutex);
  std::error_code ec;
  const fs::path root = omvi::kit::WorkFolder::rootPath();
  // Still ours, under the current home, and not removed from under us.
  if (s.owner == ::getpid() && s.folder.parent_path() == root &&
      fs::exists(s.folder / kLockName, ec)) {
    return std::make_pair(s.folder, s.device);
  }
  if (s.lock >= 0) {
    // A forked child lets go of its copy only: the parent's lock stays with the parent.
    ::close(s.lock);
    s.lock = -1;
  }
  s.owner = 0;
  s.folder.clear();
  fs::create_directories(root, ec);
  std::string pattern = (root / (std::string(kSessionPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  int fd = -1;
  struct stat st {};
  if (!lockFolder(pattern, fd, true) || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    fs::remove_all(pattern, ec);
    return std::nullopt;
  }
  s.owner = ::getpid();
  s.folder = pattern;
  s.device = st.st_dev;
  s.lock = fd;
  return std::make_pair(s.folder, s.device);
}

// The device of the folder a new `target` would be made in.
std::optional<dev_t> deviceOfFolder(const fs::path& target) {
  fs::path folder = target.parent_path();
  std::error_code ec;
  while (!folder.empty() && !fs::exists(folder, ec)) folder = folder.parent_path();
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

std::optional<fs::path> makeFolderIn(const fs::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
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

fs::path omvi::kit::WorkFolder::rootPath() { return ns::homeDirectory() / "tmp" / "QNWork"; }

ns::Result<fs::path> omvi::kit::WorkFolder::makeJobFolder(const fs::path& target,
                                                          std::string_view tag) {
  const auto device = deviceOfFolder(target);
  if (auto current = currentSession(); current && device && current->second == *device) {
    if (auto folder = makeFolderIn(current->first, std::string(tag) + "-")) return *folder;
  }
  // Hidden beside the target, in its nearest folder that exists.
  fs::path parent = target.parent_path();
  fs::path name = target.filename();
  std::error_code ec;
  while (!parent.empty() && !fs::is_directory(parent, ec)) {
    name = parent.filename();
    parent = parent.parent_path();
  }
  if (parent.empty()) parent = ".";
  if (auto folder = makeFolderIn(parent, "." + name.string() + "." + std::string(tag) + "-")) {
    return *folder;
  }
  return workFileError(errno, target);
}

ns::Result<void> omvi::kit::WorkFolder::replaceContents(const fs::path& target,
                                                        std::string_view bytes) {
  return replaceContents(target, [bytes](int fd) { return writeAll(fd, bytes); });
}

ns::Result<void> omvi::kit::WorkFolder::replaceContents(const fs::path& target,
                                                        const std::function<bool(int fd)>& write) {
  std::error_code ec;
  const fs::path real = fs::canonical(target, ec);
  struct stat st {};
  if (ec || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return workFileError(ec ? ec.value() : errno ? errno : EINVAL, target);
  }
  // Made beside the file the link leads to, but told about the path the caller gave.
  const auto job = makeJobFolder(real, "write");
  if (!job) {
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
  if (fd >= 0 && ::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temporary.c_str(), real.c_str()) != 0) failure = errno;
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

void omvi::kit::WorkFolder::reclaim() {
  const fs::path root = rootPath();
  std::error_code ec;
  std::optional<fs::path> own;
  {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    if (s.owner == ::getpid()) own = s.folder;
  }
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    if (own && folder == *own) continue;
    if (!it->is_directory(ec) || it->is_symlink(ec)) {
      fs::remove(folder, ec);
      continue;
    }
    int fd = -1;
    // Locked: its process still runs.
    if (fs::exists(folder / kLockName, ec) && !lockFolder(folder, fd, false)) continue;
    for (fs::directory_iterator job(folder, ec), jobEnd; !ec && job != jobEnd; job.increment(ec)) {
      if (job->is_directory(ec) && !job->is_symlink(ec))
        omvi::kit::ZipArchive::finishInterruptedUnzip(job->path());
    }
    fs::remove_all(folder, ec);
    if (fd >= 0) ::close(fd);
  }
}
