/*
 * Appends debug text to a log file and prunes dated log files, with every setting behind one
 * mutex. write() opens the file for appending on each call and closes it again, so changing the
 * file between calls needs no reopening. The shared instance is switched off by a process reset
 * hook.
 */
#include "runtime/kit/SLXLOG.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <system_error>

#include "platform/base/ProcessState.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"

namespace {

constexpr const char* kDatePattern = "yyyy-MM-dd";

// Loops until every byte is written, retrying on EINTR and moving past partial writes. Any other
// error gives up and returns false.
bool appendAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string SLXLOG::fileNameWithDate() {
  return ns::DateFormatter(kDatePattern).stringFromDate(ns::Date::now()) + ".log";
}

void SLXLOG::setLogPath(const std::string& folder) {
  base::MutexLock lock(mutex_);
  logPath_ = folder;
}

std::string SLXLOG::logPath() const {
  base::MutexLock lock(mutex_);
  return logPath_;
}

void SLXLOG::setLogFile(const std::string& path) {
  base::MutexLock lock(mutex_);
  logFile_ = path;
}

std::string SLXLOG::logFile() const {
  base::MutexLock lock(mutex_);
  return logFile_;
}

void SLXLOG::setLogType(int type) {
  base::MutexLock lock(mutex_);
  logType_ = type;
}

int SLXLOG::logType() const {
  base::MutexLock lock(mutex_);
  return logType_;
}

void SLXLOG::write(const std::string& text) {
  base::MutexLock lock(mutex_);
  // Nothing is written unless the type is kLogTypeFile and a file is set; empty text is skipped.
  if (logType_ != kLogTypeFile || logFile_.empty() || text.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(logFile_).parent_path(), ec);
  // A new file is created owner-only (0600), and O_APPEND puts each write at the current end of
  // the file.
  const int fd = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  appendAll(fd, text.data(), text.size());
  ::close(fd);
}

void SLXLOG::clear() {
  base::MutexLock lock(mutex_);
  if (logFile_.empty()) return;
  std::error_code ec;
  // Truncates the file to zero length rather than deleting it; a missing file stays missing.
  if (std::filesystem::exists(logFile_, ec)) std::filesystem::resize_file(logFile_, 0, ec);
}

void SLXLOG::clearOutDatelog() {
  base::MutexLock lock(mutex_);
  if (logPath_.empty()) return;
  const ns::DateFormatter formatter(kDatePattern);
  // Names compare as dates: "yyyy-MM-dd" sorts like the days it names.
  const std::string oldestKept = formatter.stringFromDate(
      ns::Date::now().dateByAddingTimeInterval(-86400.0 * (kKeptDays - 1)));
  // Only exact dated names match, so other files in the folder are never removed. With kKeptDays 7
  // the cutoff is six days before today, so today and the six days before it stay.
  static const std::regex kDated(R"(\d{4}-\d{2}-\d{2}\.log)");
  std::error_code ec;
  std::filesystem::directory_iterator it(logPath_, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, kDated)) continue;
    // The first ten characters are the date, compared as text against the cutoff; only regular
    // files are removed.
    if (name.substr(0, 10) < oldestKept && entry.is_regular_file(ec)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

std::shared_ptr<SLXLOG> SLXLOG::shared() {
  static const auto log = [] {
    auto made = std::make_shared<SLXLOG>();
    // The hook holds the log weakly. On a process reset it turns logging off and forgets the file,
    // while the folder setting stays.
    base::ProcessState::addResetHook("SLXLOG", [weak = std::weak_ptr<SLXLOG>(made)] {
      if (auto log = weak.lock()) {
        log->setLogType(kLogTypeNone);
        log->setLogFile("");
      }
    });
    return made;
  }();
  return log;
}

void SLXLOG::debug(const std::string& text) { write(text + "\n"); }
