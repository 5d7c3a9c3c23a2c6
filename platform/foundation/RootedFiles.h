#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/WorkSession.h"

// Files reached only from descriptors of the folders they may lie in. A path text from outside
// is never checked now and opened later: the walk goes one component at a time from a root's
// descriptor (openat2 with RESOLVE_BENEATH where the kernel can do it in one call, else
// O_PATH | O_NOFOLLOW descriptors, each link read with readlinkat and resolved from the folder it
// lies in), and the operation then works on the descriptor the walk got. A folder renamed or a
// link swapped in between can make a later call fail, never lead it outside.
namespace ns {

// An owned descriptor, closed with its owner.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Another descriptor of the same open file.
  Result<FileDescriptor> duplicate() const;
  // A path text that the kernel takes as this very descriptor ("/proc/self/fd/N"), for the
  // libraries that open files by name; valid while this object lives.
  std::string procPath() const;

 private:
  int fd_ = -1;
};

// A folder held open for the life of the app (a sandbox root, the app's bundle).
class RootFolder {
 public:
  // The folder as it is now (links on the way resolved); nullptr when it cannot be opened.
  static std::shared_ptr<const RootFolder> open(const std::filesystem::path& path);

  // Absolute, links resolved, no trailing "/" (the root "/" stays).
  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

  RootFolder(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

 private:
  std::string path_;
  FileDescriptor fd_;
};

// What a walk may enter and what counts as the sandbox (for the refusal's reason only).
struct PlaceRules {
  std::vector<std::shared_ptr<const RootFolder>> allowed;
  // Folder texts (absolute, real) of the whole sandbox: a refused place inside them is "not
  // allowed" for this operation, one outside is "outside the sandbox".
  std::vector<std::string> sandbox;
};

// The refusals of a walk, in domain kPlaceErrorDomain; every other failure is the system's, in
// kPOSIXErrorDomain with the errno as code.
inline constexpr const char* kPlaceErrorDomain = "omvi.place";
inline constexpr long kPlaceOutsideSandbox = 1;
inline constexpr long kPlaceNotAllowed = 2;
bool isOutsideSandbox(const Error& error);
bool isNotAllowedPlace(const Error& error);
// The errno of a system failure, 0 for a refusal or another domain.
int posixCode(const Error& error);
Error posixError(int code, std::string_view what = {});

// Where a walk ended: the folder that holds the place and the place's name in it, or the folder
// itself (empty name: a root, or a text ending in "." or ".."). The place need not exist.
struct RootedPlace {
  FileDescriptor folder;  // O_PATH | O_DIRECTORY
  std::string name;       // one component, no "/", or empty
  std::shared_ptr<const RootFolder> root;
  // From the root to the place, "" for the root itself ("a/b.txt").
  std::string relative;
  // The text ended with "/": the place must be a folder.
  bool folderOnly = false;

  bool isRoot() const { return name.empty() && relative.empty(); }
  // The absolute path text of the place as the walk reached it, for answers and messages; never
  // handed to a file call.
  std::string displayPath() const;
};

// How a walk treats folders on the way that do not exist.
enum class MissingFolders { kFail, kCreate };

// The place an absolute text names, walked from the allowed roots: components above the roots
// are the app's own folders and are taken as written, the first component inside a root is
// walked from its descriptor. With LastLink::kFollow a link at the end is followed (the place is
// then never a link unless it was swapped in after the walk, which an open with O_NOFOLLOW
// refuses); with kKeep the link itself is the place. Refused (kPlaceErrorDomain) as soon as the
// walk stands anywhere outside the allowed roots, before anything there is looked at.
Result<RootedPlace> findPlace(const PlaceRules& rules, std::string_view absoluteText,
                              LastLink last = LastLink::kFollow,
                              MissingFolders missing = MissingFolders::kFail);
// The same walk continued from a place (a link's target, a name within a folder place).
Result<RootedPlace> findPlaceFrom(const PlaceRules& rules, const RootedPlace& from,
                                  std::string_view relative, LastLink last = LastLink::kFollow,
                                  MissingFolders missing = MissingFolders::kFail);

// Another handle of the same place (its folder descriptor duplicated).
Result<RootedPlace> copyPlace(const RootedPlace& place);
// The place named `name` (one component) inside the folder at `folder`.
Result<RootedPlace> childPlace(const RootedPlace& folder, std::string_view name);

// Operations on a place. Each acts on the place's folder descriptor and name; none follows a
// link that is at the place when it runs.
//
// Opens the place (O_CLOEXEC | O_NOFOLLOW added; the root or a folder place opens "." ).
Result<FileDescriptor> openPlace(const RootedPlace& place, int flags, mode_t mode = 0644);
// Follows links at the place by walking on under `rules`, then opens; for callers that found the
// place with kFollow and met a link swapped in since (ELOOP).
Result<FileDescriptor> openFollowing(const PlaceRules& rules, const RootedPlace& place, int flags,
                                     mode_t mode = 0644);
// lstat of the place (the link itself when it is one).
Result<struct stat> statPlace(const RootedPlace& place);
bool placeExists(const RootedPlace& place);
Result<void> makeFolder(const RootedPlace& place, mode_t mode = 0755);
// A file or an empty folder (a link is removed itself).
Result<void> removePlace(const RootedPlace& place);
// A file, a link or a whole folder tree, descriptor by descriptor.
Result<void> removePlaceTree(const RootedPlace& place);
// renameat2 between two places; `flags` as renameat2 takes them (RENAME_NOREPLACE).
Result<void> renamePlace(const RootedPlace& from, const RootedPlace& to, unsigned flags = 0);
// Copies a file (its bytes and mode), a link (as a link) or a folder tree to `to`, which must not
// exist. `cancelled` is asked between files.
Result<void> copyPlaceTree(const RootedPlace& from, const RootedPlace& to,
                           const std::function<bool()>& cancelled = {});

// The entries of a folder place, without "." and "..", in the order the system lists them.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  // a link counts as what it is itself
  bool isLink = false;
};
Result<std::vector<FolderEntry>> listFolder(const RootedPlace& place);

// Writes all of `size` bytes to `fd`, through short writes and interruptions.
Result<void> writeAllBytes(int fd, const void* bytes, std::size_t size);

// Writes a whole file atomically: bytes go to a work file beside the place (made with openat in
// the place's folder), which is synced and renamed over the place only when `write` succeeded.
// `write` gets the work file's descriptor.
Result<void> replacePlace(const RootedPlace& place,
                          const std::function<Result<void>(int fd)>& write, mode_t mode = 0644);
// A work file beside the place for a library that writes by name: `commit` renames it over the
// place, and the destructor removes it when it was not committed. It is recorded in the work
// session while it exists, so the next start removes one a killed process left.
class WorkFile {
 public:
  static Result<WorkFile> beside(const RootedPlace& place, mode_t mode = 0644);
  // A work name beside the place that nothing has yet, for a writer that must make the file
  // itself: it writes at path(), the pinned folder's descriptor and the unguessable name.
  static Result<WorkFile> named(const RootedPlace& place);
  // "/proc/self/fd/<folder>/<work name>": the work file by its folder's descriptor.
  std::string path() const;
  WorkFile(WorkFile&& other) noexcept = default;
  WorkFile& operator=(WorkFile&& other) noexcept;
  ~WorkFile();

  int fd() const { return file_.get(); }
  // The work file by its descriptor ("/proc/self/fd/N").
  std::string procPath() const { return file_.procPath(); }
  // Renames the work file over the place; with `replace` false it fails with EEXIST instead of
  // replacing a file there.
  Result<void> commit(bool replace = true);

 private:
  WorkFile() = default;
  void discard();
  FileDescriptor folder_;
  FileDescriptor file_;
  std::string name_;
  std::string target_;
  WorkSession::Record record_;
  bool done_ = false;
};

// The place a link standing at `place` leads to, walked on under `rules` as a walk that met it
// would have (for a link swapped in after the walk that found the place); the place itself, on a
// descriptor of its own, when no link is there.
Result<RootedPlace> followPlace(const PlaceRules& rules, const RootedPlace& place);

}  // namespace ns
