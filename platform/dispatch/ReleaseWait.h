#pragma once

namespace dispatch {

// Marks, for its lifetime, a wait of the calling thread for something that only work already
// running gives back (memory held by decodes, say), never for work still queued. A pool worker in
// such a wait does not count towards the pool's usual ceiling of threads: the pool starts others
// for queued work, so however many of these waits there are, unrelated work still runs. Put the
// wait itself on the clock (base::Clock::waitUntil), which tells the pool the worker is blocked.
// On a thread outside the pool it does nothing. Neither copyable nor movable.
class ReleaseWait {
 public:
  ReleaseWait();
  ~ReleaseWait();
  ReleaseWait(const ReleaseWait&) = delete;
  ReleaseWait& operator=(const ReleaseWait&) = delete;
};

}  // namespace dispatch
