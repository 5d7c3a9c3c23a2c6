#include <gtest/gtest.h>

#include <filesystem>

#include "app/EditingResources.h"
#include "editor/video/MZVideoClipToolbar.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

// Implements only the confirm report.
class FinishOnly : public MZVideoClipToolbarDelegate {
 public:
  int finished = 0;
  void mz_videoClipToolbarDidFinish(MZVideoClipToolbar&) override { ++finished; }
};

TEST(MZVideoClipToolbarTest, TwoImageButtonsReportOnlyToWhatTheDelegateImplements) {
  fs::path app = omvi::testing::sandbox() / "App.app";
  fs::create_directories(app);
  app::installEditingResources(app);

  auto toolbar = MZVideoClipToolbar::create({{0, 0}, {320, 44}});
  EXPECT_EQ(toolbar->oKButtonTitleColorNormal(), ui::Color::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1));
  auto cancel = toolbar->cancelButton();
  auto confirm = toolbar->confirmButton();
  ASSERT_TRUE(cancel && confirm);
  EXPECT_EQ(cancel->frame(), (cg::Rect{{10, 0}, {44, 44}}));
  EXPECT_EQ(confirm->frame(), (cg::Rect{{266, 0}, {44, 44}}));
  EXPECT_TRUE(cancel->imageForState(ui::kControlStateNormal));
  EXPECT_TRUE(confirm->imageForState(ui::kControlStateHighlighted));
  EXPECT_EQ(confirm->imageForState(ui::kControlStateHighlighted),
            confirm->imageForState(ui::kControlStateSelected));

  auto delegate = std::make_shared<FinishOnly>();
  toolbar->setDelegate(delegate);
  cancel->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(delegate->finished, 0);
  confirm->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(delegate->finished, 1);
  // Without a delegate the buttons do nothing.
  delegate.reset();
  confirm->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
}

}  // namespace
