// A wait until idle waits for what the screen still awaits without input (animations, short
// delayed work, pictures loading): a screenshot after it is the same at any load, on either clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

// Named: the unity build joins this file with others that have helpers of the same names.
namespace idle_wait {

namespace fs = std::filesystem;
using omvi::testing::line;
using omvi::testing::PageScript;

// The default device is 375 points wide. The crop editor fits the examples' orange photo (3:2)
// from 258 to 510 points down; the 600 × 400 crop area inside it leaves a band of the photo
// above it, which the grid dims once crop mode has settled.
constexpr double kWidthPoints = 375;
constexpr double kBandY = 264;
constexpr double kInsideY = 380;
constexpr double kMiddleX = 187.5;

int luma(const cg::Pixel& p) { return (p.r * 299 + p.g * 587 + p.b * 114) / 1000; }

// Busy loops on every core while it lives, so that the app under test runs on a loaded machine.
class MachineLoad {
 public:
  MachineLoad() {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      spinners_.emplace_back([this] {
        std::uint64_t spins = 0;
        while (!stop_.load(std::memory_order_relaxed)) ++spins;
        sink_.fetch_add(spins);
      });
    }
  }
  ~MachineLoad() {
    stop_.store(true);
    for (auto& spinner : spinners_) spinner.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> spinners_;
};

struct Case {
  const char* name;
  bool manualClock;
  bool loaded;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class IdleWaitHostAppTest : public ::testing::TestWithParam<Case> {};

TEST_P(IdleWaitHostAppTest, TheCropEditorIsDimmedOutsideTheCropAfterAWaitUntilIdle) {
  const Case& c = GetParam();
  const fs::path root = omvi::testing::sandbox();
  const fs::path shot = root / "crop.png";
  const Json device = {
      {"permissions", {{"photos", "authorized"}}},
      {"photoLibrary",
       {{"seed", (fs::path(OMVI_SOURCE_DIR) / "examples" / "media" / "library").string()}}}};
  // No time passes but what the waits let pass; they get all they may need on a slow machine.
  const Json idle = {{"wait", "idle"}, {"timeout", 120}};
  // On the manual clock the script lets the time pass that the screen's animations take.
  const PageScript settle = c.manualClock ? line({{"advance", 2}}) + line(idle) : line(idle);
  const PageScript script =
      line({{"exec", "Gallery"},
            {"action", "pick"},
            {"args", {"crop", {{"crop", {{"width", 600}, {"height", 400}}}}}}}) +
      settle + line({{"tap", {{"in", {{"class", "QNKVAssetCell"}}}, {"at", {0.3, 0.75}}}}}) +
      settle + line({{"screenshot", shot.string()}});
  omvi::testing::HostRun run;
  {
    std::optional<MachineLoad> load;
    if (c.loaded) load.emplace();
    run = script.play({.manualClock = c.manualClock, .device = device, .waitForIdle = false});
  }
  ASSERT_EQ(run.status, 0) << run.output() << run.errors;
  auto source = cg::ImageSource::createWithFile(shot);
  auto image = source ? source->createImageAtIndex(0) : nullptr;
  ASSERT_TRUE(image);
  const double scale = image->width() / kWidthPoints;
  auto at = [&](double x, double y) {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  };
  const cg::Pixel inside = at(kMiddleX, kInsideY);
  const cg::Pixel band = at(kMiddleX, kBandY);
  EXPECT_GT(inside.r, 200) << "the photo inside the crop, orange";
  EXPECT_GT(inside.g, 120);
  EXPECT_GT(luma(band), 40) << "the photo shows above the crop";
  EXPECT_LT(luma(band) * 4, luma(inside) * 3) << "and is dimmed there";
}

INSTANTIATE_TEST_SUITE_P(Clocks, IdleWaitHostAppTest,
                         ::testing::Values(Case{"ManualClock", true, false},
                                           Case{"RealClockUnderLoad", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace idle_wait
