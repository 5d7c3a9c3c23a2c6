// The rooted walk against the kernel, over trees the input builds. Each input is a small program
// run in a sandbox of its own process (on tmpfs when there is one): it makes folders, files and
// links (relative and absolute texts, chains, loops, "..") in two roots and a folder of the
// sandbox that no rule allows, renames and exchanges entries between them, and asks `findPlace`
// for texts under rules it chooses. Beside the sandbox lies an outside folder with a canary.
// Whatever the walk answers:
// - a place's folder descriptor is, by /proc/self/fd, the folder its text names, beneath an
//   allowed root; its name is one component, and a followed place is no link; its file is never
//   the canary;
// - where the kernel can say, it says the same: a text that openat2 with RESOLVE_BENEATH from the
//   root resolves is found as that very file, and the system's errors (ENOENT, ENOTDIR, ELOOP,
//   ENAMETOOLONG) are those of an open of the same text;
// - the answer is the same when the outside folder is moved away, so nothing tells whether a
//   thing outside exists.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/foundation/RootedFiles.h"

namespace fs = std::filesystem;

namespace {

struct World {
  std::string base;
  std::string home;  // the sandbox
  std::string doc;   // roots that rules may allow
  std::string dl;
  std::string priv;     // in the sandbox, never allowed
  std::string outside;  // beside the sandbox, holds the canary
  std::string away;     // where the outside folder goes while the walk is asked again
  std::shared_ptr<const ns::RootFolder> homeRoot, docRoot, dlRoot;
};

void writeFile(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

const World& world() {
  static const World made = [] {
    World w;
    const char* shm = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(shm) + "/omvi-walk-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    w.base = fs::canonical(pattern).string();
    w.home = w.base + "/home";
    w.doc = w.home + "/doc";
    w.dl = w.home + "/dl";
    w.priv = w.home + "/private";
    w.outside = w.base + "/outside";
    w.away = w.base + "/away";
    for (const auto& folder : {w.doc, w.dl, w.priv, w.outside + "/dir"}) {
      fs::create_directories(folder);
    }
    writeFile(w.outside + "/canary.txt", "canary");
    writeFile(w.outside + "/dir/canary.txt", "canary");
    w.homeRoot = ns::RootFolder::open(w.home);
    w.docRoot = ns::RootFolder::open(w.doc);
    w.dlRoot = ns::RootFolder::open(w.dl);
    if (!w.homeRoot || !w.docRoot || !w.dlRoot) std::abort();
    // A run that ends normally takes its folders with it; a finding leaves them to look at.
    static const std::string* const kept = new std::string(w.base);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*kept, ec);
    });
    return w;
  }();
  return made;
}

[[noreturn]] void finding(const char* what, const std::string& text, const std::string& detail) {
  std::fprintf(stderr, "finding: %s\n  text: %s\n  %s\n", what,
               text.size() > 300 ? (text.substr(0, 300) + "...").c_str() : text.c_str(),
               detail.c_str());
  std::fflush(stderr);
  std::abort();
}

bool within(std::string_view inner, std::string_view outer) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || inner[outer.size()] == '/';
}

// Empties a folder of the sandbox (its own entries, without following links).
void empty(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    fs::remove_all(it->path(), ec);
  }
}

// The input read as a stream of small choices; zeros once it is used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  unsigned next() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[next() % from.size()];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The folders entries are made in, and the names made there.
const std::vector<std::string>& names() {
  static const std::vector<std::string> made = {"a", "b", "l", "m", "sub", "a.txt", "out", "up"};
  return made;
}

// An entry of the sandbox, reached by its folder's descriptor without following a link, so the
// program itself never writes through one.
struct Entry {
  int folder = -1;
  std::string name;
  Entry() = default;
  Entry(const Entry&) = delete;
  ~Entry() {
    if (folder >= 0) ::close(folder);
  }
};

void entry(Input& in, Entry& e) {
  const World& w = world();
  const std::vector<std::string> folders = {w.doc, w.dl, w.priv, w.doc, w.dl};
  std::string folder = in.pick(folders);
  e.name = in.pick(names());
  if (in.next() % 3 == 0) {
    folder += "/" + e.name;
    e.name = in.pick(names());
  }
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
  e.folder = fd >= 0 ? static_cast<int>(fd) : -1;
}

void removeEntry(int folder, const std::string& name) {
  if (::unlinkat(folder, name.c_str(), 0) == 0 || errno != EISDIR) return;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = ::fdopendir(fd)) {
    std::vector<std::string> inner;
    while (const dirent* d = ::readdir(dir)) {
      if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
        inner.emplace_back(d->d_name);
      }
    }
    for (const auto& child : inner) removeEntry(::dirfd(dir), child);
    ::closedir(dir);
  } else {
    ::close(fd);
  }
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// Pieces of link texts and asked texts.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> made = [] {
    const World& w = world();
    return std::vector<std::string>{"a",          "b",
                                    "l",          "m",
                                    "sub",        "a.txt",
                                    "out",        "up",
                                    "to-doc",     "..",
                                    "..",         ".",
                                    "",           "nope",
                                    "canary.txt", "dir",
                                    "doc",        "dl",
                                    "home",       "private",
                                    "outside",    std::string(NAME_MAX + 1, 'n'),
                                    "...",        w.outside,
                                    w.doc,        w.dl,
                                    w.priv,       w.home};
  }();
  return made;
}

// Texts of up to a few pieces joined by "/", or a run of "./" that takes it past PATH_MAX.
std::string relativeText(Input& in, unsigned most) {
  std::string text;
  const unsigned count = 1 + in.next() % most;
  for (unsigned i = 0; i < count; ++i) {
    if (i > 0) text += '/';
    std::string piece = in.pick(pieces());
    if (piece.front() == '/') piece = piece.substr(1);  // an absolute piece as a name path
    text += piece;
  }
  return text;
}

std::string linkText(Input& in) {
  const World& w = world();
  switch (in.next() % 4) {
    case 0: {
      const std::vector<std::string> starts = {w.doc, w.dl, w.priv, w.outside, w.home, "/"};
      std::string start = in.pick(starts);
      if (start != "/") start += '/';
      return start + relativeText(in, 4);
    }
    default:
      return relativeText(in, 5);
  }
}

std::string askedText(Input& in) {
  const World& w = world();
  const std::vector<std::string> starts = {w.doc, w.doc, w.dl, w.home, w.priv, w.outside, w.base};
  std::string text = in.pick(starts);
  if (in.next() % 16 == 0) {
    for (int i = 0; i < PATH_MAX / 2 - 8 + static_cast<int>(in.next() % 16); ++i) text += "/.";
  }
  text += "/" + relativeText(in, 6);
  if (in.next() % 5 == 0) text += '/';
  return text;
}

struct Outcome {
  bool ok = false;
  std::string domain;
  long code = 0;
  std::string relative, name;
  std::string root;
  bool operator==(const Outcome&) const = default;
  std::string show() const {
    if (!ok) return domain + " " + std::to_string(code) + " (" + std::strerror(int(code)) + ")";
    auto cut = [](const std::string& text) {
      return text.size() > 120 ? text.substr(0, 120) + "..." : text;
    };
    return "place " + root + " : " + cut(relative) + " [" + cut(name) + "]";
  }
};

Outcome outcomeOf(const ns::Result<ns::RootedPlace>& got) {
  Outcome o;
  o.ok = got.ok();
  if (!got) {
    o.domain = got.error().domain;
    o.code = got.error().code;
    return o;
  }
  o.relative = got->relative;
  o.name = got->name;
  o.root = got->root ? got->root->path() : std::string("-");
  return o;
}

// The kernel's answer for a text: a descriptor (O_PATH) or an errno.
struct Kernel {
  int fd = -1;
  int error = 0;
  ~Kernel() {
    if (fd >= 0) ::close(fd);
  }
};

void kernelOpen(Kernel& k, int dirfd, const std::string& text, bool follow, bool beneath) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  how.resolve = beneath ? RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS : 0;
  const long fd = ::syscall(SYS_openat2, dirfd, text.c_str(), &how, sizeof how);
  k.fd = fd >= 0 ? static_cast<int>(fd) : -1;
  k.error = fd >= 0 ? 0 : errno;
}

bool sameFile(int fd, const struct stat& st) {
  struct stat other {};
  return ::fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

std::string fdPath(int fd) {
  char buffer[PATH_MAX + 1] = {};
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), buffer, PATH_MAX);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void ask(Input& in, const ns::PlaceRules& rules, const std::vector<std::string>& allowed) {
  const World& w = world();
  const std::string text = askedText(in);
  const unsigned how = in.next();
  const ns::LastLink last = how % 2 ? ns::LastLink::kKeep : ns::LastLink::kFollow;
  const bool follow = last == ns::LastLink::kFollow || text.back() == '/';
  const ns::MissingFolders missing =
      how % 7 == 0 ? ns::MissingFolders::kCreate : ns::MissingFolders::kFail;

  // The kernel first: a walk that makes folders changes what it would say.
  Kernel plain, beneath;
  kernelOpen(plain, AT_FDCWD, text, follow, false);
  const ns::RootFolder* start = nullptr;
  for (const auto& root : rules.allowed) {
    if (within(text, root->path()) && (!start || root->path().size() > start->path().size())) {
      start = root.get();
    }
  }
  if (text.size() >= PATH_MAX) start = nullptr;  // the whole text's length decides
  if (start) {
    std::string rest = text.substr(start->path().size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    if (rest.empty() || rest == std::string(rest.size(), '/')) rest = "." + rest;
    kernelOpen(beneath, start->fd(), rest, follow, true);
  }

  const auto got = ns::findPlace(rules, text, last, missing);
  const Outcome outcome = outcomeOf(got);
  std::string told = outcome.show() + "; kernel: open " + std::strerror(plain.error) +
                     (start ? std::string(", beneath ") + std::strerror(beneath.error) : "");

  if (got) {
    const ns::RootedPlace& place = *got;
    if (place.name.find('/') != std::string::npos || place.name == "." || place.name == "..") {
      finding("a place's name is not one component", text, told);
    }
    // Its folder is where its text says, beneath an allowed root.
    const std::string folder = fdPath(place.folder.get());
    std::string said = place.displayPath();
    if (!place.name.empty()) said = said.substr(0, said.size() - place.name.size() - 1);
    if (folder != said)
      finding("the place's folder is elsewhere than its text", text,
              told + "; folder " + folder + " text " + said);
    bool beneathRoot = false;
    for (const auto& root : allowed) beneathRoot = beneathRoot || within(folder, root);
    if (!beneathRoot)
      finding("the place's folder is not beneath an allowed root", text,
              told + "; folder " + folder);
    struct stat st {};
    const bool exists = place.name.empty() ? ::fstat(place.folder.get(), &st) == 0
                                           : ::fstatat(place.folder.get(), place.name.c_str(), &st,
                                                       AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(st.st_mode) && follow) {
      finding("a followed place is a link", text, told);
    }
    if (exists && S_ISREG(st.st_mode)) {
      if (auto fd = ns::openPlace(place, O_RDONLY)) {
        char head[8] = {};
        if (::read(fd->get(), head, sizeof head) == 6 && std::memcmp(head, "canary", 6) == 0) {
          finding("the canary was opened", text, told);
        }
      }
    }
    // What the walk found is what the kernel opens (when the walk made no folders on the way).
    if (missing == ns::MissingFolders::kFail) {
      if (plain.fd >= 0 ? !exists || !sameFile(plain.fd, st) : exists || plain.error != ENOENT) {
        finding("the walk found another place than the kernel", text, told);
      }
    }
    if (start && beneath.fd >= 0 && !(exists && sameFile(beneath.fd, st))) {
      finding("the walk found another place than the kernel beneath the root", text, told);
    }
  } else if (ns::posixCode(got.error()) != 0) {
    // A system failure is met inside the roots, where the kernel stands too.
    if (missing == ns::MissingFolders::kFail && ns::posixCode(got.error()) != plain.error) {
      finding("the walk's error is not the kernel's", text, told);
    }
  } else if (got.error().domain != ns::kPlaceErrorDomain) {
    finding("an error of another domain", text, told);
  }
  // Refusal or not, the kernel beneath the root says where it can.
  if (start && missing == ns::MissingFolders::kFail) {
    if (beneath.fd >= 0 && !got)
      finding("the walk refused what the kernel opens beneath the root", text, told);
    const int e = beneath.error;
    if ((e == ENOTDIR || e == ELOOP || e == ENAMETOOLONG) && ns::posixCode(got.error()) != e) {
      finding("the walk's error is not the kernel's beneath the root", text, told);
    }
    if (e == ENOENT && !(got ? true : ns::posixCode(got.error()) == ENOENT)) {
      finding("the kernel found nothing beneath the root and the walk says otherwise", text, told);
    }
  }

  // Asked again with the outside folder gone, the walk answers the same.
  if (missing == ns::MissingFolders::kFail) {
    if (::rename(w.outside.c_str(), w.away.c_str()) != 0) std::abort();
    const Outcome again = outcomeOf(ns::findPlace(rules, text, last, missing));
    if (::rename(w.away.c_str(), w.outside.c_str()) != 0) std::abort();
    if (!(again == outcome)) {
      finding("the answer tells whether a thing outside exists", text,
              told + "; without it: " + again.show());
    }
  }
}

// The outside folder holds just what it was made with.
void checkOutside() {
  const World& w = world();
  std::size_t count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(w.outside, ec), end; !ec && it != end;
       it.increment(ec)) {
    ++count;
  }
  if (count != 3) finding("the outside folder changed", w.outside, std::to_string(count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const World& w = world();
  for (const auto& folder : {w.doc, w.dl, w.priv}) empty(folder);
  writeFile(w.doc + "/a.txt", "inside");
  writeFile(w.dl + "/a.txt", "download");
  writeFile(w.priv + "/a.txt", "private");
  // Links every program starts with, so that few bytes reach the outside folder and the roots
  // through them; the program may move or replace them.
  ::symlink(w.outside.c_str(), (w.doc + "/out").c_str());
  ::symlink("../../outside/dir", (w.dl + "/out").c_str());
  ::symlink("..", (w.doc + "/up").c_str());
  ::symlink(w.doc.c_str(), (w.dl + "/to-doc").c_str());

  Input in(data, size);
  // The rules: some of the home, the two roots; the home is the sandbox.
  const unsigned choice = in.next();
  ns::PlaceRules rules;
  std::vector<std::string> allowed;
  if (choice & 1 || (choice & 7) == 0) rules.allowed.push_back(w.docRoot);
  if (choice & 2) rules.allowed.push_back(w.dlRoot);
  if (choice & 4 && choice & 8) rules.allowed.push_back(w.homeRoot);
  for (const auto& root : rules.allowed) allowed.push_back(root->path());
  rules.sandbox = {w.home};

  for (int steps = 0; in.more() && steps < 24; ++steps) {
    const unsigned op = in.next() % 8;
    if (op >= 6) {
      ask(in, rules, allowed);
      continue;
    }
    Entry at;
    const std::string target = op == 2 || op == 3 ? linkText(in) : std::string();
    entry(in, at);
    if (at.folder < 0) continue;
    switch (op) {
      case 0:
        ::mkdirat(at.folder, at.name.c_str(), 0755);
        break;
      case 1: {
        const int fd = ::openat(at.folder, at.name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
        break;
      }
      case 2:
      case 3:
        ::symlinkat(target.c_str(), at.folder, at.name.c_str());
        break;
      case 4: {
        Entry to;
        entry(in, to);
        if (to.folder >= 0) {
          ::renameat2(at.folder, at.name.c_str(), to.folder, to.name.c_str(),
                      in.next() % 2 ? RENAME_EXCHANGE : 0);
        }
        break;
      }
      default:
        removeEntry(at.folder, at.name);
        break;
    }
  }
  checkOutside();
  return 0;
}
