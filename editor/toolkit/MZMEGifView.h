#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZWeakSelectorTarget.h"
#include "platform/graphics/CGImage.h"
#include "platform/uikit/DisplayLink.h"
#include "platform/uikit/View.h"

namespace cg {
class ImageSource;
}
namespace dispatch {
class SerialQueue;
}
namespace ui {
class Image;
enum class ImageOrientation;
}  // namespace ui

// The display-link target of the sticker views: the same weak target as the filter views'.
using MZMEWeakSelectorTarget = MZWeakSelectorTarget<ca::DisplayLink>;

// Shows a still or animated image (or image data) in its layer, each frame redrawn upright at
// the view's size; animated frames play on a display link for as long as they are set, each
// redrawn once and then served from a cache. The frames about to be shown are read and redrawn
// ahead of the display off the main thread, side by side. Main thread.
class MZMEGifView : public ui::View {
 public:
  explicit MZMEGifView(const cg::Rect& frame = {});
  ~MZMEGifView() override;

  // Nothing when it is the image already set.
  void setImage(const std::shared_ptr<ui::Image>& image);
  // The stored image; without one but with data, an image built from the data (and kept).
  std::shared_ptr<ui::Image> image();
  const std::optional<std::vector<std::uint8_t>>& data() const { return data_; }
  // Nothing when it is the same bytes already set.
  void setData(std::optional<std::vector<std::uint8_t>> data);

  const std::map<long, cg::ImageRef>& imageRefs() const { return imageRefs_; }
  const std::optional<std::vector<double>>& durations() const { return durations_; }
  ui::ImageOrientation orientation() const { return orientation_; }
  void setOrientation(ui::ImageOrientation orientation) { orientation_ = orientation; }
  const std::shared_ptr<dispatch::SerialQueue>& serialQueue() const { return serialQueue_; }
  void setSerialQueue(std::shared_ptr<dispatch::SerialQueue> queue) {
    serialQueue_ = std::move(queue);
  }

  void playGif();
  void stopGif();
  void setupDisplayLink();
  void unsetupDisplayLink();
  void displayGif(ca::DisplayLink& link);
  float frameDurationAtIndex(long index) const;
  void freeData();

  // For tests: frames known, the frame to show next, and the link.
  long frameCount() const { return frameCount_; }
  long index() const { return index_; }
  const std::shared_ptr<ca::DisplayLink>& displayLink() const { return displayLink_; }

 private:
  struct Ahead;
  void redrawStill(std::function<cg::ImageRef()> frame);
  cg::ImageRef redrawnFrameAt(long index);
  void prepareAhead();

  double duration_;
  std::map<long, cg::ImageRef> imageRefs_;
  ui::ImageOrientation orientation_;
  std::shared_ptr<dispatch::SerialQueue> serialQueue_;
  std::shared_ptr<ui::Image> image_;
  std::optional<std::vector<std::uint8_t>> data_;
  long frameCount_ = 0;
  std::shared_ptr<cg::ImageSource> imageSource_;
  long index_ = 0;
  double timestamp_ = 0;
  std::optional<std::vector<double>> durations_;
  std::shared_ptr<ca::DisplayLink> displayLink_;
  std::shared_ptr<Ahead> ahead_;
  // Grows with every change of content, so a late still redraw of older content is dropped.
  std::uint64_t generation_ = 0;
};
