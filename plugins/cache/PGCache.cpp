/*
 * Serves the page's cache operations: clearing cookies, cached URL responses and the caches
 * folder, and measuring that folder. The folder path is looked up once and kept under the mutex.
 * clear: does all its work on the calling thread and always answers the same success text, logging
 * any folder step that fails. calculate: takes the reply first, runs the folder walk in a lambda
 * posted to a global queue, and passes the size to a second lambda that answers through the
 * plug-in it holds.
 */
#include "plugins/cache/PGCache.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/URLCache.h"
#include "platform/objc/ClassBuilder.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/kit/PTFSUtil.h"

namespace {

constexpr const char* kCleared = "sucess";

}  // namespace

std::string PGCache::getCacheFile() {
  base::MutexLock lock(mutex_);
  // The first call stores the caches directory; every later call returns the stored string without
  // asking again.
  if (_cacheFileName.empty()) _cacheFileName = ns::cachesDirectory().string();
  return _cacheFileName;
}

void PGCache::clear(const std::shared_ptr<PGMethod>& command) {
  auto reply = command->takeCallback();
  auto& cookies = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  // Every cookie in the shared storage is deleted, not only the page's own.
  for (const auto& cookie : cookies.cookies()) cookies.deleteCookie(cookie);
  ns::URLCache::sharedURLCache().removeAllCachedResponses();
  const std::string folder = getCacheFile();
  // The answer stays the documented one; what could not be cleared is told in the log.
  if (auto removed = ns::FileManager::removeItem(folder); !removed) {
    base::log(base::LogLevel::kError,
              "the cache folder was not cleared: " + removed.error().localizedDescription());
  }
  // The folder is made again after removal, so later writers find it in place; an error here is
  // only logged.
  if (auto made = ns::FileManager::createDirectory(folder, true); !made) {
    base::log(base::LogLevel::kError,
              "the cache folder was not made again: " + made.error().localizedDescription());
  }
  // Answered even when one of the folder steps above failed.
  toSucessCallback(std::move(reply), std::string(kCleared));
}

void PGCache::calculate(const std::shared_ptr<PGMethod>& command) {
  auto reply = command->takeCallback();
  // With no open callback there is no one to tell the size to, so the folder walk is skipped.
  if (!reply.isOpen()) return;
  omvi::core::postAndReply(
      dispatch::globalQueue(dispatch::Priority::Default),
      std::static_pointer_cast<PGCache>(shared_from_this()), std::move(reply),
      [] {
        // 64 bits all the way: a caches folder over 2 GiB must not wrap.
        const std::uint64_t bytes = PTFSUtil::folderSizeAtPath(ns::cachesDirectory().string());
        // Clamped rather than cast: for example, a byte count above the largest long is answered
        // as that largest value instead of wrapping negative.
        return static_cast<long>(std::min<std::uint64_t>(bytes, std::numeric_limits<long>::max()));
      },
      [](PGCache& self, omvi::core::PageCallback reply, long size) {
        self.toSucessCallback(std::move(reply), size);
      });
}

// Every operation of this plug-in takes its callback id at argument 0.
std::optional<std::size_t> PGCache::callbackArgumentIndex(const std::string&) const { return 0; }

void PGCache::registerClass() {
  objc::ClassBuilder<PGCache>("PGCache")
      .superclass("PGPlugin")
      .method("clear:", &PGCache::clear)
      .method("calculate:", &PGCache::calculate)
      .registerClass();
}
