// The video editor's OK on a whole edit, timed:
//   video_editor_ok INPUT.mp4 MUSIC.m4a START END
// opens the editor on INPUT in a window with MUSIC as a background track, trims START..END,
// writes "HELLO" with the text bar and places an image sticker, then taps OK and prints the
// seconds from OK to the edit reaching the editor's delegate (the export the editor starts,
// and the preview and poster of the result).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/EditingResources.h"
#include "app/Registration.h"
#include "editor/toolkit/MZTextBar.h"
#include "editor/video/MZVideoEdit.h"
#include "editor/video/MZVideoEditingController.h"
#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UrlObject.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"

namespace fs = std::filesystem;

namespace {

// Records whichever answer the editor gives. On cancel, answered becomes true but edit stays null,
// and main treats that as an edit that did not finish.
class Answer : public MZVideoEditingControllerDelegate {
 public:
  bool answered = false;
  std::shared_ptr<MZVideoEdit> edit;
  bool implementsDidCancel() const override { return true; }
  void mz_VideoEditingControllerDidCancel(MZVideoEditingController&) override { answered = true; }
  void mz_VideoEditingController_didFinishPhotoEdit(MZVideoEditingController&,
                                                    std::shared_ptr<MZVideoEdit> e) override {
    edit = std::move(e);
    answered = true;
  }
};

// Pumps the main loop until done holds or the timeout passes. main reads a false result as a
// timeout.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout) {
  return dispatch::MainLoopDriver::pumpUntil(done, {}, timeout);
}

// A 240 × 240 sticker: an opaque square with a transparent border.
std::shared_ptr<ui::Image> stickerImage() {
  const int side = 240;
  // The buffer starts at zero, so the 40-pixel border stays fully zero. Only the inner 160 × 160
  // square gets the packed pixel value, and each row is 240 × 4 = 960 bytes.
  std::vector<std::uint32_t> pixels(side * side, 0);
  for (int y = 40; y < side - 40; ++y) {
    for (int x = 40; x < side - 40; ++x) pixels[y * side + x] = 0xFFE03020u;
  }
  return ui::Image::imageWithCGImage(cg::Image::createWithPixels(
      side, side, reinterpret_cast<const std::uint8_t*>(pixels.data()), side * 4));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: video_editor_ok INPUT.mp4 MUSIC.m4a START END\n");
    return 2;
  }
  // Paths are made absolute because file URLs are built from them after the home directory
  // changes.
  const fs::path input = fs::absolute(argv[1]), music = fs::absolute(argv[2]);
  const double start = std::atof(argv[3]), end = std::atof(argv[4]);
  // The real clock is used because the OK-to-answer time is measured in wall time with
  // steady_clock.
  base::Clock::useReal();
  // The home folder is named after the process id, so concurrent runs get separate sandboxes.
  const fs::path home =
      fs::temp_directory_path() / ("video_editor_ok-" + std::to_string(::getpid()));
  fs::create_directories(home);
  base::ProcessState::setHomeDirectory(home);
  // Resources are installed into App.app before it becomes the main bundle and the app classes are
  // registered.
  app::installEditingResources(home / "App.app");
  ns::Bundle::setMainBundlePath(home / "App.app");
  app::registerClasses();

  ui::Driver driver;
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto answer = std::make_shared<Answer>();
  auto editor = std::make_shared<MZVideoEditingController>();
  editor->setVideoURL(ns::Url::fileUrlWithPath(input), nullptr);
  // The music goes in as the background track: an attribute dictionary holding an array with one
  // URL object.
  editor->setOperationAttrs(std::make_shared<objc::Dictionary>(std::vector<objc::Dictionary::Entry>{
      {MZVideoEditAudioUrlsAttributeName,
       std::make_shared<objc::Array>(std::vector<objc::Id>{
           std::make_shared<ns::UrlObject>(ns::Url::fileUrlWithPath(music))})}}));
  editor->setDelegate(answer);
  auto navigation = std::make_shared<ui::NavigationController>(editor);
  navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  navigation->setNavigationBarHidden(true);
  root->presentViewController(navigation, false);

  auto clipping = editor->editingView()->clippingView();
  // A positive total duration means the clipping view has loaded the input. If that does not
  // happen within 60 seconds, the tool reports it cannot play the file.
  if (!pumpUntil([&] { return clipping->totalDuration() > 0; }, std::chrono::seconds(60))) {
    std::fprintf(stderr, "cannot play %s\n", input.c_str());
    return 1;
  }
  // The trim, as the strip's handles leave it.
  clipping->setStartTime(start);
  clipping->setEndTime(end);
  // save commits the start and end just set.
  clipping->save();

  // Opens the text tool, then lets 0.3 s of driver time pass before the text bar is looked up by
  // its tag.
  editor->mz_editToolbar_mainDidSelectAtIndex(*editor->editToolbar(), MZEditToolbarType_text);
  driver.advance(0.3);
  auto textBar = std::dynamic_pointer_cast<MZTextBar>(
      editor->view()->viewWithTag(MZVideoEditingController::kTextBarTag));
  // Fails if the text bar is missing or typing "HELLO" does not succeed.
  if (!textBar || !driver.typeText("HELLO")) {
    std::fprintf(stderr, "no text bar to type in\n");
    return 1;
  }
  textBar->finishButtonClick();
  driver.advance(0.3);

  editor->mz_editToolbar_mainDidSelectAtIndex(*editor->editToolbar(), MZEditToolbarType_sticker);
  driver.advance(0.3);
  // Hands the sticker over as if it had been picked in the sticker bar, then lets another 0.3 s
  // pass before OK.
  editor->mz_stickerBar_didSelectImage(*editor->stickerBar(), stickerImage());
  driver.advance(0.3);

  // The clock starts just before OK, so the setup above is not counted.
  const auto ok = std::chrono::steady_clock::now();
  editor->finishButtonClick();
  // Waits up to an hour. A timeout, a cancel (null edit) or an edit without a final URL all count
  // as failure.
  if (!pumpUntil([&] { return answer->answered; }, std::chrono::seconds(3600)) || !answer->edit ||
      !answer->edit->editFinalURL()) {
    std::fprintf(stderr, "the edit did not finish\n");
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - ok).count();
  // Prints the seconds to three decimals, followed by the result's path.
  std::printf("%.3f %s\n", seconds, answer->edit->editFinalURL()->path().c_str());
  editor->editingView()->pauseVideo();
  return 0;
}
