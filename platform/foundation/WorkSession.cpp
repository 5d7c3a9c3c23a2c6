#include "platform/foundation/WorkSession.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/PathUtilities.h"

namespace fs = std::filesystem;

namespace ns {
namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kSessionPrefix = "s-";
constexpr const char* kRecordPrefix = "out-";
// The longest name a folder entry may have.
constexpr std::size_t kMostNameBytes = 255;
constexpr std::size_t kRandomLetters = 6;

// This process's session: its folder and the open, locked lock file inside it. Never destroyed:
// worker threads may still record work files while the process ends.
struct Session {
  base::Mutex mutex;
  pid_t owner = 0;
  fs::path folder;
  dev_t device = 0;
  int lock = -1;
};

Session& session() {
  static Session* instance = [] {
    auto* made = new Session();
    // A process that ends normally leaves no session behind.
    std::atexit([] {
      Session& s = *instance;
      base::MutexLock lock(s.mutex);
      if (s.owner == ::getpid() && !s.folder.empty()) {
        std::error_code ec;
        fs::remove_all(s.folder, ec);
      }
    });
    return made;
  }();
  return *instance;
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

bool writeRecord(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Six letters and digits from the kernel's generator: names never repeat with a seeded
// arc4random.
std::string randomLetters() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (auto& byte : bytes) byte = static_cast<unsigned char>(std::rand());
  }
  std::string out;
  for (unsigned char byte : bytes) out.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
  return out;
}

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `name` cut to at most `room` bytes, never inside a UTF-8 sequence.
std::string cutName(std::string name, std::size_t room) {
  if (name.size() <= room) return name;
  name.resize(room);
  std::size_t start = name.size();
  while (start > 0 && (static_cast<unsigned char>(name[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return name;
  const auto lead = static_cast<unsigned char>(name[start - 1]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (start - 1 + length > name.size()) name.resize(start - 1);
  return name;
}

// Whether `name` has the shape workFileBeside gives: ".NAME.XXXXXX" or ".NAME.TAG-XXXXXX", with
// NAME not empty, TAG lower-case letters and six letters and digits at the end. "." and ".." never
// are.
bool isWorkFileName(std::string_view name) {
  if (name.size() > kMostNameBytes || name.size() < 3 + kRandomLetters || name.front() != '.') {
    return false;
  }
  const std::string_view letters = name.substr(name.size() - kRandomLetters);
  for (char c : letters) {
    if (!isLetterOrDigit(c)) return false;
  }
  std::string_view rest = name.substr(1, name.size() - 1 - kRandomLetters);
  if (rest.ends_with('-')) {
    rest.remove_suffix(1);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == rest.size()) return false;
    for (char c : rest.substr(dot + 1)) {
      if (c < 'a' || c > 'z') return false;
    }
    rest = rest.substr(0, dot + 1);
  }
  return rest.size() >= 2 && rest.back() == '.';
}

// Removes the entry `name` of the folder `folder` and, for a folder, all it holds; links are
// removed, never followed.
void removeAt(int folder, const char* name) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlinkat(folder, name, 0);
    return;
  }
  const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return;
  if (DIR* listing = ::fdopendir(inner)) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view item = entry->d_name;
      if (item != "." && item != "..") names.emplace_back(item);
    }
    for (const std::string& item : names) removeAt(::dirfd(listing), item.c_str());
    ::closedir(listing);
  } else {
    ::close(inner);
  }
  ::unlinkat(folder, name, AT_REMOVEDIR);
}

bool hasDotParts(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

}  // namespace

fs::path WorkSession::rootPath() { return homeDirectory() / "tmp" / "QNWork"; }

std::optional<std::pair<fs::path, dev_t>> WorkSession::current() {
  Session& s = session();
  base::MutexLock lock(s.mutex);
  std::error_code ec;
  const fs::path root = rootPath();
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

std::optional<fs::path> WorkSession::own() {
  Session& s = session();
  base::MutexLock lock(s.mutex);
  if (s.owner != ::getpid() || s.folder.empty()) return std::nullopt;
  return s.folder;
}

bool WorkSession::isAbandoned(const fs::path& session, int& lock) {
  lock = -1;
  std::error_code ec;
  if (!fs::exists(session / kLockName, ec)) return true;
  return lockFolder(session, lock, false);
}

void WorkSession::removeRecorded(const fs::path& session) {
  std::error_code ec;
  for (fs::directory_iterator it(session, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path record = it->path();
    if (!record.filename().string().starts_with(kRecordPrefix) || !it->is_regular_file(ec)) {
      continue;
    }
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A record is a whole absolute path and a line end; one cut short by a kill names nothing.
    if (text.size() < 2 || text.back() != '\n') continue;
    text.pop_back();
    if (text.find('\n') != std::string::npos) continue;
    // Only a work file of the writers' own making, inside the data folder, is ever removed: a
    // record copied with a data folder, or written by someone else, may name anything.
    const fs::path path(text);
    const int folder =
        isWholePath(text) && path.is_absolute() && isWorkFileName(path.filename().native())
            ? openFolderInsideDataFolder(path.parent_path())
            : -1;
    if (folder < 0) {
      base::log(base::LogLevel::kWarning,
                "a work session record was ignored: \"" + text +
                    "\" names no work file of this app inside its data folder");
      continue;
    }
    removeAt(folder, path.filename().c_str());
    ::close(folder);
  }
}

int WorkSession::openFolderInsideDataFolder(const fs::path& folder) {
  if (!isWholePath(folder.native()) || !folder.is_absolute() || hasDotParts(folder)) return -1;
  const fs::path home = resolvedPath(homeDirectory());
  const fs::path real = resolvedPath(folder);
  if (!isPathWithin(real, home, EqualPath::kInside, PathLinks::kAsWritten)) return -1;
  int current = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const fs::path& part : real.lexically_relative(home)) {
    if (current < 0 || part == ".") continue;
    const int next =
        ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    current = next;
  }
  return current;
}

WorkSession::Record::Record(const fs::path& path) {
  auto session = current();
  if (!session) return;
  std::string pattern = (session->first / (std::string(kRecordPrefix) + "XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
  const bool written = writeRecord(fd, absolute.string() + "\n");
  ::close(fd);
  if (!written) {
    ::unlink(pattern.c_str());
    return;
  }
  file_ = pattern;
}

WorkSession::Record::Record(Record&& other) noexcept : file_(std::move(other.file_)) {
  other.file_.clear();
}

WorkSession::Record& WorkSession::Record::operator=(Record&& other) noexcept {
  if (this != &other) {
    if (!file_.empty()) ::unlink(file_.c_str());
    file_ = std::move(other.file_);
    other.file_.clear();
  }
  return *this;
}

WorkSession::Record::~Record() {
  if (!file_.empty()) ::unlink(file_.c_str());
}

fs::path WorkSession::workFileBeside(const fs::path& target, std::string_view tag) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string ending = tag.empty() ? std::string() : std::string(tag) + "-";
  // The target's own name is cut where the whole would not fit in a folder entry.
  const std::size_t room = kMostNameBytes - 2 - ending.size() - kRandomLetters;
  const std::string name = "." + cutName(target.filename().string(), room) + "." + ending;
  return folder / (name + randomLetters());
}

}  // namespace ns
