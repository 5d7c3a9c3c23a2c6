#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/foundation/WorkSession.h"

namespace omvi::kit {

// A work file made with openat in the folder of a place, for writers that must never leave a part
// under the place's name: it is named as ns::WorkSession::workFileBeside names work files and
// recorded in the work session while it exists, so the next start removes what a killed process
// left; `commit` renames it into place, and the destructor removes it when it was not committed.
// The folder is held by its descriptor: whatever is renamed in between, the file is made and
// renamed in the folder the place was found in. Used by one thread at a time.
class WorkFileBeside {
 public:
  // Fails with the system's error when the file cannot be made.
  static ns::Result<WorkFileBeside> make(const ns::RootedPlace& place, std::string_view tag = {},
                                         mode_t mode = 0644);
  WorkFileBeside(WorkFileBeside&& other) noexcept;
  WorkFileBeside& operator=(WorkFileBeside&& other) noexcept;
  WorkFileBeside(const WorkFileBeside&) = delete;
  WorkFileBeside& operator=(const WorkFileBeside&) = delete;
  ~WorkFileBeside();

  int fd() const { return file_.get(); }
  // The work file by its descriptor ("/proc/self/fd/N"), for libraries that write by name.
  std::string procPath() const { return file_.procPath(); }
  // The folder the file lies in.
  int folder() const { return folder_.get(); }
  // Flushes what was written to the disk.
  ns::Result<void> sync();

  // What a commit does to an item that stands under the name.
  enum class Existing { kReplace, kKeep };
  // Renames the file to `name` in its folder: over what stands there, or failing with EEXIST
  // when something does and `existing` keeps it.
  ns::Result<void> commit(const std::string& name, Existing existing = Existing::kReplace);

 private:
  WorkFileBeside() = default;
  void discard();

  ns::FileDescriptor folder_;
  ns::FileDescriptor file_;
  std::string name_;
  ns::WorkSession::Record record_;
  bool done_ = true;
};

}  // namespace omvi::kit
