// The lab's video editing canvas: the canvas in a plain controller that is its player delegate
// and, as the video editor is, the audio bar's owner presenting the music picker.
#include <functional>
#include <memory>
#include <utility>

#include "editor/toolkit/VexlorEditing.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZAudioTrackBar.h"
#include "editor/video/MZVideoEditingView.h"
#include "platform/avfoundation/Asset.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/PGMethod.h"
#include "tests/editor/photo/lab/LabInput.h"
#include "tests/editor/video/lab/ToolkitLab.h"

namespace {

using photo_lab::Input;
using photo_lab::inputOf;

// Turns an optional error into JSON: null when there is none, otherwise its domain, code and
// localized message. The canvas's failure answer and the export answer both use it, so "error" is
// null on success.
Json errorJson(const std::optional<ns::Error>& error) {
  if (!error) return nullptr;
  return {
      {"domain", error->domain}, {"code", error->code}, {"message", error->localizedDescription()}};
}

}  // namespace

namespace omvi::testing {

// Shows the canvas, hears its player (answering showVideoCanvas once, when it first plays or
// fails) and opens the audio bar as the video editor does.
class ToolkitLabCanvasController : public ui::ViewController,
                                   public MZVideoEditingPlayerDelegate,
                                   public MZAudioTrackBarDelegate {
 public:
  using Answer = std::function<void(const Json&)>;

  // Held weakly because the controller's view owns the canvas as a subview; the controller only
  // reaches it to apply the audio bar's list and to reset or resume playback.
  std::weak_ptr<MZVideoEditingView> canvas;
  // Set by showVideoCanvas; both player callbacks take it with std::exchange, so the first of
  // ready or failure answers and every later callback finds it empty.
  Answer ready;
  // Alive while a bar is on screen, including during its slide-out, which is why showAudioTrackBar
  // ignores calls until the bar has been removed.
  std::weak_ptr<MZAudioTrackBar> bar;

  void mz_videoEditingViewPlay(MZVideoEditingView& view) override {
    // The canvas hears "ready" right after the first play; answer once it has.
    if (auto answer = std::exchange(ready, nullptr)) {
      // The queued block keeps only a weak canvas, so a canvas torn down before the block runs
      // still answers, with totalDuration 0.
      std::weak_ptr<MZVideoEditingView> weak =
          std::static_pointer_cast<MZVideoEditingView>(view.shared_from_this());
      dispatch::MainQueue::shared()->async([weak, answer] {
        auto canvas = weak.lock();
        // A missing canvas or clipping view reads as a duration of 0.0 rather than leaving the
        // call unanswered.
        auto clipping = canvas ? canvas->clippingView() : nullptr;
        answer({{"ready", true}, {"totalDuration", clipping ? clipping->totalDuration() : 0.0}});
      });
    }
  }
  // A failure after the first play answers nothing, because ready is already empty.
  void mz_videoEditingViewFailedToPrepare_error(MZVideoEditingView&,
                                                const ns::Error& error) override {
    if (auto answer = std::exchange(ready, nullptr))
      answer({{"ready", false}, {"error", errorJson(error)}});
  }

  void showAudioTrackBar() {
    auto shown = canvas.lock();
    // Without a canvas, or while an earlier bar still exists, nothing is opened.
    if (!shown || bar.lock()) return;
    const cg::Rect b = view()->bounds();
    // The bar is the view's full size but starts one height below it. With 375×667 bounds it is
    // made at (0, 667, 375, 667), then slides to y = 0, off screen until the animation runs.
    auto trackBar = MZAudioTrackBar::create(
        cg::Rect::make(0, b.height(), b.width(), b.height()), [](MZAudioTrackBar& bar) {
          // The configure block gives the bar the toolkit's localized OK and cancel titles, a
          // green OK and a white cancel.
          bar.oKButtonTitle = VexlorEditing::MZME_localizedStringForKey("_MZME_oKButtonTitle");
          bar.cancelButtonTitle =
              VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle");
          bar.oKButtonTitleColorNormal = ui::Color::colorWithRed(0, 0.75, 0.35, 1);
          bar.cancelButtonTitleColorNormal = ui::Color::whiteColor();
        });
    trackBar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                  ui::kViewAutoresizingFlexibleHeight);
    trackBar->setDelegate(
        std::static_pointer_cast<MZAudioTrackBarDelegate>(sharedAs<ToolkitLabCanvasController>()));
    // The bar opens on the canvas's current audio list, so its OK returns an edited copy of that
    // list.
    trackBar->setAudioUrls(shown->audioUrls());
    view()->addSubview(trackBar);
    bar = trackBar;
    std::weak_ptr<MZAudioTrackBar> weakBar = trackBar;
    ui::View::animateWithDuration(
        0.25,
        [weakBar] {
          if (auto b = weakBar.lock()) {
            cg::Rect f = b->frame();
            f.origin.y = 0;
            b->setFrame(f);
          }
        },
        [weak = canvas](bool) {
          // Once the bar covers the view, the canvas resets its video display.
          if (auto c = weak.lock()) c->resetVideoDisplay();
        });
  }

  void mz_audioTrackBar_didFinishAudioUrls(
      MZAudioTrackBar& bar, const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls) override {
    // OK applies the bar's list to the canvas and then takes the cancel path, so both buttons
    // resume playback and dismiss the bar the same way.
    if (auto c = canvas.lock()) c->setAudioUrls(audioUrls);
    mz_audioTrackBarDidCancel(bar);
  }

  void mz_audioTrackBarDidCancel(MZAudioTrackBar& shown) override {
    // Playback resumes before the slide-out starts.
    if (auto c = canvas.lock()) c->playVideo();
    std::weak_ptr<ui::View> weakBar = std::static_pointer_cast<ui::View>(shown.shared_from_this());
    // The height is read now, so the bar slides back to the view's bottom edge as it was when the
    // dismissal began.
    const double height = view()->bounds().height();
    ui::View::animateWithDuration(
        0.25,
        [weakBar, height] {
          if (auto b = weakBar.lock()) {
            cg::Rect f = b->frame();
            f.origin.y = height;
            b->setFrame(f);
          }
        },
        [weakBar](bool) {
          // Removing the bar ends its last strong owner here, so `bar` expires and a later
          // audioBar call can open a new one.
          if (auto b = weakBar.lock()) b->removeFromSuperview();
        });
  }
};

}  // namespace omvi::testing

// Every input is checked before anything is attached to the stage. A refused frame drops the new
// controller unattached, leaving the screen unchanged.
void omvi::testing::ToolkitLab::showVideoCanvas(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto src = toolkit_lab::readableFile(in.options, appContext());
  if (!src) return refuse(in.callbackId, "no video at \"src\"");
  for (const char* key : {"min", "max"}) {
    if (in.options.contains(key) && !in.options[key].is_number()) {
      return refuse(in.callbackId, std::string("\"") + key + "\" is seconds");
    }
  }
  // A child of the lab's stage, so it goes as the stage's components go.
  auto stage = presentedController();
  auto controller = std::make_shared<omvi::testing::ToolkitLabCanvasController>();
  // The controller covers the whole stage, and its bounds are the frame used when "frame" is
  // absent.
  controller->view()->setFrame(stage->view()->bounds());
  controller->view()->setBackgroundColor(ui::Color::blackColor());
  auto frame = toolkit_lab::frameIn(in.options, controller->view()->bounds());
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  stage->addChildViewController(controller);
  stage->view()->addSubview(controller->view());
  controller->didMoveToParentViewController(stage.get());
  auto canvas = MZVideoEditingView::create(*frame);
  canvas->setPlayerDelegate(std::static_pointer_cast<MZVideoEditingPlayerDelegate>(controller));
  // "min" and "max" were checked as numbers above, so these reads cannot fail. They are set before
  // the asset loads.
  if (in.options.contains("min")) canvas->setMinClippingDuration(in.options["min"].get<double>());
  if (in.options.contains("max")) canvas->setMaxClippingDuration(in.options["max"].get<double>());
  // The answer holds the lab weakly, so a shown canvas does not keep the plugin alive; without the
  // lab the answer is dropped.
  std::weak_ptr<omvi::testing::ToolkitLab> weak =
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this());
  controller->ready = [weak, id = in.callbackId](const Json& result) {
    if (auto lab = weak.lock()) lab->answer(id, result);
  };
  // The lab and controller keep only weak references; the view hierarchy owns the canvas and the
  // stage owns the controller.
  controller->canvas = canvas;
  controller->view()->addSubview(canvas);
  videoCanvas_ = canvas;
  canvasController_ = controller;
  // Loading starts last, so a ready or failure callback finds the delegate and the answer already
  // in place.
  canvas->setVideoAsset(av::Asset::assetWithPath(*src), nullptr);
}

// Options are applied in a fixed order: audio, rate, editData, clip, cancelClip, audioBar. A
// refusal partway leaves the earlier ones applied; for example, a valid "audio" with a text "rate"
// replaces the list and then refuses.
void omvi::testing::ToolkitLab::canvasCall(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto canvas = videoCanvas_.lock();
  if (!canvas) return refuse(in.callbackId, "no canvas is shown");
  const Json& o = in.options;
  if (o.contains("audio")) {
    if (!o["audio"].is_array())
      return refuse(in.callbackId, "\"audio\" is a list of {\"title\", \"file\", \"enable\"}");
    // The list is built in full before it is set, so any bad entry refuses without changing the
    // canvas's audio.
    std::vector<std::shared_ptr<MZAudioItem>> list;
    for (const auto& entry : o["audio"]) {
      if (!entry.is_object()) return refuse(in.callbackId, "an \"audio\" entry is an object");
      auto item = std::make_shared<MZAudioItem>();
      item->title = entry.value("title", std::string());
      // Title defaults to empty and enable to true. "file" wins over "url", and an entry with
      // neither gives an item with no URL.
      item->isEnable = entry.value("enable", true);
      if (entry.contains("file")) {
        auto path = toolkit_lab::readablePathIn(entry["file"], appContext());
        if (!path) return refuse(in.callbackId, "no file in \"audio\"");
        item->url = ns::Url::fileUrlWithPath(*path);
      } else if (entry.contains("url")) {
        if (!entry["url"].is_string()) return refuse(in.callbackId, "an \"audio\" \"url\" is text");
        item->url = ns::Url::urlWithString(entry["url"].get<std::string>());
      }
      list.push_back(std::move(item));
    }
    canvas->setAudioUrls(std::move(list));
  }
  if (o.contains("rate")) {
    if (!o["rate"].is_number()) return refuse(in.callbackId, "\"rate\" is a number");
    canvas->setRate(o["rate"].get<float>());
  }
  if (o.contains("editData")) {
    const Json& data = o["editData"];
    // A null editData clears the canvas's data; any other value is passed as is.
    canvas->setVideoEditData(data.is_null() ? std::nullopt : std::optional<Json>(data));
  }
  if (o.contains("clip")) {
    if (!o["clip"].is_boolean()) return refuse(in.callbackId, "\"clip\" is true or false");
    canvas->setIsClipping(o["clip"].get<bool>(), false);
  }
  // cancelClip and audioBar act only when true; false or absent does nothing.
  if (o.value("cancelClip", false)) canvas->cancelClipping(false);
  if (o.value("audioBar", false)) {
    // Without a live controller the bar is skipped, and the call still answers {}.
    if (auto controller = canvasController_.lock()) {
      controller->showAudioTrackBar();
    }
  }
  answer(in.callbackId, Json::object());
}

// Missing subviews read as neutral values: no clipping view gives zeros, and no trimmer gives a
// default grid range, empty labels and 0 frames.
void omvi::testing::ToolkitLab::canvasState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto canvas = videoCanvas_.lock();
  if (!canvas) return refuse(in.callbackId, "no canvas is shown");
  auto clipping = canvas->clippingView();
  auto trimmer = canvas->trimmerView();
  Json audio = Json::array();
  for (const auto& item : canvas->audioUrls()) {
    // An item without a URL reports "url" as null.
    audio.push_back({{"title", item->title},
                     {"url", item->url ? Json(item->url->absoluteString()) : Json(nullptr)},
                     {"enable", item->isEnable},
                     {"original", item->isOriginal()}});
  }
  const omvi::editor::GridRange range = trimmer ? trimmer->gridRange() : omvi::editor::GridRange{};
  auto data = canvas->videoEditData();
  answer(in.callbackId,
         {{"clipping", canvas->isClipping()},
          {"startTime", clipping ? clipping->startTime() : 0.0},
          {"endTime", clipping ? clipping->endTime() : 0.0},
          {"totalDuration", clipping ? clipping->totalDuration() : 0.0},
          {"gridRange", Json::array({range.location, range.length})},
          {"labels", trimmer ? Json::array({trimmer->startTimeLabel()->text().value_or(""),
                                            trimmer->endTimeLabel()->text().value_or(""),
                                            trimmer->totalTimeLabel()->text().value_or("")})
                             : Json::array()},
          {"frames", trimmer ? trimmer->contentView()->subviews().size() : 0},
          {"audio", audio},
          {"editData", data ? *data : Json()}});
}

void omvi::testing::ToolkitLab::canvasExport(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto canvas = videoCanvas_.lock();
  if (!canvas) return refuse(in.callbackId, "no canvas is shown");
  // The progress list is shared by both callbacks, so the single answer carries every reported
  // value, in order.
  auto progress = std::make_shared<Json>(Json::array());
  std::weak_ptr<omvi::testing::ToolkitLab> weak =
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this());
  canvas->exportAsynchronouslyWithTrimVideo(
      [weak, progress, id = in.callbackId](const std::optional<ns::Url>& url,
                                           const std::optional<ns::Error>& error) {
        if (auto lab = weak.lock()) {
          // "file" is the exported path, or null when there is no URL.
          lab->answer(id, {{"file", url ? Json(url->path()) : Json(nullptr)},
                           {"error", errorJson(error)},
                           {"progress", *progress}});
        }
      },
      [progress](float value) { progress->push_back(value); });
}
