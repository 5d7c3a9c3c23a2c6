// Memory a decode may take besides its pixels, and large files read as they decode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "testing/StreamedImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;
namespace img = omvi::testing::image;
namespace fs = std::filesystem;

constexpr auto kTooLarge = static_cast<long>(cg::ImageErrorCode::TooLarge);

cg::Pixel pixelOf(img::RGB8 c) { return {c.r, c.g, c.b, 255}; }

TEST(DecodeBudgetTest, ProgressiveJpegsWhoseCoefficientsExceedTheBudgetAreRefusedAsTooLarge) {
  // A few megabytes of file that would have the decoder keep gigabytes of coefficients.
  struct Case {
    const char* name;
    int side;
    bool subsampled;
  };
  for (const Case& c : {Case{"4:4:4", 24000, false}, Case{"4:2:0", 24000, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = omvi::testing::sandbox() / "bomb.jpg";
    ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, c.side, c.side, {40, -20, 20}, c.subsampled));
    EXPECT_LT(fs::file_size(path), 8u << 20);
    for (bool fromFile : {true, false}) {
      SCOPED_TRACE(fromFile ? "file" : "memory");
      auto source = fromFile ? cg::ImageSource::createWithFile(path)
                             : cg::ImageSource::createWithData(omvi::testing::readFileBytes(path));
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, c.side);
      ns::Error error;
      EXPECT_EQ(source->createThumbnailAtIndex(0, {1000, true}, &error), nullptr);
      EXPECT_EQ(error.domain, cg::kImageErrorDomain);
      EXPECT_EQ(error.code, kTooLarge);
      EXPECT_NE(error.localizedDescription().find("too large"), std::string::npos)
          << error.localizedDescription();
    }
  }
}

TEST(DecodeBudgetTest, AProgressive108MegapixelPhotoStillThumbnails) {
  const img::FlatYCbCr colour{40, -60, 80};
  const fs::path path = omvi::testing::sandbox() / "photo108.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, 12000, 9000, colour, true));
  auto source = cg::ImageSource::createWithFile(path);
  ASSERT_NE(source, nullptr);
  ns::Error error;
  auto thumb = source->createThumbnailAtIndex(0, {1000, true}, &error);
  ASSERT_NE(thumb, nullptr) << error.localizedDescription();
  EXPECT_EQ(thumb->width(), 1000);
  EXPECT_EQ(thumb->height(), 750);
  const cg::Pixel expected = pixelOf(img::flatProgressiveColour(colour));
  for (auto [x, y] : {std::pair{0, 0}, {999, 0}, {500, 375}, {0, 749}, {999, 749}}) {
    EXPECT_TRUE(near(thumb->pixelAt(x, y), expected, 3)) << x << "," << y;
  }
}

TEST(DecodeBudgetTest, TheBudgetDecidesForProgressiveFilesAndLeavesBaselineOnesAlone) {
  // 640 x 480 at 4:4:4 keeps 80 x 60 blocks of 128 bytes for each of three components.
  constexpr std::uint64_t kCoefficients = 80ull * 60 * 3 * 128;
  const img::FlatYCbCr colour{-40, 20, -20};
  const fs::path path = omvi::testing::sandbox() / "small.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, 640, 480, colour, false));
  const Bytes progressive = omvi::testing::readFileBytes(path);
  auto baselineImage = quadrantImage(640, 480);
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(baselineImage, {0.9, 0, 1});
  const Bytes baseline = dest->finalize().value_or(Bytes{});
  ASSERT_FALSE(baseline.empty());

  cg::DecodeLimits::setMaxWorkingBytes(kCoefficients - 1);
  ns::Error error;
  EXPECT_EQ(cg::ImageSource::createWithData(progressive)->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, kTooLarge);
  EXPECT_NE(cg::ImageSource::createWithData(baseline)->createImageAtIndex(0), nullptr);

  cg::DecodeLimits::setMaxWorkingBytes(kCoefficients + (1u << 20));
  auto image = cg::ImageSource::createWithData(progressive)->createImageAtIndex(0, &error);
  ASSERT_NE(image, nullptr) << error.localizedDescription();
  EXPECT_TRUE(near(image->pixelAt(320, 240), pixelOf(img::flatProgressiveColour(colour)), 3));
}

TEST(DecodeBudgetTest, LargePngFilesDecodeFromTheFileAsFromMemory) {
  // Noise keeps the file large enough to be read as it decodes.
  std::uint32_t state = 7;
  auto noise = [&state](int, std::uint8_t* rgb, int width) {
    for (int i = 0; i < 3 * width; ++i) {
      state = state * 1664525u + 1013904223u;
      rgb[i] = static_cast<std::uint8_t>(state >> 24);
    }
  };
  const fs::path path = omvi::testing::sandbox() / "noise.png";
  ASSERT_TRUE(img::writePng(path, 1800, 1200, noise));
  ASSERT_GT(fs::file_size(path), 4u << 20);
  auto fromFile = cg::ImageSource::createWithFile(path);
  auto fromMemory = cg::ImageSource::createWithData(omvi::testing::readFileBytes(path));
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(fromFile->format(), cg::ImageFormat::PNG);
  EXPECT_EQ(fromFile->propertiesAtIndex(0).pixelWidth, 1800);
  EXPECT_EQ(fromFile->propertiesAtIndex(0).pixelHeight, 1200);
  for (int side : {0, 300}) {
    SCOPED_TRACE(side);
    auto a = fromFile->createThumbnailAtIndex(0, {side, false});
    auto b = fromMemory->createThumbnailAtIndex(0, {side, false});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    for (int y = 0; y < a->height(); y += 29) {
      for (int x = 0; x < a->width(); x += 31) ASSERT_EQ(a->pixelAt(x, y), b->pixelAt(x, y));
    }
  }
  // A file cut short after it was opened fails cleanly.
  fs::resize_file(path, 3u << 20);
  ns::Error error;
  EXPECT_EQ(fromFile->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::Malformed));
}

// Eight decodes of one file at once, each on a thread of its own, in a child process the parent
// measures (below): thumbnails of `OMVI_DECODE_CHILD_FILE` whose longer side is
// `OMVI_DECODE_CHILD_SIDE`, with the working and total limits the defaults divided by
// `OMVI_DECODE_CHILD_DIVISOR` when it is given. Skipped when run by itself.
TEST(DecodeBudgetChild, EightThumbnailsAtOnce) {
  const char* file = std::getenv("OMVI_DECODE_CHILD_FILE");
  const char* side = std::getenv("OMVI_DECODE_CHILD_SIDE");
  if (!file || !side) GTEST_SKIP() << "run by DecodeBudgetTest in a process of its own";
  if (const char* divisor = std::getenv("OMVI_DECODE_CHILD_DIVISOR")) {
    const std::uint64_t d = std::max(1, std::atoi(divisor));
    cg::DecodeLimits::setMaxWorkingBytes(cg::DecodeLimits::kDefaultMaxWorkingBytes / d);
    cg::DecodeLimits::setMaxTotalBytes(cg::DecodeLimits::kDefaultMaxTotalBytes / d);
  }
  std::vector<std::thread> threads;
  std::vector<int> widths(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto source = cg::ImageSource::createWithFile(file);
      auto thumb = source ? source->createThumbnailAtIndex(0, {std::atoi(side), true}) : nullptr;
      widths[static_cast<std::size_t>(i)] = thumb ? std::max(thumb->width(), thumb->height()) : 0;
    });
  }
  for (auto& t : threads) t.join();
  for (int width : widths) EXPECT_EQ(width, std::atoi(side));
}

// Runs the test `childTest` of DecodeBudgetChild in a new process of this program, started by
// exec, with `env` added to this process's environment, and gives its peak resident memory (the
// kernel's account, in bytes) and whether it passed.
struct ChildRun {
  bool passed = false;
  std::uint64_t peakBytes = 0;
  std::string output;
};

ChildRun runChild(const std::string& childTest, const std::vector<std::string>& extraEnv) {
  const fs::path log = omvi::testing::sandbox() / "child.txt";
  // Everything the child needs is made before the fork: after it only exec may run.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("ASAN_OPTIONS=") && !entry.starts_with("GTEST_")) env.push_back(entry);
  }
  // The sanitizer's quarantine would keep freed decodes resident and count them as the child's.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "quarantine_size_mb=8");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=DecodeBudgetChild." + childTest;
  char* argv[] = {program.data(), filter.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  }
  std::ifstream in(log);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A child that skipped ran nothing: it must say it passed a test.
  if (run.output.find("[  PASSED  ] 1 test") == std::string::npos) run.passed = false;
  return run;
}

ChildRun eightDecodesInAChild(const fs::path& file, int side, int divisor = 1) {
  return runChild(
      "EightThumbnailsAtOnce",
      {"OMVI_DECODE_CHILD_FILE=" + file.string(), "OMVI_DECODE_CHILD_SIDE=" + std::to_string(side),
       "OMVI_DECODE_CHILD_DIVISOR=" + std::to_string(divisor)});
}

TEST(DecodeBudgetTest, EightLargeProgressiveDecodesAtOnceShareOneBudget) {
  // The defaults let one decode just under the working limit through at a time: 11000 x 11000
  // at 4:4:4 is 726 MB of coefficients, and two would not fit the process's budget.
  static_assert(11000ull * 11000 * 3 * 2 < cg::DecodeLimits::kDefaultMaxWorkingBytes);
  static_assert(2 * 11000ull * 11000 * 3 * 2 > cg::DecodeLimits::kDefaultMaxTotalBytes);
  // The same at a quarter of the memory, limits, picture and thumbnails alike (zeroing 6 GB of
  // coefficients took most of a minute of CPU): 5500 x 5500 is 181 MB, just under a quarter of
  // the working limit; eight at once would hold about 1.5 GB, the quarter budget (320 MB) lets
  // them through one at a time.
  constexpr int kDivisor = 4;
  const fs::path path = omvi::testing::sandbox() / "progressive.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, 5500, 5500, {30, -10, 10}, false));
  ASSERT_LT(fs::file_size(path), 8u << 20);
  const ChildRun run = eightDecodesInAChild(path, 4096 / 2, kDivisor);
  ASSERT_TRUE(run.passed) << run.output;
  EXPECT_LT(run.peakBytes, (1600ull << 20) / kDivisor)
      << "peak of the child: " << (run.peakBytes >> 20) << " MB";
  RecordProperty("peak_mb", static_cast<int>(run.peakBytes >> 20));
}

TEST(DecodeBudgetTest, AGifWithAHugeScreenIsDecodedOnACanvasOfTheSizeAskedFor) {
  // Small frames in the corner of a 10000 x 10000 logical screen: a full canvas and a copy of
  // it would be 800 MB a decode.
  const fs::path path = omvi::testing::sandbox() / "screen.gif";
  ASSERT_TRUE(omvi::testing::image::writeGifOnALargeScreen(path, 10000));

  auto source = cg::ImageSource::createWithFile(path);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 10000);
  cg::DecodeBudget::resetPeak();
  auto thumb = source->createThumbnailAtIndex(0, {1000, false});
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width(), 1000);
  EXPECT_EQ(thumb->height(), 1000);
  // The frame is the top-left hundredth of the screen.
  EXPECT_TRUE(near(thumb->pixelAt(5, 5), cg::Pixel{255, 255, 255, 255}, 2));
  EXPECT_EQ(thumb->pixelAt(500, 500).a, 0);
  EXPECT_LT(cg::DecodeBudget::peakBytesInUse(), 40u << 20) << "a canvas twice the size asked for";
  // A large size asked for gets a canvas of about that size, not twice it.
  cg::DecodeBudget::resetPeak();
  auto large = source->createThumbnailAtIndex(0, {4096, false});
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->width(), 4096);
  EXPECT_LT(cg::DecodeBudget::peakBytesInUse(), 140u << 20);

  const ChildRun run = eightDecodesInAChild(path, 1000);
  ASSERT_TRUE(run.passed) << run.output;
  EXPECT_LT(run.peakBytes, 600ull << 20) << "peak of the child: " << (run.peakBytes >> 20) << " MB";
}

TEST(DecodeBudgetTest, AShareLargerThanTheWholeBudgetIsRefusedAndSharesAreGivenBack) {
  cg::DecodeLimits::setMaxTotalBytes(1000);
  {
    auto share = cg::DecodeBudget::reserve(600);
    ASSERT_TRUE(share);
    EXPECT_EQ(cg::DecodeBudget::bytesInUse(), 600u);
    auto moved = std::move(*share);
    EXPECT_EQ(cg::DecodeBudget::bytesInUse(), 600u);
  }
  EXPECT_EQ(cg::DecodeBudget::bytesInUse(), 0u);
  auto tooLarge = cg::DecodeBudget::reserve(1001);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().code, kTooLarge);
  // A decode that needs more than the whole budget is refused with the codec's error.
  const fs::path path = omvi::testing::sandbox() / "small.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, 64, 64, {}, false));
  ns::Error error;
  EXPECT_EQ(cg::ImageSource::createWithFile(path)->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, kTooLarge);
}

// Tells when a thread it is set on blocks on the clock.
class BlockSignal : public base::Clock::BlockingObserver {
 public:
  void willBlock() override {
    std::lock_guard lock(mutex);
    blocked = true;
    changed.notify_all();
  }
  void didUnblock() override {}

  std::mutex mutex;
  std::condition_variable changed;
  bool blocked = false;
  bool done = false;
};

// A hang guard on wall time: what the test waits for comes at once unless the fault is there.
constexpr auto kHangGuard = std::chrono::minutes(2);

TEST(DecodeBudgetTest, AThreadThatHeldAShareBeforeWaitsForRoomLikeAnyOther) {
  // Pool threads are reused: a thread whose earlier decode has ended holds nothing, and its next
  // share must wait for room as every other does.
  cg::DecodeLimits::setMaxTotalBytes(1000);
  cg::DecodeBudget::resetPeak();
  BlockSignal signal;
  bool firstEnded = false;
  bool mainHolds = false;
  std::uint64_t inUseOnceReserved = 0;
  std::thread decoder([&] {
    base::Clock::setBlockingObserver(&signal);
    { auto first = cg::DecodeBudget::reserve(600); }
    std::unique_lock lock(signal.mutex);
    firstEnded = true;
    signal.changed.notify_all();
    signal.changed.wait(lock, [&] { return mainHolds; });
    lock.unlock();
    auto second = cg::DecodeBudget::reserve(600);
    lock.lock();
    inUseOnceReserved = cg::DecodeBudget::bytesInUse();
    signal.done = true;
    signal.changed.notify_all();
    lock.unlock();
    base::Clock::setBlockingObserver(nullptr);
  });
  std::unique_lock lock(signal.mutex);
  signal.changed.wait(lock, [&] { return firstEnded; });
  auto held = cg::DecodeBudget::reserve(600);
  ASSERT_TRUE(held);
  mainHolds = true;
  signal.changed.notify_all();
  const bool settled =
      signal.changed.wait_for(lock, kHangGuard, [&] { return signal.blocked || signal.done; });
  const bool waited = signal.blocked && !signal.done;
  lock.unlock();
  held->release();
  decoder.join();
  EXPECT_TRUE(settled);
  EXPECT_TRUE(waited) << "the second share did not wait for the first to be given back";
  EXPECT_EQ(inUseOnceReserved, 600u);
  EXPECT_LE(cg::DecodeBudget::peakBytesInUse(), 1000u);
  EXPECT_EQ(cg::DecodeBudget::bytesInUse(), 0u);
}

TEST(DecodeBudgetTest, DecodesWaitingForRoomLeaveThePoolToOtherWork) {
  // More decodes than the pool keeps threads for work that blocks (eight a core), each waiting
  // for the share held here; then a task of other work, queued after them all.
  cg::DecodeLimits::setMaxTotalBytes(1000);
  cg::DecodeBudget::resetPeak();
  const int decodes = 8 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 2;
  auto held = cg::DecodeBudget::reserve(600);
  ASSERT_TRUE(held);
  struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    int granted = 0;
    int ended = 0;
    bool otherRan = false;
    int endedBeforeOther = -1;
  };
  auto progress = std::make_shared<Progress>();
  for (int i = 0; i < decodes; ++i) {
    dispatch::globalQueue()->async([progress] {
      auto share = cg::DecodeBudget::reserve(600);
      std::lock_guard lock(progress->mutex);
      if (share) ++progress->granted;
      ++progress->ended;
      progress->changed.notify_all();
    });
  }
  dispatch::globalQueue()->async([progress] {
    std::lock_guard lock(progress->mutex);
    progress->otherRan = true;
    progress->endedBeforeOther = progress->ended;
    progress->changed.notify_all();
  });
  std::unique_lock lock(progress->mutex);
  EXPECT_TRUE(progress->changed.wait_for(lock, kHangGuard, [&] { return progress->otherRan; }))
      << "other work never ran while decodes waited";
  EXPECT_EQ(progress->endedBeforeOther, 0);
  lock.unlock();
  held->release();
  lock.lock();
  EXPECT_TRUE(
      progress->changed.wait_for(lock, kHangGuard, [&] { return progress->ended == decodes; }));
  EXPECT_EQ(progress->granted, decodes);
  EXPECT_LE(cg::DecodeBudget::peakBytesInUse(), 1000u);
}

// Thirty-two decodes wait for room when the process begins to end: each is refused as cancelled,
// once, while the pool still runs, and the end then joins every worker within its limit. A process
// ends once: played in a child (below).
TEST(DecodeBudgetChild, TheEndRefusesWaitingShares) {
  if (!std::getenv("OMVI_DECODE_CHILD_END")) {
    GTEST_SKIP() << "run by DecodeBudgetTest in a process of its own";
  }
  constexpr int kDecodes = 32;
  cg::DecodeLimits::setMaxTotalBytes(1000);
  auto held = cg::DecodeBudget::reserve(600);
  ASSERT_TRUE(held);
  struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> answers = std::vector<int>(kDecodes, 0);
    int cancelled = 0;
    int total = 0;
  };
  auto answers = std::make_shared<Answers>();
  for (int i = 0; i < kDecodes; ++i) {
    dispatch::globalQueue()->async([answers, i] {
      auto share = cg::DecodeBudget::reserve(600);
      std::lock_guard lock(answers->mutex);
      ++answers->answers[static_cast<std::size_t>(i)];
      if (!share && share.error().code == static_cast<long>(cg::ImageErrorCode::Cancelled)) {
        ++answers->cancelled;
      }
      ++answers->total;
      answers->changed.notify_all();
    });
  }
  // Every one waits before the end begins.
  const auto guard = std::chrono::steady_clock::now() + kHangGuard;
  while (cg::DecodeBudget::sharesWaiting() < kDecodes && std::chrono::steady_clock::now() < guard) {
    std::this_thread::yield();
  }
  ASSERT_EQ(cg::DecodeBudget::sharesWaiting(), kDecodes);
  base::ProcessState::beginEnd();
  {
    std::unique_lock lock(answers->mutex);
    EXPECT_TRUE(
        answers->changed.wait_for(lock, kHangGuard, [&] { return answers->total == kDecodes; }));
    EXPECT_EQ(answers->cancelled, kDecodes);
    EXPECT_EQ(answers->answers, std::vector<int>(kDecodes, 1));
  }
  auto late = cg::DecodeBudget::reserve(10);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, static_cast<long>(cg::ImageErrorCode::Cancelled));
  held->release();
  EXPECT_TRUE(base::ProcessState::end(std::chrono::seconds(10)));
  std::lock_guard lock(answers->mutex);
  EXPECT_EQ(answers->total, kDecodes);
}

// A decode under way when the process begins to end gives up as cancelled rather than hold the
// exit for its seconds. Played in a child: a process ends once.
TEST(DecodeBudgetChild, TheEndGivesUpADecodeUnderWay) {
  const char* file = std::getenv("OMVI_DECODE_CHILD_RUNNING");
  if (!file) GTEST_SKIP() << "run by DecodeBudgetTest in a process of its own";
  ns::Error error;
  cg::ImageRef image;
  std::thread decode(
      [&] { image = cg::ImageSource::createWithFile(file)->createImageAtIndex(0, &error); });
  // The share is taken once the header is read, ahead of the seconds of scans and rows.
  const auto guard = std::chrono::steady_clock::now() + kHangGuard;
  while (cg::DecodeBudget::bytesInUse() == 0 && std::chrono::steady_clock::now() < guard) {
    std::this_thread::yield();
  }
  ASSERT_GT(cg::DecodeBudget::bytesInUse(), 0u);
  base::ProcessState::beginEnd();
  decode.join();
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::Cancelled))
      << error.localizedDescription();
  EXPECT_EQ(cg::DecodeBudget::bytesInUse(), 0u);
  EXPECT_TRUE(base::ProcessState::end(std::chrono::seconds(10)));
}

TEST(DecodeBudgetTest, TheEndOfTheProcessGivesUpADecodeUnderWay) {
  const fs::path file = omvi::testing::sandbox() / "running.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(file, 8000, 8000));
  const ChildRun run =
      runChild("TheEndGivesUpADecodeUnderWay", {"OMVI_DECODE_CHILD_RUNNING=" + file.string()});
  EXPECT_TRUE(run.passed) << run.output;
}

TEST(DecodeBudgetTest, TheEndOfTheProcessRefusesSharesStillWaiting) {
  const ChildRun run = runChild("TheEndRefusesWaitingShares", {"OMVI_DECODE_CHILD_END=1"});
  EXPECT_TRUE(run.passed) << run.output;
}

}  // namespace
