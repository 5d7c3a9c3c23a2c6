#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/View.h"

namespace ui {

// Shows an image placed by the content mode, upright whatever its orientation. An animated
// image, or a list of animation images once started, plays by the process clock. Ignores
// touches by default. Main thread.
class ImageView : public View {
 public:
  explicit ImageView(const cg::Rect& frame = {});
  explicit ImageView(std::shared_ptr<Image> image);

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
  int animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const;

  // The image shown now (a frame of an animation, or the still image).
  std::shared_ptr<Image> displayedImage() const;

  void setContentMode(ViewContentMode mode) override;
  cg::Size sizeThatFits(const cg::Size& size) const override;
  void displayLayer(ca::Layer& layer) override;

 private:
  void updateContents();

  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<Image>> animationImages_;
  double animationDuration_ = 0;
  int animationRepeatCount_ = 0;
  bool animating_ = false;
  double animationStart_ = 0;
  // The frame last put into the layer, so that an unchanged frame is not converted again.
  std::shared_ptr<Image> shown_;
};

}  // namespace ui
