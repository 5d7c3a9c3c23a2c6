#pragma once

namespace dispatch {

// Work in flight outside the queues, such as a network transfer on a thread of its own. While
// one is alive the thread pool does not count as settled, so pumping the main loop waits for it
// on wall time (as for a busy worker) instead of moving the manual clock or calling the process
// idle. Movable, not copyable; any thread.
class OutsideWork {
 public:
  OutsideWork();
  ~OutsideWork();
  OutsideWork(OutsideWork&& other) noexcept;
  OutsideWork& operator=(OutsideWork&& other) noexcept;
  OutsideWork(const OutsideWork&) = delete;
  OutsideWork& operator=(const OutsideWork&) = delete;

 private:
  bool active_ = true;
};

}  // namespace dispatch
