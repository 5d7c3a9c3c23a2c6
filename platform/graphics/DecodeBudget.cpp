#include "platform/graphics/DecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ReleaseWait.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"

namespace cg {
namespace {

struct Account {
  base::Mutex mutex;
  std::condition_variable freed;
  std::uint64_t inUse = 0;
  std::uint64_t peak = 0;
  int waiting = 0;
  // Set when the process begins to end, under `mutex`, so a waiting share reads it in its wait.
  bool ending = false;
};

Account& account() {
  // Never destroyed: decodes on worker threads may still end while the process exits.
  static Account* const shared = [] {
    auto* a = new Account;
    base::ProcessState::addEndingHook("cg.DecodeBudget", [a] {
      {
        base::MutexLock lock(a->mutex);
        a->ending = true;
      }
      a->freed.notify_all();
    });
    return a;
  }();
  return *shared;
}

// Shares this thread holds now.
thread_local int heldByThisThread = 0;

ns::Error cancelled() {
  return makeImageError(ImageErrorCode::Cancelled, "image decoding stopped: the app is ending");
}

}  // namespace

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void DecodeBudget::Reservation::release() {
  if (bytes_ == 0) return;
  Account& a = account();
  {
    base::MutexLock lock(a.mutex);
    a.inUse -= bytes_;
  }
  bytes_ = 0;
  --heldByThisThread;
  a.freed.notify_all();
}

ns::Result<DecodeBudget::Reservation> DecodeBudget::reserve(std::uint64_t bytes) {
  const std::uint64_t budget = DecodeLimits::maxTotalBytes();
  if (bytes > budget) {
    return makeImageError(ImageErrorCode::TooLarge, "image too large to decode within the budget");
  }
  if (bytes == 0) return Reservation();
  Account& a = account();
  base::UniqueMutexLock lock(a.mutex);
  // The hook may have run before this account was first made.
  if (a.ending || base::ProcessState::isEnding()) return cancelled();
  if (heldByThisThread == 0) {
    auto fits = [&] { return a.inUse + bytes <= DecodeLimits::maxTotalBytes(); };
    if (!fits()) {
      // On the clock, so the pool counts the worker as blocked and the end of the process
      // wakes it; as a release wait, so the pool starts others past its usual ceiling.
      dispatch::ReleaseWait releaseWait;
      ++a.waiting;
      base::Clock::waitUntil(lock, a.freed, base::Clock::forever(),
                             [&] { return a.ending || fits(); });
      --a.waiting;
      if (!fits() || a.ending) return cancelled();
    }
  }
  a.inUse += bytes;
  a.peak = std::max(a.peak, a.inUse);
  ++heldByThisThread;
  return Reservation(bytes);
}

std::uint64_t DecodeBudget::bytesInUse() {
  Account& a = account();
  base::MutexLock lock(a.mutex);
  return a.inUse;
}

std::uint64_t DecodeBudget::peakBytesInUse() {
  Account& a = account();
  base::MutexLock lock(a.mutex);
  return a.peak;
}

void DecodeBudget::resetPeak() {
  Account& a = account();
  base::MutexLock lock(a.mutex);
  a.peak = a.inUse;
}

int DecodeBudget::sharesWaiting() {
  Account& a = account();
  base::MutexLock lock(a.mutex);
  return a.waiting;
}

}  // namespace cg
