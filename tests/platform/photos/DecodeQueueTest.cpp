// Picture decodes run a few at a time: within the memory budget and the cores, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/photos/DecodeQueue.h"
#include "tests/support/ManualTime.h"

namespace {

// Holds the decodes that wait on it until opened.
struct DecodeGate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

// Counts the decodes inside at once.
struct Inside {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> ended{0};

  void enter() {
    const int n = ++now;
    int seen = most.load();
    while (n > seen && !most.compare_exchange_weak(seen, n)) {
    }
  }
  void leave() {
    --now;
    ++ended;
  }
};

bool pumpDecodes(const std::function<bool()>& done) {
  return omvi::testing::pumpUntilSeconds(done, 10);
}

// However the test ends, the held decodes are let go and waited for.
struct LetGo {
  DecodeGate& gate;
  Inside& inside;
  int total;
  ~LetGo() {
    gate.release();
    pumpDecodes([&] { return inside.ended == total; });
  }
};

TEST(DecodeQueueTest, DecodesRunWithinTheBudgetInTheOrderTheyCame) {
  auto& queue = ph::DecodeQueue::shared();
  queue.setBudgetBytes(100);
  DecodeGate gate;
  Inside inside;
  std::mutex orderMutex;
  std::vector<int> order;
  auto decode = [&](int n) {
    return [&, n] {
      inside.enter();
      {
        std::lock_guard lock(orderMutex);
        order.push_back(n);
      }
      gate.wait();
      inside.leave();
    };
  };
  LetGo letGo{gate, inside, 4};
  // Two of 60 bytes do not fit in 100 together: one runs, the others wait.
  for (int n = 0; n < 3; ++n) queue.async(60, decode(n));
  EXPECT_EQ(queue.running(), 1);
  EXPECT_EQ(queue.bytesInUse(), 60u);
  // One larger than the whole budget still runs, alone, when its turn comes.
  std::atomic<int> withTheLarge{-1};
  queue.async(500, [&] {
    withTheLarge = inside.now.load();
    inside.enter();
    inside.leave();
  });
  ASSERT_TRUE(pumpDecodes([&] { return inside.now == 1; }));
  gate.release();
  ASSERT_TRUE(pumpDecodes([&] { return inside.ended == 4; }));
  EXPECT_EQ(inside.most, 1);
  EXPECT_EQ(withTheLarge, 0);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  ASSERT_TRUE(pumpDecodes([&] { return queue.running() == 0; }));
  EXPECT_EQ(queue.bytesInUse(), 0u);
}

TEST(DecodeQueueTest, NoMoreDecodesAtOnceThanCores) {
  auto& queue = ph::DecodeQueue::shared();
  queue.setBudgetBytes(1u << 30);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  DecodeGate gate;
  Inside inside;
  LetGo letGo{gate, inside, cores + 1};
  for (int n = 0; n <= cores; ++n) {
    queue.async(1, [&] {
      inside.enter();
      gate.wait();
      inside.leave();
    });
  }
  EXPECT_EQ(queue.running(), cores) << "the last one waits";
  gate.release();
  ASSERT_TRUE(pumpDecodes([&] { return inside.ended == cores + 1; }));
  EXPECT_LE(inside.most, cores);
  ASSERT_TRUE(pumpDecodes([&] { return queue.running() == 0; }));
}

}  // namespace
