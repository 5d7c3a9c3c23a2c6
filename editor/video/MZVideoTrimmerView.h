#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "editor/video/MZVideoTrimmerGridView.h"
#include "platform/avfoundation/Time.h"
#include "platform/uikit/View.h"

class MZVideoTrimmerView;
namespace av {
class Asset;
class AssetImageGenerator;
}  // namespace av
namespace ui {
class Image;
class Label;
}  // namespace ui

namespace omvi::editor {

// A selection in whole points along the trimmer: the left edge and the kept width.
struct GridRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const GridRange&) const = default;
};

}  // namespace omvi::editor

// Hears the trimmer's selection change.
class MZVideoTrimmerViewDelegate {
 public:
  virtual void mz_videoTrimmerViewDidBeginResizing_gridRange(MZVideoTrimmerView& view,
                                                             omvi::editor::GridRange range) = 0;
  virtual void mz_videoTrimmerViewDidResizing_gridRange(MZVideoTrimmerView& view,
                                                        omvi::editor::GridRange range) = 0;
  virtual void mz_videoTrimmerViewDidEndResizing_gridRange(MZVideoTrimmerView& view,
                                                           omvi::editor::GridRange range) = 0;

 protected:
  ~MZVideoTrimmerViewDelegate() = default;
};

// The strip under the video while it is trimmed: a row of frames taken from the video, the
// selection with its handles over them, and the start, end and length of the selection in
// whole seconds as minutes and seconds. Frames arrive from the image generator's worker and are
// placed on the main queue. Main thread.
class MZVideoTrimmerView : public ui::View, private MZVideoTrimmerGridViewDelegate {
 public:
  explicit MZVideoTrimmerView(const cg::Rect& frame = {});
  ~MZVideoTrimmerView() override;

  std::shared_ptr<MZVideoTrimmerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZVideoTrimmerViewDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  // Rebuilds the frame row.
  void setAsset(std::shared_ptr<av::Asset> asset);

  long maxImageCount() const { return maxImageCount_; }
  // Values of 0 or less are ignored.
  void setMaxImageCount(long count);

  double controlMinWidth() const;
  // Limited to the current maximum, then at least 1.
  void setControlMinWidth(double width);
  double controlMaxWidth() const;
  // At least the current minimum, then at most the strip's width.
  void setControlMaxWidth(double width);

  double startTime() const { return startTime_; }
  double endTime() const { return endTime_; }
  double totalDuration() const { return totalDuration_; }

  bool isEnabledLeftCorner() const;
  void setEnabledLeftCorner(bool enabled);
  bool isEnabledRightCorner() const;
  void setEnabledRightCorner(bool enabled);
  double progress() const;
  void setProgress(double progress);
  void setHiddenProgress(bool hidden);

  void setGridRange(omvi::editor::GridRange range, bool animated);
  omvi::editor::GridRange gridRange() const;

  // "mm:ss"; hours are not shown.
  static std::string getMMSSWithSecond(long seconds);

  const std::shared_ptr<MZVideoTrimmerGridView>& gridView() const { return gridView_; }
  const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
  const std::shared_ptr<ui::Label>& startTimeLabel() const { return startTimeLabel_; }
  const std::shared_ptr<ui::Label>& endTimeLabel() const { return endTimeLabel_; }
  const std::shared_ptr<ui::Label>& totalTimeLabel() const { return totalTimeLabel_; }
  const std::shared_ptr<av::AssetImageGenerator>& imageGenerator() const { return imageGenerator_; }
  // The times the frames were asked for, in slot order.
  const std::vector<av::Time>& frameTimes() const { return frameTimes_; }

  bool pointInside(const cg::Point& point, const ui::Event* event) const override;

 private:
  void mz_videoTrimmerGridViewDidBeginResizing(MZVideoTrimmerGridView& view) override;
  void mz_videoTrimmerGridViewDidResizing(MZVideoTrimmerGridView& view) override;
  void mz_videoTrimmerGridViewDidEndResizing(MZVideoTrimmerGridView& view) override;
  void calcTime();
  void placeFrame(const av::Time& requested, const std::shared_ptr<ui::Image>& image);

  std::weak_ptr<MZVideoTrimmerViewDelegate> delegate_;
  std::shared_ptr<av::Asset> asset_;
  long maxImageCount_ = 15;
  double startTime_ = 0, endTime_ = 0, totalDuration_ = 0;
  std::shared_ptr<av::AssetImageGenerator> imageGenerator_;
  std::vector<av::Time> frameTimes_;
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::Label> startTimeLabel_, endTimeLabel_, totalTimeLabel_;
  std::shared_ptr<MZVideoTrimmerGridView> gridView_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
