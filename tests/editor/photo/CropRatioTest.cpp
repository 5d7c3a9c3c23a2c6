/*
 * Checks how QNScaleSizeModel reduces a width and height to their smallest whole-number ratio,
 * leaving both sides as given when the smaller one is below 1. It also checks that the model and
 * the MZExtraAspectRatio factories answer the MZExtraAspectRatioProtocol members from their stored
 * values and defaults.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "editor/photo/MZExtraAspectRatio.h"
#include "editor/photo/QNScaleSizeModel.h"

namespace {

// One table row: the input size and the pair that both static reducers must return for it.
struct Reduction {
  std::int32_t width, height;
  std::int32_t aspectWidth, aspectHeight;
};

TEST(QNScaleSizeModelTest, ReducesToTheSmallestRatioAndPassesNonPositiveSidesThrough) {
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  // For example, 1920 and 1080 share 120, so they reduce to 1920/120 = 16 and 1080/120 = 9; max
  // and max - 1 are consecutive, so they share no factor and come back unchanged.
  const Reduction cases[] = {
      {600, 400, 3, 2},
      {400, 600, 2, 3},
      {1080, 1080, 1, 1},
      {7, 5, 7, 5},
      {1, 1, 1, 1},
      {1920, 1080, 16, 9},
      // Coprime values near the top of the range answer at once.
      {max, max - 1, max, max - 1},
      {max, max, 1, 1},
      // A smaller side below 1 leaves the width (first) and height (second) as given.
      {0, 400, 0, 400},
      {600, 0, 600, 0},
      {-6, 4, -6, 4},
      {6, -4, 6, -4},
      {-6, -4, -6, -4},
      {std::numeric_limits<std::int32_t>::min(), 10, std::numeric_limits<std::int32_t>::min(), 10},
  };
  for (const auto& c : cases) {
    // The loop runs one set of assertions for every row, so the trace names the failing input
    // size.
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(QNScaleSizeModel::aspectWidth(c.width, c.height), c.aspectWidth);
    EXPECT_EQ(QNScaleSizeModel::aspectHeight(c.width, c.height), c.aspectHeight);
  }
}

TEST(QNScaleSizeModelTest, AnswersThePresetMembersFromItsOwnProperties) {
  QNScaleSizeModel model;
  // Reading through a const protocol reference checks what the protocol members answer, not the
  // qn_ fields themselves.
  const MZExtraAspectRatioProtocol& preset = model;
  // A default-built model answers width 0, no delimiter and auto off.
  EXPECT_EQ(preset.mz_aspectWidth(), 0);
  EXPECT_FALSE(preset.mz_aspectDelimiter().has_value());
  EXPECT_FALSE(preset.autoAspectRatio());

  // Reducing 600 by 400 stores 3 and 2, which the protocol members then return.
  model.qn_aspectWidth = QNScaleSizeModel::aspectWidth(600, 400);
  model.qn_aspectHeight = QNScaleSizeModel::aspectHeight(600, 400);
  model.qn_aspectDelimiter = ":";
  model.qn_autoAspectRatio = true;
  EXPECT_EQ(preset.mz_aspectWidth(), 3);
  EXPECT_EQ(preset.mz_aspectHeight(), 2);
  EXPECT_EQ(preset.mz_aspectDelimiter(), ":");
  EXPECT_TRUE(preset.autoAspectRatio());
}

TEST(MZExtraAspectRatioTest, FactoriesDefaultTheDelimiterAndTheAutoFlag) {
  // With only width and height given, the factory sets the delimiter to "x" and the auto flag to
  // true.
  auto plain = MZExtraAspectRatio::extraAspectRatioWithWidth(16, 9);
  EXPECT_EQ(plain->mz_aspectWidth(), 16);
  EXPECT_EQ(plain->mz_aspectHeight(), 9);
  EXPECT_EQ(plain->mz_aspectDelimiter(), "x");
  EXPECT_TRUE(plain->autoAspectRatio());

  auto fixed = MZExtraAspectRatio::extraAspectRatioWithWidth(4, 3, false);
  EXPECT_EQ(fixed->mz_aspectDelimiter(), "x");
  EXPECT_FALSE(fixed->autoAspectRatio());

  // An explicit std::nullopt delimiter still comes back as "x".
  auto withNone = MZExtraAspectRatio::extraAspectRatioWithWidth(4, 3, std::nullopt, true);
  EXPECT_EQ(withNone->mz_aspectDelimiter(), "x");

  // A negative width is stored as given, with no reduction or check.
  auto colon = MZExtraAspectRatio::extraAspectRatioWithWidth(-2, 1, ":", false);
  EXPECT_EQ(colon->mz_aspectWidth(), -2);
  EXPECT_EQ(colon->mz_aspectDelimiter(), ":");
  EXPECT_FALSE(colon->autoAspectRatio());
}

}  // namespace
