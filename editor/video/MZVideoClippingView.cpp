/*
 * Runs the video editor's stage. create() builds one zooming view that holds the filtered player
 * view, a drawing layer and a sticker layer. setVideoAsset() creates the player once, feeds it the
 * asset, the music and the rate, and fits the view to the video's aspect. Player callbacks drive
 * playback: the player is handed over for display, readiness fills in the end time and starts
 * playing, and playhead reports restart playback from the trim start once past the end. Trim,
 * rate, mute and music are stored here and pushed to the player when it exists, so they can be set
 * before an asset. Edit data round-trips through one JSON object.
 */
#include "editor/video/MZVideoClippingView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZMECommon.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "editor/toolkit/MZPaintBrush.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/video/MZDataFilterVideoView.h"
#include "platform/avfoundation/Asset.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

namespace {

// These are the keys written by videoEditData() and read by setVideoEditData(). The start, end and
// rate keys sit inside the trim entry. Changing any of these strings stops earlier saved edit data
// from being read.
constexpr const char* kTrimKey = "MZVideoCLippingViewData";
constexpr const char* kStartKey = "MZVideoCLippingViewData_startTime";
constexpr const char* kEndKey = "MZVideoCLippingViewData_endTime";
constexpr const char* kRateKey = "MZVideoCLippingViewData_rate";
constexpr const char* kDrawKey = "MZVideoCLippingViewData_draw";
constexpr const char* kStickerKey = "MZVideoCLippingViewData_sticker";
constexpr const char* kFilterKey = "MZVideoCLippingViewData_filter";

// The drawing layer's data as JSON and back, so that the stage's edit data is one tree: colours
// as {"color": [r, g, b, a]}, bundles as {"bundle": path}; pattern colours do not come from the
// stage's line brush and are left out.
Json drawJson(const omvi::editor::EditDictionary& dictionary) {
  Json out = Json::object();
  // A variant not matched below writes nothing, and so do pattern colours and null bundles. In
  // those cases the key is missing rather than null.
  for (const auto& [key, value] : dictionary.entries()) {
    if (auto* text = std::get_if<std::string>(&value)) {
      out[key] = *text;
    } else if (auto* number = std::get_if<double>(&value)) {
      out[key] = *number;
    } else if (auto* color = std::get_if<ui::Color>(&value)) {
      if (!color->patternImage()) {
        out[key] = {{"color", {color->red(), color->green(), color->blue(), color->alpha()}}};
      }
    } else if (auto* texts = std::get_if<omvi::editor::EditDictionary::Strings>(&value)) {
      out[key] = *texts;
    } else if (auto* bundle = std::get_if<std::shared_ptr<ns::Bundle>>(&value)) {
      if (*bundle) out[key] = {{"bundle", (*bundle)->bundlePath().string()}};
    } else if (auto* list = std::get_if<omvi::editor::EditDictionary::List>(&value)) {
      Json items = Json::array();
      // Lists recurse item by item and keep their order.
      for (const auto& item : *list) items.push_back(drawJson(item));
      out[key] = std::move(items);
    }
  }
  return out;
}

// This is the reverse of drawJson(). A non-object gives an empty dictionary. An entry matching no
// case is skipped: booleans, nulls, other objects, a colour with a non-number component, or a
// bundle path that fails to load.
omvi::editor::EditDictionary drawDictionary(const Json& json) {
  omvi::editor::EditDictionary out;
  if (!json.is_object()) return out;
  for (const auto& [key, value] : json.items()) {
    if (value.is_string()) {
      out.set(key, value.get<std::string>());
    } else if (value.is_number()) {
      out.set(key, value.get<double>());
    } else if (value.is_object() && value.contains("color") && value["color"].is_array() &&
               value["color"].size() == 4) {
      const Json& c = value["color"];
      bool numbers = true;
      for (const auto& v : c) numbers = numbers && v.is_number();
      if (numbers) {
        out.set(key, ui::Color::colorWithRed(c[0].get<double>(), c[1].get<double>(),
                                             c[2].get<double>(), c[3].get<double>()));
      }
    } else if (value.is_object() && value.contains("bundle") && value["bundle"].is_string()) {
      if (auto bundle = ns::Bundle::bundleWithPath(value["bundle"].get<std::string>()))
        out.set(key, bundle);
    } else if (value.is_array()) {
      // Only a non-empty array of strings becomes a string list. An empty array becomes an empty
      // List, so an empty string list written by drawJson() reads back as a List. Non-object items
      // in a list become empty dictionaries.
      const bool texts = !value.empty() && std::all_of(value.begin(), value.end(),
                                                       [](const Json& v) { return v.is_string(); });
      if (texts) {
        out.set(key, value.get<omvi::editor::EditDictionary::Strings>());
      } else {
        omvi::editor::EditDictionary::List list;
        for (const auto& item : value) list.push_back(drawDictionary(item));
        out.set(key, std::move(list));
      }
    }
  }
  return out;
}

// A rate the editor set that is not plain speed.
bool changesSpeed(float rate) {
  // Only positive rates that differ from 1 by at least float epsilon count. 0, which is the unset
  // value of rate_, and negative rates and 1 all mean no change, while 0.5 or 2 do count.
  return rate > 0 && std::abs(rate - 1.0f) >= std::numeric_limits<float>::epsilon();
}

}  // namespace

// customInit() builds every layer and needs shared_from_this(). A view made with the constructor
// alone therefore has no layers, and every layer getter returns null.
std::shared_ptr<MZVideoClippingView> MZVideoClippingView::create(const cg::Rect& frame) {
  auto view = std::make_shared<MZVideoClippingView>(frame);
  view->customInit();
  return view;
}

// originalRect_ keeps the frame given here. setVideoAsset() fits the video into it and
// setCropRect() scales against it, even after the view's own frame has changed.
MZVideoClippingView::MZVideoClippingView(const cg::Rect& frame)
    : MZScrollView(frame), originalRect_(frame) {
  setKitClassName("MZVideoClippingView");
}

// videoPlayer() hands out the shared player, so the player may live on after this view. Pausing it
// and clearing its delegate stops further callbacks into a destroyed view.
MZVideoClippingView::~MZVideoClippingView() {
  if (videoPlayer_) {
    videoPlayer_->pause();
    videoPlayer_->setDelegate({});
  }
  if (auto view = playerView_.lock()) view->setPlayer(nullptr);
  UIView_MZEditingProtocol::clearProtocolxecutor(*this);
}

void MZVideoClippingView::customInit() {
  // The fields hold each layer weakly, so every user of the getters checks for null.
  auto self = std::static_pointer_cast<MZVideoClippingView>(shared_from_this());
  setBackgroundColor(ui::Color());
  setScrollEnabled(false);
  setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);

  // All three layers are children of the single view returned by viewForZoomingInScrollView(), so
  // the zoom scale applies to them together.
  auto zooming = std::make_shared<ui::View>(bounds());
  addSubview(zooming);
  zoomingView_ = zooming;

  auto player = std::make_shared<MZDataFilterVideoView>(bounds());
  player->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  zooming->addSubview(player);
  playerView_ = player;

  auto draw = std::make_shared<MZDrawView>(bounds());
  draw->setBrush(std::make_shared<MZPaintBrush>());
  // The drawing layer takes no touches by default. The sticker layer is added last, so it sits on
  // top.
  draw->setUserInteractionEnabled(false);
  zooming->addSubview(draw);
  drawView_ = draw;

  auto stickers = std::make_shared<MZStickerView>(bounds());
  zooming->addSubview(stickers);
  std::weak_ptr<MZVideoClippingView> weak = self;
  // Returns false once this view is gone.
  stickers->setMoveCenter([weak](cg::Rect rect) {
    auto view = weak.lock();
    return view && view->videoClippingMoveCenter(rect);
  });
  stickerView_ = stickers;

  // The layers are registered with the editing protocol helpers, and the destructor clears that
  // registration.
  UIView_MZEditingProtocol::setMz_displayView(*this, player);
  UIView_MZEditingProtocol::setMz_drawView(*this, draw);
  UIView_MZEditingProtocol::setMz_stickerView(*this, stickers);
}

// Converts the sticker's rectangle into this view's coordinates and tests it against the visible
// area shrunk by 44 on every side. For example, with a 300 by 400 frame at offset 0,0 the area is
// (44, 44, 212, 312). A sticker at x 260 and 30 wide does not overlap it, so the result is true.
bool MZVideoClippingView::videoClippingMoveCenter(const cg::Rect& rect) const {
  auto zooming = zoomingView();
  if (!zooming) return false;
  const cg::Rect mine = zooming->convertRectToView(rect, this);
  const cg::Rect turned = frame().size.width > 0 ? cg::Rect{{0, 0}, frame().size} : cg::Rect{};
  cg::Rect visible{contentOffset(), turned.size};
  visible = visible.insetBy(44, 44);
  return !visible.intersects(mine);
}

// The placeholder is shown until the player provides frames. The player is made on the first call
// and reused for later assets. The stored music is reapplied every time, while the stored rate is
// reapplied only when changesSpeed() says it changes speed.
void MZVideoClippingView::setVideoAsset(const std::shared_ptr<av::Asset>& asset,
                                        const std::shared_ptr<ui::Image>& placeholder) {
  asset_ = asset;
  if (auto view = playerView()) view->setImageByUIImage(placeholder);
  if (!videoPlayer_) {
    videoPlayer_ = MZVideoPlayer::create();
    videoPlayer_->setDelegate(std::static_pointer_cast<MZVideoClippingView>(shared_from_this()));
  }
  videoPlayer_->setAsset(asset);
  videoPlayer_->setAudioUrls(audioUrls_);
  if (changesSpeed(rate_)) videoPlayer_->setRate(rate_);

  auto zooming = zoomingView();
  cg::Size video = videoPlayer_->size();
  // If the player reports no usable size (zero, negative or NaN), the zooming view's current size
  // is used. This keeps the previous aspect.
  if (!(video.width > 0 && video.height > 0) || std::isnan(video.width) ||
      std::isnan(video.height)) {
    video = zooming ? zooming->frame().size : cg::Size{};
  }
  cg::Rect fitted = originalRect_;
  if (video.width > 0 && video.height > 0) {
    // Aspect-fit into originalRect_. For example, a 375 by 500 rect and a 1920 by 1080 video give
    // scale min(0.195, 0.463) = 0.195. The size becomes 375 by 210.9, centred at y 144.5, before
    // rounding.
    const double scale =
        std::min(originalRect_.size.width / video.width, originalRect_.size.height / video.height);
    const cg::Size size{video.width * scale, video.height * scale};
    fitted = {{originalRect_.origin.x + (originalRect_.size.width - size.width) / 2,
               originalRect_.origin.y + (originalRect_.size.height - size.height) / 2},
              size};
  }
  fitted = MZMECGRectRound(fitted);
  setFrame(fitted);
  // The zooming view keeps its origin and takes the fitted size. Each layer is set to fill it, so
  // drawing and sticker coordinates line up with the video.
  if (zooming) {
    zooming->setFrame({zooming->frame().origin, fitted.size});
    for (const auto& subview : zooming->subviews()) subview->setFrame(zooming->bounds());
  }
}

// The frame becomes the crop rect. The zoom is locked to one scale at which the transformed
// original covers the crop on both axes. For example, a 300 by 200 original and a 150 by 150 crop
// give max(0.5, 0.75) = 0.75.
void MZVideoClippingView::setCropRect(const cg::Rect& rect) {
  cropRect_ = rect;
  setFrame(rect);
  const cg::Rect original = transform().apply(originalRect_);
  const double scale =
      std::max(rect.size.width / original.size.width, rect.size.height / original.size.height);
  setMinimumZoomScale(scale);
  setMaximumZoomScale(scale);
  setZoomScale(scale);
}

// save() and cancel() snapshot and restore only the trim times. Rate, layers and music are not
// included.
void MZVideoClippingView::save() {
  oldStartTime_ = startTime_;
  oldEndTime_ = endTime_;
}

void MZVideoClippingView::cancel() {
  startTime_ = oldStartTime_;
  endTime_ = oldEndTime_;
}

// Play is followed by a seek, so every call restarts from the trim start instead of resuming. The
// delegate is told even when there is no player.
void MZVideoClippingView::playVideo() {
  if (videoPlayer_) {
    videoPlayer_->play();
    videoPlayer_->seekToTime(startTime_);
  }
  if (auto d = clipDelegate()) d->mz_videoClippingViewPlay(*this);
}

void MZVideoClippingView::pauseVideo() {
  if (videoPlayer_) videoPlayer_->pause();
  if (auto d = clipDelegate()) d->mz_videoClippingViewPause(*this);
}

// When already playing this only seeks back, so the delegate gets no play notice.
void MZVideoClippingView::replayVideo() {
  if (!videoPlayer_) return;
  videoPlayer_->resetDisplay();
  if (!videoPlayer_->isPlaying()) {
    playVideo();
  } else {
    videoPlayer_->seekToTime(startTime_);
  }
}

// Leaves the player paused at the trim start and tells the delegate it paused.
void MZVideoClippingView::resetVideoDisplay() {
  if (videoPlayer_) {
    videoPlayer_->pause();
    videoPlayer_->resetDisplay();
    videoPlayer_->seekToTime(startTime_);
  }
  if (auto d = clipDelegate()) d->mz_videoClippingViewPause(*this);
}

void MZVideoClippingView::seekToTime(double seconds) {
  if (videoPlayer_) videoPlayer_->seekToTime(seconds);
}

// While this flag is set, playhead reports are ignored, so the loop check cannot jump away during
// a drag.
void MZVideoClippingView::beginScrubbing() {
  isScrubbing_ = true;
  if (videoPlayer_) videoPlayer_->beginScrubbing();
}

void MZVideoClippingView::endScrubbing() {
  isScrubbing_ = false;
  if (videoPlayer_) videoPlayer_->endScrubbing();
}

bool MZVideoClippingView::isPlaying() const { return videoPlayer_ && videoPlayer_->isPlaying(); }

void MZVideoClippingView::muteOriginalVideo(bool mute) {
  muteOriginal_ = mute;
  if (videoPlayer_) videoPlayer_->setMuteOriginalSound(mute);
}

void MZVideoClippingView::setAudioMix(std::vector<ns::Url> urls) {
  audioUrls_ = std::move(urls);
  if (videoPlayer_) videoPlayer_->setAudioUrls(audioUrls_);
}

// Reads the player's live rate, not rate_. A paused player reporting 0 therefore reads as 1.
float MZVideoClippingView::rate() const {
  const float playing = videoPlayer_ ? videoPlayer_->rate() : 0.0f;
  return playing == 0 ? 1.0f : playing;
}

void MZVideoClippingView::setRate(float rate) {
  rate_ = rate;
  if (videoPlayer_) videoPlayer_->setRate(rate);
}

std::shared_ptr<ui::View> MZVideoClippingView::viewForZoomingInScrollView(ui::ScrollView&) {
  return zoomingView();
}

// The seek comes before the player is attached, so the first frame shown is at the trim start. A
// start of 0 needs no seek.
void MZVideoClippingView::MZVideoPlayerLayerDisplay_avplayer(
    MZVideoPlayer& player, const std::shared_ptr<av::Player>& avplayer) {
  if (startTime_ > 0) player.seekToTime(startTime_);
  if (auto view = playerView()) view->setPlayer(avplayer);
}

// An end time of 0 means unset and becomes the whole video, while a restored end time is kept.
// totalDuration_ is only known from here on.
void MZVideoClippingView::MZVideoPlayerReadyToPlay_duration(MZVideoPlayer& player,
                                                            double duration) {
  if (endTime_ == 0) endTime_ = duration;
  totalDuration_ = duration;
  player.setMuteOriginalSound(muteOriginal_);
  playVideo();
  if (auto d = clipDelegate()) d->mz_videoClippingViewReadyToPlay(*this);
}

// The delegate is told first, then playback restarts from the trim start, so the video loops.
void MZVideoClippingView::MZVideoPlayerPlayDidReachEnd(MZVideoPlayer&) {
  if (auto d = clipDelegate()) d->mz_videoClippingViewPlayToEndTime(*this);
  playVideo();
}

void MZVideoClippingView::MZVideoPlayerFailedToPrepare_error(MZVideoPlayer&,
                                                             const ns::Error& error) {
  if (auto d = clipDelegate()) d->mz_videoClippingViewFailedToPrepare_error(*this, error);
}

// Keeps playback inside the trim range. For example, with start 2 and end 5, a report of 5.1 calls
// replayVideo(), which seeks back to 2. Reports at or before the end go to the delegate.
void MZVideoClippingView::MZVideoPlayerSyncScrub_duration(MZVideoPlayer&, double position) {
  if (isScrubbing_) return;
  if (position > endTime_) {
    replayVideo();
  } else if (auto d = clipDelegate()) {
    d->mz_videoClippingView_duration(*this, position);
  }
}

// Uses the delegate's width when one is given. With no delegate or a nullopt answer, it falls back
// to the main screen's width.
std::optional<double> MZVideoClippingView::MZVideoPlayerSyncScrubProgressWidth(MZVideoPlayer&) {
  if (auto d = clipDelegate()) {
    if (auto width = d->mz_videoClippingViewProgressWidth(*this)) return width;
  }
  return ui::Screen::mainScreen()->bounds().size.width;
}

// Drawing counts only when it has undoable steps. Stickers count when the sticker layer has any
// subview.
bool MZVideoClippingView::hasWatermark() const {
  auto draw = drawView();
  auto stickers = stickerView();
  return (draw && draw->canUndo()) || (stickers && !stickers->subviews().empty());
}

// Builds a new non-interactive view the size of the zooming view. It holds one child per non-empty
// layer, whose content is a captured image of that layer: drawing first, then stickers on top. It
// is a snapshot at call time, and a failed capture still adds an empty child.
std::shared_ptr<ui::View> MZVideoClippingView::overlayView() const {
  if (!hasWatermark()) return nullptr;
  auto zooming = zoomingView();
  if (!zooming) return nullptr;
  auto overlay = std::make_shared<ui::View>(zooming->bounds());
  overlay->setBackgroundColor(ui::Color());
  overlay->setUserInteractionEnabled(false);
  auto snapshot = [&](ui::View& layer) {
    auto image = MZMECommon::MZME_captureImage(layer);
    auto view = std::make_shared<ui::View>(zooming->bounds());
    if (image) view->layer()->setContents(image->CGImage());
    overlay->addSubview(view);
  };
  if (auto draw = drawView(); draw && draw->canUndo()) snapshot(*draw);
  if (auto stickers = stickerView(); stickers && !stickers->subviews().empty()) snapshot(*stickers);
  return overlay;
}

std::shared_ptr<MZFilter> MZVideoClippingView::filter() const {
  auto view = playerView();
  return view ? view->filter() : nullptr;
}

// The trim entry is written only when something is trimmed or the speed changed. For example, with
// a total of 10, start 0, end 10 and rate_ 0, there is no entry. The stored rate is rate(), not
// rate_.
std::optional<Json> MZVideoClippingView::videoEditData() const {
  Json data = Json::object();
  const float shownRate = rate();
  if (startTime_ > 0 || endTime_ < totalDuration_ || changesSpeed(rate_)) {
    data[kTrimKey] = {{kStartKey, startTime_}, {kEndKey, endTime_}, {kRateKey, shownRate}};
  }
  if (auto draw = drawView()) {
    if (auto d = draw->data()) data[kDrawKey] = drawJson(*d);
  }
  if (auto stickers = stickerView()) {
    if (auto d = stickers->data()) data[kStickerKey] = *d;
  }
  if (auto view = playerView()) {
    if (Json d = view->data(); !d.is_null()) data[kFilterKey] = std::move(d);
  }
  // With nothing to save the result is nullopt, not an empty object.
  if (data.empty()) return std::nullopt;
  return data;
}

std::optional<omvi::editor::EditDictionary> MZVideoClippingView::photoEditData() const {
  std::optional<Json> json = videoEditData();
  if (!json) return std::nullopt;
  return omvi::editor::EditDictionary::fromJsonEntries(*json);
}

// nullopt is passed on, which resets the drawing, sticker and filter layers.
void MZVideoClippingView::setPhotoEditData(
    const std::optional<omvi::editor::EditDictionary>& data) {
  if (!data) return setVideoEditData(std::nullopt);
  setVideoEditData(data->jsonEntries());
}

// A missing or null entry counts as absent. An absent trim entry leaves the times and rate
// unchanged, while absent drawing, sticker and filter entries reset those layers.
void MZVideoClippingView::setVideoEditData(const std::optional<Json>& data) {
  auto entry = [&](const char* key) -> std::optional<Json> {
    if (!data || !data->is_object()) return std::nullopt;
    auto it = data->find(key);
    if (it == data->end() || it->is_null()) return std::nullopt;
    return *it;
  };
  if (auto trim = entry(kTrimKey); trim && trim->is_object()) {
    // A value that is not a number reads as the default: the start, the video's end (0 while
    // not yet known) and the normal rate.
    auto number = [&](const char* key, double fallback) {
      auto it = trim->find(key);
      return it != trim->end() && it->is_number() ? it->get<double>() : fallback;
    };
    // The saved times are set too, so cancel() returns to the restored range. An end of 0 before
    // readiness is later replaced by the full duration.
    oldStartTime_ = startTime_ = number(kStartKey, 0.0);
    oldEndTime_ = endTime_ = number(kEndKey, totalDuration_);
    // Stored for setVideoAsset() if no player exists yet.
    setRate(static_cast<float>(number(kRateKey, 1.0)));
  }
  if (auto draw = drawView()) {
    auto stored = entry(kDrawKey);
    draw->setData(stored ? std::optional<omvi::editor::EditDictionary>(drawDictionary(*stored))
                         : std::nullopt);
  }
  if (auto stickers = stickerView()) stickers->setData(entry(kStickerKey));
  if (auto view = playerView()) view->setData(entry(kFilterKey).value_or(Json()));
}
