// The file plug-in's tree: roots, entries, metadata, listing, and creating, copying, moving and
// removing items, each on the place its page path names.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/WorkSession.h"
#include "plugins/file/FileCodes.h"
#include "plugins/file/PGFile.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PostAndReply.h"

using namespace plugins::file;

namespace {

// The place named `name` in the same folder as `place`.
ns::Result<ns::RootedPlace> siblingPlace(const ns::RootedPlace& place, const std::string& name) {
  auto sibling = ns::copyPlace(place);
  if (!sibling) return sibling;
  std::string& relative = sibling->relative;
  relative.resize(relative.size() > place.name.size() ? relative.size() - place.name.size() : 0);
  relative += name;
  sibling->name = name;
  sibling->folderOnly = false;
  return sibling;
}

// Whether a link leads to a folder, walked on from where it lies under `rules`: a link that leads
// where the rules do not reach counts as no folder, whatever is there, so that nothing is told of
// places outside.
bool leadsToFolder(const ns::PlaceRules& rules, const ns::RootedPlace& link) {
  auto followed = ns::findPlace(rules, link.displayPath(), ns::LastLink::kFollow);
  if (!followed) return false;
  auto st = ns::statPlace(*followed);
  return st && S_ISDIR(st->st_mode);
}

// The same folder and name (a place renamed onto itself).
bool samePlace(const ns::RootedPlace& a, const ns::RootedPlace& b) {
  struct stat x {};
  struct stat y {};
  return a.name == b.name && ::fstat(a.folder.get(), &x) == 0 && ::fstat(b.folder.get(), &y) == 0 &&
         x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

double modifiedMilliseconds(const struct stat& st) {
  return ns::Date::dateWithTimeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                                 static_cast<double>(st.st_mtim.tv_nsec) / 1e9)
      .millisecondsSince1970();
}

// What getMetadata reports of an item: a file's size, or a folder's files and folders below it
// (links counted as themselves, never followed).
struct FolderTotals {
  std::optional<ns::Error> error;
  std::uint64_t size = 0;
  long dirs = 0;
  long files = 0;
  double modified = 0;
};

FolderTotals totalsOf(const ns::FileDescriptor& item, bool deep) {
  FolderTotals totals;
  struct stat st {};
  if (::fstat(item.get(), &st) != 0) {
    totals.error = ns::posixError(errno, "stat");
    return totals;
  }
  totals.modified = modifiedMilliseconds(st);
  if (S_ISREG(st.st_mode)) totals.size = static_cast<std::uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode)) return totals;
  // Folders are entered by hand, without recursion: a page can nest them deeper than a stack
  // holds. One that cannot be opened is counted and skipped.
  std::vector<DIR*> open;
  auto enter = [&](int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (DIR* dir = ::fdopendir(fd)) {
      open.push_back(dir);
    } else {
      ::close(fd);
    }
  };
  enter(item.get(), ".");
  while (!open.empty()) {
    DIR* dir = open.back();
    const dirent* found = ::readdir(dir);
    if (!found) {
      ::closedir(dir);
      open.pop_back();
      continue;
    }
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat child {};
    if (::fstatat(::dirfd(dir), name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(child.st_mode)) {
      ++totals.dirs;
      if (deep) enter(::dirfd(dir), name.c_str());
    } else {
      ++totals.files;
      if (S_ISREG(child.st_mode)) totals.size += static_cast<std::uint64_t>(child.st_size);
    }
  }
  return totals;
}

// Whether the place `inner` is `outer` or lies below it, by the paths the walks reached them by
// (links on the way resolved).
bool placeWithin(const ns::RootedPlace& inner, const ns::RootedPlace& outer) {
  return ns::isPathWithin(inner.displayPath(), outer.displayPath(), ns::EqualPath::kInside,
                          ns::PathLinks::kAsWritten);
}

// A hidden name beside `place` for a copy in the making, recorded so that a kill leaves nothing.
struct CopyWork {
  std::string name;
  ns::WorkSession::Record record;
};

CopyWork copyWorkBeside(const ns::RootedPlace& place) {
  const std::filesystem::path work =
      ns::WorkSession::workFileBeside(std::filesystem::path(place.displayPath()), "copy");
  return CopyWork{work.filename().string(), ns::WorkSession::Record(work)};
}

// Copies `from` (a file, a link as a link, or a folder tree) whole under a hidden name beside
// `to` and renames it there with `renameFlags`, so that no failure and no kill leaves a part
// under the name.
ns::Result<void> copyInto(const ns::RootedPlace& from, const ns::RootedPlace& to,
                          unsigned renameFlags) {
  CopyWork work = copyWorkBeside(to);
  auto aside = siblingPlace(to, work.name);
  if (!aside) return aside.error();
  if (auto copied = ns::copyPlaceTree(from, *aside); !copied) {
    // A name taken before the copy began is not the copy's to remove. The copy's failure is
    // the answer; a part left under the hidden work name is the next start's to remove.
    if (ns::posixCode(copied.error()) != EEXIST) (void)ns::removePlaceTree(*aside);
    return copied;
  }
  auto renamed = ns::renamePlace(*aside, to, renameFlags);
  // As above: the rename's failure is the answer, the work copy's removal a best effort.
  if (!renamed) (void)ns::removePlaceTree(*aside);
  return renamed;
}

}  // namespace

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
  PathRule rule{.access = PTPathUtil::Access::kRead};
  std::string path;
  if (url.front() == '_') {
    // App-relative ("_doc/a", "_doc/../www/" which stays inside); other texts are taken in the
    // web resources.
    path = url;
    rule.absoluteOnly = false;
    rule.base = privateWWW() + "/";
  } else if (url.rfind("file://", 0) == 0) {
    // A file URL's escapes are decoded once ("a%20b.txt" names "a b.txt"); a NUL they make is no
    // path.
    auto decoded = ns::str::removingPercentEncoding(url.substr(7));
    if (!decoded || !PTPathUtil::isPathText(*decoded)) {
      toErrorCallback(std::move(reply), kEncoding);
      return;
    }
    path = std::move(*decoded);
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
  auto place = placeOf(reply, path, rule);
  if (!place) return;
  auto st = statFollowingPlace(*place, rule.access, appContext());
  if (!st) {
    answerFailure(std::move(reply), st.error(), rule);
    return;
  }
  Json result = entry(place->displayPath(), S_ISDIR(st->st_mode));
  const int type = fileSystemTypeOf(*place);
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
  const PathRule rule{.access = PTPathUtil::Access::kSandbox, .other = kCancel};
  auto place = placeOf(reply, path, rule);
  if (!place) return;
  auto item = openFollowingPlace(*place, O_RDONLY | O_NONBLOCK, rule.access, appContext());
  // A folder that may not be listed still has its date.
  if (!item && ns::posixCode(item.error()) == EACCES) item = ns::openPlace(*place, O_PATH);
  if (!item) {
    answerFailure(std::move(reply), item.error(), rule);
    return;
  }
  omvi::core::postAndReply(
      dispatch::globalQueue(), std::static_pointer_cast<PGFile>(shared_from_this()),
      std::move(reply), [item = std::move(*item), deep] { return totalsOf(item, deep); },
      [rule](PGFile& self, omvi::core::PageCallback reply, const FolderTotals& totals) {
        if (totals.error) {
          self.answerFailure(std::move(reply), *totals.error, rule);
          return;
        }
        self.toSucessCallback_withJSON(std::move(reply), Json{{"lastModifiedDate", totals.modified},
                                                              {"size", totals.size},
                                                              {"directoryCount", totals.dirs},
                                                              {"fileCount", totals.files}});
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
  const PathRule rule{.access = PTPathUtil::Access::kSandbox, .other = kNotFound};
  auto place = placeOf(reply, *path, rule);
  if (!place) return;
  auto st = statFollowingPlace(*place, rule.access, appContext());
  if (!st) {
    answerFailure(std::move(reply), st.error(), rule);
    return;
  }
  if (S_ISDIR(st->st_mode)) {
    toErrorCallback(std::move(reply), kNotFound);
    return;
  }
  toSucessCallback_withJSON(std::move(reply),
                            Json{{"size", static_cast<std::uint64_t>(st->st_size)},
                                 {"fullPath", *path},
                                 {"type", PTPathUtil::getMimeTypeFromPath(*path).value_or("")},
                                 {"name", lastPathComponent(*path)},
                                 {"lastModifiedDate", modifiedMilliseconds(*st)}});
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
  // The item is named as the page names it (a link keeps its name); what it leads to is what
  // exists. Outside the roots nothing is told, not even whether the item exists.
  const PathRule read{.access = PTPathUtil::Access::kRead};
  PathRule named = read;
  named.last = ns::LastLink::kKeep;
  auto followed = findPagePlace(target, read);
  const bool missingOnTheWay = !followed && followed.error().domain != ns::kPlaceErrorDomain &&
                               ns::posixCode(followed.error()) == ENOENT;
  if (!followed && !(missingOnTheWay && create)) {
    answerFailure(std::move(reply), followed.error(), read);
    return;
  }
  std::optional<std::string> namedPath;
  bool exists = false;
  bool isDirectory = false;
  if (followed) {
    auto item = findPagePlace(target, named);
    if (!item) {
      answerFailure(std::move(reply), item.error(), named);
      return;
    }
    namedPath = item->displayPath();
    auto st = statFollowingPlace(*followed, read.access, appContext());
    if (!st && ns::posixCode(st.error()) != ENOENT) {
      answerFailure(std::move(reply), st.error(), read);
      return;
    }
    exists = st.ok();
    isDirectory = exists && S_ISDIR(st->st_mode);
  }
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
    toSucessCallback_withJSON(std::move(reply), entry(*namedPath, directory));
    return;
  }
  // Made where the page may write, with the folders on the way.
  const PathRule write{.access = PTPathUtil::Access::kWrite,
                       .refused = kNoModification,
                       .other = kCancel,
                       .folders = ns::MissingFolders::kCreate};
  auto place = placeOf(reply, target, write);
  if (!place) return;
  ns::Result<void> made;
  if (directory) {
    made = ns::makeFolder(*place);
  } else if (place->name.empty()) {
    made = ns::posixError(EISDIR, "create");
  } else {
    const int fd = ::openat(place->folder.get(), place->name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      made = ns::posixError(errno, "create");
    } else {
      ::close(fd);
    }
  }
  if (!made) {
    command->warnElement(1, 1, "path", "cannot be made: " + made.error().localizedDescription());
    toErrorCallback(std::move(reply), kCancel);
    return;
  }
  toSucessCallback_withJSON(std::move(reply),
                            entry(namedPath.value_or(place->displayPath()), directory));
}

void PGFile::getParent(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  // Written with a trailing "/" (as requestFileSystem hands a root out) a folder's path names the
  // folder's own entry; otherwise the parent is the folder that holds the item.
  const bool folderItself = path.ends_with('/');
  PathRule rule{.access = PTPathUtil::Access::kSandbox, .other = kNotFound};
  if (!folderItself) rule.last = ns::LastLink::kKeep;
  auto item = placeOf(reply, path, rule);
  if (!item) return;
  // A root's own path has no parent.
  if (!folderItself && isRootPlace(*item)) {
    toErrorCallback(std::move(reply), kNotReadable);
    return;
  }
  if (folderItself) {
    auto st = statFollowingPlace(*item, rule.access, appContext());
    if (!st) {
      answerFailure(std::move(reply), st.error(), rule);
      return;
    }
    toSucessCallback_withJSON(std::move(reply), entry(item->displayPath(), S_ISDIR(st->st_mode)));
    return;
  }
  const std::string parent = std::filesystem::path(item->displayPath()).parent_path().string();
  if (item->name.empty()) {
    // The item is a folder reached by "." or "..": its parent is walked as any path is.
    auto up = placeOf(reply, parent, PathRule{.access = rule.access, .other = kNotFound});
    if (!up) return;
    toSucessCallback_withJSON(std::move(reply), entry(up->displayPath(), true));
    return;
  }
  // The folder the walk holds the item in.
  toSucessCallback_withJSON(std::move(reply), entry(parent, true));
}

void PGFile::readEntries(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const PathRule rule{.access = PTPathUtil::Access::kRead, .other = kNotFound};
  auto place = placeOf(reply, path, rule);
  if (!place) return;
  auto folder = openFollowingPlace(*place, O_RDONLY | O_DIRECTORY, rule.access, appContext());
  if (!folder) {
    answerFailure(std::move(reply), folder.error(), rule);
    return;
  }
  const std::string folderPath = place->displayPath();
  ns::RootedPlace listed;
  listed.folder = std::move(*folder);
  listed.root = place->root;
  listed.relative = place->relative;
  auto names = ns::listFolder(listed);
  if (!names) {
    answerFailure(std::move(reply), names.error(), rule);
    return;
  }
  Json entries = Json::array();
  std::optional<ns::PlaceRules> rules;
  for (const auto& item : *names) {
    const std::string itemPath = appending(folderPath, item.name);
    bool isDirectory = item.isFolder;
    if (item.isLink) {
      // A link counts as what it leads to only where the page may read.
      ns::RootedPlace link;
      link.root = place->root;
      link.relative = place->relative.empty() ? item.name : place->relative + "/" + item.name;
      link.name = item.name;
      if (!rules) rules = PTPathUtil::placeRules(rule.access, appContext());
      isDirectory = leadsToFolder(*rules, link);
    }
    entries.push_back(entry(itemPath, isDirectory));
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
  const PathRule read{.access = PTPathUtil::Access::kRead,
                      .last = ns::LastLink::kKeep,
                      .other = kInvalidModification};
  const PathRule write{.access = PTPathUtil::Access::kWrite,
                       .last = ns::LastLink::kKeep,
                       .refused = kNoModification,
                       .other = kInvalidModification};
  auto source = placeOf(reply, *sourceText, read);
  if (!source) return;
  auto target = placeOf(reply, appending(*folderText, *newName), write);
  if (!target) return;
  if (move) {
    // Moving takes the source away: it must lie where the page may write.
    source = placeOf(reply, *sourceText, write);
    if (!source) return;
  }
  if (samePlace(*source, *target) || target->name.empty()) {
    toErrorCallback(std::move(reply), kInvalidModification);
    return;
  }
  auto sourceStat = ns::statPlace(*source);
  if (!sourceStat) {
    answerFailure(std::move(reply), sourceStat.error(), read);
    return;
  }
  const bool sourceIsFolder = S_ISDIR(sourceStat->st_mode);
  // The answer names a link to a folder as a folder; the link itself is what goes.
  const bool answerFolder =
      sourceIsFolder || (S_ISLNK(sourceStat->st_mode) &&
                         leadsToFolder(PTPathUtil::placeRules(read.access, appContext()), *source));
  auto targetStat = ns::statPlace(*target);
  if (!targetStat && ns::posixCode(targetStat.error()) != ENOENT) {
    answerFailure(std::move(reply), targetStat.error(), write);
    return;
  }
  const bool targetExists = targetStat.ok();
  const bool targetIsFolder = targetExists && S_ISDIR(targetStat->st_mode);
  // A folder never goes into itself or below itself, nor over what is no folder.
  if (sourceIsFolder && ((targetExists && !targetIsFolder) || placeWithin(*target, *source))) {
    toErrorCallback(std::move(reply), kInvalidModification);
    return;
  }
  ns::Result<void> done;
  if (!move) {
    if (targetExists) {
      toErrorCallback(std::move(reply), kInvalidModification);
      return;
    }
    done = copyInto(*source, *target, RENAME_NOREPLACE);
  } else {
    // One rename: a file replaces a file and a folder an empty folder in one step, so a failed
    // move never loses what was there; anything else is refused by the system.
    done = ns::renamePlace(*source, *target);
    if (!done && ns::posixCode(done.error()) == EXDEV) {
      // Across file systems: copied whole beside the target, renamed over it, then the source
      // goes.
      done = copyInto(*source, *target, 0);
      if (done) done = ns::removePlaceTree(*source);
    }
  }
  if (!done) {
    answerFailure(std::move(reply), done.error(),
                  PathRule{.refused = kNoModification,
                           .missing = kNotFound,
                           .other = ns::posixCode(done.error()) == ENOSPC ? kExecution
                                                                          : kInvalidModification});
    return;
  }
  toSucessCallback_withJSON(std::move(reply), entry(target->displayPath(), answerFolder));
}

PGFile::PathRule PGFile::removalRule() {
  // The item itself goes: a link, never what it leads to.
  return PathRule{.access = PTPathUtil::Access::kWrite,
                  .last = ns::LastLink::kKeep,
                  .refused = kNoModification,
                  .other = kCancel};
}

void PGFile::remove(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const PathRule rule = removalRule();
  auto item = placeOf(reply, path, rule);
  if (!item) return;
  if (auto removed = ns::removePlace(*item); !removed) {
    const int code = ns::posixCode(removed.error());
    if (code == ENOTEMPTY || code == EEXIST) {
      toErrorCallback(std::move(reply), kNotEmpty);
      return;
    }
    answerFailure(std::move(reply), removed.error(), rule);
    return;
  }
  answerOK(std::move(reply));
}

void PGFile::removeRecursively(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const std::string path = omvi::core::Argument::textAt(paramsOf(command), 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const PathRule rule = removalRule();
  // A writable root is emptied in place: the folder itself never goes away.
  auto named = findPagePlace(path, PathRule{.last = ns::LastLink::kKeep});
  if (named && named->isRoot()) {
    const int type = fileSystemTypeOf(*named);
    if (type == kPrivateDocuments || type == kPublicDocuments || type == kPublicDownloads) {
      auto children = ns::listFolder(*named);
      if (!children) {
        answerFailure(std::move(reply), children.error(), rule);
        return;
      }
      for (const auto& child : *children) {
        auto place = siblingPlace(*named, child.name);
        if (place) place->relative = child.name;
        auto removed = place ? ns::removePlaceTree(*place) : ns::Result<void>(place.error());
        if (!removed) {
          answerFailure(std::move(reply), removed.error(), rule);
          return;
        }
      }
      answerOK(std::move(reply));
      return;
    }
  }
  auto item = placeOf(reply, path, rule);
  if (!item) return;
  if (auto removed = ns::removePlaceTree(*item); !removed) {
    answerFailure(std::move(reply), removed.error(), rule);
    return;
  }
  answerOK(std::move(reply));
}
