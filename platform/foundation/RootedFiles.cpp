/*
 * Turns absolute path text into a place (a folder descriptor, a last name and the root it lies
 * under) by walking it one component at a time against a list of allowed root folders, so that
 * links and `..` are resolved by this code and never lead outside those roots. Above the roots the
 * walk compares text against the root paths; inside a root it opens each folder with O_NOFOLLOW,
 * reads links itself and puts their targets back at the front of the pending names, and uses
 * openat2 beneath the root to take runs of plain names in one call. findPlace and findPlaceFrom
 * produce places; the other functions act on a place through its descriptor with the *at calls,
 * and copyPlace and childPlace derive new places from one. WorkFile writes into a temporary file
 * beside the target and renames it over the target on commit. Failures come back as POSIX-domain
 * errors or as the place domain's not-allowed and outside-sandbox codes.
 */
#include "platform/foundation/RootedFiles.h"

#include "platform/foundation/Json.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

namespace ns {

// The self-move guard keeps a descriptor from closing itself; the old descriptor is closed before
// the other's is taken, and release() leaves the other at -1 so its destructor closes nothing.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Hands the descriptor to the caller, who then owns closing it; this object is left invalid (-1).
int FileDescriptor::release() { return std::exchange(fd_, -1); }

// F_DUPFD_CLOEXEC takes the lowest free number from 0 and sets close-on-exec, so the copy is
// closed independently of this one and is not inherited across exec.
Result<FileDescriptor> FileDescriptor::duplicate() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return posixError(errno, "dup");
  return FileDescriptor(fd);
}

// The /proc/self/fd link reaches the file through this descriptor, so names appended to it resolve
// from the open folder rather than from a path text that could have changed.
std::string FileDescriptor::procPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

// The path is made canonical first because roots are later matched by comparing text, so "/a/./b"
// or a linked path must compare as the real folder; canonical also fails when the folder is
// missing. O_PATH needs no read permission, and a failure at any step gives nullptr, not an error.
std::shared_ptr<const RootFolder> RootFolder::open(const std::filesystem::path& path) {
  if (path.empty() || !isWholePath(path.native())) return nullptr;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return nullptr;
  const int fd = ::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<const RootFolder>(real.string(), FileDescriptor(fd));
}

bool isOutsideSandbox(const Error& error) {
  return error.domain == kPlaceErrorDomain && error.code == kPlaceOutsideSandbox;
}

bool isNotAllowedPlace(const Error& error) {
  return error.domain == kPlaceErrorDomain && error.code == kPlaceNotAllowed;
}

// Gives 0 for every other domain, so a caller can compare the result with an errno value (as
// openFollowing does with ELOOP) without checking the domain first.
int posixCode(const Error& error) {
  return error.domain == kPOSIXErrorDomain ? static_cast<int>(error.code) : 0;
}

// The description reads "what: message", e.g. "mkdir: File exists", or the bare strerror text when
// `what` is empty.
Error posixError(int code, std::string_view what) {
  std::string text = std::strerror(code);
  if (!what.empty()) text = std::string(what) + ": " + text;
  return Error(kPOSIXErrorDomain, code, Json::object({{kLocalizedDescriptionKey, text}}));
}

// Root path and relative joined by one slash, with no doubled slash under "/": root "/" and
// relative "a/b" give "/a/b", root "/r" gives "/r/a/b"; without a root, the relative path comes
// after a single slash.
std::string RootedPlace::displayPath() const {
  std::string out = root ? root->path() : std::string();
  if (!relative.empty()) {
    if (out != "/") out += '/';
    out += relative;
  }
  return out;
}

namespace rooted {

// Links followed in one walk before it counts as a loop, as the kernel counts.
constexpr int kMostLinks = 40;

// Compares whole components, not just characters: "/a/b/c" is within "/a/b", but "/a/bc" is not,
// because the character after the prefix must be a slash; everything is within "/".
bool componentsWithin(std::string_view inner, std::string_view outer) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

// "/" with "x" gives "/x", and "/a" with "x" gives "/a/x".
std::string joined(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out != "/") out += '/';
  out += name;
  return out;
}

// "/a/b" gives "/a", and both "/a" and "/" give "/", so climbing never goes above the top.
std::string parentText(const std::string& text) {
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return text.substr(0, slash);
}

// Empty components are dropped, so "a//b/" yields "a" and "b"; the names go to the front of the
// queue in their order, which lets a link's target be walked before the names that followed the
// link.
void pushComponents(std::string_view text, std::deque<std::string>& pending) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > start) parts.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// A result that fills the PATH_MAX buffer may be cut short, so it is refused as ENAMETOOLONG; an
// empty target is refused as ENOENT, and follow() relies on a non-empty target when it reads its
// first character.
Result<std::string> readLinkAt(int folder, const char* name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(folder, name, target.data(), target.size());
  if (n < 0) return posixError(errno, "readlink");
  if (static_cast<std::size_t>(n) >= target.size()) return posixError(ENAMETOOLONG, "readlink");
  target.resize(static_cast<std::size_t>(n));
  if (target.empty()) return posixError(ENOENT, "readlink");
  return target;
}

// One path resolution. pending_ holds the names still to walk; while no root is entered the walk
// is text in above_, and once a root is entered stack_ holds descriptors and relative_ the names
// walked beneath it. Each step returns true to go on, false once done_ holds the place, or an
// error.
class Walk {
 public:
  // Only a reference to the rules is kept, so they must outlive the walk.
  Walk(const PlaceRules& rules, LastLink last, MissingFolders missing)
      : rules_(rules), last_(last), missing_(missing) {}

  Result<RootedPlace> run(std::string_view text) {
    if (text.empty() || text.front() != '/' || !isWholePath(text)) {
      return refuse(std::string(text));
    }
    // Paths as long as PATH_MAX or longer are refused up front, as the kernel refuses them.
    if (text.size() >= PATH_MAX) return posixError(ENAMETOOLONG);
    // A trailing slash requires the last component to be a folder, and makes it resolve through a
    // link even when links are kept.
    folderOnly_ = text.back() == '/';
    pushComponents(text, pending_);
    above_ = "/";
    // The outer loop repeats only when the names run out above the roots: the walk then re-enters
    // through the allowed root that holds above_, and the names beneath that root go back on the
    // queue; if no root holds it, the text is refused.
    while (true) {
      while (!pending_.empty()) {
        std::string part = std::move(pending_.front());
        pending_.pop_front();
        const bool last = pending_.empty();
        Result<bool> step = root_ ? inside(part, last) : outside(part, last);
        if (!step) return step.error();
        if (!*step) return std::move(*done_);
      }
      if (root_) break;
      if (!enterHolding()) return refuse(above_);
    }
    return finish(std::string());
  }

 private:
  // A place above the roots: the app's own folders, taken as written.
  Result<bool> outside(const std::string& part, bool last) {
    // Above the roots "." changes nothing, and ".." is taken as text; the parent must still be a
    // root or a folder leading to one.
    if (part == ".") return true;
    if (part == "..") {
      above_ = parentText(above_);
      if (!onTheWay(above_)) return refuse(above_);
      return true;
    }
    const std::string next = joined(above_, part);
    // A root is entered here unless the next name leads to a deeper root, as when roots "/r" and
    // "/r/d" are allowed and "d" follows "/r": the walk then stays above the roots to reach "/r/d"
    // itself.
    if (auto root = rootAt(next)) {
      if (last || !leadsDeeper(next)) {
        enter(root);
        if (last) return stop(finish(std::string()));
        return fastPath();
      }
    }
    // A name that leaves the folders on the way to the roots is put back and walked from inside a
    // root that holds above_, which arises only after `..` climbed out of a nested root.
    if (!onTheWay(next)) {
      pending_.push_front(part);
      if (!enterHolding()) return refuse(next);
      return true;
    }
    above_ = next;
    return true;
  }

  // A `..` out of a root nested in another allowed root leaves the walk above the roots but
  // still beneath the outer one: it goes on there, from the outer root's descriptor, down the
  // names it climbed, as the kernel does beneath that root.
  bool enterHolding() {
    // The longest allowed root holding above_ is the nearest one: with roots "/r" and "/r/d/e",
    // from above_ "/r/d" it enters "/r" and queues "d" ahead of the remaining names.
    std::shared_ptr<const RootFolder> holder;
    for (const auto& root : rules_.allowed) {
      if (!root || !componentsWithin(above_, root->path())) continue;
      if (!holder || root->path().size() > holder->path().size()) holder = root;
    }
    if (!holder) return false;
    enter(holder);
    const std::string& base = holder->path();
    if (above_.size() > base.size()) {
      // The offset skips the root path and its separating slash; under "/" there is no separate
      // slash to skip.
      pushComponents(std::string_view(above_).substr(base.size() + (base == "/" ? 0 : 1)),
                     pending_);
    }
    return true;
  }

  Result<bool> inside(const std::string& part, bool last) {
    // With one descriptor per name, stack_ is one longer than relative_ (the root copy sits at
    // index 0), e.g. stack [root, a, b] with relative [a, b].
    if (part == ".") return true;
    if (part == "..") {
      if (!relative_.empty()) {
        relative_.pop_back();
        // One descriptor a name: the folder above is the one below it.
        if (stack_.size() > relative_.size() + 1) {
          stack_.pop_back();
          return true;
        }
        // The fast path holds several names in one descriptor: the folder one name up is
        // opened again from the root, beneath it.
        return reopen();
      }
      // `..` at a root leaves it: the walk goes back to text above the roots, starting from the
      // root's parent, and drops every descriptor it held.
      above_ = parentText(root_->path());
      root_.reset();
      stack_.clear();
      relative_.clear();
      if (!onTheWay(above_)) return refuse(above_);
      return true;
    }
    const int folder = stack_.back().get();
    if (last) {
      // The kernel refuses such a name whether it is kept or followed.
      if (part.size() > NAME_MAX) return posixError(ENAMETOOLONG);
      // A kept last name is not looked at, so it may be missing or a link; a trailing slash makes
      // the walk go on to the stat below.
      if (last_ == LastLink::kKeep && !folderOnly_) return stop(finish(part));
      struct stat st {};
      if (::fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing last name is still a place, so that callers can create it.
        if (errno == ENOENT) return stop(finish(part));
        return posixError(errno, "stat");
      }
      if (!S_ISLNK(st.st_mode)) {
        if (folderOnly_ && !S_ISDIR(st.st_mode)) return posixError(ENOTDIR);
        return stop(finish(part));
      }
      auto target = readLinkAt(folder, part.c_str());
      if (!target) return target.error();
      return follow(*target);
    }
    // O_PATH with O_NOFOLLOW opens a link itself instead of its target, so the fstat below can see
    // it is a link and it can be read with an empty name.
    int fd = ::openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // Only folders before the last name are created; EEXIST is accepted because the folder may
    // have appeared between the open and mkdirat, and the open is then retried.
    if (fd < 0 && errno == ENOENT && missing_ == MissingFolders::kCreate) {
      if (::mkdirat(folder, part.c_str(), 0755) != 0 && errno != EEXIST) {
        return posixError(errno, "mkdir");
      }
      fd = ::openat(folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return posixError(errno);
    FileDescriptor opened(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return posixError(errno, "stat");
    if (S_ISLNK(st.st_mode)) {
      auto target = readLinkAt(fd, "");
      if (!target) return target.error();
      return follow(*target);
    }
    if (!S_ISDIR(st.st_mode)) return posixError(ENOTDIR);
    stack_.push_back(std::move(opened));
    relative_.push_back(part);
    return true;
  }

  // A link's target is read on from the folder the link lies in, or from "/" when absolute.
  Result<bool> follow(const std::string& target) {
    // Every link followed counts, wherever it lies on the walk; the 41st gives ELOOP.
    if (++links_ > kMostLinks) return posixError(ELOOP);
    pushComponents(target, pending_);
    // An absolute target restarts the walk at "/" above the roots, where it must again pass the
    // allowed roots; a relative one goes on from the folder at the top of stack_.
    if (target.front() == '/') {
      root_.reset();
      stack_.clear();
      relative_.clear();
      above_ = "/";
    }
    return true;
  }

  // Plain names all the way to the last: the kernel walks them in one call, beneath the root
  // and refusing links; anything else is walked by hand, one component at a time.
  Result<bool> fastPath() {
    // Called just after a root is entered, when stack_ holds only the root. With pending a, b, c
    // it opens "a/b" in one call and leaves only "c" to walk by hand.
    if (pending_.size() < 2) return true;
    std::string folder;
    for (std::size_t i = 0; i + 1 < pending_.size(); ++i) {
      const std::string& part = pending_[i];
      if (part == "." || part == "..") return true;
      if (!folder.empty()) folder += '/';
      folder += part;
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, stack_.back().get(), folder.c_str(), &how, sizeof how);
    // On any failure, including a link, a missing folder that must be created, or a name that is
    // not a folder, nothing is taken and the hand walk handles the same names and reports the
    // exact outcome.
    if (fd < 0) return true;
    stack_.emplace_back(static_cast<int>(fd));
    while (pending_.size() > 1) {
      relative_.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    return true;
  }

  // Keeps only the root copy and opens the remaining names beneath it in one call; here a failure
  // is reported, since no hand walk takes its place.
  Result<bool> reopen() {
    stack_.resize(1);
    if (relative_.empty()) return true;
    std::string folder;
    for (const std::string& part : relative_) {
      if (!folder.empty()) folder += '/';
      folder += part;
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, stack_.front().get(), folder.c_str(), &how, sizeof how);
    if (fd < 0) return posixError(errno);
    stack_.emplace_back(static_cast<int>(fd));
    return true;
  }

  // The root's descriptor is duplicated so that the place owns a descriptor of its own; a failed
  // duplicate leaves -1 at the bottom of the stack, which finish() reports as EMFILE.
  void enter(const std::shared_ptr<const RootFolder>& root) {
    root_ = root;
    stack_.clear();
    relative_.clear();
    const int fd = ::fcntl(root->fd(), F_DUPFD_CLOEXEC, 0);
    stack_.emplace_back(fd);
  }

  // The top descriptor moves into the place; relative becomes the walked names joined with slashes
  // plus the last name, e.g. "a/b/c" for names a, b and name c. An empty name means the place is
  // the folder itself.
  Result<RootedPlace> finish(std::string name) {
    if (!stack_.back().valid()) return posixError(EMFILE);
    RootedPlace place;
    place.folder = std::move(stack_.back());
    stack_.pop_back();
    place.name = std::move(name);
    place.root = root_;
    place.folderOnly = folderOnly_;
    for (const std::string& part : relative_) {
      if (!place.relative.empty()) place.relative += '/';
      place.relative += part;
    }
    if (!place.name.empty()) {
      if (!place.relative.empty()) place.relative += '/';
      place.relative += place.name;
    }
    return place;
  }

  // Turns a finished place into a stop signal: a failure comes back as the step's error, a success
  // is kept in done_ and returns false so run() hands it out.
  Result<bool> stop(Result<RootedPlace> place) {
    if (!place) return place.error();
    done_.emplace(std::move(place));
    return false;
  }

  std::shared_ptr<const RootFolder> rootAt(const std::string& text) const {
    for (const auto& root : rules_.allowed) {
      if (root && root->path() == text) return root;
    }
    return nullptr;
  }

  // Whether `text` is one of the folders on the way to a root (or a root).
  bool onTheWay(const std::string& text) const {
    for (const auto& root : rules_.allowed) {
      if (root && componentsWithin(root->path(), text)) return true;
    }
    return false;
  }

  // Whether the next name after the root `text` leads towards another root below it, so the
  // walk is not in `text`'s root yet ("HOME/apps" when the home and the documents are allowed).
  bool leadsDeeper(const std::string& text) const {
    for (const std::string& part : pending_) {
      if (part == ".") continue;
      if (part == "..") return true;
      const std::string next = joined(text, part);
      for (const auto& root : rules_.allowed) {
        if (root && root->path() != text && componentsWithin(root->path(), next)) return true;
      }
      return false;
    }
    return false;
  }

  // A refused path inside one of the sandbox folders is reported as not allowed; anything else as
  // outside the sandbox.
  Error refuse(const std::string& at) const {
    for (const std::string& folder : rules_.sandbox) {
      if (componentsWithin(at, folder)) return Error(kPlaceErrorDomain, kPlaceNotAllowed);
    }
    return Error(kPlaceErrorDomain, kPlaceOutsideSandbox);
  }

  const PlaceRules& rules_;
  LastLink last_;
  MissingFolders missing_;
  bool folderOnly_ = false;
  std::deque<std::string> pending_;
  std::string above_;
  std::shared_ptr<const RootFolder> root_;
  // Index 0 is always the copy of the entered root's descriptor; after it either one descriptor
  // per name in relative_, or after fastPath or reopen a single descriptor for several names.
  std::vector<FileDescriptor> stack_;
  std::vector<std::string> relative_;
  // Links followed so far in this walk, against kMostLinks.
  int links_ = 0;
  // The finished place, or the error finishing gave, set by stop().
  std::optional<Result<RootedPlace>> done_;
};

// The folder of a place as text: relative "a/b/c" with name "c" cuts to "a/b", giving root plus
// "/a/b"; when relative is only the name, the folder is the root itself.
std::string folderText(const RootedPlace& place) {
  std::string out = place.root ? place.root->path() : std::string("/");
  const std::size_t cut = place.name.empty() ? place.relative.size()
                          : place.relative.size() > place.name.size()
                              ? place.relative.size() - place.name.size() - 1
                              : 0;
  if (cut > 0) out = joined(out, std::string_view(place.relative).substr(0, cut));
  return out;
}

// "." makes the *at calls act on the folder descriptor itself when the place has no name.
const char* nameOf(const RootedPlace& place) {
  return place.name.empty() ? "." : place.name.c_str();
}

// Of the work session's shape, which the next start's clean-up trusts; short enough beside any
// name.
std::string workName(const RootedPlace& place) {
  return WorkSession::workFileBeside(std::filesystem::path(place.displayPath()))
      .filename()
      .string();
}

// A non-folder is unlinked at once; a folder is emptied and removed below.
Result<void> removeAt(int folder, const char* name) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return posixError(errno, "stat");
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(folder, name, 0) != 0) return posixError(errno, "unlink");
    return {};
  }
  // Folders are emptied without recursion: a page can nest them deeper than a stack holds.
  struct Level {
    DIR* dir = nullptr;
    int parent = -1;
    std::string name;
  };
  // Each level owns its DIR and the descriptor inside it; a level's parent descriptor belongs to
  // the level below it, or is the caller's folder, so it stays open while the level is used.
  std::vector<Level> levels;
  auto openLevel = [&](int parent, const std::string& child) -> Result<void> {
    // O_NOFOLLOW keeps a link named as a folder from being opened, so the removal never goes
    // through a link into another folder.
    const int fd = ::openat(parent, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return posixError(errno, "open");
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      const int code = errno;
      ::close(fd);
      return posixError(code, "opendir");
    }
    levels.push_back({dir, parent, child});
    return {};
  };
  auto closeAll = [&] {
    for (auto& level : levels) ::closedir(level.dir);
    levels.clear();
  };
  if (auto opened = openLevel(folder, name); !opened) return opened;
  while (!levels.empty()) {
    Level& level = levels.back();
    // errno is cleared so that a null from readdir can be told apart: end of folder with errno 0,
    // a read error otherwise.
    errno = 0;
    const dirent* entry = ::readdir(level.dir);
    if (!entry) {
      if (errno != 0) {
        const int code = errno;
        closeAll();
        return posixError(code, "readdir");
      }
      Level done = std::move(levels.back());
      levels.pop_back();
      ::closedir(done.dir);
      // A folder is removed only once readdir reached its end, after every entry in it was
      // removed.
      if (::unlinkat(done.parent, done.name.c_str(), AT_REMOVEDIR) != 0) {
        const int code = errno;
        closeAll();
        return posixError(code, "rmdir");
      }
      continue;
    }
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    const int here = ::dirfd(level.dir);
    bool isFolder = entry->d_type == DT_DIR;
    // For file systems that give no type, lstat decides; if that stat fails, the entry is treated
    // as a file and unlinked.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat childStat {};
      if (::fstatat(here, child.c_str(), &childStat, AT_SYMLINK_NOFOLLOW) == 0) {
        isFolder = S_ISDIR(childStat.st_mode);
      }
    }
    if (isFolder) {
      if (auto opened = openLevel(here, child); !opened) {
        closeAll();
        return opened;
      }
      continue;
    }
    if (::unlinkat(here, child.c_str(), 0) != 0) {
      const int code = errno;
      closeAll();
      return posixError(code, "unlink");
    }
  }
  return {};
}

// Reads 64 KiB at a time until read returns 0; interrupted calls are retried and short writes are
// finished in the inner loop.
Result<void> copyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return posixError(errno, "read");
    }
    if (n == 0) return {};
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return posixError(errno, "write");
      }
      done += w;
    }
  }
}

// Copies one entry and, for folders, everything beneath it, checking the cancel callback at each
// entry; entries already copied stay in place when it fails or is cancelled.
Result<void> copyAt(int fromFolder, const char* fromName, int toFolder, const char* toName,
                    const std::function<bool()>& cancelled, int depth) {
  if (cancelled && cancelled()) return posixError(ECANCELED);
  // As deep as a walk can reach by a path the kernel takes.
  if (depth > PATH_MAX / 2) return posixError(ELOOP);
  struct stat st {};
  if (::fstatat(fromFolder, fromName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return posixError(errno, "stat");
  }
  // A link is recreated with the same target text, never followed.
  if (S_ISLNK(st.st_mode)) {
    auto target = readLinkAt(fromFolder, fromName);
    if (!target) return target.error();
    if (::symlinkat(target->c_str(), toFolder, toName) != 0) return posixError(errno, "symlink");
    return {};
  }
  if (S_ISREG(st.st_mode)) {
    FileDescriptor in(::openat(fromFolder, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) return posixError(errno, "open");
    // O_EXCL makes the copy fail instead of overwriting an existing entry; the permission bits
    // come from the source, and a partly written copy is unlinked.
    FileDescriptor out(::openat(toFolder, toName,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                st.st_mode & 07777));
    if (!out.valid()) return posixError(errno, "create");
    if (auto copied = copyBytes(in.get(), out.get()); !copied) {
      ::unlinkat(toFolder, toName, 0);
      return copied;
    }
    return {};
  }
  // Only links, regular files and folders are copied; devices, pipes and sockets give EINVAL.
  if (!S_ISDIR(st.st_mode)) return posixError(EINVAL, "copy");
  FileDescriptor source(
      ::openat(fromFolder, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!source.valid()) return posixError(errno, "open");
  if (::mkdirat(toFolder, toName, st.st_mode & 07777) != 0) return posixError(errno, "mkdir");
  // The new folder is opened with O_PATH only as the base for creating the entries beneath it.
  FileDescriptor target(::openat(toFolder, toName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target.valid()) return posixError(errno, "open");
  DIR* dir = ::fdopendir(source.get());
  if (!dir) return posixError(errno, "opendir");
  // fdopendir now owns the descriptor and closedir closes it, so the FileDescriptor lets go of it
  // only after fdopendir succeeded.
  source.release();
  Result<void> result;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    result = copyAt(::dirfd(dir), child.c_str(), target.get(), child.c_str(), cancelled, depth + 1);
    if (!result) break;
  }
  ::closedir(dir);
  return result;
}

}  // namespace rooted

Result<RootedPlace> findPlace(const PlaceRules& rules, std::string_view absoluteText, LastLink last,
                              MissingFolders missing) {
  rooted::Walk walk(rules, last, missing);
  return walk.run(absoluteText);
}

// An absolute relative text replaces the base; otherwise it is joined to the base's path and
// walked again from "/", so "../x" from "/r/a" becomes "/r/a/../x" and must stay within the rules.
Result<RootedPlace> findPlaceFrom(const PlaceRules& rules, const RootedPlace& from,
                                  std::string_view relative, LastLink last,
                                  MissingFolders missing) {
  if (!relative.empty() && relative.front() == '/') {
    return findPlace(rules, relative, last, missing);
  }
  std::string text = from.displayPath();
  if (!relative.empty()) text = rooted::joined(text, relative);
  return findPlace(rules, text, last, missing);
}

// The descriptor is duplicated, so the copy and the original are closed independently.
Result<RootedPlace> copyPlace(const RootedPlace& place) {
  auto folder = place.folder.duplicate();
  if (!folder) return folder.error();
  RootedPlace copy;
  copy.folder = std::move(*folder);
  copy.name = place.name;
  copy.root = place.root;
  copy.relative = place.relative;
  copy.folderOnly = place.folderOnly;
  return copy;
}

// Only a single plain name is taken; the given place itself becomes the folder of the child and
// must be a folder.
Result<RootedPlace> childPlace(const RootedPlace& folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      !isWholePath(name)) {
    return posixError(EINVAL, "name");
  }
  auto opened = openPlace(folder, O_PATH | O_DIRECTORY);
  if (!opened) return opened.error();
  RootedPlace place;
  place.folder = std::move(*opened);
  place.name = std::string(name);
  place.root = folder.root;
  place.relative = folder.relative.empty() ? place.name : folder.relative + "/" + place.name;
  return place;
}

// O_NOFOLLOW is always added, so when the name is a link, opening without O_PATH fails with ELOOP
// instead of going through the link.
Result<FileDescriptor> openPlace(const RootedPlace& place, int flags, mode_t mode) {
  const int fd =
      ::openat(place.folder.get(), rooted::nameOf(place), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return posixError(errno);
  return FileDescriptor(fd);
}

Result<FileDescriptor> openFollowing(const PlaceRules& rules, const RootedPlace& place, int flags,
                                     mode_t mode) {
  auto opened = openPlace(place, flags, mode);
  // Only an ELOOP on a named place is retried through the link; any other result, success or
  // failure, is returned as it is.
  if (opened || posixCode(opened.error()) != ELOOP || place.name.empty()) return opened;
  auto target = rooted::readLinkAt(place.folder.get(), place.name.c_str());
  if (!target) return target.error();
  RootedPlace folder;
  folder.root = place.root;
  // The folder of the link as a place: relative "a/b/l" with name "l" gives "a/b", so the target
  // is walked from the folder the link lies in and under the same rules.
  folder.relative = place.relative.size() > place.name.size()
                        ? place.relative.substr(0, place.relative.size() - place.name.size() - 1)
                        : std::string();
  auto followed = findPlaceFrom(rules, folder, *target, LastLink::kFollow);
  if (!followed) return followed.error();
  return openPlace(*followed, flags, mode);
}

Result<struct stat> statPlace(const RootedPlace& place) {
  struct stat st {};
  if (::fstatat(place.folder.get(), rooted::nameOf(place), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return posixError(errno, "stat");
  }
  return st;
}

bool placeExists(const RootedPlace& place) { return statPlace(place).ok(); }

Result<void> makeFolder(const RootedPlace& place, mode_t mode) {
  // A place without a name is an existing folder, so it is reported as existing.
  if (place.name.empty()) return posixError(EEXIST, "mkdir");
  if (::mkdirat(place.folder.get(), place.name.c_str(), mode) != 0) {
    return posixError(errno, "mkdir");
  }
  return {};
}

Result<void> removePlace(const RootedPlace& place) {
  // A place that is its folder itself has no name to unlink it by, and is refused as busy.
  if (place.name.empty()) return posixError(EBUSY, "remove");
  auto st = statPlace(place);
  if (!st) return st.error();
  // AT_REMOVEDIR removes only an empty folder; removePlaceTree empties one first.
  const int flags = S_ISDIR(st->st_mode) ? AT_REMOVEDIR : 0;
  if (::unlinkat(place.folder.get(), place.name.c_str(), flags) != 0) {
    return posixError(errno, "remove");
  }
  return {};
}

Result<void> removePlaceTree(const RootedPlace& place) {
  if (place.name.empty()) return posixError(EBUSY, "remove");
  return rooted::removeAt(place.folder.get(), place.name.c_str());
}

Result<void> renamePlace(const RootedPlace& from, const RootedPlace& to, unsigned flags) {
  if (from.name.empty() || to.name.empty()) return posixError(EBUSY, "rename");
  // The flags go to renameat2 unchanged, e.g. RENAME_NOREPLACE to refuse an existing target.
  if (::syscall(SYS_renameat2, from.folder.get(), from.name.c_str(), to.folder.get(),
                to.name.c_str(), flags) != 0) {
    return posixError(errno, "rename");
  }
  return {};
}

Result<void> copyPlaceTree(const RootedPlace& from, const RootedPlace& to,
                           const std::function<bool()>& cancelled) {
  // The source may be a folder place without a name (copied as "."), but the target must name a
  // new entry.
  if (to.name.empty()) return posixError(EEXIST, "copy");
  return rooted::copyAt(from.folder.get(), rooted::nameOf(from), to.folder.get(), to.name.c_str(),
                        cancelled, 0);
}

Result<std::vector<FolderEntry>> listFolder(const RootedPlace& place) {
  const int fd = ::openat(place.folder.get(), rooted::nameOf(place),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return posixError(errno, "open");
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int code = errno;
    ::close(fd);
    return posixError(code, "opendir");
  }
  std::vector<FolderEntry> entries;
  // errno is cleared before each readdir so that the end of the folder can be told from a read
  // error.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    FolderEntry item;
    item.name = entry->d_name;
    if (item.name == "." || item.name == "..") continue;
    unsigned char type = entry->d_type;
    // When the file system gives no type, lstat decides; if that fails too, the entry is listed as
    // neither folder nor link.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    item.isFolder = type == DT_DIR;
    item.isLink = type == DT_LNK;
    entries.push_back(std::move(item));
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) return posixError(code, "readdir");
  return entries;
}

// Creates an empty file with O_EXCL in the target's folder, asking workName again for each of up
// to 16 attempts while the name exists; any other error ends at once, and 16 clashes give EEXIST.
// The folder descriptor is duplicated so the work file outlives the place.
Result<WorkFile> WorkFile::beside(const RootedPlace& place, mode_t mode) {
  if (place.name.empty()) return posixError(EISDIR, "write");
  WorkFile work;
  auto folder = place.folder.duplicate();
  if (!folder) return folder.error();
  work.folder_ = std::move(*folder);
  work.target_ = place.name;
  for (int attempt = 0; attempt < 16; ++attempt) {
    work.name_ = rooted::workName(place);
    work.record_ =
        WorkSession::Record(std::filesystem::path(place.displayPath()).parent_path() / work.name_);
    const int fd = ::openat(work.folder_.get(), work.name_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      work.file_ = FileDescriptor(fd);
      return work;
    }
    if (errno != EEXIST) return posixError(errno, "create");
  }
  return posixError(EEXIST, "create");
}

// Sets up the same names and record as beside() but creates no file; file_ stays invalid, so
// commit() skips the fsync and renames whatever was written at path().
Result<WorkFile> WorkFile::named(const RootedPlace& place) {
  if (place.name.empty()) return posixError(EISDIR, "write");
  WorkFile work;
  auto folder = place.folder.duplicate();
  if (!folder) return folder.error();
  work.folder_ = std::move(*folder);
  work.target_ = place.name;
  work.name_ = rooted::workName(place);
  work.record_ =
      WorkSession::Record(std::filesystem::path(place.displayPath()).parent_path() / work.name_);
  return work;
}

std::string WorkFile::path() const { return folder_.procPath() + "/" + name_; }

// Any uncommitted file of this object is unlinked before taking the other's; the other is marked
// done so that its destructor leaves the moved file alone.
WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    target_ = std::move(other.target_);
    record_ = std::move(other.record_);
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

WorkFile::~WorkFile() { discard(); }

// Unlinks the work file unless it was committed or already discarded, and drops its session
// record.
void WorkFile::discard() {
  if (!done_ && folder_.valid() && !name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
  done_ = true;
  record_ = WorkSession::Record();
}

// fsync before the rename makes the data durable before the target name points at it. Without
// replace, RENAME_NOREPLACE makes an existing target fail with EEXIST; done_ then stays false, so
// discard() still unlinks the work file.
Result<void> WorkFile::commit(bool replace) {
  if (done_) return posixError(EINVAL, "commit");
  if (file_.valid() && ::fsync(file_.get()) != 0) return posixError(errno, "fsync");
  if (::syscall(SYS_renameat2, folder_.get(), name_.c_str(), folder_.get(), target_.c_str(),
                replace ? 0u : static_cast<unsigned>(RENAME_NOREPLACE)) != 0) {
    return posixError(errno, "rename");
  }
  done_ = true;
  record_ = WorkSession::Record();
  return {};
}

// Loops over short writes and retries EINTR; a size of 0 writes nothing and succeeds.
Result<void> writeAllBytes(int fd, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return posixError(errno, "write");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// If the writer fails, the work file is unlinked when `work` is destroyed and the target is left
// unchanged.
Result<void> replacePlace(const RootedPlace& place,
                          const std::function<Result<void>(int fd)>& write, mode_t mode) {
  auto work = WorkFile::beside(place, mode);
  if (!work) return work.error();
  if (auto written = write(work->fd()); !written) return written;
  return work->commit();
}

// A place that has no name, cannot be stat'ed or is not a link comes back as a copy of itself; a
// link is resolved from its own folder like openFollowing does, and a trailing-slash requirement
// on the link carries over to the target.
Result<RootedPlace> followPlace(const PlaceRules& rules, const RootedPlace& place) {
  struct stat st {};
  if (place.name.empty() ||
      ::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(st.st_mode)) {
    return copyPlace(place);
  }
  auto target = rooted::readLinkAt(place.folder.get(), place.name.c_str());
  if (!target) return target.error();
  RootedPlace folder;
  folder.root = place.root;
  folder.relative = place.relative.size() > place.name.size()
                        ? place.relative.substr(0, place.relative.size() - place.name.size() - 1)
                        : std::string();
  auto followed = findPlaceFrom(rules, folder, *target, LastLink::kFollow);
  if (followed) followed->folderOnly = followed->folderOnly || place.folderOnly;
  return followed;
}

}  // namespace ns
