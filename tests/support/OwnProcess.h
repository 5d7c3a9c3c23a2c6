#pragma once

// Tests that fork a child (to kill it, or to let it die holding something) do so only in a
// process with no other thread: a forked child has just the thread that forked, so a pool another
// test started, or a lock another thread held, is dead in it (work the child queues waits for
// ever). Such a test starts with
//
//   if (!omvi::testing::inProcessOfItsOwn()) return;
//
// and forks only through runKilledAtCall or after checking threadCount().

namespace omvi::testing {

// The threads of this process.
int threadCount();

// True when the test may fork here: this process has no thread but the caller's, or was started
// for this test alone. Otherwise runs the test again in a new process of this program (exec'd,
// with a filter that runs it alone and nothing else before it), reports that run's failures as
// this test's, and answers false.
bool inProcessOfItsOwn();

// The same for a test that must come first in its process (what happens before a class is first
// registered, say): true only in a process started for it alone.
bool aloneInItsProcess();

}  // namespace omvi::testing
