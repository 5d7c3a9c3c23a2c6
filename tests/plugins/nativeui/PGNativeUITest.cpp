// The native UI plug-in in process: what its release does to the pop-ups it still has open.
#include "plugins/nativeui/PGNativeUI.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Json.h"
#include "platform/uikit/ViewController.h"
#include "plugins/nativeui/Registration.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "testing/PluginHarness.h"

namespace {

using omvi::testing::PluginHarness;

TEST(PGNativeUITest, ReleasingThePluginTakesItsSheetsAwayWithoutAnswering) {
  PluginHarness harness;
  plugins::nativeui::registerClasses();
  auto page = harness.openPage("second");
  const Json sheet = {{"title", "Pick"}, {"cancel", "Cancel"}, {"buttons", {{{"title", "A"}}}}};
  ASSERT_TRUE(harness.exec("NativeUI", "actionSheet", Json::array({nullptr, {sheet, "s1", "id1"}}),
                           page)
                  .ok());
  harness.drain();
  std::weak_ptr<PGNativeUI> plugin = harness.plugin<PGNativeUI>("NativeUI", page);
  ASSERT_FALSE(plugin.expired());
  EXPECT_EQ(plugin.lock()->openPopUpCount(), 1u);
  ASSERT_NE(harness.hostController()->presentedViewController(), nullptr);

  page->close();
  page.reset();
  harness.drain();
  EXPECT_TRUE(plugin.expired());
  EXPECT_EQ(harness.hostController()->presentedViewController(), nullptr);
  EXPECT_TRUE(harness.answers("s1").empty());
}

}  // namespace
