/*
 * Tests how iOS14GalleryAdapter registers with the shared photo library. Calling `adapatar`
 * records the authorization status at that moment and starts passing published changes to the
 * change block. An adapter that never calls it keeps NotDetermined and gets nothing, and releasing
 * the last owner ends delivery.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "picker/iOS14GalleryAdapter.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/PhotoLibrary.h"
#include "tests/support/ManualTime.h"

namespace {

// Pumps the loop until `done` holds or the time limit passes, two seconds by default, and returns
// whether it held.
bool pumpAdapter(const std::function<bool()>& done, double maxSeconds = 2) {
  return omvi::testing::pumpUntilSeconds(done, maxSeconds);
}

TEST(iOS14GalleryAdapterTest, KeepsItsRegistrationStatusAndHandsOnChangesUntilFreed) {
  auto& simulation = ph::LibrarySimulation::shared();
  // Set before registration, so the status recorded at `adapatar` is Limited.
  simulation.setStatus(ph::AuthorizationStatus::Limited);
  auto library = ph::PhotoLibrary::sharedPhotoLibrary();

  std::atomic<int> idleChanges{0};
  auto idle = std::make_shared<iOS14GalleryAdapter>();
  // This adapter has a block but never calls `adapatar`, so it acts as the control for
  // unregistered delivery.
  idle->setChangeBlock([&](const ph::Change&) { ++idleChanges; });

  std::atomic<int> changes{0};
  auto adapter = std::make_shared<iOS14GalleryAdapter>();
  adapter->setChangeBlock([&](const ph::Change& change) {
    // Counts only changes with `visibilityChanged` set, which every published change in this test
    // has.
    if (change.visibilityChanged) ++changes;
  });
  adapter->adapatar();
  EXPECT_EQ(adapter->status(), ph::AuthorizationStatus::Limited);

  library->publishChange(ph::Change{{}, true});
  ASSERT_TRUE(pumpAdapter([&] { return changes.load() == 1; }));

  // The status changes after registration, yet the adapter keeps reporting the value it recorded
  // then.
  simulation.setStatus(ph::AuthorizationStatus::Authorized);
  library->publishChange(ph::Change{{}, true});
  ASSERT_TRUE(pumpAdapter([&] { return changes.load() == 2; }));
  EXPECT_EQ(adapter->status(), ph::AuthorizationStatus::Limited) << "not refreshed";

  EXPECT_EQ(idle->status(), ph::AuthorizationStatus::NotDetermined);
  EXPECT_EQ(idleChanges.load(), 0) << "never registered, hears nothing";

  // Freed: unregistered, later changes reach nobody.
  adapter.reset();
  library->publishChange(ph::Change{{}, true});
  pumpAdapter([] { return false; }, 0.5);
  EXPECT_EQ(changes.load(), 2);
}

}  // namespace
