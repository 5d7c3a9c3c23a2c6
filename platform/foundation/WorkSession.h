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
  // Removes the work files recorded in an abandoned session (see Record).
  static void removeRecorded(const std::filesystem::path& session);

  // Records a work file (or folder) outside the session while it lives: if the process dies
  // first, the next start removes what the path names. Only hidden names (a first ".", as
  // workFileBeside gives) are ever removed that way. Best effort: without a session nothing is
  // recorded. Made before the work file, so no moment leaves one unrecorded. Move-only.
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
  // a tag) with six random letters and digits, so that it neither shows in a listing nor takes a
  // name a page uses.
  static std::filesystem::path workFileBeside(const std::filesystem::path& target,
                                              std::string_view tag = {});
};

}  // namespace ns
