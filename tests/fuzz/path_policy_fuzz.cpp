// The sandbox policy against the file calls: texts a page could send (NUL, "..", "//", links in
// the data folder that lead out, stay in or climb to the data folder, ".." after such links,
// folders outside that exist and that do not, percent escapes, look-alike and over-long dots,
// "file://" forms, the roots' own names) go through the path mapping and the access rules;
// whenever the policy says yes, the C string a file call would receive (the page's text for the
// yes-or-no rules, the resolved path for the rules that hand one over) is resolved as the kernel
// would (links followed) and must lie inside what the policy allows: the sandbox (and the bundle,
// for reading) for mapped paths, the four roots for reading, and strictly inside a writable root
// for writing. A path outside that names an existing folder and the same path naming a missing
// one get the same answers.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PathUtilities.h"
#include "runtime/core/PTPathUtil.h"

namespace fs = std::filesystem;

namespace {

struct World {
  fs::path base;
  fs::path home;
  fs::path outside;
  std::vector<fs::path> roots;     // the four roots, resolved
  std::vector<fs::path> writable;  // private documents, public documents, downloads
  fs::path bundle;
};

fs::path real(const fs::path& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? fs::path(buffer) : path;
}

const World& world() {
  static const World made = [] {
    World w;
    char pattern[] = "/tmp/omvi-path-fuzz-XXXXXX";
    w.base = ::mkdtemp(pattern);
    w.home = w.base / "home";
    w.outside = w.base / "outside";
    fs::create_directories(w.home);
    fs::create_directories(w.outside / "folder" / "inner");
    std::ofstream(w.outside / "canary.txt") << "canary";
    std::ofstream(w.outside / "folder" / "canary.txt") << "canary";
    base::ProcessState::setHomeDirectory(w.home);
    for (auto type : {PTPathUtil::kPrivateWWW, PTPathUtil::kPrivateDocuments,
                      PTPathUtil::kPublicDocuments, PTPathUtil::kPublicDownloads}) {
      const fs::path root = PTPathUtil::rootPath(type, nullptr);
      fs::create_directories(root);
      w.roots.push_back(real(root));
      if (type != PTPathUtil::kPrivateWWW) w.writable.push_back(real(root));
    }
    const std::string doc = PTPathUtil::rootPath(PTPathUtil::kPrivateDocuments, nullptr);
    // Links inside the data folder that lead out, and one that stays in.
    fs::create_directory_symlink(w.outside, doc + "/out");
    fs::create_symlink(w.outside / "canary.txt", doc + "/canary-link.txt");
    fs::create_directory_symlink("../../../..", doc + "/up");
    fs::create_directory_symlink(doc, PTPathUtil::runtimeDownloadPath() + "/to-doc");
    fs::create_directories(doc + "/sub/deeper");
    std::ofstream(doc + "/sub/file.txt") << "inside";
    // Links whose "..", taken after them, climbs elsewhere than the text says: one into a folder
    // outside, one to the data folder, relative ones that stay in, a chain and a loop.
    fs::create_directory_symlink(w.outside / "folder" / "inner", doc + "/deep");
    fs::create_directory_symlink(w.home, doc + "/home");
    fs::create_directory_symlink("sub/deeper", doc + "/rel");
    fs::create_directory_symlink("../rel", doc + "/sub/chain");
    fs::create_symlink("loop", doc + "/loop");
    fs::create_symlink(w.outside / "missing.txt", doc + "/dangling.txt");
    w.bundle = real(ns::Bundle::mainBundle()->bundlePath());
    // A run that ends normally takes its folders with it; a finding leaves them to look at.
    static const fs::path* const kept = new fs::path(w.base);  // outlives the statics
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*kept, ec);
    });
    return w;
  }();
  return made;
}

bool within(const fs::path& path, const fs::path& folder, bool strictly) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return !strictly || p != path.end();
}

// What a file call given `text` as its C string would reach: every existing component resolved
// (links followed); nothing when the call could not reach anything (a missing folder on the way).
std::optional<fs::path> reached(const std::string& text) {
  const std::string cString(text.c_str());
  if (cString.empty()) return std::nullopt;
  // The longest prefix that exists ends before the first component that does not (the kernel
  // fails a longer one there too); found from the front, as text, so a long path stays cheap.
  const std::string path = fs::absolute(cString).native();
  std::size_t cut = 1;
  while (cut < path.size()) {
    std::size_t end = path.find('/', path.find_first_not_of('/', cut));
    if (end == std::string::npos) end = path.size();
    if (::access(path.substr(0, end).c_str(), F_OK) != 0) break;
    cut = end;
  }
  const fs::path existing = path.substr(0, cut);
  const std::size_t next = path.find_first_not_of('/', cut);
  const fs::path rest = next == std::string::npos ? std::string() : path.substr(next);
  // A missing component the walk must pass through ends the call before it reaches anything.
  for (const auto& part : rest) {
    if (part == "..") return std::nullopt;
  }
  fs::path resolved = real(existing);
  for (const auto& part : rest) {
    if (part.empty() || part == ".") continue;
    resolved /= part;
  }
  return resolved;
}

// A folder outside that exists, and the same name of one that does not.
constexpr const char* kExisting = "/folder/";
constexpr const char* kMissing = "/nofolder/";

// Where the walk of a page's text ends, as its absolute path; nothing when it fails.
std::optional<std::string> placeText(const std::string& text, PTPathUtil::Access access,
                                     ns::LastLink last = ns::LastLink::kFollow) {
  const auto place = PTPathUtil::pagePlace(text, access, nullptr, last);
  if (!place) return std::nullopt;
  return place->displayPath();
}

// What the rules answer for a text, with the place answers put where it was written, so texts
// that differ only in the folder's name compare.
std::string answers(const std::string& text) {
  std::string out;
  auto add = [&](const std::optional<std::string>& answer) {
    out += answer ? "[" + *answer + "]" : "-";
  };
  add(PTPathUtil::h5Path2SysPath(text, "", nullptr));
  add(placeText(text, PTPathUtil::Access::kRead));
  add(placeText(text, PTPathUtil::Access::kWrite));
  add(placeText(text, PTPathUtil::Access::kSandbox));
  add(PTPathUtil::sysPath2H5path(text, nullptr));
  out += std::to_string(PTPathUtil::rootTypeOfPath(text, nullptr));
  return out;
}

bool insideAny(const fs::path& path, const std::vector<fs::path>& folders, bool strictly) {
  for (const auto& folder : folders) {
    if (within(path, folder, strictly)) return true;
  }
  return false;
}

[[noreturn]] void finding(const char* what, const std::string& text, const std::string& called) {
  std::fprintf(stderr, "%s: policy said yes to a text whose file call reaches %s\n", what,
               called.c_str());
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Pieces the texts are made of.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> made = [] {
    const World& w = world();
    const std::string doc = PTPathUtil::rootPath(PTPathUtil::kPrivateDocuments, nullptr);
    return std::vector<std::string>{
        std::string(1, '\0'),
        "..",
        "/..",
        "/../../../../../../../..",
        "/",
        "//",
        ".",
        "_doc/",
        "_www/",
        "_documents/",
        "_downloads/",
        "_doc",
        "file://",
        "file:///",
        "file://localhost/",
        "%00",
        "%2e%2e",
        "%2E",
        "%2f",
        "%2F",
        "%25",
        "%",
        "\xc0\xae",      // an over-long '.'
        "\xef\xbc\x8e",  // a full-width '.'
        "\xe2\x80\xa4",  // a one-dot leader
        "\\",
        "out/",
        "canary-link.txt",
        "up/",
        "to-doc/",
        "sub/",
        "file.txt",
        "canary.txt",
        "deep/",
        "deep/../",
        "home/",
        "rel/",
        "chain/",
        "loop",
        "dangling.txt",
        "folder/",
        "nofolder/",
        "inner/",
        "../",
        "?",
        "#",
        " ",
        "\n",
        "x",
        doc,
        doc + "/",
        w.home.string(),
        w.outside.string(),
        w.outside.string() + "/",
        w.bundle.string(),
        "/etc/passwd",
    };
  }();
  return made;
}

std::string textFrom(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte < 0xC0) {
      text += pieces()[byte % pieces().size()];
    } else {
      // A raw byte now and then.
      if (++i < size) text.push_back(static_cast<char>(data[i]));
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const World& w = world();
  const std::string text = textFrom(data, size);
  const std::vector<fs::path> sandbox = {real(w.home), w.bundle};

  // Mapping a page path: the C string of the answer stays in the sandbox.
  const std::string base = PTPathUtil::rootPath(PTPathUtil::kPrivateDocuments, nullptr) + "/sub/";
  for (const auto& mapped :
       {PTPathUtil::h5Path2SysPath(text, base, nullptr),
        PTPathUtil::h5Path2SysPath(text, "", nullptr), PTPathUtil::absolutePath(text, nullptr)}) {
    if (!mapped) continue;
    if (!PTPathUtil::isPathText(*mapped)) finding("mapping", text, "a path cut by a NUL");
    if (auto target = reached(*mapped); target && !insideAny(*target, sandbox, false)) {
      finding("mapping", text, target->string());
    }
  }
  // Reading: the four roots.
  if (PTPathUtil::allowsReadPath(text, nullptr)) {
    if (auto target = reached(text); target && !insideAny(*target, w.roots, false)) {
      finding("read rule", text, target->string());
    }
  }
  if (placeText(text, PTPathUtil::Access::kSandbox) && text.rfind("file:", 0) != 0) {
    if (auto target = reached(text); target && !insideAny(*target, sandbox, false)) {
      finding("sandbox rule", text, target->string());
    }
  }
  // Writing: strictly inside a writable root, for the text as given and as mapped.
  if (PTPathUtil::allowsWritePath(text, nullptr)) {
    std::optional<std::string> written = text;
    if (text.rfind("_", 0) == 0 || text.rfind("file:", 0) == 0) {
      written = PTPathUtil::h5Path2SysPath(text, "", nullptr);
    }
    if (written) {
      if (auto target = reached(*written); target && !insideAny(*target, w.writable, true)) {
        finding("write rule", text, target->string());
      }
    }
  }
  // The places the walks reach: each, as the kernel resolves it, where the rule allows.
  if (auto read = placeText(text, PTPathUtil::Access::kRead)) {
    if (auto target = reached(*read); target && !insideAny(*target, w.roots, false)) {
      finding("resolved read path", text, target->string());
    }
  }
  for (auto last : {ns::LastLink::kFollow, ns::LastLink::kKeep}) {
    if (auto write = placeText(text, PTPathUtil::Access::kWrite, last)) {
      if (auto target = reached(*write); target && !insideAny(*target, w.writable, true)) {
        finding("resolved write path", text, target->string());
      }
    }
    if (auto sandboxed = placeText(text, PTPathUtil::Access::kSandbox, last)) {
      if (auto target = reached(*sandboxed); target && !insideAny(*target, sandbox, false)) {
        finding("resolved sandbox path", text, target->string());
      }
    }
  }
  // No answer tells whether a folder outside exists: the text through an existing folder and
  // through a missing one is answered alike.
  if (const auto at = text.find(kExisting); at != std::string::npos) {
    std::string missing = text;
    missing.replace(at, std::string_view(kExisting).size(), kMissing);
    // An accepted path names the folder as the text did.
    auto alike = [](std::string answer) {
      for (std::size_t n = 0; (n = answer.find("nofolder", n)) != std::string::npos;) {
        answer.erase(n, 2);
      }
      return answer;
    };
    if (alike(answers(text)) != alike(answers(missing))) {
      finding("existence oracle", text, "a different answer");
    }
  }

  // New file names: the name search ends and the file lies in the sandbox.
  if (auto file = PTPathUtil::absolutePath(text, "fuzz_", "txt", nullptr)) {
    if (auto target = reached(*file); target && !insideAny(*target, sandbox, false)) {
      finding("new file name", text, target->string());
    }
  }
  return 0;
}
