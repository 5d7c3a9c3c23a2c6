#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/objc/Object.h"

// The runtime's file logger: lines appended to one log file, by convention a dated file
// ("yyyy-MM-dd.log", local time) in the app's log folder; dated files older than a week are
// cleared out on request. Each line is appended with one write, so lines from several threads
// never mix. Thread-safe.
class SLXLOG : public objc::Object {
 public:
  // Where write() goes: nowhere, or the log file.
  static constexpr int kLogTypeNone = 0;
  static constexpr int kLogTypeFile = 1;
  // How many days of dated files clearOutDatelog keeps, today included.
  static constexpr int kKeptDays = 7;

  // The runtime's debug log; writes nowhere until given a type and a file.
  static std::shared_ptr<SLXLOG> shared();
  // One line of debug text.
  void debug(const std::string& text);

  // Today's dated file name, on the process clock.
  static std::string fileNameWithDate();

  void setLogPath(const std::string& folder);
  std::string logPath() const;
  void setLogFile(const std::string& path);
  std::string logFile() const;
  void setLogType(int type);
  int logType() const;

  // Appends the text as it is (callers end their lines); the folder is created when missing.
  void write(const std::string& text);
  // Empties the log file.
  void clear();
  // Removes the dated files of the log folder older than kKeptDays; other files stay.
  void clearOutDatelog();

 private:
  mutable base::Mutex mutex_;
  std::string logPath_ GUARDED_BY(mutex_);
  std::string logFile_ GUARDED_BY(mutex_);
  int logType_ GUARDED_BY(mutex_) = kLogTypeNone;
};
