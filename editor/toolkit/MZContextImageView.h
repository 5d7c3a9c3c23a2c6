#pragma once

#include <memory>

#include "editor/toolkit/MZSampleBufferHolder.h"
#include "platform/coreimage/GLKView.h"
#include "platform/coreimage/Image.h"
#include "platform/coreimage/MTKView.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/uikit/View.h"

class MZContext;
class MZLView;
namespace mtl {
class CommandQueue;
}
namespace ui {
class Image;
}

// Shows one filter-engine image through a render context: a Metal view (type 1), its own drawing
// (2), an OpenGL ES view (3), the tiled large-image view (4) or a plain layer's contents (5). The
// drawing subview is owned by the view tree, is at most one, and is always subview 0. Renders its
// image out as engine images and bitmaps too. Main thread.
class MZContextImageView : public ui::View, public glk::ViewDelegate, public mtk::ViewDelegate {
 public:
  explicit MZContextImageView(const cg::Rect& frame = {});
  ~MZContextImageView() override;

  bool scaleAndResizeCIImageAutomatically() const { return scaleAndResize_; }
  void setScaleAndResizeCIImageAutomatically(bool on) { scaleAndResize_ = on; }
  const std::shared_ptr<MZSampleBufferHolder>& sampleBufferHolder() const { return holder_; }
  void setSampleBufferHolder(std::shared_ptr<MZSampleBufferHolder> holder) {
    holder_ = std::move(holder);
  }
  const std::shared_ptr<MZContext>& context() const { return context_; }
  void setContext(std::shared_ptr<MZContext> context);
  long contextType() const { return contextType_; }
  void setContextType(long type);
  std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
  void setContentView(std::weak_ptr<ui::View> view) { contentView_ = std::move(view); }
  std::shared_ptr<glk::View> GLKView() const { return glkView_.lock(); }
  std::shared_ptr<::MZLView> MZLView() const { return lView_.lock(); }
  std::shared_ptr<ui::View> UIView() const { return plainView_.lock(); }
  std::shared_ptr<mtk::View> MTKView() const { return mtkView_.lock(); }
  const std::shared_ptr<mtl::CommandQueue>& MTLCommandQueue() const { return commandQueue_; }
  const ci::ImageRef& CIImage() const { return image_; }
  virtual void setCIImage(ci::ImageRef image);
  double CIImageTime() const { return imageTime_; }
  void setCIImageTime(double time) { imageTime_ = time; }
  const cg::AffineTransform& preferredCIImageTransform() const { return preferredTransform_; }
  void setPreferredCIImageTransform(const cg::AffineTransform& t) { preferredTransform_ = t; }

  virtual void setImageByUIImage(const std::shared_ptr<ui::Image>& image);
  // The frame becomes the image at the next render (a video view hands one per refresh).
  void setImageBySampleBuffer(av::SampleBufferRef sampleBuffer);
  bool loadContextIfNeeded();
  void unloadContext();

  void setNeedsDisplay() override;
  void layoutSubviews() override;
  void drawRect(const cg::Rect& rect) override;
  void glkView_drawInRect(glk::View& view, const cg::Rect& rect) override;
  void drawInMTKView(mtk::View& view) override;

  // The image as the view shows it at `rect`'s size; subclasses add their processing here.
  virtual ci::ImageRef renderedCIImageInRect(const cg::Rect& rect);
  ci::ImageRef renderedCIImage();
  std::shared_ptr<ui::Image> renderedUIImage();
  std::shared_ptr<ui::Image> renderedUIImageInRect(const cg::Rect& rect);
  cg::ImageRef newRenderedCGImage();
  cg::ImageRef newRenderedCGImageInRect(const cg::Rect& rect);
  // The image as it is: scale 1, orientation up; nullptr for no image.
  std::shared_ptr<ui::Image> renderedUIImageInCIImage(const ci::ImageRef& image);
  cg::ImageRef newRenderedCGImageInCIImage(const ci::ImageRef& image);

  ci::ImageRef scaleAndResizeCIImage(const ci::ImageRef& image, const cg::Rect& rect) const;
  cg::Rect scaleAndResizeDrawRect(const cg::Rect& rect, const ci::ImageRef& image) const;
  static cg::AffineTransform preferredCIImageTransformFromUIImage(const ui::Image& image);

 private:
  // Makes a pending video frame the image.
  void takePendingSampleBuffer();
  // The image's own rectangle: its extent under the preferred transform.
  cg::Rect imageRect();
  double screenScale() const;

  bool scaleAndResize_ = true;
  std::shared_ptr<MZSampleBufferHolder> holder_ = std::make_shared<MZSampleBufferHolder>();
  std::shared_ptr<MZContext> context_;
  long contextType_ = 0;
  std::weak_ptr<ui::View> contentView_;
  std::weak_ptr<glk::View> glkView_;
  std::weak_ptr<::MZLView> lView_;
  std::weak_ptr<ui::View> plainView_;
  std::weak_ptr<mtk::View> mtkView_;
  std::shared_ptr<mtl::CommandQueue> commandQueue_;
  ci::ImageRef image_;
  double imageTime_ = 0;
  cg::AffineTransform preferredTransform_;
  // Set while drawRect renders: only that path flips the image for a top-down context.
  bool drawingIntoTopDownContext_ = false;
};
