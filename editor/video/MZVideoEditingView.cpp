/*
 * Implements the video canvas: a clipping view that plays, filters and crops the video, with a
 * trimmer strip under it that is hidden until clipping starts. The trimmer's grid range in points
 * and the clipping view's start and end in seconds are converted both ways through the trimmer
 * width and the total duration. Audio is a list of items: the original item mutes or unmutes the
 * video's own sound, and every other enabled item with a URL is mixed in. The edit state is
 * written to JSON under fixed keys and read back from it. Export clears a temporary folder, then
 * runs a filter export session over the trimmed range with the rate, overlay, filter and audio.
 */
#include "editor/video/MZVideoEditingView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "editor/toolkit/MZMEFrame.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZFilterVideoExportSession.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/base/Log.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Uuid.h"
#include "platform/uikit/PinchGestureRecognizer.h"

namespace fs = std::filesystem;

namespace {

// Keys of the saved edit JSON; setVideoEditData reads back the same keys, so renaming one makes
// data saved earlier unreadable.
constexpr const char* kClippingKey = "MZVideoEditingViewData_clipping";
constexpr const char* kAudioKey = "MZVideoEditingViewData";
constexpr const char* kAudioListKey = "MZVideoEditingViewData_audioUrlList";
constexpr const char* kTitleKey = "MZVideoEditingViewData_audioTitle";
constexpr const char* kUrlKey = "MZVideoEditingViewData_audioUrl";
constexpr const char* kOriginalKey = "MZVideoEditingViewData_audioOriginal";
constexpr const char* kEnableKey = "MZVideoEditingViewData_audioEnable";

// Trimmer geometry in points: 80 high, 50 in from each side, 10 above the toolbar, so a 375-wide
// view gives a 275-wide strip.
constexpr double kTrimmerHeight = 80, kTrimmerMargin = 50, kTrimmerGap = 10;

// `size` scaled to fit `box`, centred.
cg::Rect fitted(const cg::Size& size, const cg::Rect& box) {
  // A zero, negative or NaN size returns the box unchanged instead of dividing by zero.
  if (!(size.width > 0 && size.height > 0)) return box;
  // The smaller ratio keeps the aspect: 1920x1080 into a 300x300 box gives scale 0.15625,
  // 300x168.75, centred at the box's midY.
  const double scale = std::min(box.width() / size.width, box.height() / size.height);
  const double w = size.width * scale, h = size.height * scale;
  return cg::Rect::make(box.midX() - w / 2, box.midY() - h / 2, w, h);
}

// The audio part is left out for an empty list and for the untouched default.
bool audioIsDefault(const std::vector<std::shared_ptr<MZAudioItem>>& list) {
  // A single enabled original track is what setVideoAsset installs by default, so it needs no
  // saving.
  return list.empty() || (list.size() == 1 && list.front()->isOriginal() && list.front()->isEnable);
}

// Title and URL are written only when present, while the original and enable flags are always
// written.
Json audioEntryJson(const MZAudioItem& item) {
  Json entry = Json::object();
  if (!item.title.empty()) entry[kTitleKey] = item.title;
  if (item.url) entry[kUrlKey] = item.url->absoluteString();
  entry[kOriginalKey] = item.isOriginal();
  entry[kEnableKey] = item.isEnable;
  return entry;
}

// One entry back from its stored form; the original is known again by its title and no URL.
std::shared_ptr<MZAudioItem> audioEntryFrom(const Json& entry) {
  // Non-object entries yield nullptr, which setVideoEditData skips.
  if (!entry.is_object()) return nullptr;
  auto item = std::make_shared<MZAudioItem>();
  if (auto title = entry.find(kTitleKey); title != entry.end() && title->is_string())
    item->title = *title;
  if (auto url = entry.find(kUrlKey); url != entry.end() && url->is_string()) {
    item->url = ns::Url::urlWithString(url->get<std::string>());
  }
  if (auto enable = entry.find(kEnableKey); enable != entry.end()) {
    // Accepts true or false, or any number, with non-zero meaning enabled; without the key, the
    // item keeps MZAudioItem's own default.
    item->isEnable = enable->is_boolean() ? enable->get<bool>()
                                          : enable->is_number() && enable->get<double>() != 0;
  }
  return item;
}

}  // namespace

// Construction is two-step so customInit runs once the object is complete; a view built with the
// constructor alone has no clipping or trimmer view.
std::shared_ptr<MZVideoEditingView> MZVideoEditingView::create(const cg::Rect& frame) {
  auto view = std::make_shared<MZVideoEditingView>(frame);
  view->customInit();
  return view;
}

MZVideoEditingView::MZVideoEditingView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZVideoEditingView");
}

MZVideoEditingView::~MZVideoEditingView() {
  // Cancels any export still running, then detaches the editing protocol executor set up in
  // customInit.
  if (exportSession_) exportSession_->cancelExport();
  UIView_MZEditingProtocol::clearProtocolxecutor(*this);
}

void MZVideoEditingView::customInit() {
  setBackgroundColor(ui::Color::blackColor());
  const cg::Rect b = bounds();
  auto clipping = MZVideoClippingView::create(b);
  clipping->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleHeight);
  // Aliasing constructor: the pointer shares ownership of lifetime_'s object, not of this view,
  // while pointing at this view's delegate base.
  clipping->setClipDelegate(std::shared_ptr<MZVideoClippingViewDelegate>(
      lifetime_, static_cast<MZVideoClippingViewDelegate*>(this)));
  addSubview(clipping);
  clippingView_ = clipping;

  // The first frame ignores the safe area; layoutSubviews repositions the strip once insets are
  // known.
  auto trimmer = std::make_shared<MZVideoTrimmerView>(cg::Rect::make(
      kTrimmerMargin, b.height() - kTrimmerHeight - editToolbarDefaultHeight_ - kTrimmerGap,
      b.width() - 2 * kTrimmerMargin, kTrimmerHeight));
  trimmer->setHidden(true);
  trimmer->setDelegate(std::shared_ptr<MZVideoTrimmerViewDelegate>(
      lifetime_, static_cast<MZVideoTrimmerViewDelegate*>(this)));
  addSubview(trimmer);
  trimmerView_ = trimmer;

  // Editing-protocol calls on this view are forwarded to the clipping view, with a line width of 5
  // and a screen scale of 1.
  UIView_MZEditingProtocol::setMz_protocolxecutor(*this, clipping);
  UIView_MZEditingProtocol::setDrawLineWidth(*this, 5.0);
  UIView_MZEditingProtocol::setScreenScale(*this, 1.0);
}

void MZVideoEditingView::layoutSubviews() {
  ui::View::layoutSubviews();
  auto trimmer = trimmerView();
  if (!trimmer) return;
  const cg::Rect b = bounds();
  // If the toolbar height were 44 with a 34 bottom inset on an 812-high view, the strip sits at y
  // = 812 - 80 - 78 - 10 = 644.
  const double h = editToolbarDefaultHeight_ + safeAreaInsets().bottom;
  trimmer->setFrame(cg::Rect::make(kTrimmerMargin, b.height() - kTrimmerHeight - h - kTrimmerGap,
                                   b.width() - 2 * kTrimmerMargin, kTrimmerHeight));
}

void MZVideoEditingView::setVideoAsset(const std::shared_ptr<av::Asset>& asset,
                                       const std::shared_ptr<ui::Image>& placeholder) {
  // The first asset installs the default audio item unless a list was already set; later assets
  // keep the user's list.
  if (!audioUrlsSet_) setAudioUrls({MZAudioItem::defaultAudioItem()});
  asset_ = asset;
  if (auto clipping = clippingView()) clipping->setVideoAsset(asset, placeholder);
}

void MZVideoEditingView::setAudioUrls(std::vector<std::shared_ptr<MZAudioItem>> audioUrls) {
  // Null items are dropped so this loop, export and saving can dereference each item.
  std::erase(audioUrls, nullptr);
  audioUrls_ = std::move(audioUrls);
  audioUrlsSet_ = true;
  std::vector<ns::Url> urls;
  bool mute = false;
  for (const auto& item : audioUrls_) {
    if (item->isOriginal()) {
      // The original item's enable flag decides muting; if several originals appear, the last one
      // wins.
      mute = !item->isEnable;
    } else if (item->url && item->isEnable) {
      urls.push_back(*item->url);
    }
  }
  if (auto clipping = clippingView()) {
    clipping->setAudioMix(std::move(urls));
    clipping->muteOriginalVideo(mute);
  }
}

float MZVideoEditingView::rate() const {
  auto clipping = clippingView();
  return clipping ? clipping->rate() : 1.0f;
}

void MZVideoEditingView::setRate(float rate) {
  if (auto clipping = clippingView()) clipping->setRate(rate);
}

void MZVideoEditingView::playVideo() {
  if (auto clipping = clippingView()) clipping->playVideo();
}

void MZVideoEditingView::pauseVideo() {
  if (auto clipping = clippingView()) clipping->pauseVideo();
}

void MZVideoEditingView::resetVideoDisplay() {
  if (auto clipping = clippingView()) clipping->resetVideoDisplay();
}

void MZVideoEditingView::setClippingRect(const cg::Rect& rect) {
  clippingRect_ = rect;
  if (auto clipping = clippingView()) clipping->setCropRect(rect);
}

ui::EdgeInsets MZVideoEditingView::refer_clippingInsets() const {
  // The bottom inset reserves the toolbar, the trimmer and a 20-point gap.
  return {20, 20, editToolbarDefaultHeight_ + kTrimmerHeight + 20, 20};
}

cg::Rect MZVideoEditingView::refer_clippingRect() const {
  const ui::EdgeInsets in = refer_clippingInsets();
  const cg::Rect b = bounds();
  // With bounds 375x812 and a toolbar of 44, the bottom inset is 144, so the rect is (20, 20, 335,
  // 648).
  return cg::Rect::make(b.minX() + in.left, b.minY() + in.top, b.width() - in.left - in.right,
                        b.height() - in.top - in.bottom);
}

void MZVideoEditingView::applyGridRange() {
  auto clipping = clippingView();
  auto trimmer = trimmerView();
  if (!clipping || !trimmer) return;
  const double total = clipping->totalDuration();
  // Also false for NaN, so nothing is set before the duration is known.
  if (!(total > 0)) return;
  const double width = MZMEFrame::mzme_width(*trimmer);
  const double left = clipping->startTime() / total * width;
  const double right = clipping->endTime() / total * width;
  // Seconds to points, clamped at zero and truncated: total 60, width 275, start 6 and end 30 give
  // left 27.5 and right 137.5, so the range is {27, 110}.
  auto whole = [](double points) { return static_cast<std::size_t>(std::max(0.0, points)); };
  trimmer->setGridRange({whole(left), whole(right - left)}, false);
}

void MZVideoEditingView::setIsClipping(bool clipping, bool animated) {
  auto view = clippingView();
  auto trimmer = trimmerView();
  if (!view || !trimmer) return;
  // Only once the duration is known: the current state is saved, playback restarts, and the strip
  // is synced to it.
  if (view->totalDuration() > 0) {
    view->save();
    view->replayVideo();
    applyGridRange();
  }
  isClipping_ = clipping;
  // Entering, the strip fades in over the video moving into the area above it; leaving, the
  // video fills the view again and the strip fades out and hides. The strip gets the video once
  // shown, if it has none yet.
  const cg::Rect target = fitted(view->frame().size, clipping ? refer_clippingRect() : bounds());
  std::weak_ptr<MZVideoEditingView> weak =
      std::static_pointer_cast<MZVideoEditingView>(shared_from_this());
  // Alpha is reset to 1 even when hiding, so the next entrance starts from a known state; the weak
  // capture makes this a no-op once the view is gone.
  auto finish = [weak, clipping](bool) {
    auto self = weak.lock();
    auto t = self ? self->trimmerView() : nullptr;
    if (!t) return;
    t->setAlpha(1);
    t->setHidden(!clipping);
    if (clipping && !t->asset() && self->asset_) t->setAsset(self->asset_);
  };
  if (!animated) {
    setClippingRect(target);
    finish(true);
    return;
  }
  if (clipping) {
    // Set transparent before unhiding so the strip fades in instead of flashing.
    trimmer->setAlpha(0);
    trimmer->setHidden(false);
  }
  ui::View::animateWithDuration(
      0.25,
      [weak, target, clipping] {
        auto self = weak.lock();
        if (!self) return;
        self->setClippingRect(target);
        if (auto t = self->trimmerView()) t->setAlpha(clipping ? 1 : 0);
      },
      finish);
}

void MZVideoEditingView::cancelClipping(bool animated) {
  // The clipping view's cancel runs before leaving, so leaving works from the cancelled state.
  if (auto view = clippingView()) view->cancel();
  setIsClipping(false, animated);
}

void MZVideoEditingView::mz_videoClippingViewReadyToPlay(MZVideoClippingView& view) {
  auto trimmer = trimmerView();
  const double total = view.totalDuration();
  if (!trimmer || !(total > 0)) return;
  const double width = MZMEFrame::mzme_width(*trimmer);
  // The handles' width limits follow the durations: width 275 and total 60 give 4.58 points for a
  // 1-second minimum and 68.75 for a 15-second maximum.
  trimmer->setControlMinWidth(width * minClippingDuration_ / total);
  if (maxClippingDuration_ > 0) {
    trimmer->setControlMaxWidth(width * maxClippingDuration_ / total);
    // A range longer than the maximum is cut to start plus the maximum.
    if (view.endTime() - view.startTime() > maxClippingDuration_) {
      view.setEndTime(std::max(view.startTime(), view.startTime() + maxClippingDuration_));
    }
  }
  // If clipping was entered before the player was ready, the grid is synced now that the duration
  // exists.
  if (isClipping_) {
    view.save();
    applyGridRange();
  }
}

void MZVideoEditingView::mz_videoClippingViewFailedToPrepare_error(MZVideoClippingView&,
                                                                   const ns::Error& error) {
  if (auto d = playerDelegate()) d->mz_videoEditingViewFailedToPrepare_error(*this, error);
}

void MZVideoEditingView::mz_videoClippingView_duration(MZVideoClippingView& view, double time) {
  auto trimmer = trimmerView();
  if (!trimmer || !(view.totalDuration() > 0)) return;
  // Zero is shown as the clip start, so progress is a fraction of the whole video: start 6 of 60
  // gives 0.1.
  if (time == 0) time = view.startTime();
  trimmer->setProgress(time / view.totalDuration());
}

// nullopt when there is no trimmer, so the clipping view gets no width to work with.
std::optional<double> MZVideoEditingView::mz_videoClippingViewProgressWidth(MZVideoClippingView&) {
  auto trimmer = trimmerView();
  return trimmer ? std::optional<double>(MZMEFrame::mzme_width(*trimmer)) : std::nullopt;
}

void MZVideoEditingView::mz_videoClippingViewPlay(MZVideoClippingView&) {
  if (auto d = playerDelegate()) d->mz_videoEditingViewPlay(*this);
}

void MZVideoEditingView::mz_videoClippingViewPause(MZVideoClippingView&) {
  if (auto d = playerDelegate()) d->mz_videoEditingViewPause(*this);
}

void MZVideoEditingView::mz_videoClippingViewPlayToEndTime(MZVideoClippingView&) {
  if (auto d = playerDelegate()) d->mz_videoEditingViewPlayToEndTime(*this);
}

void MZVideoEditingView::mz_videoTrimmerViewDidBeginResizing_gridRange(
    MZVideoTrimmerView& trimmer, omvi::editor::GridRange range) {
  auto view = clippingView();
  if (!view) return;
  // Pauses and applies the grip's range before scrubbing begins; the moving progress marker is
  // hidden until the drag ends.
  view->pauseVideo();
  mz_videoTrimmerViewDidResizing_gridRange(trimmer, range);
  view->beginScrubbing();
  trimmer.setHiddenProgress(true);
  if (view->totalDuration() > 0) trimmer.setProgress(view->startTime() / view->totalDuration());
}

void MZVideoEditingView::mz_videoTrimmerViewDidResizing_gridRange(MZVideoTrimmerView& trimmer,
                                                                  omvi::editor::GridRange range) {
  auto view = clippingView();
  const double width = MZMEFrame::mzme_width(trimmer);
  if (!view || !(width > 0)) return;
  const double total = view->totalDuration();
  // Points back to seconds: location 27 and length 110 over width 275 with a total of 60 give
  // start 5.89 and end 29.89.
  const double start = static_cast<double>(range.location) / width * total;
  const double end = static_cast<double>(range.location + range.length) / width * total;
  // The right handle moved when the start stayed: show the end, else the new start.
  view->seekToTime(start == view->startTime() ? end : start);
  // The seek uses the start from before this drag step, so the comparison runs before the new
  // start is stored.
  view->setStartTime(start);
  view->setEndTime(end);
}

void MZVideoEditingView::mz_videoTrimmerViewDidEndResizing_gridRange(MZVideoTrimmerView& trimmer,
                                                                     omvi::editor::GridRange) {
  auto view = clippingView();
  if (!view) return;
  if (view->totalDuration() > 0) trimmer.setProgress(view->startTime() / view->totalDuration());
  // Restores the marker at the clip start, ends scrubbing and resumes play, the reverse of the
  // begin handler.
  view->endScrubbing();
  view->playVideo();
  trimmer.setHiddenProgress(false);
}

std::shared_ptr<ui::View> MZVideoEditingView::hitTest(const cg::Point& point,
                                                      const ui::Event* event) {
  auto hit = ui::View::hitTest(point, event);
  // While clipping, touches that land on the bare view go to the strip, so drags just outside it
  // still reach the handles.
  if (isClipping_ && hit.get() == this) {
    if (auto trimmer = trimmerView()) return trimmer;
  }
  return hit;
}

bool MZVideoEditingView::gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch&) {
  // While clipping, no gesture starts; while drawing, splashing or placing stickers, only pinches
  // do; otherwise every gesture does.
  if (isClipping_) return false;
  if (UIView_MZEditingProtocol::drawEnable(*this) ||
      UIView_MZEditingProtocol::splashEnable(*this) ||
      UIView_MZEditingProtocol::stickerEnable(*this)) {
    return dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer) != nullptr;
  }
  return true;
}

// The asset's own path plus the source of every non-empty segment of every track: the files an
// export must not delete.
std::vector<fs::path> MZVideoEditingView::sourceFiles() const {
  std::vector<fs::path> files;
  if (!asset_) return files;
  if (!asset_->path().empty()) files.push_back(asset_->path());
  for (const auto& track : asset_->tracks()) {
    for (const auto& segment : track->segments()) {
      if (!segment.isEmpty()) files.push_back(segment.sourcePath);
    }
  }
  return files;
}

fs::path MZVideoEditingView::outputFolder() { return ns::temporaryDirectory() / kOutputFolderName; }

fs::path MZVideoEditingView::outputFileName() const {
  std::string source;
  if (asset_) {
    if (!asset_->path().empty()) {
      source = asset_->path().filename().string();
    } else if (auto tracks = asset_->tracksWithMediaType(av::kMediaTypeVideo); !tracks.empty()) {
      auto segments = tracks.front()->segments();
      if (!segments.empty()) source = segments.front().sourcePath.filename().string();
    }
  }
  // Without a source name a fresh UUID is used; the name is the stem, "_Edit", whole seconds since
  // the epoch and ".mp4", for example clip.mov becoming clip_Edit12345.mp4.
  if (source.empty()) source = ns::Uuid::create().uuidString();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return fs::path(fs::path(source).stem().string() + "_Edit" +
                  std::to_string(static_cast<std::int32_t>(seconds)) + ".mp4");
}

void MZVideoEditingView::exportAsynchronouslyWithTrimVideo(ExportCompletion completion,
                                                           ExportProgress progress) {
  pauseVideo();
  auto clipping = clippingView();
  const fs::path folder = outputFolder();
  std::error_code ec;
  // Emptied, except the files the video itself is read from: an earlier result being edited
  // again lives here.
  std::vector<fs::path> sources;
  // Canonical forms let a folder entry match a source even when the paths are spelled differently.
  for (const auto& source : sourceFiles()) sources.push_back(fs::weakly_canonical(source, ec));
  if (fs::exists(folder, ec)) {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::error_code entryError;
      const fs::path canonical = fs::weakly_canonical(entry.path(), entryError);
      if (std::find(sources.begin(), sources.end(), canonical) != sources.end()) continue;
      // A failed removal is logged and the loop continues with the next entry.
      fs::remove_all(entry.path(), entryError);
      if (entryError)
        base::log(base::LogLevel::kWarning,
                  "removeTrimPath error: " + entryError.message() + " \n");
    }
    if (ec) base::log(base::LogLevel::kWarning, "removeTrimPath error: " + ec.message() + " \n");
  }
  ec.clear();
  fs::create_directories(folder, ec);
  if (ec) {
    base::log(base::LogLevel::kWarning, "createMediaFolder error: " + ec.message() + " \n");
  } else {
    // Replacing the permissions leaves only owner read, write and execute on the folder.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  const fs::path output = folder / outputFileName();
  const ns::Url outputURL = ns::Url::fileUrlWithPath(output);

  const av::Time duration = asset_ ? asset_->duration() : av::Time::invalid();
  // An invalid duration gives timescale 0, which makes atScale return invalid times.
  const std::int32_t timescale = duration.isValid() ? duration.timescale : 0;
  double start = clipping ? clipping->startTime() : 0;
  double end = clipping ? clipping->endTime() : 0;
  // Before the player is ready the end is not known yet: the whole video then.
  if (end <= start && duration.isNumeric()) end = duration.seconds();
  const auto atScale = [timescale](double seconds) {
    // Seconds are expressed at the asset's own timescale; a timescale of 600 turns 5.89 seconds
    // into 3534 units.
    return timescale > 0 ? av::Time::makeWithSeconds(seconds, timescale) : av::Time::invalid();
  };

  exportSession_ = std::make_shared<MZFilterVideoExportSession>(asset_);
  exportSession_->setOutputURL(output);
  // The range is the clip's start, with a length of end minus start.
  exportSession_->setTimeRange(av::TimeRange::make(atScale(start), atScale(end - start)));
  if (clipping) {
    exportSession_->setOverlayView(clipping->overlayView());
    exportSession_->setFilter(clipping->filter());
  }
  exportSession_->setRate(rate());
  std::vector<ns::Url> music;
  for (const auto& item : audioUrls_) {
    // Mirrors setAudioUrls: the original item sets the sound flag, and the other enabled items
    // with URLs are mixed in.
    if (item->isOriginal())
      exportSession_->setIsOrignalSound(item->isEnable);
    else if (item->url && item->isEnable)
      music.push_back(*item->url);
  }
  exportSession_->setAudioUrls(std::move(music));
  std::weak_ptr<MZVideoEditingView> weak =
      std::static_pointer_cast<MZVideoEditingView>(shared_from_this());
  exportSession_->exportAsynchronouslyWithCompletionHandler(
      [weak, outputURL,
       completion = std::move(completion)](std::optional<ns::Error> error) mutable {
        if (error) {
          // A failed export resumes the playback paused at the start, if the view still exists.
          if (auto self = weak.lock()) self->playVideo();
        }
        // The completion runs once, is moved out, and receives the output URL even when there is
        // an error.
        if (completion) std::move(completion)(outputURL, error);
      },
      std::move(progress));
}

std::optional<Json> MZVideoEditingView::videoEditData() const {
  Json data = Json::object();
  if (auto clipping = clippingView()) {
    if (auto clip = clipping->videoEditData()) data[kClippingKey] = *clip;
  }
  // Audio is saved only when it differs from the untouched default.
  if (!audioIsDefault(audioUrls_)) {
    Json list = Json::array();
    for (const auto& item : audioUrls_) list.push_back(audioEntryJson(*item));
    data[kAudioKey] = {{kAudioListKey, list}};
  }
  // An edit with no clipping and default audio gives nullopt instead of an empty object.
  if (data.empty()) return std::nullopt;
  return data;
}

void MZVideoEditingView::setVideoEditData(const std::optional<Json>& data) {
  if (data && data->is_object()) {
    // The audio list is restored only when at least one entry parses; otherwise the current list
    // stays.
    if (auto audio = data->find(kAudioKey); audio != data->end() && audio->is_object()) {
      std::vector<std::shared_ptr<MZAudioItem>> list;
      if (auto entries = audio->find(kAudioListKey);
          entries != audio->end() && entries->is_array()) {
        for (const auto& entry : *entries) {
          if (auto item = audioEntryFrom(entry)) list.push_back(std::move(item));
        }
      }
      if (!list.empty()) setAudioUrls(std::move(list));
    }
  }
  std::optional<Json> clip;
  if (data && data->is_object()) {
    if (auto it = data->find(kClippingKey); it != data->end() && it->is_object()) clip = *it;
  }
  // The clipping view is always called, with nullopt when no clipping state was saved.
  if (auto clipping = clippingView()) clipping->setVideoEditData(clip);
}

std::optional<omvi::editor::EditDictionary> MZVideoEditingView::photoEditData() const {
  auto json = videoEditData();
  if (!json) return std::nullopt;
  // The same JSON as videoEditData, converted into an EditDictionary; setPhotoEditData converts it
  // back.
  return omvi::editor::EditDictionary::fromJsonEntries(*json);
}

void MZVideoEditingView::setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) {
  setVideoEditData(data ? std::optional<Json>(data->jsonEntries()) : std::nullopt);
}
