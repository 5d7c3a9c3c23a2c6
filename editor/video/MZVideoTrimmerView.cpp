/*
 * Shows a row of thumbnails from a video with a selection over them, and turns the selection's x
 * positions into start, end and length in seconds. setAsset clears the old row and cancels the old
 * generator. It sizes thumbnails from the video track's transformed natural size, picks how many
 * to take, and asks for that many evenly spaced times. Each returned picture is placed in its slot
 * on the main queue, and pictures from a generator no longer current are dropped. Drags on the
 * grid view recompute the times and are passed on as whole-point GridRange values. Both delegates
 * receive weak aliasing pointers tied to lifetime_.
 */
#include "editor/video/MZVideoTrimmerView.h"

#include <algorithm>
#include <cmath>

#include "editor/toolkit/MZMEFrame.h"
#include "editor/video/MZVideoTrimmerGridLayer.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/AssetTrack.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"

namespace {

// The content view is inset 12 points top and bottom, which leaves room for these 11-point labels
// above and below it.
constexpr double kLabelWidth = 60, kLabelHeight = 11;

std::shared_ptr<ui::Label> timeLabel(const cg::Rect& frame, ui::TextAlignment alignment) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setTextColor(ui::Color::whiteColor());
  label->setFont(ui::Font::boldSystemFontOfSize(10));
  label->setNumberOfLines(1);
  label->setTextAlignment(alignment);
  // Placeholder text until calcTime runs with a known duration.
  label->setText(ns::Bundle::mainBundle()->localizedString("00:00", "", {}));
  return label;
}

}  // namespace

MZVideoTrimmerView::MZVideoTrimmerView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZVideoTrimmerView");
  const double w = bounds().width(), h = bounds().height();
  startTimeLabel_ =
      timeLabel(cg::Rect::make(0, 0, kLabelWidth, kLabelHeight), ui::TextAlignment::Natural);
  addSubview(startTimeLabel_);
  endTimeLabel_ = timeLabel(cg::Rect::make(w - kLabelWidth, 0, kLabelWidth, kLabelHeight),
                            ui::TextAlignment::Right);
  addSubview(endTimeLabel_);
  totalTimeLabel_ = timeLabel(
      cg::Rect::make((w - kLabelWidth) * 0.5, h - kLabelHeight, kLabelWidth, kLabelHeight),
      ui::TextAlignment::Center);
  addSubview(totalTimeLabel_);

  // For a view 80 tall the frames are 56 tall.
  contentView_ = std::make_shared<ui::View>(cg::Rect::make(0, 12, w, h - 24));
  // Clipping cuts off thumbnails that reach past the right end.
  contentView_->setClipsToBounds(true);
  addSubview(contentView_);

  // Added to this view rather than the content view, so it lies over the frames without being
  // clipped or swept away with them in setAsset.
  gridView_ = std::make_shared<MZVideoTrimmerGridView>(contentView_->frame());
  // Same aliasing pattern as the grid view's handles: owns only lifetime_'s int, never this view.
  gridView_->setDelegate(std::shared_ptr<MZVideoTrimmerGridViewDelegate>(
      lifetime_, static_cast<MZVideoTrimmerGridViewDelegate*>(this)));
  addSubview(gridView_);
}

MZVideoTrimmerView::~MZVideoTrimmerView() {
  // Stops pending work; answers that still arrive find the weak pointer expired.
  if (imageGenerator_) imageGenerator_->cancelAllCGImageGeneration();
}

void MZVideoTrimmerView::setMaxImageCount(long count) {
  if (count > 0) maxImageCount_ = count;
}

double MZVideoTrimmerView::controlMinWidth() const { return gridView_->controlMinWidth(); }

// With a maximum of 300, asking for 500 gives 300 and asking for 0 gives 1.
void MZVideoTrimmerView::setControlMinWidth(double width) {
  width = std::min(width, gridView_->controlMaxWidth());
  gridView_->setControlMinWidth(std::max(width, 1.0));
}

double MZVideoTrimmerView::controlMaxWidth() const { return gridView_->controlMaxWidth(); }

// With a minimum of 99 and a 300-point grid view, asking for 50 gives 99 and asking for 1000 gives
// 300.
void MZVideoTrimmerView::setControlMaxWidth(double width) {
  width = std::max(width, gridView_->controlMinWidth());
  gridView_->setControlMaxWidth(std::min(width, gridView_->bounds().width()));
}

bool MZVideoTrimmerView::isEnabledLeftCorner() const { return gridView_->isEnabledLeftCorner(); }
void MZVideoTrimmerView::setEnabledLeftCorner(bool enabled) {
  gridView_->setEnabledLeftCorner(enabled);
}
bool MZVideoTrimmerView::isEnabledRightCorner() const { return gridView_->isEnabledRightCorner(); }
void MZVideoTrimmerView::setEnabledRightCorner(bool enabled) {
  gridView_->setEnabledRightCorner(enabled);
}
double MZVideoTrimmerView::progress() const { return gridView_->progress(); }
void MZVideoTrimmerView::setProgress(double progress) { gridView_->setProgress(progress); }
void MZVideoTrimmerView::setHiddenProgress(bool hidden) { gridView_->setHiddenProgress(hidden); }

// Location and length become x and width in points; the labels update at once even when the
// outline animates.
void MZVideoTrimmerView::setGridRange(omvi::editor::GridRange range, bool animated) {
  gridView_->setGridRect(
      cg::Rect::make(static_cast<double>(range.location), 0, static_cast<double>(range.length),
                     gridView_->frame().height()),
      animated);
  calcTime();
}

omvi::editor::GridRange MZVideoTrimmerView::gridRange() const {
  const cg::Rect r = gridView_->gridRect();
  // Negatives are floored at 0 before the conversion, because turning a negative double into an
  // unsigned type is undefined; fractions are cut, so x 50.7 gives 50.
  return {static_cast<std::size_t>(std::max(0.0, r.minX())),
          static_cast<std::size_t>(std::max(0.0, r.width()))};
}

std::string MZVideoTrimmerView::getMMSSWithSecond(long seconds) {
  auto twoDigits = [](long value) {
    std::string text = std::to_string(value);
    return text.size() == 1 ? "0" + text : text;
  };
  // 3725 seconds gives minutes 62 % 60 = 2 and seconds 5, so "02:05".
  return twoDigits((seconds / 60) % 60) + ":" + twoDigits(seconds % 60);
}

bool MZVideoTrimmerView::pointInside(const cg::Point& point, const ui::Event* event) const {
  if (ui::View::pointInside(point, event)) return true;
  // The handles reach past the strip; the point is asked as it is.
  return gridView_->pointInside(point, event);
}

void MZVideoTrimmerView::calcTime() {
  // Zero means no numeric duration yet, so the labels keep their current text.
  if (totalDuration_ == 0) return;
  const double d = totalDuration_, w = MZMEFrame::mzme_width(*this);
  const cg::Rect s = gridView_->gridRect();
  // Rounds half up for non-negative values: 12.5 gives 13, 12.4 gives 12.
  auto whole = [](double seconds) { return static_cast<double>(static_cast<long>(seconds + 0.5)); };
  // Example: 60 s, width 300, selection x 50 to 200 gives start 10, end 40, length "00:30"; the
  // min caps a selection that reaches past the width.
  startTime_ = whole(std::min(d * s.minX() / w, d));
  endTime_ = whole(std::min(d * s.maxX() / w, d));
  startTimeLabel_->setText(getMMSSWithSecond(static_cast<long>(startTime_)));
  endTimeLabel_->setText(getMMSSWithSecond(static_cast<long>(endTime_)));
  totalTimeLabel_->setText(getMMSSWithSecond(static_cast<long>(endTime_ - startTime_)));
}

void MZVideoTrimmerView::setAsset(std::shared_ptr<av::Asset> asset) {
  asset_ = std::move(asset);
  // Walks a copy, since each removal changes the content view's subview list.
  for (const auto& frame : std::vector<std::shared_ptr<ui::View>>(contentView_->subviews())) {
    frame->removeFromSuperview();
  }
  // Done before the null check, so clearing the asset leaves no frames or generator behind.
  if (imageGenerator_) imageGenerator_->cancelAllCGImageGeneration();
  imageGenerator_.reset();
  frameTimes_.clear();
  if (!asset_) return;

  long n = maxImageCount_;
  const cg::Size c = contentView_->frame().size;
  // Square frames of the content height when there is no video track.
  cg::Size thumbnail{c.height, c.height};
  auto tracks = asset_->tracksWithMediaType(av::kMediaTypeVideo);
  if (!tracks.empty()) {
    const cg::Size natural = tracks.front()->naturalSize();
    const cg::AffineTransform t = tracks.front()->preferredTransform();
    // The transform is applied so a rotated video is measured upright: 1920 by 1080 with a
    // quarter-turn (a 0, b 1, c -1, d 0) gives across -1080 and down 1920, ratio 0.5625; at height
    // 56 on a 3x screen, 168 pixels tall and 94.5 wide.
    const double across = t.a * natural.width + t.c * natural.height;
    const double down = t.b * natural.width + t.d * natural.height;
    const double height = c.height * ui::Screen::mainScreen()->scale();
    // A side of zero gives square frames, as a video without pictures does.
    thumbnail = down != 0 && across != 0 ? cg::Size{std::abs(across / down) * height, height}
                                         : cg::Size{height, height};
  }
  // Raises the count until frames cover the width: with 2 requested, 2 × 94.5 < 300, so n becomes
  // whole(300 / 94.5 + 1) = 4.
  if (thumbnail.width > 0 && static_cast<double>(n) * thumbnail.width < c.width) {
    n = static_cast<long>(c.width / thumbnail.width + 1);
  }
  // A fresh generator each time; its identity later tells current answers from stale ones.
  imageGenerator_ = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset_);
  imageGenerator_->setMaximumSize(thumbnail);
  imageGenerator_->setAppliesPreferredTrackTransform(true);

  const av::Time duration = asset_->duration();
  totalDuration_ = duration.isNumeric() ? duration.seconds() : 0;
  calcTime();

  if (!duration.isNumeric() || n <= 0) return;
  // Integer steps in timescale units: value 6000 at timescale 600 (10 s) with 15 frames gives 400,
  // so times 0, 400 … 5600; the remainder is dropped.
  const std::int64_t step = duration.value / n;
  for (long i = 0; i < n; ++i) frameTimes_.push_back(av::Time::make(step * i, duration.timescale));

  // Held weakly, so pending answers do not keep the view alive.
  std::weak_ptr<MZVideoTrimmerView> weak =
      std::static_pointer_cast<MZVideoTrimmerView>(shared_from_this());
  const auto generator = imageGenerator_;
  const double scale = ui::Screen::mainScreen()->scale();
  imageGenerator_->generateCGImagesAsynchronouslyForTimes(
      frameTimes_, [weak, generator = std::weak_ptr<av::AssetImageGenerator>(generator), scale](
                       av::Time requested, cg::ImageRef cgImage, av::Time,
                       av::AssetImageGeneratorResult, const std::optional<ns::Error>&) {
        // An answer without a picture leaves its slot empty.
        if (!cgImage) return;
        // The image is built on the thread the answer arrives on; only placing it moves to the
        // main queue.
        auto image = ui::Image::imageWithCGImage(std::move(cgImage), scale);
        dispatch::MainQueue::shared()->async([weak, generator, requested, image] {
          auto self = weak.lock();
          // Frames of an asset set before this one are dropped.
          if (!self || self->imageGenerator_ != generator.lock()) return;
          self->placeFrame(requested, image);
        });
      });
}

void MZVideoTrimmerView::placeFrame(const av::Time& requested,
                                    const std::shared_ptr<ui::Image>& image) {
  // Matching the requested time puts each picture in its own slot whatever order answers arrive
  // in.
  auto it = std::find(frameTimes_.begin(), frameTimes_.end(), requested);
  // A zero height would divide by zero below.
  if (it == frameTimes_.end() || !image || image->size().height <= 0) return;
  const double index = static_cast<double>(it - frameTimes_.begin());
  const cg::Size c = contentView_->frame().size;
  // Scaled to the content height keeping its aspect: 31.5 by 56 in a 56-tall row stays 31.5 wide.
  const double width = c.height / image->size().height * image->size().width;
  const double slot = MZMEFrame::mzme_width(*this) / static_cast<double>(frameTimes_.size());
  auto view = std::make_shared<ui::ImageView>(image);
  view->layer()->setBorderColor(ui::Color::blackColor());
  view->layer()->setBorderWidth(0.5);
  // Slots of 300 / 15 = 20 with 31.5-wide frames step by 20 and overlap; frames narrower than a
  // slot step by their own width.
  view->setFrame(cg::Rect::make(std::min(slot, width) * index, 0, width, c.height));
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  contentView_->addSubview(view);
}

void MZVideoTrimmerView::mz_videoTrimmerGridViewDidBeginResizing(MZVideoTrimmerGridView&) {
  if (auto d = delegate()) d->mz_videoTrimmerViewDidBeginResizing_gridRange(*this, gridRange());
}

void MZVideoTrimmerView::mz_videoTrimmerGridViewDidResizing(MZVideoTrimmerGridView&) {
  // Times are recomputed before the delegate hears, so it reads current values.
  calcTime();
  if (auto d = delegate()) d->mz_videoTrimmerViewDidResizing_gridRange(*this, gridRange());
}

void MZVideoTrimmerView::mz_videoTrimmerGridViewDidEndResizing(MZVideoTrimmerGridView&) {
  if (auto d = delegate()) d->mz_videoTrimmerViewDidEndResizing_gridRange(*this, gridRange());
}
