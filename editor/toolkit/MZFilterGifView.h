#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZFilterImageView.h"
#include "editor/toolkit/MZWeakSelectorTarget.h"
#include "platform/uikit/DisplayLink.h"

namespace cg {
class ImageSource;
}

// Plays the frames of an animated image (or GIF data) through the filter on a display link, and
// exports every frame, filtered, as one animated image. Main thread.
class MZFilterGifView : public MZFilterImageView {
 public:
  explicit MZFilterGifView(const cg::Rect& frame = {});
  ~MZFilterGifView() override;

  bool autoPlay() const { return autoPlay_; }
  void setAutoPlay(bool autoPlay);
  const std::optional<std::vector<std::uint8_t>>& gifData() const { return gifData_; }
  // Nothing when it is the data already set; no data only stops the animation.
  void setGifData(std::optional<std::vector<std::uint8_t>> data);
  const std::shared_ptr<ui::Image>& gifImage() const { return gifImage_; }
  const std::optional<std::vector<double>>& durations() const { return durations_; }
  unsigned long loopCount() const { return loopCount_; }
  void setLoopCount(unsigned long count) { loopCount_ = count; }

  void setImageByUIImage(const std::shared_ptr<ui::Image>& image) override;
  void setImageByUIImage(const std::shared_ptr<ui::Image>& image,
                         std::optional<std::vector<double>> durations);

  void playGif();
  void stopGif();
  std::shared_ptr<ui::Image> renderedAnimatedUIImage();
  float frameDurationAtIndex(long index) const;
  void setupDisplayLink();
  void unsetupDisplayLink();
  void displayGif(ca::DisplayLink& link);
  void freeData();

  // For tests: the frame to show next, loops done, frames known, and the link.
  long index() const { return index_; }
  unsigned long loopTimes() const { return loopTimes_; }
  long frameCount() const { return frameCount_; }
  const std::shared_ptr<ca::DisplayLink>& displayLink() const { return displayLink_; }

 private:
  ci::ImageRef frameAtIndex(long index) const;
  void showFrame(long index);

  bool autoPlay_ = true;
  double duration_ = static_cast<double>(0.1f);
  std::shared_ptr<cg::ImageSource> imageSource_;
  long index_ = 0;
  double timestamp_ = 0;
  std::optional<std::vector<std::uint8_t>> gifData_;
  long frameCount_ = 0;
  unsigned long loopTimes_ = 0;
  std::shared_ptr<ui::Image> gifImage_;
  std::optional<std::vector<double>> durations_;
  std::shared_ptr<ca::DisplayLink> displayLink_;
  unsigned long loopCount_ = 0;
};
