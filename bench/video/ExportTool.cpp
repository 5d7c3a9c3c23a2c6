// The edited-video export as one command, for whole-process timing beside ffmpeg:
//   video_export INPUT.mp4 OVERLAY.png|- OUTPUT.mp4 START DURATION [FILTER [MUSIC]]
// cuts START..START+DURATION seconds of the input, keeps its sound and burns in the overlay
// stretched over the frame (none for "-"), through MZFilterVideoExportSession; FILTER is a filter
// type (0 none, 11 Invert), MUSIC a song laid under the sound.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "editor/toolkit/MZFilterSuite.h"
#include "editor/video/MZFilterVideoExportSession.h"
#include "platform/avfoundation/Asset.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc > 8) {
    std::fprintf(
        stderr,
        "usage: video_export INPUT.mp4 OVERLAY.png|- OUTPUT.mp4 START DURATION [FILTER [MUSIC]]\n");
    return 2;
  }
  base::Clock::useReal();
  auto session = MZFilterVideoExportSession::sessionWithURL(ns::Url::fileUrlWithPath(argv[1]));
  const std::int32_t timescale = session->asset()->duration().timescale;
  if (timescale <= 0) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  session->setTimeRange(
      av::TimeRange::make(av::Time::makeWithSeconds(std::atof(argv[4]), timescale),
                          av::Time::makeWithSeconds(std::atof(argv[5]), timescale)));
  if (std::string(argv[2]) != "-") {
    auto overlay = ui::Image::imageWithContentsOfFile(argv[2]);
    if (!overlay) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    auto view = std::make_shared<ui::ImageView>(overlay);
    view->setFrame({0, 0, overlay->size().width, overlay->size().height});
    session->setOverlayView(view);
  }
  if (argc > 6) session->setFilter(MZFilterSuiteFilterForType(std::strtoul(argv[6], nullptr, 10)));
  if (argc > 7) session->setAudioUrls({ns::Url::fileUrlWithPath(argv[7])});
  session->setOutputURL(std::filesystem::path(argv[3]));
  bool done = false, failed = false;
  session->exportAsynchronouslyWithCompletionHandler([&](std::optional<ns::Error> error) {
    if (error) std::fprintf(stderr, "%s\n", error->description().c_str());
    failed = error.has_value();
    done = true;
  });
  dispatch::MainLoopDriver::pumpUntil([&] { return done; }, {}, std::chrono::hours(1));
  return failed || !done ? 1 : 0;
}
