#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/objc/Object.h"

namespace ns {
class FileHandle;
}

// The debug console's log files in the log folder, a chain of files of about 10240 bytes: "fw.log"
// first, then "fw0.log", "fw1.log", ... A full file ends with FF FF FF FF, the next file's name and
// FF FF FF FF; a line is never split. The name of the file being written is kept in the user
// defaults under "kFWLogCurrentFileNameKey". One per process. Every change of its state (each
// line, going inactive) runs on the runtime's background runner, one after another.
class FWLog : public objc::Object {
 public:
  static constexpr std::uint64_t kRollOverBytes = 10240;
  static constexpr const char* kCurrentFileNameKey = "kFWLogCurrentFileNameKey";
  static constexpr const char* kFirstFileName = "fw.log";
  // Lines of a page framework fault that floods the console; never written.
  static constexpr const char* kInvalidInstancePrefix =
      "[ERROR] : Error: [JS Framework] Using invalid instance id";

  // The shared instance, made by the first call with its folder; later paths are ignored. Any
  // thread.
  static std::shared_ptr<FWLog> sharedInstanceWithPath(const std::string& path);
  ~FWLog() override;

  // Appends the text (which carries its own line end) on the background runner. Any thread.
  void logToFWDebugConsole(const std::string& text);
  // Records `fileName` as the current file, replaces any file of that name with an empty one and
  // answers its path. Background runner only.
  std::string genLogFile(const std::string& fileName);

  const std::string& logRootPath() const { return logRootPath_; }
  std::string currentLogFilePath() const;
  std::uint64_t writeByteLength() const;
  std::uint64_t logFileIndex() const;

  explicit FWLog(std::string logRootPath);

 private:
  void appendLine(const std::string& line);
  void appWillResignActiveNotification();
  // Starts a file of the chain: made empty, recorded, opened, counted from 0.
  bool startFile(const std::string& fileName);
  void closeFile();

  const std::string logRootPath_;
  // Changed only on the runner; the lock lets other threads read the numbers.
  mutable base::Mutex mutex_;
  std::shared_ptr<ns::FileHandle> currentLogFileHanle_ GUARDED_BY(mutex_);
  std::string currentLogFilePath_ GUARDED_BY(mutex_);
  std::uint64_t writeByteLength_ GUARDED_BY(mutex_) = 0;
  std::uint64_t logFileIndex_ GUARDED_BY(mutex_) = 0;
};
