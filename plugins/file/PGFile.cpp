#include "plugins/file/PGFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Device.h"
#include "plugins/file/PGDocument.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/Base64.h"
#include "runtime/kit/ImageFormat.h"
#include "runtime/kit/ImageOrientation.h"
#include "runtime/kit/PTFSUtil.h"
#include "runtime/kit/SLXImageLoader.h"
#include "runtime/kit/WorkFolder.h"

namespace fs = std::filesystem;

namespace {

// The error table.
constexpr long kNotFound = 1;
constexpr long kCancel = 3;
constexpr long kNotReadable = 4;
constexpr long kEncoding = 5;
constexpr long kNoModification = 6;
constexpr long kSyntax = 8;
constexpr long kInvalidModification = 9;
constexpr long kExecution = 10;
constexpr long kTypeMismatch = 11;
constexpr long kPathExists = 12;
constexpr long kNotEmpty = 13;
constexpr long kImageFailure = -1;

// A read larger than one answer may carry.
constexpr const char* kTooLargeToReadText =
    "The bytes to read are more than one read may take (128 MiB): read the file in ranges";

// Contents are copied through memory in pieces of this size.
constexpr std::size_t kCopyChunk = 1024 * 1024;

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string lastPathComponent(const std::string& path) {
  const std::string standard = PTPathUtil::standardizingPath(path);
  if (standard == "/") return standard;
  const auto slash = standard.rfind('/');
  return slash == std::string::npos ? standard : standard.substr(slash + 1);
}

std::string appending(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool isNoSuchFile(const ns::Error& error) {
  return error.code == ns::kFileNoSuchFileError || error.code == ns::kFileReadNoSuchFileError;
}

// For remove: no such file 1, write permission 6, anything else 3.
long removeErrorCode(const ns::Error& error) {
  if (isNoSuchFile(error)) return kNotFound;
  if (error.code == ns::kFileWriteNoPermissionError) return kNoModification;
  return kCancel;
}

// For copy and move.
long copyErrorCode(const ns::Error& error) {
  switch (error.code) {
    case ns::kFileReadUnknownError:
    case ns::kFileReadTooLargeError:
      return kNotReadable;
    case ns::kFileWriteOutOfSpaceError:
      return kExecution;
    case ns::kFileWriteNoPermissionError:
      return kNoModification;
    default:
      return kInvalidModification;
  }
}

// A byte range of a read: both ends given or none. Negative ends or an end before the start are
// a parameter error.
struct Range {
  bool valid = true;
  std::optional<std::int64_t> start;
  std::int64_t length = 0;
};

Range rangeOf(const Json& startValue, const Json& endValue) {
  Range range;
  const auto start = omvi::core::Argument::integer<std::int64_t>(startValue);
  const auto end = omvi::core::Argument::integer<std::int64_t>(endValue);
  if (!start || !end) return range;
  if (*start < 0 || *end < 0 || *end < *start) {
    range.valid = false;
    return range;
  }
  range.start = *start;
  // An end at the largest number reads to the end of the file.
  range.length = *end == std::numeric_limits<std::int64_t>::max() ? *end : *end - *start + 1;
  return range;
}

// What one read gives: the bytes, nothing when the file cannot be opened or read, or the word
// that the bytes asked for are more than one read may take.
struct ReadBytes {
  std::optional<ns::Data> data;
  bool tooLarge = false;
};

// The bytes of the range (the whole file without one). Only a regular file is read: a pipe or a
// device would never end.
ReadBytes readRange(const std::string& path, std::optional<std::int64_t> start,
                    std::int64_t length) {
  ReadBytes out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return out;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return out;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto from = static_cast<std::uint64_t>(start.value_or(0));
  const std::uint64_t available = from < size ? size - from : 0;
  const std::uint64_t wanted =
      start ? std::min(static_cast<std::uint64_t>(length), available) : available;
  if (wanted > PGFile::kMostReadBytes) {
    ::close(fd);
    out.tooLarge = true;
    return out;
  }
  ns::Data data(static_cast<std::size_t>(wanted));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return out;
    }
    if (n == 0) break;  // the file grew shorter meanwhile
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(done);
  out.data = std::move(data);
  return out;
}

// Arguments are read in place: page data can be large.
// An operation's parameters. A call without arguments does nothing; one without a callback id
// is done all the same, answered nowhere.
const Json& paramsOf(const std::shared_ptr<PGMethod>& command) { return command->argumentAt(1); }

std::string dev(const char* key) { return QNLocalizable::devLocalizedStringForKey(key); }

}  // namespace

PGFile::~PGFile() = default;

std::string PGFile::privateWWW() const { return rootPath(kPrivateWWW); }

std::string PGFile::privateDocuments() const { return rootPath(kPrivateDocuments); }

std::string PGFile::publicDocuments() const { return rootPath(kPublicDocuments); }

std::string PGFile::publicDownloads() const { return rootPath(kPublicDownloads); }

std::string PGFile::rootPath(int type) const {
  auto app = appContext();
  if (!app) return std::string();
  return PTPathUtil::rootPath(static_cast<PTPathUtil::RootType>(type), app);
}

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

int PGFile::fileSystemType(const std::string& path) const {
  auto app = appContext();
  // The file system numbers are the path roots' numbers.
  return app ? static_cast<int>(PTPathUtil::rootTypeOfPath(path, app)) : int{kUnknownFileSystem};
}

std::optional<std::string> PGFile::readablePath(const std::string& path, ns::LastLink last) const {
  auto app = appContext();
  if (!app || !isAbsolute(path)) return std::nullopt;
  return PTPathUtil::resolvedReadPath(path, app, last);
}

std::optional<std::string> PGFile::writablePath(const std::string& path, ns::LastLink last) const {
  auto app = appContext();
  if (!app || !isAbsolute(path)) return std::nullopt;
  return PTPathUtil::resolvedWritePath(path, app, last);
}

std::optional<std::string> PGFile::sandboxPath(const std::string& path) const {
  if (!isAbsolute(path)) return std::nullopt;
  return PTPathUtil::resolvedSandboxPath(path);
}

void PGFile::refuse(omvi::core::PageCallback reply, long code, const std::string& path,
                    ns::LastLink last) {
  if (isAbsolute(path) && PTPathUtil::isOutsideSandbox(path, last)) {
    toErrorCallback(std::move(reply), code,
                    PTPathUtil::outsideSandboxMessage(errorMsgWithCode(code)));
    return;
  }
  toErrorCallback(std::move(reply), code);
}

std::string PGFile::errorMsgWithCode(long code) {
  static const char* const kTexts[] = {
      "File not found",         "Not authorized",      "Cancel",
      "Not allowed to read",    "Coding error",        "No modification allowed",
      "Invalid state",          "Grammatical errors",  "Invalid edit",
      "Execution error",        "Type does not match", "Path exists",
      "Directory is not empty",
  };
  if (code >= 1 && code <= 13) return dev(kTexts[code - 1]);
  return dev("Unknown Error");
}

Json PGFile::entry(const std::string& path, bool isDirectory) const {
  std::string fullPath = path;
  if (isDirectory && (fullPath.empty() || fullPath.back() != '/')) fullPath += '/';
  Json result = Json::object();
  result["isFile"] = !isDirectory;
  result["isDirectory"] = isDirectory;
  result["fullPath"] = fullPath;
  result["remoteURL"] = PTPathUtil::relativePath(fullPath, appContext()).value_or("");
  result["name"] = lastPathComponent(path);
  return result;
}

bool PGFile::refusedPathText(omvi::core::PageCallback& reply,
                             std::initializer_list<std::string_view> texts, long code) {
  for (std::string_view text : texts) {
    if (PTPathUtil::isPathText(text)) continue;
    toErrorCallback(std::move(reply), code);
    return true;
  }
  return false;
}

void PGFile::answerOK(omvi::core::PageCallback reply) {
  toCallback(std::move(reply), *SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK));
}

std::string PGFile::baseURLOfPage() const {
  auto frame = JSFrameContext();
  return frame ? frame->baseURL() : std::string();
}

std::optional<std::string> PGFile::resolvePagePath(const std::string& path, bool& refused) const {
  refused = false;
  if (path.empty()) return std::nullopt;
  auto resolved = PTPathUtil::h5Path2SysPath(path, baseURLOfPage(), appContext());
  if (!resolved) refused = true;
  return resolved;
}

// ---------------------------------------------------------------------------------------------
// The tree.

void PGFile::requestFileSystem(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& type = omvi::core::Argument::element(paramsOf(command), 0);
  long kind = kPrivateWWW;
  if (type.is_number()) kind = PGPluginParamHelper::getIntValue(type, 0);
  const std::string root = rootPath(static_cast<int>(kind));
  if (kind < kPrivateWWW || kind > kPublicDownloads || root.empty()) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  toSucessCallback_withJSON(std::move(reply), Json{{"name", fileSystemName(static_cast<int>(kind))},
                                                   {"root", entry(root, true)}});
}

void PGFile::resolveLocalFileSystemURL(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string url = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (url.empty() || !PTPathUtil::isPathText(url)) {
    toErrorCallback(std::move(reply), kEncoding);
    return;
  }
  std::optional<std::string> path;
  if (url.front() == '_') {
    path = PTPathUtil::absolutePath(url, appContext());
  } else if (url.rfind("file://", 0) == 0) {
    // A file URL's escapes are decoded once ("a%20b.txt" names "a b.txt"); a NUL they make is no
    // path.
    path = ns::str::removingPercentEncoding(url.substr(7));
    if (!path || !PTPathUtil::isPathText(*path)) {
      toErrorCallback(std::move(reply), kEncoding);
      return;
    }
  } else {
    // Escapes are made uniform before the text is read as a URL. The path it names is taken as it
    // is: escaping it again would make a name with a space unreachable.
    auto decoded = ns::str::removingPercentEncoding(url);
    auto parsed = ns::Url::urlWithString(ns::str::addingPercentEncoding(
        decoded.value_or(url), ns::CharacterSet::urlFragmentAllowed().adding("#%")));
    // An escaped NUL ("%00") is no more a path than a plain one.
    if (!parsed || parsed->path().size() < 2 || !PTPathUtil::isPathText(parsed->path())) {
      toErrorCallback(std::move(reply), kEncoding);
      return;
    }
    path = parsed->path();
  }
  if (!path) {
    toErrorCallback(std::move(reply), kEncoding);
    return;
  }
  const auto readable = readablePath(*path);
  if (!readable) {
    refuse(std::move(reply), kNotReadable, *path);
    return;
  }
  bool isDirectory = false;
  if (!ns::FileManager::fileExists(*readable, &isDirectory)) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  Json result = entry(*readable, isDirectory);
  const int type = fileSystemType(*readable);
  result["type"] = type;
  result["fsName"] = fileSystemName(type);
  if (type >= kPrivateWWW && type <= kPublicDownloads) {
    result["fsRoot"] = entry(rootPath(type), true);
  }
  toSucessCallback_withJSON(std::move(reply), result);
}

std::string PGFile::convertLocalFileSystemURL(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return std::string();
  const auto path = command->textAt(0);
  if (!path || !PTPathUtil::isPathText(*path)) return resultWithNull();
  auto system = PTPathUtil::h5Path2SysPath(*path, baseURLOfPage(), appContext());
  return system ? resultWithString(*system) : resultWithNull();
}

std::string PGFile::convertAbsoluteFileSystem(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return std::string();
  const auto path = command->textAt(0);
  if (!path || !PTPathUtil::isPathText(*path)) return resultWithNull();
  auto relative = PTPathUtil::sysPath2H5path(*path, appContext());
  return relative ? resultWithString(*relative) : resultWithNull();
}

void PGFile::getMetadata(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  const Json& recursive = omvi::core::Argument::element(params, 1);
  const bool deep = PGPluginParamHelper::getBoolValue(recursive, false);
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const auto resolved = sandboxPath(path);
  if (!resolved) {
    refuse(std::move(reply), kNotReadable, path);
    return;
  }
  std::weak_ptr<PGFile> weak = std::static_pointer_cast<PGFile>(shared_from_this());
  dispatch::globalQueue()->async([weak, path = *resolved, deep, cb = std::move(reply)]() mutable {
    long dirs = 0;
    long files = 0;
    const std::uint64_t size = PTFSUtil::folderSizeAtPath(path, deep, &dirs, &files);
    dispatch::MainQueue::shared()->async(
        [weak, path, cb = std::move(cb), size, dirs, files]() mutable {
          auto self = weak.lock();
          if (!self) return;
          auto attributes = ns::FileManager::attributesOfItem(path);
          if (!attributes) {
            self->toErrorCallback(std::move(cb),
                                  isNoSuchFile(attributes.error()) ? kNotFound : kCancel);
            return;
          }
          self->toSucessCallback_withJSON(
              std::move(cb),
              Json{{"lastModifiedDate", attributes->modificationDate.millisecondsSince1970()},
                   {"size", size},
                   {"directoryCount", dirs},
                   {"fileCount", files}});
        });
  });
}

void PGFile::getFileMetadata(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const auto path = omvi::core::Argument::textAt(paramsOf(command), 0);
  if (!path) {
    // Without a path the page hears nothing.
    reply.dismiss();
    return;
  }
  if (refusedPathText(reply, {*path}, kSyntax)) return;
  const auto resolved = sandboxPath(*path);
  if (!resolved) {
    refuse(std::move(reply), kNotReadable, *path);
    return;
  }
  bool isDirectory = false;
  if (!ns::FileManager::fileExists(*resolved, &isDirectory) || isDirectory) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  auto attributes = ns::FileManager::attributesOfItem(*resolved);
  if (!attributes) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  toSucessCallback_withJSON(
      std::move(reply),
      Json{{"size", attributes->size},
           {"fullPath", *path},
           {"type", PTPathUtil::getMimeTypeFromPath(*path).value_or("")},
           {"name", lastPathComponent(*path)},
           {"lastModifiedDate", attributes->modificationDate.millisecondsSince1970()}});
}

void PGFile::getFile(const std::shared_ptr<PGMethod>& command) { getItem(command, false); }

void PGFile::getDirectory(const std::shared_ptr<PGMethod>& command) { getItem(command, true); }

void PGFile::getItem(const std::shared_ptr<PGMethod>& command, bool directory) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string base = omvi::core::Argument::textAt(params, 0).value_or("");
  const auto name = omvi::core::Argument::textAt(params, 1);
  if (!name) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  if (refusedPathText(reply, {base, *name}, kSyntax)) return;
  const Json& options = omvi::core::Argument::element(params, 2);
  bool create = false;
  bool exclusive = false;
  if (options.is_object()) {
    create = PGPluginParamHelper::getBoolValueInDict(options, "create", false);
    exclusive = PGPluginParamHelper::getBoolValueInDict(options, "exclusive", false);
  } else {
    // Without options the lookup is for a file, whichever operation asked.
    directory = false;
  }
  const std::string target = name->find(base) == std::string::npos ? appending(base, *name) : *name;
  // Outside the roots nothing is told, not even whether the item exists. The item is named as
  // the page names it (a link keeps its name); what it leads to is what exists.
  const auto followed = readablePath(target);
  const auto named = readablePath(target, ns::LastLink::kKeep);
  if (!followed || !named) {
    refuse(std::move(reply), kNotReadable, target);
    return;
  }
  bool isDirectory = false;
  const bool exists = ns::FileManager::fileExists(*followed, &isDirectory);
  if (exists && !create && isDirectory != directory) {
    toErrorCallback(std::move(reply), kTypeMismatch);
    return;
  }
  if (!exists && !create) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  if (exists && create && exclusive) {
    toErrorCallback(std::move(reply), kPathExists);
    return;
  }
  if (exists) {
    toSucessCallback_withJSON(std::move(reply), entry(*named, directory));
    return;
  }
  const auto writable = writablePath(target);
  if (!writable) {
    refuse(std::move(reply), kNoModification, target);
    return;
  }
  const std::string& path = *writable;
  ns::Result<void> made;
  bool created = false;
  if (directory) {
    made = ns::FileManager::createDirectory(path, true);
    created = made.ok();
  } else {
    const fs::path parent = fs::path(path).parent_path();
    if (!ns::FileManager::fileExists(parent)) made = ns::FileManager::createDirectory(parent, true);
    created = made.ok() && ns::FileManager::createFile(path);
  }
  if (!created) {
    if (!made.ok()) {
      command->warnElement(1, 1, "path", "cannot be made: " + made.error().localizedDescription());
    }
    toErrorCallback(std::move(reply), kCancel);
    return;
  }
  toSucessCallback_withJSON(std::move(reply), entry(*named, directory));
}

void PGFile::getParent(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  // Written with a trailing "/" (as requestFileSystem hands a root out) a folder's path names the
  // folder's own entry; otherwise the parent is the folder that holds the item.
  const bool folderItself = path.ends_with('/');
  const auto item = folderItself || !isAbsolute(path)
                        ? sandboxPath(path)
                        : PTPathUtil::resolvedSandboxPath(path, ns::LastLink::kKeep);
  if (!item) {
    refuse(std::move(reply), kNotReadable, path);
    return;
  }
  // A root's own path has no parent.
  for (int type = kPrivateWWW; type <= kPublicDownloads; ++type) {
    const std::string root = rootPath(type);
    if (!folderItself && !root.empty() && *item == ns::resolvedPath(root).string()) {
      toErrorCallback(std::move(reply), kNotReadable);
      return;
    }
  }
  const std::string parentText = folderItself ? *item : fs::path(*item).parent_path().string();
  const auto parent = sandboxPath(parentText);
  if (!parent) {
    refuse(std::move(reply), kNotReadable, parentText);
    return;
  }
  bool isDirectory = false;
  if (!ns::FileManager::fileExists(*parent, &isDirectory)) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  toSucessCallback_withJSON(std::move(reply), entry(*parent, isDirectory));
}

void PGFile::readEntries(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const auto readable = readablePath(path);
  if (!readable) {
    refuse(std::move(reply), kNotReadable, path);
    return;
  }
  auto names = ns::FileManager::contentsOfDirectory(*readable);
  if (!names) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  const std::string& folder = *readable;
  Json entries = Json::array();
  for (const auto& name : *names) {
    const std::string item = appending(folder, name);
    bool isDirectory = false;
    ns::FileManager::fileExists(item, &isDirectory);
    entries.push_back(entry(item, isDirectory));
  }
  toSucessCallback_withArray(std::move(reply), entries);
}

void PGFile::copyTo(const std::shared_ptr<PGMethod>& command) { copyOrMove(command, false); }

void PGFile::moveTo(const std::shared_ptr<PGMethod>& command) { copyOrMove(command, true); }

void PGFile::copyOrMove(const std::shared_ptr<PGMethod>& command, bool move) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const auto sourceText = omvi::core::Argument::textAt(params, 0);
  const auto folderText = omvi::core::Argument::textAt(params, 1);
  const auto newName = omvi::core::Argument::textAt(params, 2);
  if (!sourceText || !folderText || !newName) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  if (refusedPathText(reply, {*sourceText, *folderText, *newName}, kSyntax)) return;
  // The item itself is copied or moved: a link as a link (so a link is named, not followed).
  const std::string targetText = appending(*folderText, *newName);
  const auto source = readablePath(*sourceText, ns::LastLink::kKeep);
  if (!source) {
    refuse(std::move(reply), kNotReadable, *sourceText);
    return;
  }
  const auto target = writablePath(targetText, ns::LastLink::kKeep);
  if (!target) {
    refuse(std::move(reply), kNoModification, targetText);
    return;
  }
  if (move && !writablePath(*sourceText, ns::LastLink::kKeep)) {
    refuse(std::move(reply), kNoModification, *sourceText);
    return;
  }
  if (*target == *source) {
    toErrorCallback(std::move(reply), kInvalidModification);
    return;
  }
  const auto folder = readablePath(*folderText);
  bool sourceIsDirectory = false;
  bool folderIsDirectory = false;
  if (!folder || !ns::FileManager::fileExists(*source, &sourceIsDirectory) ||
      !ns::FileManager::fileExists(*folder, &folderIsDirectory)) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  bool targetIsDirectory = false;
  const bool targetExists = ns::FileManager::fileExists(*target, &targetIsDirectory);
  if (sourceIsDirectory && targetExists && !targetIsDirectory) {
    toErrorCallback(std::move(reply), kInvalidModification);
    return;
  }
  // A folder never goes into itself or below itself.
  const bool nestingAllowed = !ns::isPathWithin(*target, *source, ns::EqualPath::kInside);

  ns::Result<void> error;
  if (!move) {
    if (targetExists || (sourceIsDirectory && !nestingAllowed)) {
      toErrorCallback(std::move(reply), kInvalidModification);
      return;
    }
    error = ns::FileManager::copyItem(*source, *target);
  } else if (!sourceIsDirectory) {
    if (targetExists && !targetIsDirectory) {
      // Replaced in one step, so a failed move never loses the file that was there.
      error = ns::FileManager::replaceItem(*target, *source);
    } else {
      error = ns::FileManager::moveItem(*source, *target);
    }
  } else if (!nestingAllowed) {
    error = ns::FileManager::moveItem(*source, *target);
  } else if (targetExists) {
    auto contents = ns::FileManager::contentsOfDirectory(*target);
    if (!contents || !contents->empty()) {
      toErrorCallback(std::move(reply), kInvalidModification);
      return;
    }
    // Renaming over an empty folder replaces it in one step.
    error = ns::FileManager::replaceItem(*target, *source);
  } else {
    error = ns::FileManager::moveItem(*source, *target);
  }
  if (!error.ok()) {
    toErrorCallback(std::move(reply), copyErrorCode(error.error()));
    return;
  }
  toSucessCallback_withJSON(std::move(reply), entry(*target, sourceIsDirectory));
}

void PGFile::remove(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  // The item itself goes: a link, never what it leads to.
  const auto item = writablePath(path, ns::LastLink::kKeep);
  if (!item) {
    refuse(std::move(reply), kNoModification, path);
    return;
  }
  bool isDirectory = false;
  const bool exists = ns::FileManager::fileExists(*item, &isDirectory);
  if (exists && isDirectory) {
    auto contents = ns::FileManager::contentsOfDirectory(*item);
    if (contents && !contents->empty()) {
      toErrorCallback(std::move(reply), kNotEmpty);
      return;
    }
  }
  std::error_code ec;
  if (!exists && !fs::is_symlink(fs::symlink_status(*item, ec))) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  if (auto removed = ns::FileManager::removeItem(*item); !removed.ok()) {
    toErrorCallback(std::move(reply), removeErrorCode(removed.error()));
    return;
  }
  answerOK(std::move(reply));
}

void PGFile::removeRecursively(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const auto named = readablePath(path, ns::LastLink::kKeep);
  for (int type : {kPublicDocuments, kPublicDownloads, kPrivateDocuments}) {
    const std::string root = rootPath(type);
    if (root.empty() || !named || *named != ns::resolvedPath(root).string()) continue;
    // The root is emptied in place: the folder itself never goes away.
    auto names = ns::FileManager::contentsOfDirectory(*named);
    if (!names) {
      toErrorCallback(std::move(reply), removeErrorCode(names.error()));
      return;
    }
    for (const auto& name : *names) {
      if (auto removed = ns::FileManager::removeItem(fs::path(*named) / name); !removed.ok()) {
        toErrorCallback(std::move(reply), removeErrorCode(removed.error()));
        return;
      }
    }
    answerOK(std::move(reply));
    return;
  }
  const auto item = writablePath(path, ns::LastLink::kKeep);
  if (!item) {
    refuse(std::move(reply), kNoModification, path);
    return;
  }
  if (auto removed = ns::FileManager::removeItem(*item); !removed.ok()) {
    toErrorCallback(std::move(reply), removeErrorCode(removed.error()));
    return;
  }
  answerOK(std::move(reply));
}

// ---------------------------------------------------------------------------------------------
// Contents.

void PGFile::readAsText(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  const Range range =
      rangeOf(omvi::core::Argument::element(params, 2), omvi::core::Argument::element(params, 3));
  if (!range.valid || !PTPathUtil::isPathText(path)) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  const auto resolved = sandboxPath(path);
  if (!resolved) {
    refuse(std::move(reply), kNotReadable, path);
    return;
  }
  readThenAnswer(std::move(reply), *resolved, range.start, range.length,
                 [](const ns::Data& data) -> ReadReply {
                   if (data.empty()) return {0, SLXPluginResult::okStringJSONText({}, {})};
                   auto text = ns::str::decodeUtf8(data);
                   if (!text) return {kEncoding, {}};
                   return {0, SLXPluginResult::okStringJSONText({}, *text)};
                 });
}

void PGFile::readAsDataURL(const std::shared_ptr<PGMethod>& command) {
  readAsEncoded(command, true);
}

void PGFile::readAsBase64(const std::shared_ptr<PGMethod>& command) {
  readAsEncoded(command, false);
}

void PGFile::readAsEncoded(const std::shared_ptr<PGMethod>& command, bool dataURL) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const auto path = omvi::core::Argument::textAt(params, 0);
  const Range range =
      rangeOf(omvi::core::Argument::element(params, 1), omvi::core::Argument::element(params, 2));
  if (!path || path->empty() || !range.valid || !PTPathUtil::isPathText(*path)) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  const auto resolved = sandboxPath(*path);
  if (!resolved) {
    refuse(std::move(reply), kNotReadable, *path);
    return;
  }
  auto mimeType = PTPathUtil::getMimeTypeFromPath(*path);
  if (!mimeType) {
    toErrorCallback(std::move(reply), kEncoding);
    return;
  }
  readThenAnswer(std::move(reply), *resolved, range.start, range.length,
                 [dataURL, mimeType = std::move(*mimeType)](const ns::Data& data) -> ReadReply {
                   if (data.empty()) return {kNotFound, {}};
                   const std::string base64 = omvi::kit::Base64::qn_base64EncodedString(data);
                   return {0, SLXPluginResult::okStringJSONText(
                                  dataURL ? "data:" + mimeType + ";base64," : std::string(),
                                  base64)};
                 });
}

void PGFile::readThenAnswer(omvi::core::PageCallback reply, const std::string& path,
                            std::optional<std::int64_t> start, std::int64_t length,
                            ReadAnswer answer) {
  // A file can be as large as the disk: it is read away from the main thread, and only as much
  // of it as one answer may carry.
  omvi::core::postAndReply(
      &SLXCore::runInBackgroudConcurrent, std::static_pointer_cast<PGFile>(shared_from_this()),
      std::move(reply),
      [path, start, length, answer = std::move(answer)] {
        // The answer is decoded and escaped here too: a main thread that copies and escapes
        // 128 MiB stops the app for seconds.
        ReadBytes bytes = readRange(path, start, length);
        if (bytes.tooLarge) return ReadReply{kExecution, {}};
        if (!bytes.data) return ReadReply{kNotFound, {}};
        return answer(*bytes.data);
      },
      [](PGFile& self, omvi::core::PageCallback reply, ReadReply read) {
        if (read.error == kExecution) {
          self.toErrorCallback(std::move(reply), kExecution, dev(kTooLargeToReadText));
        } else if (read.error != 0) {
          self.toErrorCallback(std::move(reply), read.error);
        } else {
          std::move(reply).answerText(std::move(read.resultText));
        }
      });
}

void PGFile::write(const std::shared_ptr<PGMethod>& command) { writeCommand(command, false); }

void PGFile::writeAsBinary(const std::shared_ptr<PGMethod>& command) {
  writeCommand(command, true);
}

void PGFile::writeCommand(const std::shared_ptr<PGMethod>& command, bool binary) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const Json& text = omvi::core::Argument::element(params, 1);
  if (!text.is_string()) {
    toErrorCallback(std::move(reply), kTypeMismatch);
    return;
  }
  std::optional<ns::Data> decoded;
  if (binary) {
    decoded = omvi::kit::Base64::qn_dataFromBase64String(text.get_ref<const std::string&>());
    if (!decoded) {
      toErrorCallback(std::move(reply), kTypeMismatch);
      return;
    }
  }
  const std::int64_t position =
      omvi::core::Argument::integer<std::int64_t>(omvi::core::Argument::element(params, 2))
          .value_or(0);
  if (position < 0) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  const auto writable = writablePath(path);
  if (!writable) {
    refuse(std::move(reply), kNoModification, path);
    return;
  }
  const std::string_view bytes =
      decoded ? std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size())
              : std::string_view(text.get_ref<const std::string&>());
  writeToFile(*writable, bytes, position, std::move(reply));
}

void PGFile::writeToFile(const std::string& path, std::string_view data, std::int64_t pos,
                         omvi::core::PageCallback callback) {
  if (path.empty()) {
    toErrorCallback(std::move(callback), kNotFound);
    return;
  }
  // Writing never creates a file: pages create it first.
  auto file = ns::FileHandle::fileHandleForWritingAtPath(path);
  if (!file) {
    toErrorCallback(std::move(callback), kInvalidModification);
    return;
  }
  const auto offset = static_cast<std::uint64_t>(std::max<std::int64_t>(pos, 0));
  ns::Result<void> written;
  if (offset == 0) {
    // The whole contents change: the new ones are written aside and renamed over the file, so a
    // crash leaves the old contents or the new, never a truncated file.
    (void)file->closeFile();
    written = omvi::kit::WorkFolder::replaceContents(path, data);
  } else {
    // In place: the new bytes first, then the cut after them, so a crash never loses what
    // stands before the position.
    written = file->seekToFileOffset(offset);
    if (written.ok()) written = file->writeData(data.data(), data.size());
    if (written.ok()) written = file->truncateFileAtOffset(offset + data.size());
    if (written.ok()) written = file->synchronizeFile();
  }
  const auto closed = file->closeFile();
  if (!written.ok() || !closed.ok()) {
    toErrorCallback(std::move(callback), kExecution);
    return;
  }
  toSucessCallback(std::move(callback), static_cast<long>(data.size()));
}

void PGFile::truncate(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  const std::int64_t length =
      omvi::core::Argument::integer<std::int64_t>(omvi::core::Argument::element(params, 1))
          .value_or(0);
  const std::int64_t position =
      omvi::core::Argument::integer<std::int64_t>(omvi::core::Argument::element(params, 2))
          .value_or(0);
  if (length < 0 || position < 0 || !PTPathUtil::isPathText(path)) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  const auto writable = writablePath(path);
  if (!writable) {
    refuse(std::move(reply), kNoModification, path);
    return;
  }
  auto offset = truncateFile(*writable, position, length);
  if (!offset) {
    // Success with 0 would tell the page its file is now empty.
    toErrorCallback(std::move(reply), kInvalidModification);
    return;
  }
  toSucessCallback(std::move(reply), static_cast<long>(*offset));
}

std::optional<std::uint64_t> PGFile::truncateFile(const std::string& path, std::int64_t position,
                                                  std::int64_t truncateSize) {
  if (position < 0 || truncateSize < 0) return std::nullopt;
  auto file = ns::FileHandle::fileHandleForUpdatingAtPath(path);
  if (!file) return std::nullopt;
  auto end = file->seekToEndOfFile();
  if (!end) return std::nullopt;
  const auto from = static_cast<std::uint64_t>(position);
  const auto length = static_cast<std::uint64_t>(truncateSize);
  const std::uint64_t kept = from >= *end ? 0 : std::min(length, *end - from);
  if (from > 0) {
    // The kept bytes become the whole file: they are copied aside and renamed over it, so a
    // crash leaves the old contents or the new.
    (void)file->closeFile();
    auto source = ns::FileHandle::fileHandleForReadingAtPath(path);
    if (!source) return std::nullopt;
    auto copy = [&](int fd) {
      for (std::uint64_t done = 0; done < kept;) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, kept - done));
        if (!source->seekToFileOffset(from + done).ok()) return false;
        auto bytes = source->readDataOfLength(piece);
        if (!bytes || bytes->empty()) return false;
        for (std::size_t written = 0; written < bytes->size();) {
          const ssize_t n = ::write(fd, bytes->data() + written, bytes->size() - written);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return false;
          written += static_cast<std::size_t>(n);
        }
        done += bytes->size();
      }
      // A longer length is filled with zeros.
      return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    };
    if (!omvi::kit::WorkFolder::replaceContents(path, copy)) return std::nullopt;
    return length;
  }
  // Cut after the kept bytes first, so a longer length is filled with zeros, not old bytes.
  if (!file->truncateFileAtOffset(kept).ok() || !file->truncateFileAtOffset(length).ok()) {
    return std::nullopt;
  }
  auto offset = file->offsetInFile();
  (void)file->synchronizeFile();
  (void)file->closeFile();
  if (!offset) return std::nullopt;
  return *offset;
}

// ---------------------------------------------------------------------------------------------
// Information.

std::optional<std::string> PGFile::fileMD5HashWithPath(const std::string& path) {
  return ns::Digest::hexOfFile(ns::Digest::Algorithm::kMD5, path);
}

std::optional<std::string> PGFile::fileSha1HashWithPath(const std::string& path) {
  return ns::Digest::hexOfFile(ns::Digest::Algorithm::kSHA1, path);
}

void PGFile::getFileInfo(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& options = command->argumentAt(1);
  const std::string filePath =
      PGPluginParamHelper::getStringValueInDict(options, "filePath").value_or("");
  const std::string algorithm =
      PGPluginParamHelper::getStringValueInDict(options, "digestAlgorithm").value_or("");
  const bool sha1 = ns::str::equalsIgnoringCase(algorithm, "sha1");
  if (refusedPathText(reply, {filePath}, kSyntax)) return;
  bool refused = false;
  const std::string path = resolvePagePath(filePath, refused).value_or("");
  if (refused) {
    refuse(std::move(reply), kNotReadable, filePath);
    return;
  }
  auto attributes = ns::FileManager::attributesOfItem(path);
  if (!attributes) {
    toErrorCallback_withNSError(std::move(reply), attributes.error());
    return;
  }
  const std::uint64_t size = attributes->size;
  std::weak_ptr<PGFile> weak = std::static_pointer_cast<PGFile>(shared_from_this());
  SLXCore::runInBackgroudConcurrent([weak, path, sha1, size, cb = std::move(reply)]() mutable {
    auto digest = sha1 ? fileSha1HashWithPath(path) : fileMD5HashWithPath(path);
    SLXCore::runInMainThread([weak, digest, size, cb = std::move(cb)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      if (!digest) {
        self->toErrorCallback(std::move(cb), kNotReadable);
        return;
      }
      self->toSucessCallback_withJSON(std::move(cb), Json{{"digest", *digest}, {"size", size}});
    });
  });
}

void PGFile::getAudioInfo(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& options = command->argumentAt(1);
  const std::string filePath =
      PGPluginParamHelper::getStringValueInDict(options, "filePath").value_or("");
  if (refusedPathText(reply, {filePath}, kSyntax)) return;
  bool refused = false;
  const std::string path = resolvePagePath(filePath, refused).value_or("");
  if (refused) {
    refuse(std::move(reply), kNotReadable, filePath);
    return;
  }
  std::weak_ptr<PGFile> weak = std::static_pointer_cast<PGFile>(shared_from_this());
  getMeidaFileInfoWithPath(
      path, [weak, cb = omvi::core::SplitReply(std::move(reply))](std::optional<Json> description,
                                                                  std::optional<ns::Error> error) {
        SLXCore::runInMainThread(
            [weak, cb, description = std::move(description), error = std::move(error)] {
              auto self = weak.lock();
              if (!self) return;
              // A missing file is this feature's "File not found", not the media framework's
              // URL error.
              if (error && error->domain == ns::kURLErrorDomain &&
                  error->code == ns::kURLErrorFileDoesNotExist) {
                self->toErrorCallback(cb.take(), kNotFound);
                return;
              }
              if (error) {
                self->toErrorCallback_withNSError(cb.take(), *error);
                return;
              }
              self->toSucessCallback_withJSON(cb.take(), description.value_or(Json::object()));
            });
      });
}

void PGFile::getVideoInfo(const std::shared_ptr<PGMethod>& command) { getAudioInfo(command); }

void PGFile::getMeidaFileInfoWithPath(
    const std::string& path,
    std::function<void(std::optional<Json>, std::optional<ns::Error>)> complete) {
  auto asset = av::Asset::assetWithPath(path);
  asset->loadValuesAsynchronouslyForKeys(
      {av::kAssetKeyAvailableMetadataFormats, av::kAssetKeyDuration, av::kAssetKeyTracks},
      [asset, path, complete = std::move(complete)] {
        ns::Error error;
        if (asset->statusOfValueForKey(av::kAssetKeyDuration, &error) !=
            av::KeyValueStatus::Loaded) {
          complete(std::nullopt, error);
          return;
        }
        Json description = Json::object();
        description["duration"] = static_cast<std::int64_t>(std::ceil(asset->duration().seconds()));
        for (const auto& format : asset->availableMetadataFormats()) {
          Json items = Json::object();
          for (const auto& item : asset->metadataForFormat(format)) {
            if (item.commonKey && item.stringValue) items[*item.commonKey] = *item.stringValue;
          }
          if (!items.empty()) description[format] = items;
        }
        auto attributes = ns::FileManager::attributesOfItem(path);
        description["size"] = attributes ? attributes->size : 0;
        auto videos = asset->tracksWithMediaType(av::kMediaTypeVideo);
        if (!videos.empty()) {
          const auto& track = *videos.front();
          const cg::AffineTransform t = track.preferredTransform();
          const cg::Size natural = track.naturalSize();
          const char* orientation = "up";
          double width = natural.width;
          double height = natural.height;
          if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0) {
            orientation = "right";
            std::swap(width, height);
          } else if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0) {
            orientation = "left";
            std::swap(width, height);
          } else if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1) {
            orientation = "down";
          }
          description[g_slx_string_orientation] = orientation;
          description[g_slx_string_width] = width;
          description[g_slx_string_height] = height;
          description[g_slx_string_type] =
              PTPathUtil::getMimeTypeFromPath(path).value_or("unknown");
          description[g_slx_string_bps] =
              static_cast<std::int64_t>(track.estimatedDataRate() + 0.5) / 1000;
          description["fps"] = track.nominalFrameRate();
          description["resolution"] = std::to_string(static_cast<int>(natural.width)) + "*" +
                                      std::to_string(static_cast<int>(natural.height));
        }
        complete(std::move(description), std::nullopt);
      });
}

namespace {

// Size and orientation from the image's header: pictures too large to decode still answer.
std::optional<PGFile::ImageHeader> headerOfSource(const std::shared_ptr<cg::ImageSource>& source) {
  if (!source || source->count() == 0) return std::nullopt;
  const cg::ImageProperties p = source->propertiesAtIndex(0);
  if (p.pixelWidth <= 0 || p.pixelHeight <= 0) return std::nullopt;
  const auto orientation = ui::imageOrientationFromExif(p.orientation);
  const bool sideways = ui::isSideways(orientation);
  return PGFile::ImageHeader{cg::Size{static_cast<double>(sideways ? p.pixelHeight : p.pixelWidth),
                                      static_cast<double>(sideways ? p.pixelWidth : p.pixelHeight)},
                             orientation};
}

std::optional<PGFile::ImageHeader> imageHeaderOf(std::vector<std::uint8_t> data) {
  return headerOfSource(cg::ImageSource::createWithData(std::move(data)));
}

// The format from the first bytes: a large picture is never read whole for its header.
int imageFormatOfFile(const std::string& path) {
  std::vector<std::uint8_t> head(64);
  std::ifstream in(path, std::ios::binary);
  if (!in) return omvi::kit::ImageFormatUndefined;
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return omvi::kit::ImageFormat::qn_imageFormat(head);
}

}  // namespace

void PGFile::getImageInfo(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string source = command->textAt(1).value_or("");
  const std::string savePath = command->textAt(2).value_or("");
  if (refusedPathText(reply, {source, savePath}, kSyntax)) return;
  if (source.rfind("http", 0) != 0) {
    bool refused = false;
    const std::string path = resolvePagePath(source, refused).value_or("");
    if (refused) {
      refuse(std::move(reply), kNotReadable, source);
      return;
    }
    std::optional<ImageHeader> header;
    int format = omvi::kit::ImageFormatUndefined;
    if (bool folder = false; ns::FileManager::fileExists(path, &folder) && !folder) {
      format = imageFormatOfFile(path);
      header = headerOfSource(cg::ImageSource::createWithFile(path));
    }
    callGetImageInfoCallback(std::move(reply), header, path, format);
    return;
  }
  std::optional<std::string> target;
  if (!savePath.empty()) {
    bool refused = false;
    target = resolvePagePath(savePath, refused);
    // The download writes where the page says: only where the page may write.
    if (target) target = writablePath(*target);
    if (!target) {
      refuse(std::move(reply), kNoModification, savePath);
      return;
    }
  }
  std::shared_ptr<H5CoreImageLoaderDelegate> delegate =
      std::static_pointer_cast<PGFile>(shared_from_this());
  auto core = SLXCore::Instance();
  auto loader = core ? core->imageLoader() : std::make_shared<SLXImageLoader>();
  const std::string callbackId = reply.callbackId();
  {
    std::lock_guard lock(imageInfoMutex_);
    imageInfoReplies_.emplace(callbackId, std::move(reply));
  }
  loader->loadImage(source, target, delegate, Json{{"cbId", callbackId}});
}

omvi::core::PageCallback PGFile::takeImageInfoReply(const Json& userInfo) {
  const auto callbackId = PGPluginParamHelper::getStringValueInDict(userInfo, "cbId");
  if (!callbackId) return {};
  std::lock_guard lock(imageInfoMutex_);
  // Loads under one id reply to the same page, so any of them is the one.
  auto it = imageInfoReplies_.find(*callbackId);
  if (it == imageInfoReplies_.end()) return {};
  auto reply = std::move(it->second);
  imageInfoReplies_.erase(it);
  return reply;
}

void PGFile::imageLoaded(const omvi::kit::LoadedImage& image, const std::string& imagePath,
                         int type, const Json& userInfo) {
  auto reply = takeImageInfoReply(userInfo);
  if (!reply.isOpen()) return;
  std::optional<ImageHeader> header;
  if (const auto* data = std::get_if<ns::Data>(&image)) {
    header = imageHeaderOf(*data);
  } else if (const auto* ready = std::get_if<std::shared_ptr<ui::Image>>(&image); ready && *ready) {
    header = ImageHeader{(*ready)->size(), (*ready)->imageOrientation()};
  }
  callGetImageInfoCallback(std::move(reply), header, imagePath, type);
}

void PGFile::imageloadError(const ns::Error& error, const Json& userInfo) {
  (void)error;
  auto reply = takeImageInfoReply(userInfo);
  if (!reply.isOpen()) return;
  toErrorCallback(std::move(reply), kImageFailure, dev("Failed to download image"));
}

void PGFile::callGetImageInfoCallback(omvi::core::PageCallback reply,
                                      const std::optional<ImageHeader>& image,
                                      const std::string& imagePath, int imageType) {
  if (!image) {
    toErrorCallback(std::move(reply), kImageFailure, dev("Failed to read picture information"));
    return;
  }
  const cg::Size size = image->size;
  toSucessCallback_withJSON(
      std::move(reply),
      Json{
          {"path", imagePath.empty() ? std::string()
                                     : ns::Url::fileUrlWithPath(imagePath, false).absoluteString()},
          {"width", size.width},
          {"height", size.height},
          {"orientation",
           omvi::kit::ImageOrientation::imageOrientationToString(image->orientation)},
          {"type", ns::str::lowercased(omvi::kit::ImageFormat::qn_imageFormatStr(imageType))}});
}

namespace {

constexpr long kImportFailed = 10;
constexpr long kNotAuthorized = 2;
constexpr long kCancelled = 3;

const std::vector<std::string>& importedDocumentTypes() {
  static const std::vector<std::string> types = {
      "public.content",
      "public.text",
      "public.source-code",
      "public.image",
      "public.xml",
      "public.data",
      "public.audiovisual-content",
      "com.adobe.pdf",
      "com.apple.keynote.key",
      "com.microsoft.word.doc",
      "com.microsoft.excel.xls",
      "com.microsoft.powerpoint.ppt",
  };
  return types;
}

// Names and writes of imports are serialised, so that two documents of one name never take the
// same free name.
std::mutex& importMutex() {
  static std::mutex mutex;
  return mutex;
}

// The name an imported document is saved under: the URL's last component without percent
// escapes, and of that only what follows a decoded "/", so no name leaves the target folder.
// Nothing for a name that names no file (the default name is used).
std::optional<std::string> importedFileName(const std::string& url) {
  const auto slash = url.rfind('/');
  const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  std::string name = ns::str::removingPercentEncoding(last).value_or(last);
  if (const auto cut = name.rfind('/'); cut != std::string::npos) name = name.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// Where an imported document goes: under the page's save name when it is a writable place, else
// in the downloads folder. Nothing when the place is refused.
std::optional<std::string> importTarget(const std::string& url,
                                        const std::optional<std::string>& saveName,
                                        const std::shared_ptr<omvi::core::CoreApp>& app) {
  constexpr const char* kPrefix = "dowload";
  constexpr const char* kSuffix = "unknow";
  const auto name = importedFileName(url);
  std::optional<std::string> target;
  if (saveName && !saveName->empty()) {
    // Checked before anything is made there: a folder named by the page must lie where pages
    // may write (a file in it is asked about).
    const auto place = PTPathUtil::absolutePath(*saveName, app);
    if (!place || !PTPathUtil::allowsWritePath((fs::path(*place) / "x").string(), app)) {
      return std::nullopt;
    }
    target = PTPathUtil::absolutePath(*saveName, name, kPrefix, kSuffix, false, app);
  } else {
    target = PTPathUtil::absolutePath(std::nullopt, PTPathUtil::runtimeDownloadPath() + "/", name,
                                      std::string(kPrefix), std::string(kSuffix));
  }
  if (!target || !PTPathUtil::allowsWritePath(*target, app)) return std::nullopt;
  return target;
}

}  // namespace

void PGFile::chooseFile(const std::shared_ptr<PGMethod>& command) {
  if (!command || command->arguments().empty()) return;
  const std::string callbackId = command->textAt(0).value_or("");
  // One import at a time: a call while this page's picker is up hears so at once, and the import
  // going on keeps its state.
  if (!pickerCallbacks_.empty()) {
    toErrorCallback(callbackId, kImportFailed);
    return;
  }
  chooseFileCBID_ = callbackId;
  if (!PGDocument::iCloudEnable()) {
    toErrorCallback(chooseFileCBID_, kNotAuthorized);
    return;
  }
  const Json options = command->getArgumentAtIndex(1);
  bool multiple = false;
  if (options.is_object()) {
    multiple = PGPluginParamHelper::getBoolValueInDict(options, "multiple", false);
    if (auto name = PGPluginParamHelper::getStringValueInDict(options, g_slx_string_filename)) {
      if (!PTPathUtil::isPathText(*name)) {
        toErrorCallback(chooseFileCBID_, kSyntax);
        return;
      }
      chooseFileSaveFileName_ = *name;
    }
  }
  auto picker = std::make_shared<ui::DocumentPickerViewController>(importedDocumentTypes(),
                                                                   ui::DocumentPickerMode::Import);
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 11) {
    picker->setAllowsMultipleSelection(multiple);
  }
  auto self = std::static_pointer_cast<PGFile>(shared_from_this());
  picker->setDelegate(std::weak_ptr<ui::DocumentPickerDelegate>(self));
  pickerCallbacks_[picker.get()] = chooseFileCBID_;
  presentViewController(picker, true, nullptr);
  // Refused (nothing to show it over): the call hears so instead of waiting on a picker that
  // never shows.
  if (!picker->presentingViewController()) {
    pickerCallbacks_.erase(picker.get());
    toErrorCallback(chooseFileCBID_, kImportFailed);
  }
}

std::string PGFile::takePickerCallback(const ui::DocumentPickerViewController& controller) {
  auto it = pickerCallbacks_.find(&controller);
  if (it == pickerCallbacks_.end()) return {};
  std::string callbackId = std::move(it->second);
  pickerCallbacks_.erase(it);
  return callbackId;
}

void PGFile::documentPicker(ui::DocumentPickerViewController& controller,
                            const std::vector<std::string>& urls) {
  _downloadDocumentFileWithURLs(urls, takePickerCallback(controller));
}

void PGFile::documentPicker(ui::DocumentPickerViewController& controller, const std::string& url) {
  std::optional<std::vector<std::string>> urls;
  if (!url.empty()) urls = std::vector<std::string>{url};
  _downloadDocumentFileWithURLs(urls, takePickerCallback(controller));
}

void PGFile::documentPickerWasCancelled(ui::DocumentPickerViewController& controller) {
  const std::string callbackId = takePickerCallback(controller);
  if (!callbackId.empty()) toErrorCallback(callbackId, kCancelled);
}

void PGFile::_downloadDocumentFileWithURLs(const std::optional<std::vector<std::string>>& urls,
                                           const std::string& callbackId) {
  std::weak_ptr<PGFile> weak = std::static_pointer_cast<PGFile>(shared_from_this());
  auto answer = [weak, callbackId](std::optional<Json> files) {
    if (callbackId.empty()) return;
    dispatch::MainQueue::shared()->async([weak, callbackId, files = std::move(files)] {
      auto self = weak.lock();
      if (!self) return;
      if (files) {
        self->toSucessCallback_withJSON(callbackId, Json{{"files", *files}});
      } else {
        self->toErrorCallback(callbackId, kImportFailed);
      }
    });
  };
  if (!urls || urls->empty()) {
    answer(std::nullopt);
    return;
  }
  struct Import {
    std::mutex mutex;
    Json files = Json::array();
  };
  auto import = std::make_shared<Import>();
  const std::size_t total = urls->size();
  const auto saveName = chooseFileSaveFileName_;
  const auto app = appContext();
  dispatch::globalQueue()->async([urls = *urls, import, total, saveName, app, answer] {
    for (const auto& url : urls) {
      PGDocument::downloadWithDocumentURL(
          url, [url, import, total, saveName, app, answer](std::optional<ns::Data> bytes) {
            std::optional<Json> done;
            bool failed = !bytes;
            if (bytes) {
              std::lock_guard names(importMutex());
              auto target = importTarget(url, saveName, app);
              if (!target || !ns::FileManager::writeData(*bytes, *target, true).ok()) {
                failed = true;
              } else {
                std::lock_guard lock(import->mutex);
                import->files.push_back(*target);
                if (import->files.size() == total) done = import->files;
              }
            }
            if (failed) {
              answer(std::nullopt);
            } else if (done) {
              answer(std::move(done));
            }
          });
    }
  });
}

// The two conversions answer synchronously.
std::optional<std::size_t> PGFile::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "convertLocalFileSystemURL" || operation == "convertAbsoluteFileSystem") {
    return std::nullopt;
  }
  return 0;
}

void PGFile::registerClass() {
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
