#include "runtime/kit/PGNativeImageSliderView.h"

#include <gtest/gtest.h>

#include "platform/uikit/Registration.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"

namespace {

// The slider's paging scroll view: its first subview.
std::shared_ptr<ui::ScrollView> scrollOf(const PGNativeImageSliderView& slider) {
  const auto& subviews = slider.view()->subviews();
  return subviews.empty() ? nullptr : std::dynamic_pointer_cast<ui::ScrollView>(subviews[0]);
}

// A full-screen slider fills what holds it whatever its styles place; another one sits where
// they say. Either way the pages take the slider's width, also when the holder's size changes.
TEST(PGNativeImageSliderViewTest, FullscreenFillsTheHolderElseTheStylesPlaceIt) {
  ui::registerClasses();
  const Json styles = {{"left", "10px"}, {"top", "20px"}, {"width", "100px"}, {"height", "50px"}};
  const struct {
    Json fullscreen;
    cg::Rect wide, narrow;
  } cases[] = {
      {true, {{0, 0}, {375, 667}}, {{0, 0}, {200, 300}}},
      {false, {{10, 20}, {100, 50}}, {{10, 20}, {100, 50}}},
      {Json(), {{10, 20}, {100, 50}}, {{10, 20}, {100, 50}}},
      {"yes", {{10, 20}, {100, 50}}, {{10, 20}, {100, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fullscreen.dump());
    Json options = styles;
    options["images"] = {"_doc/a.png", "_doc/b.png", "_doc/c.png"};
    if (!c.fullscreen.is_null()) options["fullscreen"] = c.fullscreen;
    auto slider = PGNativeImageSliderView::initWithOptions(options);
    EXPECT_EQ(slider->isFullscreen(), c.fullscreen == Json(true));
    auto holder = std::make_shared<ui::View>(cg::Rect{{0, 0}, {375, 667}});
    holder->addSubview(slider->view());
    for (const auto& [bounds, want] :
         {std::pair{holder->bounds(), c.wide}, std::pair{cg::Rect{{0, 0}, {200, 300}}, c.narrow}}) {
      slider->layoutInBounds(bounds);
      EXPECT_EQ(slider->view()->frame(), want);
      auto scroll = scrollOf(*slider);
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->frame(), (cg::Rect{{0, 0}, want.size}));
      EXPECT_DOUBLE_EQ(scroll->contentSize().width, 3 * want.width());
    }
  }
}

}  // namespace
