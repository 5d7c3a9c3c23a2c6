#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/foundation/WorkSession.h"

namespace omvi::kit {

// Where the runtime keeps work files that must not outlive the job that made them: unzip's
// staging, an archive being written, the new contents of a file being replaced. Each process
// works in its session folder (ns::WorkSession), so the next start can tell what a killed process
// left (and undo it) from the work of a process still running. Any thread.
class WorkFolder {
 public:
  // The folder under which sessions live.
  static std::filesystem::path rootPath();

  // A new, empty folder for one job, on the file system of `target` so that what it holds can be
  // renamed into place: in this process's session when the home lies there, else hidden beside
  // `target`, and then held in `record` (when given) so the next start removes it after a kill.
  // Fails with the file error of `target` when it cannot be made.
  static ns::Result<std::filesystem::path> makeJobFolder(const std::filesystem::path& target,
                                                         std::string_view tag,
                                                         ns::WorkSession::Record* record = nullptr);

  // Replaces the contents of the existing file `target` (symbolic links followed) with `bytes`,
  // so that after a crash at any moment it holds the old contents or the new, never a mix: the
  // bytes go to a new file that is flushed and renamed over the target. Permissions are kept.
  static ns::Result<void> replaceContents(const std::filesystem::path& target,
                                          std::string_view bytes);
  // The same with the new contents written by `write` into the open descriptor it is given
  // (answering false, with errno set, on failure).
  static ns::Result<void> replaceContents(const std::filesystem::path& target,
                                          const std::function<bool(int fd)>& write);

  // Copies the file `from` to `target` (replacing one that is there) through a work file beside
  // it, recorded while it exists and renamed into place when whole, so that no failure and no
  // kill leaves a part under the name. Fails with the file error of the step that failed.
  static ns::Result<void> copyFile(const std::filesystem::path& from,
                                   const std::filesystem::path& target);

  // Finishes or undoes what killed processes left in their sessions, removes the work files they
  // recorded elsewhere and then those sessions; sessions of running processes are left alone.
  // Called once when the app starts.
  static void reclaim();

  // A whole file made for `place` (a page's, reached by descriptor): `write` fills a new work
  // file through the descriptor it is given, which then gets `mode`, is flushed and renamed onto
  // the place by descriptor (renameat2 with `renameFlags`: RENAME_NOREPLACE keeps what is there,
  // failing with EEXIST). The work file lies in this process's session when the place's folder is
  // on its device, else hidden beside the place and recorded, so that after a crash at any moment
  // the place holds what it held or the whole new file, and the next start removes the rest.
  // Failures are the system's, in kPOSIXErrorDomain.
  static ns::Result<void> replacePlace(const ns::RootedPlace& place,
                                       const std::function<bool(int fd)>& write, mode_t mode,
                                       unsigned renameFlags = 0);
};

}  // namespace omvi::kit
