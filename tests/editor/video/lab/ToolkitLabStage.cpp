// The lab's video stage: the clipping view in a plain controller, edited through the editing
// calls and its setters, and the video editor's result object.
#include <functional>
#include <memory>
#include <utility>

#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZMECommon.h"
#include "editor/video/MZVideoClippingView.h"
#include "platform/avfoundation/Player.h"
#include "platform/uikit/ViewController.h"

#include "editor/video/MZVideoEdit.h"
#include "platform/avfoundation/Asset.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/PGMethod.h"
#include "tests/editor/photo/lab/LabInput.h"
#include "tests/editor/video/lab/ToolkitLab.h"

namespace {

// The labs read their [callback id, options] arguments one way.
using photo_lab::Input;
using photo_lab::inputOf;

// An image's size in points as [width, height], or null with no image.
Json sizeOf(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  return Json::array({image->size().width, image->size().height});
}

}  // namespace

// "url" is optional. When it is missing the edit object gets no exported URL; when present it must
// name a readable file, or the call is refused.
void omvi::testing::ToolkitLab::videoEdit(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto src = toolkit_lab::readableFile(in.options, appContext());
  if (!src) return refuse(in.callbackId, "no video at \"src\"");
  std::optional<ns::Url> exported;
  if (in.options.contains("url")) {
    auto url = toolkit_lab::readablePathIn(in.options["url"], appContext());
    if (!url) return refuse(in.callbackId, "no file at \"url\"");
    exported = ns::Url::fileUrlWithPath(*url);
  }
  MZVideoEdit edit(av::Asset::assetWithPath(*src), exported, nullptr);
  answer(in.callbackId, {{"duration", edit.duration()},
                         {"preview", sizeOf(edit.editPreviewImage())},
                         {"poster", sizeOf(edit.editPosterImage())}});
}

namespace {

// The lab as the stage's clip delegate: answers showVideoStage once, at ready or failure.
class StageListener : public MZVideoClippingViewDelegate {
 public:
  using Answer = std::function<void(const Json&)>;
  // Takes the answer; it is cleared on first use, so showVideoStage gets exactly one reply.
  explicit StageListener(Answer answer) : answer_(std::move(answer)) {}
  bool ready = false;

  void mz_videoClippingViewReadyToPlay(MZVideoClippingView& view) override {
    // Set on each ready callback, even after the answer has already been sent.
    ready = true;
    if (auto answer = std::exchange(answer_, nullptr)) {
      // The answer reports the stage's frame as placed, as [x, y, width, height].
      answer({{"ready", true},
              {"totalDuration", view.totalDuration()},
              {"frame", rectJson(view.frame())}});
    }
  }
  void mz_videoClippingViewFailedToPrepare_error(MZVideoClippingView&,
                                                 const ns::Error& error) override {
    // A failure after ready answers nothing, and it leaves `ready` as it was.
    if (auto answer = std::exchange(answer_, nullptr)) {
      answer({{"ready", false},
              {"error",
               {{"domain", error.domain},
                {"code", error.code},
                {"message", error.localizedDescription()}}}});
    }
  }

 private:
  static Json rectJson(const cg::Rect& r) {
    return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
  }
  Answer answer_;
};

}  // namespace

// The stage is added straight into the presented controller's view, and its bounds are the frame
// used when "frame" is absent.
void omvi::testing::ToolkitLab::showVideoStage(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto src = toolkit_lab::readableFile(in.options, appContext());
  if (!src) return refuse(in.callbackId, "no video at \"src\"");
  auto controller = presentedController();
  auto frame = toolkit_lab::frameIn(in.options, controller->view()->bounds());
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto stage = MZVideoClippingView::create(*frame);
  std::weak_ptr<omvi::testing::ToolkitLab> weak =
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this());
  auto listener = std::make_shared<StageListener>([weak, id = in.callbackId](const Json& result) {
    if (auto lab = weak.lock()) lab->answer(id, result);
  });
  stage->setClipDelegate(listener);
  // The lab keeps the listener strongly until the next showVideoStage replaces it.
  stageListener_ = listener;
  controller->view()->addSubview(stage);
  videoStage_ = stage;
  // The asset loads last, so the listener is in place for an early ready or failure.
  stage->setVideoAsset(av::Asset::assetWithPath(*src), nullptr);
}

// Edits go in a fixed order, and a refusal keeps the ones before it. For instance, a good
// "filterType" followed by a text "start" changes the filter and refuses.
void omvi::testing::ToolkitLab::stageEdit(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto stage = videoStage_.lock();
  if (!stage) return refuse(in.callbackId, "no stage is shown");
  const Json& o = in.options;
  if (o.contains("drawEnable")) {
    if (!o["drawEnable"].is_boolean())
      return refuse(in.callbackId, "\"drawEnable\" is true or false");
    UIView_MZEditingProtocol::setDrawEnable(*stage, o["drawEnable"].get<bool>());
  }
  if (o.contains("text")) {
    // Empty text is refused, as well as non-text.
    if (!o["text"].is_string() || o["text"].get<std::string>().empty()) {
      return refuse(in.callbackId, "\"text\" is a text");
    }
    UIView_MZEditingProtocol::createSticker(
        *stage, toolkit_lab::textStickerItem(o["text"].get<std::string>()));
  }
  if (o.contains("filterType")) {
    // Only an integer is checked here; the 0-12 range is left to changeFilterType.
    if (!o["filterType"].is_number_integer())
      return refuse(in.callbackId, "\"filterType\" is 0-12");
    UIView_MZEditingProtocol::changeFilterType(*stage, o["filterType"].get<long>());
  }
  // "start" is set before "end". For example, {"start": 2, "end": 5} sets start to 2, then end to
  // 5.
  for (const char* key : {"start", "end"}) {
    if (!o.contains(key)) continue;
    if (!o[key].is_number())
      return refuse(in.callbackId, std::string("\"") + key + "\" is seconds");
    if (std::string(key) == "start")
      stage->setStartTime(o[key].get<double>());
    else
      stage->setEndTime(o[key].get<double>());
  }
  if (o.contains("rate")) {
    if (!o["rate"].is_number()) return refuse(in.callbackId, "\"rate\" is a number");
    stage->setRate(o["rate"].get<float>());
  }
  if (o.contains("mute")) {
    if (!o["mute"].is_boolean()) return refuse(in.callbackId, "\"mute\" is true or false");
    stage->muteOriginalVideo(o["mute"].get<bool>());
  }
  if (o.contains("music")) {
    if (!o["music"].is_array()) return refuse(in.callbackId, "\"music\" is a list of paths");
    // All music paths are resolved first, so one unreadable path leaves the audio mix unchanged.
    std::vector<ns::Url> urls;
    for (const auto& entry : o["music"]) {
      auto path = toolkit_lab::readablePathIn(entry, appContext());
      if (!path) return refuse(in.callbackId, "no file in \"music\"");
      urls.push_back(ns::Url::fileUrlWithPath(*path));
    }
    stage->setAudioMix(std::move(urls));
  }
  if (o.contains("editData")) {
    const Json& data = o["editData"];
    stage->setVideoEditData(data.is_null() ? std::nullopt : std::optional<Json>(data));
  }
  answer(in.callbackId, Json::object());
}

void omvi::testing::ToolkitLab::stageState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto stage = videoStage_.lock();
  if (!stage) return refuse(in.callbackId, "no stage is shown");
  auto player = stage->videoPlayer();
  auto avplayer = player ? player->player() : nullptr;
  auto data = stage->videoEditData();
  // "ready" is inferred from a positive total duration. "time" comes from the underlying player,
  // or is 0 without one.
  answer(in.callbackId, {{"ready", stage->totalDuration() > 0},
                         {"playing", stage->isPlaying()},
                         {"time", avplayer ? avplayer->currentTime().seconds() : 0.0},
                         {"totalDuration", stage->totalDuration()},
                         {"startTime", stage->startTime()},
                         {"endTime", stage->endTime()},
                         {"rate", stage->rate()},
                         {"editData", data ? *data : Json()}});
}

void omvi::testing::ToolkitLab::stageOverlay(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto stage = videoStage_.lock();
  if (!stage) return refuse(in.callbackId, "no stage is shown");
  // "dst" is checked before the overlay, so a missing dst is refused even when there is no
  // overlay.
  auto dst = toolkit_lab::writableFile(in.options, appContext());
  if (!dst) return refuse(in.callbackId, "no \"dst\"");
  auto overlay = stage->overlayView();
  // With no overlay view the answer is {"overlay": null}, and no file is written.
  if (!overlay) return answer(in.callbackId, {{"overlay", nullptr}});
  auto image = MZMECommon::MZME_captureImage(*overlay);
  auto png = image ? ui::ImagePNGRepresentation(*image) : std::nullopt;
  // A failed capture, PNG encoding or write is refused.
  if (!png || !toolkit_lab::writeFile(*png, *dst))
    return refuse(in.callbackId, "the overlay was not written");
  answer(in.callbackId, {{"overlay", Json::array({image->size().width, image->size().height})}});
}
