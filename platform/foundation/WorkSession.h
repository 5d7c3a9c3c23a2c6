#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace ns {

// Where this process keeps track of its work files, the files that must not outlive the job that
// made them (the new contents of a file written atomically, an archive being written). Each
// process has a session folder of its own under "<home>/tmp/QNWork", locked for the process's
// life, so the next start can tell what a killed process left (and reclaim it) from the work of a
// process still running. A work file that has to stand beside its target (to be renamed over it)
// is recorded in the session while it exists. Any thread.
class WorkSession {
 public:
  // The folder under which sessions live.
  static std::filesystem::path rootPath();
  // This process's session folder and the device it lies on, made on first use; nothing when the
  // home cannot hold one. A forked child makes a session of its own.
  static std::optional<std::pair<std::filesystem::path, dev_t>> current();
  // This process's session folder when it has one already (none is made).
  static std::optional<std::filesystem::path> own();
  // Whether another process's session was left by a process that is gone; its lock is then
  // held in `lock` (-1 when it has none) until the caller closes it.
  static bool isAbandoned(const std::filesystem::path& session, int& lock);
  // Removes the work files recorded in an abandoned session (see Record). A record is trusted
  // only as far as it names a work file this app makes: a name of workFileBeside's shape in a
  // folder inside the data folder (links resolved; one that leads out is outside), reached
  // without following a link; a record that names anything else is ignored and logged.
  static void removeRecorded(const std::filesystem::path& session);
  // The absolute `folder` opened read-only when it lies inside the data folder (links resolved,
  // none followed out), by a walk down from the data folder that follows no link, so that nothing
  // changed since the check leads elsewhere; -1 otherwise, and for a path with "." or "..". For
  // the clean-up of what a killed process left, which trusts no path it reads.
  static int openFolderInsideDataFolder(const std::filesystem::path& folder);

  // Records a work file (or folder) outside the session while it lives: if the process dies
  // first, the next start removes what the path names (see removeRecorded). Best effort: without
  // a session nothing is recorded. Made before the work file, so no moment leaves one
  // unrecorded. Move-only.
  class Record {
   public:
    Record() = default;
    explicit Record(const std::filesystem::path& path);
    Record(Record&& other) noexcept;
    Record& operator=(Record&& other) noexcept;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // The work file is gone or in place: nothing is left to reclaim.
    ~Record();

   private:
    std::filesystem::path file_;
  };

  // A new name for a work file beside `target`: hidden, ".NAME.XXXXXX" (".NAME.TAG-XXXXXX" with
  // a tag of lower-case letters) with six random letters and digits, so that it neither shows in
  // a listing nor takes a name a page uses. NAME is the target's name, cut short (at a whole
  // character) where the work file's name would not fit in a folder entry beside any legal name.
  static std::filesystem::path workFileBeside(const std::filesystem::path& target,
                                              std::string_view tag = {});
};

}  // namespace ns
