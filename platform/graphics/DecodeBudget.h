#pragma once

#include <cstdint>

#include "platform/foundation/Result.h"

namespace cg {

// One account, for the whole process, of the memory that decodes running at once hold: the pixels
// each makes and its working memory, against DecodeLimits::maxTotalBytes. A decode reserves its
// share before it allocates and gives it back when it ends; a share that would pass the budget
// waits until others end, and one that cannot fit even alone is refused as too large. A thread
// already holding a share is never made to wait for another (it could wait on itself). A waiting
// share holds no pool worker from other work (dispatch::ReleaseWait). Once the process begins to
// end (base::ProcessState::beginEnd) waiting shares and every later one are refused as cancelled,
// so no decode holds the exit. Thread-safe.
class DecodeBudget {
 public:
  // A share of the budget, given back when destroyed or released, on the thread that took it.
  // Move-only.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { release(); }

    void release();
    std::uint64_t bytes() const { return bytes_; }

   private:
    friend class DecodeBudget;
    explicit Reservation(std::uint64_t bytes) : bytes_(bytes) {}
    std::uint64_t bytes_ = 0;
  };

  // A TooLarge image error when `bytes` alone passes the budget, a Cancelled one once the process
  // ends.
  static ns::Result<Reservation> reserve(std::uint64_t bytes);
  // What running decodes hold now, and the most they held at once since the last reset.
  static std::uint64_t bytesInUse();
  static std::uint64_t peakBytesInUse();
  static void resetPeak();
  // Shares waiting for room now.
  static int sharesWaiting();
};

}  // namespace cg
