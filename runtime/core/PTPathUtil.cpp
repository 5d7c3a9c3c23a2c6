/*
 * Maps page paths to file-system paths and back, and decides where pages may read and write. A
 * page names a file through one of four roots ("_www", "_doc", "_documents", "_downloads"), whose
 * folders come from the app info and two runtime folders, or as a file URL, an absolute path or a
 * path relative to the page. The string-based functions resolve paths with ns::resolvedWithin and
 * refuse any that lead out of the allowed folders. The place-based functions walk instead from
 * root folders held open (placeRules, findPlace) and return a RootedPlace. Helpers for names pick
 * free file names from numbered candidates, up to kMostFreeNameCandidates.
 */
#include "runtime/core/PTPathUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/SLXCore.h"

namespace fs = std::filesystem;

namespace {

// One page root: its prefix, its folder on disk (which can be empty), and whether pages may write
// there. rootPath and rootTypeOfPath index the array of roots by offset from kPrivateWWW, so the
// array's order must match RootType's order.
struct Root {
  const char* prefix;
  std::string path;
  bool writable;
};

// Falls back from the given app to the active app and then to the default app info, so callers
// with a null context still get roots.
std::shared_ptr<omvi::core::CoreAppInfo> appInfoOf(
    const std::shared_ptr<omvi::core::CoreApp>& context) {
  if (context) return context->appInfo();
  if (auto core = SLXCore::Instance()) {
    if (auto app = core->appManager()->activeApp()) return app->appInfo();
  }
  return omvi::core::CoreAppInfo::defaultAppInfo();
}

// _www is read-only and the other three roots are writable. The two runtime folders are created
// again, if needed, on every call.
std::array<Root, 4> rootsOf(const std::shared_ptr<omvi::core::CoreApp>& context) {
  auto info = appInfoOf(context);
  return {Root{"_www", info->wwwPath(), false}, Root{"_doc", info->documentPath(), true},
          Root{"_documents", PTPathUtil::runtimeDocumentPath(), true},
          Root{"_downloads", PTPathUtil::runtimeDownloadPath(), true}};
}

// Errors from create_directories are ignored, and the path is returned whether or not the folder
// exists now.
std::string ensuredFolder(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return path.string();
}

// The app's sandbox: its home folder, and its bundle for reading.
std::vector<fs::path> sandboxFolders() {
  return {ns::homeDirectory(), ns::Bundle::mainBundle()->bundlePath()};
}

std::optional<fs::path> resolvedInSandbox(const fs::path& path, ns::LastLink last) {
  return ns::resolvedWithin(path, sandboxFolders(), last);
}

bool hasTrailingSlash(const std::string& text) { return !text.empty() && text.back() == '/'; }

// Adds one slash only when asked and only when none is there, so it never doubles a slash.
std::string withSlash(std::string path, bool slash) {
  if (slash && !hasTrailingSlash(path)) path += '/';
  return path;
}

// "_doc/a/b" -> the root's path joined with the rest, resolved as the kernel walks it; nothing
// when the walk leaves the root (by "..", by a link, or by ".." after a link).
std::optional<std::string> mapAppRelative(const std::string& path, const Root& root,
                                          std::size_t restStart,
                                          ns::LastLink last = ns::LastLink::kFollow) {
  // A root with no folder maps nothing.
  if (root.path.empty()) return std::nullopt;
  // When restStart is past the end, the path is the bare prefix (for example "_doc"), which maps
  // to the root itself.
  const std::string rest = restStart < path.size() ? path.substr(restStart) : std::string();
  const fs::path folder(root.path);
  const auto resolved = ns::resolvedWithin(rest.empty() ? folder : fs::path(root.path + "/" + rest),
                                           std::span(&folder, 1), last);
  if (!resolved) return std::nullopt;
  // The page's trailing slash is kept, and a bare root always gets one: "_doc" gives the doc
  // folder followed by "/".
  return withSlash(resolved->string(), hasTrailingSlash(path) || rest.empty());
}

// Matches "_doc", "_doc/..." (never "_document/" or "_docs").
std::optional<std::size_t> matchPrefix(const std::string& path, const char* prefix) {
  // "_doc" returns 4, so the rest is empty; "_doc/a" returns 5, the index just after the slash.
  std::string p(prefix);
  if (path == p) return p.size();
  if (path.size() > p.size() && path.compare(0, p.size(), p) == 0 && path[p.size()] == '/') {
    return p.size() + 1;
  }
  return std::nullopt;
}

// Which root an app-relative path names, if any.
const Root* findRoot(const std::string& path, const std::array<Root, 4>& roots,
                     std::size_t& restStart) {
  // Roots are tried in array order. A match needs the exact prefix or the prefix followed by a
  // slash, so "_documents/x" never matches "_doc" and at most one root can match.
  for (const auto& root : roots) {
    if (auto start = matchPrefix(path, root.prefix)) {
      restStart = *start;
      return &root;
    }
  }
  return nullptr;
}

// "file:///a%20b" -> "/a b"; other URL schemes give nothing; plain text stays. Nothing for a text
// that is no whole path, before or after its escapes are decoded ("%00").
std::optional<std::string> fileSystemText(const std::string& path) {
  // A colon that comes after a slash belongs to a file name, so "a/b:c" stays plain text. A colon
  // before any slash marks a URL scheme.
  if (!PTPathUtil::isPathText(path)) return std::nullopt;
  auto colon = path.find(':');
  auto slash = path.find('/');
  if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) return path;
  auto url = ns::Url::urlWithString(path);
  if (!url || !url->isFileUrl()) return std::nullopt;
  std::string decoded = url->path();
  // The decoded path is checked again, because decoding escapes can produce text that the first
  // check never saw.
  if (!PTPathUtil::isPathText(decoded)) return std::nullopt;
  return withSlash(std::move(decoded), hasTrailingSlash(url->percentEncodedPath()));
}

// An absolute path resolved inside the sandbox.
std::optional<std::string> checkedAbsolute(const std::string& path,
                                           ns::LastLink last = ns::LastLink::kFollow) {
  // Resolves within the home folder and the bundle. `last` decides whether a link at the end of
  // the path is followed.
  const auto resolved = resolvedInSandbox(path, last);
  if (!resolved) return std::nullopt;
  return withSlash(resolved->string(), hasTrailingSlash(path));
}

// Strictly inside one of the folders: no root itself is written, removed or replaced.
bool strictlyInside(const fs::path& resolved, const std::vector<fs::path>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
    return ns::isPathWithin(resolved, root, ns::EqualPath::kOutside);
  });
}

std::vector<fs::path> folders(const std::array<Root, 4>& roots, bool writableOnly) {
  std::vector<fs::path> out;
  for (const auto& root : roots) {
    if (!root.path.empty() && (root.writable || !writableOnly)) out.emplace_back(root.path);
  }
  return out;
}

// Wall-clock milliseconds. Two calls in the same millisecond give the same token, so callers
// settle clashes with numbered candidates.
std::string uniqueToken() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                base::Clock::wallNow().time_since_epoch())
                .count();
  return std::to_string(ms);
}

bool pathExists(const fs::path& path) {
  std::error_code ec;
  // Uses symlink_status, so a link whose target is missing still counts as a name that is taken.
  return fs::exists(fs::symlink_status(path, ec));
}

// "a/b.txt" -> "a/b(1).txt", "a/b(2).txt", ... until a free name; nothing when none of the
// bounded number of candidates is free.
std::optional<std::string> freeName(const fs::path& path) {
  if (!pathExists(path)) return path.string();
  // "b.tar.gz" splits into the stem "b.tar" and the extension ".gz", so the number is placed
  // before ".gz": "b.tar(1).gz".
  const fs::path stem = path.stem();
  const fs::path extension = path.extension();
  for (int n = 1; n < PTPathUtil::kMostFreeNameCandidates; ++n) {
    fs::path candidate =
        path.parent_path() / (stem.string() + "(" + std::to_string(n) + ")" + extension.string());
    if (!pathExists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

std::optional<std::string> fileIn(const std::string& target,
                                  const std::optional<std::string>& suggestedFilename,
                                  const std::string& prefix, const std::string& suffix,
                                  bool allowSameName) {
  // Every piece of text must be a whole path before any folder is created.
  if (!PTPathUtil::isPathText(target) || !PTPathUtil::isPathText(prefix) ||
      !PTPathUtil::isPathText(suffix) ||
      (suggestedFilename && !PTPathUtil::isPathText(*suggestedFilename))) {
    return std::nullopt;
  }
  std::error_code ec;
  // A trailing slash or an existing folder makes target the folder that will hold a new file;
  // otherwise target names the file itself.
  bool folder = hasTrailingSlash(target) || fs::is_directory(target, ec);
  fs::path file;
  if (folder) {
    std::string name;
    if (suggestedFilename && !suggestedFilename->empty()) {
      // Only the last part of the suggested name is used, so "x/y.png" names y.png. A name that
      // reduces to "", "." or ".." is refused.
      name = fs::path(*suggestedFilename).filename().string();
      if (name.empty() || name == "." || name == "..") return std::nullopt;
    } else {
      // For example, prefix "img_" and suffix "png" give img_ followed by the token and ".png".
      name = prefix + uniqueToken() + (suffix.empty() ? "" : "." + suffix);
    }
    file = fs::path(PTPathUtil::standardizingPath(target)) / name;
  } else {
    file = fs::path(PTPathUtil::standardizingPath(target));
  }
  // The parent folder is created even when freeName then finds no free name.
  if (!PTPathUtil::ensureDirExist(file.parent_path().string())) return std::nullopt;
  if (allowSameName) return file.string();
  return freeName(file);
}

}  // namespace

// Like the two functions below, this creates the folder if needed and returns its path even if
// creating it failed.
std::string PTPathUtil::runtimeDocumentPath() {
  return ensuredFolder(ns::libraryDirectory() / "Runtime" / "documents");
}

std::string PTPathUtil::runtimeDownloadPath() {
  return ensuredFolder(ns::libraryDirectory() / "Runtime" / "downloads");
}

std::string PTPathUtil::runtimeTmpPath() {
  return ensuredFolder(ns::temporaryDirectory() / "Runtime");
}

bool PTPathUtil::isPathText(std::string_view text) { return ns::isWholePath(text); }

// Only strings are judged; a value that is not a string is never refused here.
bool PTPathUtil::refusesPathValue(const Json& value) {
  return value.is_string() && !isPathText(value.get_ref<const std::string&>());
}

// Tries, in order: a root prefix; an absolute path or file URL, checked against the sandbox; and a
// relative path joined to the folder of basePath. For example, "img/a.png" with base "_www/pages/"
// gives pages/img/a.png inside the www folder.
std::optional<std::string> PTPathUtil::h5Path2SysPath(
    const std::string& path, const std::string& basePath,
    const std::shared_ptr<omvi::core::CoreApp>& context) {
  if (path.empty() || !isPathText(path) || !isPathText(basePath)) return std::nullopt;
  const auto roots = rootsOf(context);
  std::size_t restStart = 0;
  if (const Root* root = findRoot(path, roots, restStart)) {
    return mapAppRelative(path, *root, restStart);
  }
  auto text = fileSystemText(path);
  if (!text) return std::nullopt;
  // Absolute text ignores basePath entirely.
  if (fs::path(*text).is_absolute()) return checkedAbsolute(*text);
  // Relative to the calling page's folder.
  if (basePath.empty()) return std::nullopt;
  auto base = fileSystemText(basePath);
  if (!base) return std::nullopt;
  if (const Root* root = findRoot(*base, roots, restStart)) {
    // A slash is added to a base that starts with a root prefix, so such a base is always read as
    // a folder.
    base = mapAppRelative(withSlash(*base, true), *root, restStart);
    if (!base) return std::nullopt;
  }
  // A base that is still relative after mapping cannot anchor a relative path.
  if (!fs::path(*base).is_absolute()) return std::nullopt;
  // A base without a trailing slash is read as a file. Its folder is everything up to its last
  // slash, after any query or fragment is cut off.
  std::string folder = hasTrailingSlash(*base) ? *base : getUpOneLevelUrl(*base);
  if (folder.empty()) folder = *base + "/";
  // The joined path is resolved within the sandbox folders (home and bundle), not within the
  // roots.
  return checkedAbsolute(withSlash(folder + *text, hasTrailingSlash(*text)));
}

std::optional<std::string> PTPathUtil::absolutePath(
    const std::string& path, const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Relative paths are read against the app's www folder.
  return h5Path2SysPath(path, appInfoOf(context)->wwwPath() + "/", context);
}

// Only absolute paths and file URLs map back to page paths. The first root in array order that
// contains the item gives the prefix: a/b.txt in the doc folder gives "_doc/a/b.txt", and the doc
// folder itself gives "_doc/".
std::optional<std::string> PTPathUtil::sysPath2H5path(
    const std::string& sysPath, const std::shared_ptr<omvi::core::CoreApp>& context) {
  auto text = fileSystemText(sysPath);
  if (!text || !fs::path(*text).is_absolute()) return std::nullopt;
  const auto roots = rootsOf(context);
  // The item itself is named: a link keeps its own name.
  const auto resolved = ns::resolvedWithin(*text, folders(roots, false), ns::LastLink::kKeep);
  if (!resolved) return std::nullopt;
  const bool slash = hasTrailingSlash(*text);
  for (const auto& root : roots) {
    if (root.path.empty()) continue;
    // Each root is resolved as well, so a root reached through a link still matches the resolved
    // item.
    const fs::path rootPath = ns::resolvedPath(root.path);
    if (!ns::isPathWithin(*resolved, rootPath, ns::EqualPath::kInside, ns::PathLinks::kAsWritten)) {
      continue;
    }
    const std::string restText = resolved->lexically_relative(rootPath).string();
    if (restText == ".") return std::string(root.prefix) + "/";
    return withSlash(std::string(root.prefix) + "/" + restText, slash);
  }
  return std::nullopt;
}

std::optional<std::string> PTPathUtil::relativePath(
    const std::string& sysPath, const std::shared_ptr<omvi::core::CoreApp>& context) {
  return sysPath2H5path(sysPath, context);
}

std::string PTPathUtil::rootPath(RootType type,
                                 const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Types outside the range from www to downloads give an empty path.
  if (type < kPrivateWWW || type > kPublicDownloads) return std::string();
  return rootsOf(context)[type - kPrivateWWW].path;
}

PTPathUtil::RootType PTPathUtil::rootTypeOfPath(
    const std::string& path, const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Only absolute paths are classified; page prefixes and URLs give kNoRoot.
  if (path.empty() || path.front() != '/' || !isPathText(path)) return kNoRoot;
  const auto roots = rootsOf(context);
  const auto resolved = ns::resolvedWithin(path, folders(roots, false));
  if (!resolved) return kNoRoot;
  // The first root that contains the path wins, and a root counts as containing itself (kInside).
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (roots[i].path.empty()) continue;
    if (ns::isPathWithin(*resolved, roots[i].path, ns::EqualPath::kInside)) {
      return static_cast<RootType>(kPrivateWWW + i);
    }
  }
  return kNoRoot;
}

bool PTPathUtil::allowsReadPath(const std::string& path,
                                const std::shared_ptr<omvi::core::CoreApp>& context) {
  // A path is readable when it lies inside any root, including the read-only www root. Lying
  // inside the sandbox alone is not enough.
  if (path.empty() || path.front() != '/' || !isPathText(path)) return false;
  return ns::resolvedWithin(path, folders(rootsOf(context), false)).has_value();
}

bool PTPathUtil::allowsWritePath(const std::string& path,
                                 const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Page prefixes, file URLs and absolute paths are accepted, but only inside a writable root and
  // never as the root itself. "_doc" is refused, "_doc/a.txt" is allowed, and "_www/a.txt" is
  // refused.
  if (!isPathText(path)) return false;
  const auto roots = rootsOf(context);
  std::size_t restStart = 0;
  const Root* named = findRoot(path, roots, restStart);
  std::optional<std::string> text =
      named ? mapAppRelative(path, *named, restStart) : fileSystemText(path);
  if (!text || !fs::path(*text).is_absolute()) return false;
  const auto writable = folders(roots, true);
  const auto resolved = ns::resolvedWithin(*text, writable);
  return resolved && strictlyInside(*resolved, writable);
}

// For example, "Cannot save" gives "Cannot save: the path is outside the app's sandbox".
std::string PTPathUtil::outsideSandboxMessage(std::string_view refusal) {
  if (refusal.empty()) return "The path is outside the app's sandbox";
  return std::string(refusal) + ": the path is outside the app's sandbox";
}

namespace {

// Each root is opened once and held; a root removed and made again (a test's fresh folder) is
// opened anew.
std::shared_ptr<const ns::RootFolder> heldRoot(const std::string& path) {
  // The map and its mutex are function-local statics shared by all callers for the life of the
  // process. A held root is reused only while its path still names the same device and inode as
  // the open descriptor; otherwise it is opened again. An empty path gives nullptr and is never
  // added to the map.
  if (path.empty()) return nullptr;
  static base::Mutex mutex;
  static std::map<std::string, std::shared_ptr<const ns::RootFolder>> held;
  base::MutexLock lock(mutex);
  auto& slot = held[path];
  if (slot) {
    struct stat now {};
    struct stat kept {};
    if (::stat(path.c_str(), &now) == 0 && ::fstat(slot->fd(), &kept) == 0 &&
        now.st_dev == kept.st_dev && now.st_ino == kept.st_ino) {
      return slot;
    }
  }
  // A failed open stores nullptr and returns it, so the next call tries to open the folder again.
  slot = ns::RootFolder::open(path);
  return slot;
}

// Fills rules.sandbox with the held home and bundle paths, which form the outer bound that
// refusalOf tests against.
void addSandbox(ns::PlaceRules& rules) {
  for (const fs::path& folder : sandboxFolders()) {
    if (auto root = heldRoot(folder.string())) rules.sandbox.push_back(root->path());
  }
}

}  // namespace

// kSandbox allows the home and bundle folders, kWrite allows only the writable roots, and any
// other access allows all four roots. A root whose folder cannot be opened is left out. Every
// access also gets the sandbox bound.
ns::PlaceRules PTPathUtil::placeRules(Access access,
                                      const std::shared_ptr<omvi::core::CoreApp>& context) {
  ns::PlaceRules rules;
  if (access == Access::kSandbox) {
    for (const fs::path& folder : sandboxFolders()) {
      if (auto root = heldRoot(folder.string())) rules.allowed.push_back(std::move(root));
    }
  } else {
    for (const auto& root : rootsOf(context)) {
      if (access == Access::kWrite && !root.writable) continue;
      if (auto held = heldRoot(root.path)) rules.allowed.push_back(std::move(held));
    }
  }
  addSandbox(rules);
  return rules;
}

std::optional<std::string> PTPathUtil::pageText(const std::string& text,
                                                const std::shared_ptr<omvi::core::CoreApp>& context,
                                                const std::string& basePath) {
  // Unlike h5Path2SysPath, this only builds text. Roots are joined without resolving links or
  // "..", and containment is left to findPlace.
  if (text.empty() || !isPathText(text) || !isPathText(basePath)) return std::nullopt;
  const auto roots = rootsOf(context);
  auto mapped = [&](const std::string& path) -> std::optional<std::string> {
    std::size_t restStart = 0;
    if (const Root* root = findRoot(path, roots, restStart)) {
      if (root->path.empty()) return std::nullopt;
      if (restStart >= path.size()) return root->path + "/";
      return root->path + "/" + path.substr(restStart);
    }
    return fileSystemText(path);
  };
  auto path = mapped(text);
  if (!path) return std::nullopt;
  // An absolute result needs no base.
  if (!path->empty() && path->front() == '/') return path;
  if (basePath.empty()) return std::nullopt;
  auto base = mapped(basePath);
  if (!base || base->empty() || base->front() != '/') return std::nullopt;
  std::string folder = hasTrailingSlash(*base) ? *base : getUpOneLevelUrl(*base);
  if (folder.empty()) folder = *base + "/";
  return folder + *path;
}

namespace {

// A place refused as not allowed may still lead out of the sandbox further on: the refusal says
// so when a walk kept to the sandbox is refused too (it stops where the sandbox ends, so nothing
// outside answers anything).
ns::Error refusalOf(const ns::Error& error, const std::string& absolute, ns::LastLink last) {
  // Errors other than "not allowed" are returned unchanged. The walk within the sandbox replaces
  // the error only when it reports "outside sandbox".
  if (!ns::isNotAllowedPlace(error)) return error;
  const auto sandbox = PTPathUtil::placeRules(PTPathUtil::Access::kSandbox, nullptr);
  const auto walked = ns::findPlace(sandbox, absolute, last);
  if (!walked && ns::isOutsideSandbox(walked.error())) return walked.error();
  return error;
}

}  // namespace

// Builds the text with pageText, walks it from the held roots with findPlace, and refuses write
// access to a root itself.
ns::Result<ns::RootedPlace> PTPathUtil::pagePlace(
    const std::string& text, Access access, const std::shared_ptr<omvi::core::CoreApp>& context,
    ns::LastLink last, ns::MissingFolders missing, const std::string& basePath) {
  const auto rules = placeRules(access, context);
  const auto absolute = pageText(text, context, basePath);
  // Text that cannot be mapped is reported as outside the sandbox.
  if (!absolute) return ns::Error(ns::kPlaceErrorDomain, ns::kPlaceOutsideSandbox);
  auto place = ns::findPlace(rules, *absolute, last, missing);
  if (!place) return refusalOf(place.error(), *absolute, last);
  if (access == Access::kWrite && place->isRoot()) {
    return ns::Error(ns::kPlaceErrorDomain, ns::kPlaceNotAllowed);
  }
  // When a final link is kept, its target is also walked under the same rules. A kept link that
  // points out of the roots, or points at a writable root when writing, is refused even though the
  // link itself lies inside a root.
  if (last == ns::LastLink::kKeep) {
    const auto st = ns::statPlace(*place);
    if (st && S_ISLNK(st->st_mode)) {
      const auto target = ns::findPlace(rules, *absolute, ns::LastLink::kFollow);
      // Only errors in the place domain refuse the link; errors from other domains leave it
      // allowed.
      if (!target && target.error().domain == ns::kPlaceErrorDomain) {
        return refusalOf(target.error(), *absolute, ns::LastLink::kFollow);
      }
      if (target && access == Access::kWrite && target->isRoot()) {
        return ns::Error(ns::kPlaceErrorDomain, ns::kPlaceNotAllowed);
      }
    }
  }
  return place;
}

// Finds where a new file should go and returns its place without creating the file. Empty text
// means defaultFolder, or the app's documents when defaultFolder is empty; any other text is read
// against the www folder.
ns::Result<ns::RootedPlace> PTPathUtil::newFilePlace(
    const std::string& text, const std::optional<std::string>& suggestedFilename,
    const std::string& prefix, const std::string& suffix, bool allowSameName,
    const std::shared_ptr<omvi::core::CoreApp>& context, const std::string& defaultFolder) {
  const ns::Error refused(ns::kPlaceErrorDomain, ns::kPlaceNotAllowed);
  // Bad name pieces are rejected with EINVAL before any folder is walked or created.
  if (!isPathText(prefix) || !isPathText(suffix) ||
      (suggestedFilename && !isPathText(*suggestedFilename))) {
    return ns::posixError(EINVAL, "name");
  }
  std::optional<std::string> absolute =
      text.empty() ? (defaultFolder.empty()
                          ? std::optional<std::string>(appInfoOf(context)->documentPath() + "/")
                          : std::optional<std::string>(withSlash(defaultFolder, true)))
                   : pageText(text, context, appInfoOf(context)->wwwPath() + "/");
  if (!absolute) return ns::Error(ns::kPlaceErrorDomain, ns::kPlaceOutsideSandbox);
  const auto rules = placeRules(Access::kWrite, context);
  bool folder = hasTrailingSlash(*absolute);
  // Text without a trailing slash still counts as a folder when it names an existing folder or a
  // root.
  if (!folder) {
    if (auto existing = ns::findPlace(rules, *absolute)) {
      const auto st = ns::statPlace(*existing);
      folder = existing->isRoot() || (st && S_ISDIR(st->st_mode));
    }
  }
  ns::Result<ns::RootedPlace> holder = ns::posixError(ENOENT);
  if (folder) {
    holder = ns::findPlace(rules, *absolute, ns::LastLink::kFollow, ns::MissingFolders::kCreate);
  }
  std::string name;
  if (folder) {
    if (suggestedFilename && !suggestedFilename->empty()) {
      name = fs::path(*suggestedFilename).filename().string();
      if (name.empty() || name == "." || name == "..") return ns::posixError(EINVAL, "name");
    } else {
      name = prefix + uniqueToken() + (suffix.empty() ? "" : "." + suffix);
    }
  } else {
    // The file's own name, as the page wrote it; its folder walked (and made) above.
    holder = ns::findPlace(rules, *absolute, ns::LastLink::kFollow, ns::MissingFolders::kCreate);
    if (!holder) return refusalOf(holder.error(), *absolute, ns::LastLink::kFollow);
    // A walk that ends at a root has no name of its own and cannot become the file.
    if (holder->name.empty()) return refused;
    name = holder->name;
    // The walk's folder is the file's folder.
    ns::RootedPlace parent;
    parent.folder = std::move(holder->folder);
    parent.root = holder->root;
    // Cuts "/name" off the end of the relative path: "a/b.txt" gives "a", and a file directly
    // under the root gives "".
    parent.relative = holder->relative.size() > name.size()
                          ? holder->relative.substr(0, holder->relative.size() - name.size() - 1)
                          : std::string();
    holder = std::move(parent);
  }
  if (!holder) return refusalOf(holder.error(), *absolute, ns::LastLink::kFollow);
  // When the holder still names an entry inside its folder, that entry is created as a folder;
  // EEXIST counts as success.
  if (!holder->name.empty()) {
    // The folder itself may not exist yet.
    if (auto made = ns::makeFolder(*holder); !made && ns::posixCode(made.error()) != EEXIST) {
      return made.error();
    }
  }
  auto candidate = ns::childPlace(*holder, name);
  // A failed child place is returned as its error. An existing name is accepted when allowSameName
  // is set; otherwise numbered names such as name(1).ext are tried.
  if (!candidate || allowSameName || !ns::placeExists(*candidate)) return candidate;
  const fs::path written(name);
  const std::string stem = written.stem().string();
  const std::string extension = written.extension().string();
  for (int n = 1; n < kMostFreeNameCandidates; ++n) {
    candidate = ns::childPlace(*holder, stem + "(" + std::to_string(n) + ")" + extension);
    if (!candidate || !ns::placeExists(*candidate)) return candidate;
  }
  // Every numbered candidate was taken.
  return ns::posixError(EEXIST, "name");
}

std::optional<std::string> PTPathUtil::h5PathOfPlace(
    const ns::RootedPlace& place, const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Matching is done by the held root's path, so the place must come from these same held roots.
  // The first root in www, doc, documents, downloads order wins.
  if (!place.root) return std::nullopt;
  for (const auto& root : rootsOf(context)) {
    const auto held = heldRoot(root.path);
    if (!held || held->path() != place.root->path()) continue;
    if (place.relative.empty()) return std::string(root.prefix) + "/";
    return std::string(root.prefix) + "/" + place.relative;
  }
  return std::nullopt;
}

// "Outside sandbox" gets the standard text, "not allowed" gets the caller's refusal text as it is,
// POSIX errors get strerror's text, and any other error gets its own description.
std::string PTPathUtil::placeErrorMessage(const ns::Error& error, std::string_view refusal) {
  if (ns::isOutsideSandbox(error)) return outsideSandboxMessage(refusal);
  if (ns::isNotAllowedPlace(error)) return std::string(refusal);
  if (const int code = ns::posixCode(error)) return std::strerror(code);
  return error.localizedDescription();
}

// Works on the text only; links are not followed. "/a/./b/../c/" gives "/a/c", and "/" stays "/".
std::string PTPathUtil::standardizingPath(const std::string& path) {
  if (path.empty()) return path;
  std::string normal = fs::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  if (normal.empty()) normal = ".";
  return normal;
}

// "/a/b.html?x=1" gives "/a/"; text with no slash gives "".
std::string PTPathUtil::getUpOneLevelUrl(const std::string& url) {
  std::string text = url.substr(0, url.find_first_of("?#"));
  auto slash = text.rfind('/');
  if (slash == std::string::npos) return std::string();
  return text.substr(0, slash + 1);
}

// True when the folder exists afterwards, whether it was made now or already existed. False for
// empty or rejected text.
bool PTPathUtil::ensureDirExist(const std::string& path) {
  if (path.empty() || !isPathText(path)) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

std::string PTPathUtil::getRetainPath(const std::string& path, int scale) {
  if (scale <= 1) return path;
  fs::path p(path);
  std::string name = p.stem().string() + "@" + std::to_string(scale) + "x" + p.extension().string();
  return (p.parent_path() / name).string();
}

// Tries the token, then token_1 and so on up to kMostFreeNameCandidates - 1. After that it uses a
// UUID name, which is returned without checking whether it exists.
std::string PTPathUtil::uniquePathInPath(const std::string& folder) {
  ensureDirExist(folder);
  const std::string token = uniqueToken();
  fs::path candidate = fs::path(folder) / token;
  for (int n = 1; pathExists(candidate); ++n) {
    if (n == kMostFreeNameCandidates) {
      return (fs::path(folder) / ns::Uuid::create().uuidString()).string();
    }
    candidate = fs::path(folder) / (token + "_" + std::to_string(n));
  }
  return candidate.string();
}

std::optional<std::string> PTPathUtil::uniqueFileNameWithPrefix(const std::string& prefix,
                                                                const std::string& ext,
                                                                const std::string& inPath,
                                                                bool create) {
  // With create, each candidate is claimed with O_CREAT|O_EXCL and left behind as an empty file,
  // so two callers never get the same name. Without create, a name is only checked, and it may be
  // taken before it is used. Any errno other than EEXIST ends the search.
  if (!isPathText(prefix) || !isPathText(ext) || !isPathText(inPath)) return std::nullopt;
  if (create && !ensureDirExist(inPath)) return std::nullopt;
  const std::string suffix = ext.empty() ? std::string() : "." + ext;
  for (int n = 0; n < kMostFreeNameCandidates; ++n) {
    const fs::path candidate =
        fs::path(inPath) / (prefix + (n == 0 ? std::string() : "_" + std::to_string(n)) + suffix);
    if (!create) {
      if (!pathExists(candidate)) return candidate.string();
      continue;
    }
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate.string();
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> PTPathUtil::absolutePath(
    const std::string& path, const std::string& prefix, const std::string& suffix,
    const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Without a suggested name, the file name comes from prefix and suffix or from freeName's
  // numbering.
  return absolutePath(path, std::nullopt, prefix, suffix, false, context);
}

std::optional<std::string> PTPathUtil::absolutePath(
    const std::string& path, const std::string& prefix, const std::string& suffix,
    bool allowSameName, const std::shared_ptr<omvi::core::CoreApp>& context) {
  return absolutePath(path, std::nullopt, prefix, suffix, allowSameName, context);
}

std::optional<std::string> PTPathUtil::absolutePath(
    const std::string& path, const std::optional<std::string>& suggestedFilename,
    const std::string& prefix, const std::string& suffix, bool allowSameName,
    const std::shared_ptr<omvi::core::CoreApp>& context) {
  // Without a path the file goes to the app's private documents.
  std::optional<std::string> target = path.empty()
                                          ? std::optional(appInfoOf(context)->documentPath() + "/")
                                          : absolutePath(path, context);
  if (!target) return std::nullopt;
  // The target is a folder when it ends in a slash or already exists as a folder; otherwise it is
  // the file itself.
  return fileIn(*target, suggestedFilename, prefix, suffix, allowSameName);
}

// path takes priority over suggestedPath. suggestedPath is treated as a folder and checked against
// the sandbox rather than the roots, and no app context is used.
std::optional<std::string> PTPathUtil::absolutePath(
    const std::optional<std::string>& path, const std::optional<std::string>& suggestedPath,
    const std::optional<std::string>& suggestedFilename, const std::optional<std::string>& prefix,
    const std::optional<std::string>& suffix) {
  std::optional<std::string> target;
  if (path && !path->empty()) {
    target = absolutePath(*path, nullptr);
  } else if (suggestedPath && !suggestedPath->empty()) {
    target = checkedAbsolute(withSlash(*suggestedPath, true));
  }
  if (!target) return std::nullopt;
  return fileIn(*target, suggestedFilename, prefix.value_or(""), suffix.value_or(""), false);
}

std::optional<std::string> PTPathUtil::getMimeTypeFromPath(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"txt", "text/plain"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"css", "text/css"},
      {"js", "application/javascript"},
      {"json", "application/json"},
      {"xml", "text/xml"},
      {"csv", "text/csv"},
      {"md", "text/markdown"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"ico", "image/x-icon"},
      {"svg", "image/svg+xml"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/x-m4a"},
      {"aac", "audio/aac"},
      {"wav", "audio/wav"},
      {"amr", "audio/amr"},
      {"caf", "audio/x-caf"},
      {"ogg", "audio/ogg"},
      {"flac", "audio/flac"},
      {"mp4", "video/mp4"},
      {"m4v", "video/x-m4v"},
      {"mov", "video/quicktime"},
      {"3gp", "video/3gpp"},
      {"avi", "video/x-msvideo"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"rtf", "application/rtf"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  };
  // The name only: a dot in a folder name is no extension.
  const std::string name = fs::path(path).filename().string();
  // Hidden names such as ".profile" and names ending in a dot have no extension. Matching ignores
  // case, so "A.JPG" gives image/jpeg.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return std::string(type);
  }
  return std::nullopt;
}
