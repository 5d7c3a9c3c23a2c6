#include "plugins/log/FWLog.h"

#include <filesystem>
#include <system_error>

#include "platform/base/ProcessState.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "runtime/core/SLXCore.h"

namespace {

const ns::Data kMarker = {0xFF, 0xFF, 0xFF, 0xFF};

struct Shared {
  base::Mutex mutex;
  std::shared_ptr<FWLog> instance;
};

Shared& shared() {
  static Shared state;
  static const bool registered = [] {
    base::ProcessState::addResetHook("FWLog", [] {
      std::shared_ptr<FWLog> dropped;
      base::MutexLock lock(state.mutex);
      dropped.swap(state.instance);
    });
    return true;
  }();
  (void)registered;
  return state;
}

// A recorded name is used as a file name in the log folder, never as a path.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::shared_ptr<FWLog> FWLog::sharedInstanceWithPath(const std::string& path) {
  auto& state = shared();
  base::MutexLock lock(state.mutex);
  if (state.instance) return state.instance;
  auto log = std::make_shared<FWLog>(path);
  std::weak_ptr<FWLog> weak = log;
  ns::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationWillResignActiveNotification,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->appWillResignActiveNotification();
      },
      log.get());
  state.instance = log;
  return log;
}

FWLog::FWLog(std::string logRootPath) : logRootPath_(std::move(logRootPath)) {}

FWLog::~FWLog() {
  ns::NotificationCenter::defaultCenter().removeObserver(this);
  closeFile();
}

std::string FWLog::currentLogFilePath() const {
  base::MutexLock lock(mutex_);
  return currentLogFilePath_;
}

std::uint64_t FWLog::writeByteLength() const {
  base::MutexLock lock(mutex_);
  return writeByteLength_;
}

std::uint64_t FWLog::logFileIndex() const {
  base::MutexLock lock(mutex_);
  return logFileIndex_;
}

void FWLog::logToFWDebugConsole(const std::string& text) {
  auto self = std::static_pointer_cast<FWLog>(shared_from_this());
  SLXCore::runInBackgroud([self, text] { self->appendLine(text); });
}

void FWLog::appWillResignActiveNotification() {
  // Heard on the main thread; the work joins the lines on the runner, in order.
  auto self = std::static_pointer_cast<FWLog>(shared_from_this());
  SLXCore::runInBackgroud([self] {
    auto& defaults = ns::UserDefaults::standard();
    auto recorded = defaults.stringForKey(kCurrentFileNameKey);
    if (!recorded || *recorded == kFirstFileName || !isPlainFileName(*recorded)) return;
    // The rolled file now only points back to "fw.log", where the chain starts again.
    const std::string path = self->genLogFile(*recorded);
    if (auto handle = ns::FileHandle::fileHandleForWritingAtPath(path)) {
      // The log has nowhere to report its own failed writes: a trailer not written leaves the
      // rolled file without its pointer back, which a reader takes as the chain's end.
      (void)handle->seekToEndOfFile();
      ns::Data trailer = kMarker;
      trailer.insert(trailer.end(), kFirstFileName, kFirstFileName + 6);
      trailer.insert(trailer.end(), kMarker.begin(), kMarker.end());
      (void)handle->writeData(trailer);
      (void)handle->closeFile();
    }
    self->closeFile();
    defaults.setObject(kCurrentFileNameKey, kFirstFileName);
  });
}

std::string FWLog::genLogFile(const std::string& fileName) {
  ns::UserDefaults::standard().setObject(kCurrentFileNameKey, fileName);
  const auto path = std::filesystem::path(logRootPath_) / fileName;
  std::error_code ec;
  std::filesystem::create_directories(logRootPath_, ec);
  // Often nothing to remove; a file that stays is truncated by the creation below.
  (void)ns::FileManager::removeItem(path);
  ns::FileManager::createFile(path);
  return path.string();
}

bool FWLog::startFile(const std::string& fileName) {
  const std::string path = genLogFile(fileName);
  auto handle = ns::FileHandle::fileHandleForWritingAtPath(path);
  base::MutexLock lock(mutex_);
  currentLogFileHanle_ = handle;
  currentLogFilePath_ = path;
  writeByteLength_ = 0;
  return handle != nullptr;
}

void FWLog::closeFile() {
  std::shared_ptr<ns::FileHandle> handle;
  {
    base::MutexLock lock(mutex_);
    handle.swap(currentLogFileHanle_);
  }
  // Nothing of the file is lost by a failed close: every line was written before it.
  if (handle) (void)handle->closeFile();
}

void FWLog::appendLine(const std::string& line) {
  if (line.starts_with(kInvalidInstancePrefix)) return;
  std::shared_ptr<ns::FileHandle> handle;
  std::string path;
  {
    base::MutexLock lock(mutex_);
    handle = currentLogFileHanle_;
    path = currentLogFilePath_;
  }
  if (!handle) {
    if (!startFile(kFirstFileName)) return;
  } else if (!ns::FileManager::fileExists(path)) {
    // Deleted from outside: the same file again, empty.
    closeFile();
    std::error_code ec;
    std::filesystem::create_directories(logRootPath_, ec);
    ns::FileManager::createFile(path);
    auto reopened = ns::FileHandle::fileHandleForWritingAtPath(path);
    base::MutexLock lock(mutex_);
    currentLogFileHanle_ = reopened;
    writeByteLength_ = 0;
  }
  bool full = false;
  std::string next;
  {
    base::MutexLock lock(mutex_);
    handle = currentLogFileHanle_;
    // Checked before the line: a full file holds at least kRollOverBytes, and whole lines.
    full = writeByteLength_ >= kRollOverBytes;
    if (full) next = "fw" + std::to_string(logFileIndex_++) + ".log";
  }
  if (!handle) return;
  if (full) {
    // As at resigning: a failed write of the log cannot be told anywhere but the log.
    (void)handle->writeData(kMarker);
    const bool started = startFile(next);
    ns::Data trailer(next.begin(), next.end());
    trailer.insert(trailer.end(), kMarker.begin(), kMarker.end());
    (void)handle->writeData(trailer);
    (void)handle->closeFile();
    if (!started) return;
    base::MutexLock lock(mutex_);
    handle = currentLogFileHanle_;
  }
  {
    base::MutexLock lock(mutex_);
    writeByteLength_ += line.size();
  }
  // A line the log cannot write has nowhere else to go; the next line tries again.
  (void)handle->writeData(line.data(), line.size());
}
