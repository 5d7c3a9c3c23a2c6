// The camera in-process: the frame-close hook and the class method the navigator asks.
#include <gtest/gtest.h>

#include <filesystem>

#include "picker/PGCameraOption.h"
#include "platform/avfoundation/CaptureDevice.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CameraSimulation.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "plugins/camera/PGCamera.h"
#include "plugins/camera/PGImagePickerController.h"
#include "plugins/camera/Registration.h"
#include "testing/PluginHarness.h"
#include "tests/plugins/camera/CameraFixtures.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WorkFileKills.h"

namespace {

// Opens the camera, waits until the picker is on screen, then calls the frame-close hook with the
// harness page. The picker must be dismissed, the plug-in must drop its pending operation and
// picker, the picker's delegate must be cleared, and the callback must stay unanswered even after
// a further wait.
TEST(PGCameraTest, ClosingThePageDismissesTheCameraWithoutAnAnswer) {
  omvi::testing::PluginHarness harness;
  plugins::camera::registerClasses();
  // A small photo is written into the sandbox and set as what the simulated rear camera captures,
  // so the picker has a photo to take.
  auto photo = omvi::testing::sandbox() / "rear.jpg";
  camera_test::writePhoto(photo, 40, 30, 1);
  ui::CameraSimulation::shared().setPhotoFile(ui::CameraSimulation::Device::Rear, photo);

  harness.exec("Camera", "captureImage", {"cb1", Json::object()});
  auto camera = harness.plugin<PGCamera>("Camera");
  ASSERT_TRUE(camera);
  // Presentation happens on later turns of the loop. The test first pumps until the plug-in
  // records an operation, then pumps with a two-second limit until the picker has a presenting
  // controller.
  ASSERT_TRUE(harness.pumpUntil([&] { return camera->hasPendingOperation(); }));
  auto picker = camera->pickerController();
  ASSERT_TRUE(picker);
  harness.pumpUntil([&] { return picker->presentingViewController() != nullptr; },
                    std::chrono::seconds(2));
  ASSERT_TRUE(picker->presentingViewController());

  // The hook is the only trigger here: nothing is taken or cancelled on the picker itself.
  camera->onAppFrameWillClose(harness.page());
  harness.pumpUntil([&] { return picker->presentingViewController() == nullptr; },
                    std::chrono::seconds(2));
  EXPECT_EQ(picker->presentingViewController(), nullptr);
  EXPECT_FALSE(camera->hasPendingOperation());
  EXPECT_EQ(camera->pickerController(), nullptr);
  // The delegate is checked as well as the plug-in's fields, so a late picker callback has nowhere
  // to report.
  EXPECT_EQ(picker->imagePickerDelegate(), nullptr);
  // The predicate never holds, so this runs the loop for the full three seconds. That gives any
  // late answer to cb1 time to arrive before the emptiness check.
  harness.pumpUntil([] { return false; }, std::chrono::seconds(3));
  EXPECT_TRUE(harness.answers("cb1").empty());
}

// The same plug-in instance must survive a failed presentation. The first call is answered once,
// with status 2 and "device busy", and nothing is left pending. A later call, once the view is
// back, must open the picker and answer a photo.
TEST(PGCameraTest, ACameraThatCouldNotBeShownAnswersAtOnceAndLeavesTheDeviceFree) {
  omvi::testing::PluginHarness harness;
  plugins::camera::registerClasses();
  auto photo = omvi::testing::sandbox() / "rear.jpg";
  camera_test::writePhoto(photo, 40, 30, 1);
  ui::CameraSimulation::shared().setPhotoFile(ui::CameraSimulation::Device::Rear, photo);
  auto camera = harness.plugin<PGCamera>("Camera");
  ASSERT_TRUE(camera);

  // The page's controller is off screen, so nothing can be presented on it.
  auto hostView = harness.hostController()->view();
  auto parent = hostView->superview();
  ASSERT_TRUE(parent);
  // With the host view out of the hierarchy, the page's controller has nothing to present on.
  hostView->removeFromSuperview();
  harness.exec("Camera", "captureImage", {"cb1", Json::object()});
  harness.pumpUntil([&] { return !harness.answers("cb1").empty(); }, std::chrono::seconds(2));
  auto first = harness.answers("cb1");
  ASSERT_EQ(first.size(), 1u) << "the call is answered at once";
  EXPECT_EQ(first[0].status(), 2);
  EXPECT_EQ(first[0].message().value("message", ""), "device busy");
  EXPECT_FALSE(camera->hasPendingOperation());
  EXPECT_EQ(camera->pickerController(), nullptr);

  // Back on screen, the next capture opens the camera and answers its photo.
  parent->addSubview(hostView);
  harness.exec("Camera", "captureImage", {"cb2", Json::object()});
  ASSERT_TRUE(harness.pumpUntil([&] { return camera->hasPendingOperation(); }));
  auto picker = camera->pickerController();
  ASSERT_TRUE(picker);
  harness.pumpUntil([&] { return picker->presentingViewController() != nullptr; },
                    std::chrono::seconds(2));
  ASSERT_TRUE(picker->presentingViewController());
  // Taking the picture ends the capture. It is answered with status 1 and a message text
  // containing "photo_".
  picker->takePicture();
  ASSERT_TRUE(harness.pumpUntil([&] { return !harness.answers("cb2").empty(); }));
  auto second = harness.answers("cb2");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].status(), 1);
  EXPECT_NE(second[0].message().get<std::string>().find("photo_"), std::string::npos);
  // cb1 still holds exactly one answer, so the failed call was not answered again by the later
  // capture.
  EXPECT_EQ(harness.answers("cb1").size(), 1u) << "the first call heard nothing more";
}

// Each AuthorizationStatus set on the capture device maps to a text from the class method and a
// number from the instance's authorizeStatus. Restricted and Denied share both results, "denied"
// and 1.
TEST(PGCameraTest, PermissionTextsAndHookStatus) {
  omvi::testing::PluginHarness harness;
  plugins::camera::registerClasses();
  auto camera = harness.plugin<PGCamera>("Camera");
  ASSERT_TRUE(camera);
  struct Case {
    av::AuthorizationStatus status;
    const char* text;
    int hook;
  };
  for (const Case& c : {Case{av::AuthorizationStatus::NotDetermined, "notDetermined", 0},
                        Case{av::AuthorizationStatus::Restricted, "denied", 1},
                        Case{av::AuthorizationStatus::Denied, "denied", 1},
                        Case{av::AuthorizationStatus::Authorized, "authorized", 3}}) {
    av::CaptureDevice::setAuthorizationStatus(c.status);
    EXPECT_EQ(PGCamera::authorizationStatusForVideoType(), c.text);
    EXPECT_EQ(camera->authorizeStatus(), c.hook);
  }
  EXPECT_FALSE(harness.execSyncJson("Camera", "getCamera", Json::array()));
}

TEST(PGCameraTest, APhotoKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  // The test only runs in a process of its own and returns without any check otherwise.
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const auto folder = omvi::testing::sandbox() / "photos";
  const auto path = folder / "photo_1.jpg";
  std::filesystem::create_directories(folder);
  const auto source = omvi::testing::sandbox() / "rear.jpg";
  camera_test::writePhoto(source, 640, 480, 1);
  auto image = ui::Image::imageWithContentsOfFile(source);
  ASSERT_TRUE(image);
  // An empty JSON object gives the options the write uses when a page passes none.
  auto option = PGCameraOption::optionWithJSON(Json::object());
  // The helper gets the photo write, the folder to inspect for work files, and a cleanup that
  // removes the finished photo between rounds.
  omvi::testing::expectNoWorkFilesAfterKills(
      "a camera photo", [&] { return PGCamera::writePhoto(image, *option, path.string()); }, folder,
      [&] { std::filesystem::remove(path); });
}

}  // namespace
