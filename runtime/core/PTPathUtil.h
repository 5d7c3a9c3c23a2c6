#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"

namespace omvi::core {
class CoreApp;
}  // namespace omvi::core

// Paths of the app's sandbox. Pages name files by app-relative paths, each in one of four roots:
//   "_www/"        the app's web resources (read only)      appInfo().wwwPath()
//   "_doc/"        the app's private documents              appInfo().documentPath()
//   "_documents/"  the runtime's public documents           runtimeDocumentPath()
//   "_downloads/"  the runtime's downloads                  runtimeDownloadPath()
// One rule for every path a page names: it is resolved as the kernel walks it (links replaced by
// their targets as they are met, ".." taken from the place reached; ns::resolvedWithin), the
// check is made on that, and the answer is that resolved path, the one the file calls are given.
// Mapping refuses (nothing) anything that leaves its root, by "..", by a symbolic link leading
// out or by ".." after a link. Absolute paths and file URLs are accepted only inside the sandbox
// (the home folder, and the main bundle for reading); the walk stops at the first place outside,
// so whether something exists out there never changes an answer. Containment compares whole
// path components, never text prefixes. A trailing "/" (a folder) is kept. `context` is the app
// whose roots count; nullptr means the engine's active app. Any thread.
class PTPathUtil {
 public:
  // The one gate where page text becomes a path or a file name: whether `text` may name one as it
  // stands, every byte of it reaching the file call (see ns::isWholePath: no NUL). A feature
  // answers its invalid-argument error for a text refused here, before any check or file call;
  // every function below refuses such a text as well, also once a file URL's escapes are decoded.
  static bool isPathText(std::string_view text);
  // True for a page value that is text refused by isPathText; values of other kinds are the
  // caller's to read (as absent, as a rule).
  static bool refusesPathValue(const Json& value);

  // How many names the searches for a free name try before they give up: a page can fill a
  // folder, and a name that the file system reads differently (a folder) never comes free.
  static constexpr int kMostFreeNameCandidates = 10000;

  // The runtime's own folders, created when asked for; absolute, no trailing "/".
  static std::string runtimeDocumentPath();
  static std::string runtimeDownloadPath();
  static std::string runtimeTmpPath();

  // A page path to a system path: app-relative paths map into their root; absolute paths and
  // file URLs must lie in the sandbox; any other relative path is taken against `basePath` (the
  // calling page's folder, a file URL or a system path). Web URLs and refusals give nothing.
  static std::optional<std::string> h5Path2SysPath(
      const std::string& path, const std::string& basePath,
      const std::shared_ptr<omvi::core::CoreApp>& context);
  // The same with the app's web resources as the base.
  static std::optional<std::string> absolutePath(
      const std::string& path, const std::shared_ptr<omvi::core::CoreApp>& context);

  // A system path (or file URL) to its app-relative form ("_doc/a/b.txt", a root itself as
  // "_doc/"); nothing outside the four roots.
  static std::optional<std::string> sysPath2H5path(
      const std::string& sysPath, const std::shared_ptr<omvi::core::CoreApp>& context);
  static std::optional<std::string> relativePath(
      const std::string& sysPath, const std::shared_ptr<omvi::core::CoreApp>& context);

  // The sandbox policy: every path a page can steer is checked here, on the path resolved as the
  // kernel walks it (ns::resolvedWithin).
  //
  // The four roots, numbered as the file plug-in's file-system types.
  enum RootType : int {
    kNoRoot = 0,
    kPrivateWWW = 1,        // "_www/"
    kPrivateDocuments = 2,  // "_doc/"
    kPublicDocuments = 3,   // "_documents/"
    kPublicDownloads = 4,   // "_downloads/"
  };
  // A root's absolute path, no trailing "/"; empty for kNoRoot.
  static std::string rootPath(RootType type, const std::shared_ptr<omvi::core::CoreApp>& context);
  // The first root that holds the absolute system path `path` (a root itself counts); kNoRoot
  // for a relative path or one outside every root.
  static RootType rootTypeOfPath(const std::string& path,
                                 const std::shared_ptr<omvi::core::CoreApp>& context);
  // Whether a page may read at the system path `path`: inside one of the four roots.
  static bool allowsReadPath(const std::string& path,
                             const std::shared_ptr<omvi::core::CoreApp>& context);
  // Whether a page may write at `path` (a system path, or an app-relative one): strictly inside
  // the private documents, public documents or downloads root, never a root itself.
  static bool allowsWritePath(const std::string& path,
                              const std::shared_ptr<omvi::core::CoreApp>& context);
  // The text of a refusal for that reason: "REFUSAL: the path is outside the app's sandbox", or
  // "The path is outside the app's sandbox" without a refusal text.
  static std::string outsideSandboxMessage(std::string_view refusal = {});

  // The one front for the paths pages name. A page's text (app-relative "_doc/a", an absolute
  // path, a file URL, or a path relative to `basePath`) becomes a place reached from the
  // descriptor of the root it lies in (ns::findPlace): the operation then works on that place,
  // and work queued for later keeps the place, never the text, so nothing renamed in between
  // can lead it outside. What a page may reach:
  //   kRead     inside the four roots;
  //   kWrite    strictly inside "_doc/", "_documents/" or "_downloads/" (no root itself);
  //   kSandbox  inside the app's sandbox: its home folder, and its bundle for reading.
  // With LastLink::kKeep a link is the place itself, and where it leads must be allowed too.
  // Refusals are ns::isOutsideSandbox (the walk left the sandbox) or ns::isNotAllowedPlace;
  // every other failure is the system's own (ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG, ...).
  enum class Access { kRead, kWrite, kSandbox };
  static ns::Result<ns::RootedPlace> pagePlace(
      const std::string& text, Access access, const std::shared_ptr<omvi::core::CoreApp>& context,
      ns::LastLink last = ns::LastLink::kFollow,
      ns::MissingFolders missing = ns::MissingFolders::kFail, const std::string& basePath = {});
  // The place for a new file a page asks for, in a writable root (pagePlace's kWrite rule for the
  // file; its folder may be a root). `text` is a page path, or empty for `defaultFolder` (an
  // absolute folder text of the app's own). When it names a folder (ends with "/" or is one) the
  // file goes inside it, named after `suggestedFilename`'s last component or, without one,
  // prefix + a unique token + "." + suffix; otherwise `text` is the file. Missing folders on the
  // way are made. Unless same names are allowed, a taken name gets "(1)", "(2)", ... before its
  // extension (EEXIST when none of kMostFreeNameCandidates is free).
  static ns::Result<ns::RootedPlace> newFilePlace(
      const std::string& text, const std::optional<std::string>& suggestedFilename,
      const std::string& prefix, const std::string& suffix, bool allowSameName,
      const std::shared_ptr<omvi::core::CoreApp>& context, const std::string& defaultFolder = {});
  // The rules pagePlace walks by, for walks continued from a place (ns::findPlaceFrom).
  static ns::PlaceRules placeRules(Access access,
                                   const std::shared_ptr<omvi::core::CoreApp>& context);
  // The absolute text a page path names, as written (nothing resolved, nothing opened): for
  // messages and for choosing names, never for a file call. Nothing for web URLs and texts that
  // name no file.
  static std::optional<std::string> pageText(const std::string& text,
                                             const std::shared_ptr<omvi::core::CoreApp>& context,
                                             const std::string& basePath = {});
  // The app-relative form of a place ("_doc/a/b.txt", a root as "_doc/"); nothing for a place
  // outside the four roots.
  static std::optional<std::string> h5PathOfPlace(
      const ns::RootedPlace& place, const std::shared_ptr<omvi::core::CoreApp>& context);
  // The text a page is answered for a failed walk: the refusal text with "the path is outside
  // the app's sandbox" after it for a place outside, `refusal` alone for a place not allowed, and
  // the system's own cause ("No such file or directory") otherwise.
  static std::string placeErrorMessage(const ns::Error& error, std::string_view refusal);

  // The MIME type of a file named by `path`, by its extension without regard to case, from a
  // fixed table; nothing for an extension the table lacks or a name without one.
  static std::optional<std::string> getMimeTypeFromPath(const std::string& path);

  // Lexically normalised: no ".", "..", repeated or trailing "/" (the root "/" stays).
  static std::string standardizingPath(const std::string& path);
  // The folder of a page URL or path, ending with "/" ("file:///a/b.html?x" -> "file:///a/");
  // empty when there is no "/".
  static std::string getUpOneLevelUrl(const std::string& url);
  // Creates the folder and its parents; false when it cannot exist.
  static bool ensureDirExist(const std::string& path);
  // The high-resolution variant of an image path: "a/b.png" at scale 2 is "a/b@2x.png"; scales
  // of 1 or less give the path unchanged.
  static std::string getRetainPath(const std::string& path, int scale);
  // A path in `folder` where nothing exists yet, named after the wall clock (and a random name
  // once kMostFreeNameCandidates are taken).
  static std::string uniquePathInPath(const std::string& folder);
  // A file path in `inPath` not used yet: prefix + "." + ext, or prefix + "_N." + ext when that
  // is taken. With `create` the folder and an empty file are made at once, so no one else takes
  // the name. Nothing when the file cannot be made or no name of kMostFreeNameCandidates is free.
  static std::optional<std::string> uniqueFileNameWithPrefix(const std::string& prefix,
                                                             const std::string& ext,
                                                             const std::string& inPath,
                                                             bool create);

  // File paths for new files. `path` is a page path; when it names a folder (ends with "/" or is
  // an existing folder) the file goes inside it, named `suggestedFilename` or, without one,
  // prefix + a unique token + "." + suffix; otherwise `path` is the file. Unless same names are
  // allowed, an existing name gets "(1)", "(2)", ... before its extension. The parent folder is
  // created. Nothing when the path is refused or no name of kMostFreeNameCandidates is free.
  // Callers that write for a page still check allowsWritePath().
  static std::optional<std::string> absolutePath(
      const std::string& path, const std::string& prefix, const std::string& suffix,
      const std::shared_ptr<omvi::core::CoreApp>& context);
  static std::optional<std::string> absolutePath(
      const std::string& path, const std::string& prefix, const std::string& suffix,
      bool allowSameName, const std::shared_ptr<omvi::core::CoreApp>& context);
  static std::optional<std::string> absolutePath(
      const std::string& path, const std::optional<std::string>& suggestedFilename,
      const std::string& prefix, const std::string& suffix, bool allowSameName,
      const std::shared_ptr<omvi::core::CoreApp>& context);
  // Without an app context: an empty `path` uses `suggestedPath` (a system folder).
  static std::optional<std::string> absolutePath(
      const std::optional<std::string>& path, const std::optional<std::string>& suggestedPath,
      const std::optional<std::string>& suggestedFilename, const std::optional<std::string>& prefix,
      const std::optional<std::string>& suffix);
};
