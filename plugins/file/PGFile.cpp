// The file plug-in's common part: its roots, error table and entries, the one prologue by which
// every operation turns a page's path into a place, and the table of page operations.
#include "plugins/file/PGFile.h"

#include <cerrno>
#include <cstring>

#include "platform/foundation/PathUtilities.h"
#include "platform/objc/ClassBuilder.h"
#include "plugins/file/FileCodes.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"

namespace plugins::file {

// Argument 0 is the callback id, so the parameters are the second argument.
const Json& paramsOf(const std::shared_ptr<PGMethod>& command) { return command->argumentAt(1); }

}  // namespace plugins::file

using namespace plugins::file;

PGFile::~PGFile() = default;

// The four root getters share rootPath with the enum's numbers.
std::string PGFile::privateWWW() const { return rootPath(kPrivateWWW); }

std::string PGFile::privateDocuments() const { return rootPath(kPrivateDocuments); }

std::string PGFile::publicDocuments() const { return rootPath(kPublicDocuments); }

std::string PGFile::publicDownloads() const { return rootPath(kPublicDownloads); }

// Empty when the plug-in has no app. The int is cast straight to PTPathUtil::RootType, so the
// file-system numbers must stay equal to the root numbers.
std::string PGFile::rootPath(int type) const {
  auto app = appContext();
  if (!app) return std::string();
  return PTPathUtil::rootPath(static_cast<PTPathUtil::RootType>(type), app);
}

// The misspelled text is answered for 0 and for any number outside 1 to 4.
std::string PGFile::fileSystemName(int type) {
  switch (type) {
    case kPrivateWWW:
      return "PRIVATE_WWW";
    case kPrivateDocuments:
      return "PRIVATE_DOCUMENTS";
    case kPublicDocuments:
      return "PUBLIC_DOCUMENTS";
    case kPublicDownloads:
      return "PUBLIC_DOWNLOADS";
    default:
      return "Unkown File System";
  }
}

int PGFile::fileSystemTypeOf(const ns::RootedPlace& place) const {
  const auto h5 = PTPathUtil::h5PathOfPlace(place, appContext());
  // A place outside every root the app knows has no such path, so it is type 0.
  if (!h5) return kUnknownFileSystem;
  // The file system numbers are the roots' numbers.
  static const std::pair<const char*, int> kPrefixes[] = {{"_www/", kPrivateWWW},
                                                          {"_doc/", kPrivateDocuments},
                                                          {"_documents/", kPublicDocuments},
                                                          {"_downloads/", kPublicDownloads}};
  // Each prefix ends in a slash, so "_documents/x" does not match "_doc/" and gives 3.
  // "_doc/a.txt" gives 2.
  for (const auto& [prefix, type] : kPrefixes) {
    if (h5->starts_with(prefix)) return type;
  }
  return kUnknownFileSystem;
}

// Compares the place's display path with each root's resolved path. Roots that are empty because
// no app is bound are skipped, so nothing is a root before binding.
bool PGFile::isRootPlace(const ns::RootedPlace& place) const {
  const std::string display = place.displayPath();
  // Relies on the four types being the consecutive numbers 1 to 4.
  for (int type = kPrivateWWW; type <= kPublicDownloads; ++type) {
    const std::string root = rootPath(type);
    if (!root.empty() && display == ns::resolvedPath(root).string()) return true;
  }
  return false;
}

ns::Result<ns::RootedPlace> PGFile::findPagePlace(const std::string& text,
                                                  const PathRule& rule) const {
  // Checked before any walk. A relative "_doc/a" under absoluteOnly fails in the place domain, so
  // failureCode answers rule.refused.
  auto app = appContext();
  // Not bound to an app, or a text that is no absolute path where one is needed: refused as a
  // place the page may not name, with nothing looked at.
  if (!app || (rule.absoluteOnly && !isAbsolute(text))) {
    return ns::Error(ns::kPlaceErrorDomain, ns::kPlaceNotAllowed);
  }
  // The walk takes all of the rule's settings except its codes and absoluteOnly.
  return PTPathUtil::pagePlace(text, rule.access, app, rule.last, rule.folders, rule.base);
}

// The reply is moved only on failure. On success the caller still holds it to answer later.
std::optional<ns::RootedPlace> PGFile::placeOf(omvi::core::PageCallback& reply,
                                               const std::string& text, const PathRule& rule) {
  auto place = findPagePlace(text, rule);
  if (!place) {
    answerFailure(std::move(reply), place.error(), rule);
    return std::nullopt;
  }
  return std::move(*place);
}

long PGFile::failureCode(const ns::Error& error, const PathRule& rule) const {
  // Place-domain errors are refusals whatever their cause, and they are tested before any system
  // code.
  if (error.domain == ns::kPlaceErrorDomain) return rule.refused;
  // Worked: ENOENT gives rule.missing (1 by default), EROFS gives rule.refused (4 or 6), and an
  // unlisted code such as ENOSPC gives rule.other (10).
  switch (ns::posixCode(error)) {
    case ENOENT:
      return rule.missing;
    case ENOTDIR:
      return kTypeMismatch;
    case ELOOP:
      return kExecution;
    case ENAMETOOLONG:
      return kEncoding;
    case EACCES:
    case EPERM:
    case EROFS:
      return rule.refused;
    default:
      return rule.other;
  }
}

std::string PGFile::failureText(const ns::Error& error, long code) {
  const std::string text = errorMsgWithCode(code);
  // Place errors get PTPathUtil's message, which is built from the code's text.
  if (error.domain == ns::kPlaceErrorDomain) return PTPathUtil::placeErrorMessage(error, text);
  // ELOOP, for example, maps to 10, and the answer is the text for 10, then ": ", then the
  // system's cause.
  switch (ns::posixCode(error)) {
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      // The system's own cause after the code's text.
      return text + ": " + PTPathUtil::placeErrorMessage(error, text);
    default:
      return text;
  }
}

void PGFile::answerFailure(omvi::core::PageCallback reply, const ns::Error& error,
                           const PathRule& rule) {
  // The text is derived from the same code, so the two always agree.
  const long code = failureCode(error, rule);
  toErrorCallback(std::move(reply), code, failureText(error, code));
}

std::string PGFile::errorMsgWithCode(long code) {
  static const char* const kTexts[] = {
      "File not found",         "Not authorized",      "Cancel",
      "Not allowed to read",    "Coding error",        "No modification allowed",
      "Invalid state",          "Grammatical errors",  "Invalid edit",
      "Execution error",        "Type does not match", "Path exists",
      "Directory is not empty",
  };
  // Indexed by code minus one, so 12 gives "Path exists". Codes outside 1 to 13, such as
  // kImageFailure (-1), fall to "Unknown Error". Every text goes through dev.
  if (code >= 1 && code <= 13) return dev(kTexts[code - 1]);
  return dev("Unknown Error");
}

Json PGFile::entry(const std::string& path, bool isDirectory) const {
  std::string fullPath = path;
  // A directory's fullPath always ends in one slash: "/a/b" becomes "/a/b/". An empty path becomes
  // "/".
  if (isDirectory && (fullPath.empty() || fullPath.back() != '/')) fullPath += '/';
  Json result = Json::object();
  result["isFile"] = !isDirectory;
  result["isDirectory"] = isDirectory;
  result["fullPath"] = fullPath;
  // An empty string when the path has no app-relative form.
  result["remoteURL"] = PTPathUtil::relativePath(fullPath, appContext()).value_or("");
  // The name comes from the path as given, which lastPathComponent standardizes, so "/a/b" gives
  // "b".
  result["name"] = lastPathComponent(path);
  return result;
}

// Stops at the first text that fails. The reply is then moved and must not be used again; on false
// it is untouched.
bool PGFile::refusedPathText(omvi::core::PageCallback& reply,
                             std::initializer_list<std::string_view> texts, long code) {
  for (std::string_view text : texts) {
    // Checks only whether the text can name a file. Access rules and existence are left to the
    // walk.
    if (PTPathUtil::isPathText(text)) continue;
    toErrorCallback(std::move(reply), code);
    return true;
  }
  return false;
}

void PGFile::answerOK(omvi::core::PageCallback reply) {
  // An OK status with no payload.
  toCallback(std::move(reply), *SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK));
}

std::string PGFile::baseURLOfPage() const {
  auto frame = JSFrameContext();
  // Empty when no frame is attached.
  return frame ? frame->baseURL() : std::string();
}

// The two conversions answer synchronously.
std::optional<std::size_t> PGFile::callbackArgumentIndex(const std::string& operation) const {
  // Compared without the trailing colon of the registered selectors. Every other operation takes
  // its callback id as argument 0.
  if (operation == "convertLocalFileSystemURL" || operation == "convertAbsoluteFileSystem") {
    return std::nullopt;
  }
  return 0;
}

void PGFile::registerClass() {
  // Each page selector, with its colon, maps to one member. The helpers and the picker and
  // image-loader delegate methods are not exposed to pages.
  objc::ClassBuilder<PGFile>("PGFile")
      .superclass("PGPlugin")
      .method("requestFileSystem:", &PGFile::requestFileSystem)
      .method("resolveLocalFileSystemURL:", &PGFile::resolveLocalFileSystemURL)
      .method("convertLocalFileSystemURL:", &PGFile::convertLocalFileSystemURL)
      .method("convertAbsoluteFileSystem:", &PGFile::convertAbsoluteFileSystem)
      .method("getMetadata:", &PGFile::getMetadata)
      .method("getFileMetadata:", &PGFile::getFileMetadata)
      .method("getFile:", &PGFile::getFile)
      .method("getDirectory:", &PGFile::getDirectory)
      .method("getParent:", &PGFile::getParent)
      .method("readEntries:", &PGFile::readEntries)
      .method("copyTo:", &PGFile::copyTo)
      .method("moveTo:", &PGFile::moveTo)
      .method("remove:", &PGFile::remove)
      .method("removeRecursively:", &PGFile::removeRecursively)
      .method("readAsText:", &PGFile::readAsText)
      .method("readAsDataURL:", &PGFile::readAsDataURL)
      .method("readAsBase64:", &PGFile::readAsBase64)
      .method("write:", &PGFile::write)
      .method("writeAsBinary:", &PGFile::writeAsBinary)
      .method("truncate:", &PGFile::truncate)
      .method("getFileInfo:", &PGFile::getFileInfo)
      .method("getAudioInfo:", &PGFile::getAudioInfo)
      .method("getVideoInfo:", &PGFile::getVideoInfo)
      .method("getImageInfo:", &PGFile::getImageInfo)
      .method("chooseFile:", &PGFile::chooseFile)
      .registerClass();
}
