#include "platform/graphics/DecodeBudget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"

namespace cg {
namespace {

struct Account {
  std::mutex mutex;
  std::condition_variable freed;
  std::uint64_t inUse = 0;
  std::uint64_t peak = 0;
};

Account& account() {
  // Never destroyed: decodes on worker threads may still end while the process exits.
  static Account* const shared = new Account;
  return *shared;
}

// Shares this thread holds now.
thread_local int heldByThisThread = 0;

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
    std::lock_guard lock(a.mutex);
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
  std::unique_lock lock(a.mutex);
  if (heldByThisThread == 0) {
    a.freed.wait(lock, [&] { return a.inUse + bytes <= DecodeLimits::maxTotalBytes(); });
  }
  a.inUse += bytes;
  a.peak = std::max(a.peak, a.inUse);
  ++heldByThisThread;
  return Reservation(bytes);
}

std::uint64_t DecodeBudget::bytesInUse() {
  Account& a = account();
  std::lock_guard lock(a.mutex);
  return a.inUse;
}

std::uint64_t DecodeBudget::peakBytesInUse() {
  Account& a = account();
  std::lock_guard lock(a.mutex);
  return a.peak;
}

void DecodeBudget::resetPeak() {
  Account& a = account();
  std::lock_guard lock(a.mutex);
  a.peak = a.inUse;
}

}  // namespace cg
