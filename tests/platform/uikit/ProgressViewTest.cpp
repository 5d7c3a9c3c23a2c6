/*
 * Tests that a 100 x 4 progress view clamps its progress to the range 0 to 1. Rendered at scale 1,
 * the view fills red from the left over a blue track, with one red column per percent (0.25 gives
 * 25 columns).
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/ProgressView.h"
#include "platform/uikit/Renderer.h"

namespace {

TEST(ProgressViewTest, FillsFromTheLeftByTheProgressKeptWithinZeroToOne) {
  auto progress = std::make_shared<ui::ProgressView>(cg::Rect{{0, 0}, {100, 4}});
  progress->setProgressTintColor(ui::Color::redColor());
  progress->setTrackTintColor(ui::Color::blueColor());
  struct Case {
    float set;
    float kept;
    int redColumns;
  };
  // Each case gives the value set, the value kept after clamping, and the expected number of red
  // columns along pixel row y = 2. Every other column must be track blue.
  for (const auto& c : {Case{0.25f, 0.25f, 25}, Case{-1, 0, 0}, Case{7, 1, 100}}) {
    SCOPED_TRACE(c.set);
    progress->setProgress(c.set, true);
    EXPECT_EQ(progress->progress(), c.kept);
    auto image = ui::Renderer::imageOfView(*progress, 1);
    ASSERT_TRUE(image);
    int red = 0;
    for (int x = 0; x < 100; ++x) {
      auto p = image->CGImage()->pixelAt(x, 2);
      if (p == cg::Pixel{255, 0, 0, 255}) {
        ++red;
      } else {
        EXPECT_EQ(p, (cg::Pixel{0, 0, 255, 255})) << x;
      }
    }
    EXPECT_EQ(red, c.redColumns);
  }
  // The fitted size keeps the offered width, but the height is always kHeight.
  EXPECT_EQ(progress->sizeThatFits({200, 50}), (cg::Size{200, ui::ProgressView::kHeight}));
}

}  // namespace
