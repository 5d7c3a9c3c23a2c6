/*
 * Shows one Core Image image through a render context picked by type, and renders that image out
 * as engine images and bitmaps. The image comes from a UI image, whose orientation becomes
 * preferredTransform_, from a CIImage set directly, or from a video frame parked in the sample
 * buffer holder until the next render. loadContextIfNeeded builds the context lazily, and
 * setContext adds the single matching drawing subview at index 0; unloadContext removes it.
 * setNeedsDisplay fans out: GLK and MTK views redraw later through their delegate callbacks, while
 * the tiled and plain views get a freshly rendered image at once. Every path renders through
 * renderedCIImageInRect.
 */
#include "editor/toolkit/MZContextImageView.h"

#include <algorithm>
#include <numbers>
#include <string>

#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZLView.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Metal.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

MZContextImageView::MZContextImageView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZContextImageView");
  setBackgroundColor(ui::Color::clearColor());
}

MZContextImageView::~MZContextImageView() = default;

double MZContextImageView::screenScale() const { return ui::Screen::mainScreen()->scale(); }

// A null image clears only the image; preferredTransform_ keeps its last value, which a later
// setCIImage or video frame will still use.
void MZContextImageView::setImageByUIImage(const std::shared_ptr<ui::Image>& image) {
  if (!image) {
    setCIImage(nullptr);
    return;
  }
  // The transform is set first because setCIImage redraws at once, and the tiled and plain
  // subviews render immediately with whatever transform is current.
  preferredTransform_ = preferredCIImageTransformFromUIImage(*image);
  setCIImage(ci::Image::imageWithCGImage(image->CGImage()));
}

void MZContextImageView::setCIImage(ci::ImageRef image) {
  image_ = std::move(image);
  // With no image nothing is built. For the CoreGraphics type outside drawing the load fails
  // quietly, and drawRect tries again.
  if (image_) loadContextIfNeeded();
  setNeedsDisplay();
}

void MZContextImageView::setImageBySampleBuffer(av::SampleBufferRef sampleBuffer) {
  // Made on demand because setSampleBufferHolder may have left the holder null.
  if (!holder_) holder_ = std::make_shared<MZSampleBufferHolder>();
  holder_->setSampleBuffer(std::move(sampleBuffer));
  // A first frame needs a drawing view to appear in, as a first image does.
  if (holder_->sampleBuffer()) loadContextIfNeeded();
  setNeedsDisplay();
}

void MZContextImageView::takePendingSampleBuffer() {
  if (!holder_ || !holder_->sampleBuffer()) return;
  // The frame is turned into the image once and the holder is emptied, so later renders reuse
  // image_ instead of reading the frame again.
  image_ = ci::Image::imageWithCVPixelBuffer(holder_->sampleBuffer()->imageBuffer());
  holder_->setSampleBuffer(nullptr);
}

void MZContextImageView::setContextType(long type) {
  // The same type keeps the current context. A new type drops the context and its subview, and the
  // next load builds the new kind.
  if (type == contextType_) return;
  setContext(nullptr);
  contextType_ = type;
}

bool MZContextImageView::loadContextIfNeeded() {
  if (context_) return true;
  // Type 0 means no choice was made, so the context's own suggestion is used; contextType_ itself
  // stays 0.
  long type = contextType_ != 0 ? contextType_ : MZContext::suggestedContextType();
  MZContextOptions options;
  if (type == MZContextTypeCoreGraphics) {
    // A drawing context exists only while the view draws.
    options.CGContext = ui::GraphicsGetCurrentContext();
    if (!options.CGContext) return false;
  }
  // Returns false only when the CoreGraphics type finds no current drawing context; every other
  // type is built here.
  setContext(MZContext::contextWithType(type, options));
  return true;
}

void MZContextImageView::setContext(std::shared_ptr<MZContext> context) {
  // Unloading first keeps at most one drawing subview and one context alive, even when the new
  // context is null.
  unloadContext();
  if (context) {
    cg::Rect b = bounds();
    switch (context->type()) {
      case MZContextTypeMetal: {
        commandQueue_ = context->MTLDevice()->newCommandQueue();
        auto view = std::make_shared<mtk::View>(b, context->MTLDevice());
        view->setClearColor(ui::Color::clearColor());
        view->setContentScaleFactor(screenScale());
        view->setDelegate(std::weak_ptr<mtk::ViewDelegate>(sharedAs<MZContextImageView>()));
        view->setOpaque(false);
        // Paused with setNeedsDisplay enabled, the MTK view draws only when setNeedsDisplay marks
        // it.
        view->setEnableSetNeedsDisplay(true);
        view->setPaused(true);
        // The Core Image context renders straight into the drawable's texture, which a
        // framebuffer-only texture would not allow.
        view->setFramebufferOnly(false);
        insertSubview(view, 0);
        mtkView_ = view;
        break;
      }
      case MZContextTypeCoreGraphics:
        break;
      case MZContextTypeEAGL: {
        auto view = std::make_shared<glk::View>(b, context->EAGLContext());
        view->setContentScaleFactor(screenScale());
        view->setBackgroundColor(ui::Color::clearColor());
        view->setDelegate(std::weak_ptr<glk::ViewDelegate>(sharedAs<MZContextImageView>()));
        // With a content view set, the GL view lives in that container, and layoutSubviews sizes
        // it to the container's bounds rather than this view's.
        auto container = contentView();
        (container ? container.get() : this)->insertSubview(view, 0);
        glkView_ = view;
        break;
      }
      case MZContextTypeLargeImage: {
        auto view = std::make_shared<::MZLView>(b);
        cg::Rect extent = image_ ? image_->extent() : b;
        // Without a size on either side the scale would be 0 or not a number; the tiled view
        // fits the picture itself once it is laid out.
        if (image_ && !b.isEmpty() && !extent.isEmpty()) {
          view->setBounds(extent);
          // Fits the whole picture inside the bounds without enlarging it: bounds 320x480 and
          // extent 1000x2000 give min(0.32, 0.24, 1) = 0.24.
          double s = std::min({b.width() / extent.width(), b.height() / extent.height(), 1.0});
          view->setTransform(cg::AffineTransform::makeScale(s, s));
        }
        // Each tile is the size of this view's bounds.
        view->setTileSize(b.size);
        insertSubview(view, 0);
        lView_ = view;
        break;
      }
      case MZContextTypeDefault: {
        // The plain view shows a rendered bitmap as its layer contents, which setNeedsDisplay
        // supplies.
        auto view = std::make_shared<ui::View>(b);
        insertSubview(view, 0);
        plainView_ = view;
        break;
      }
      default:
        // The previous context is already unloaded by now, so after this throw the view has no
        // context and no drawing subview.
        throw ns::Exception("InvalidContext",
                            "Unsupported context type: " + std::to_string(context->type()) + ". " +
                                kitClassName() + " only supports CoreGraphics, EAGL and Metal");
    }
  }
  context_ = std::move(context);
}

void MZContextImageView::unloadContext() {
  // The subviews are held weakly because the view tree owns them. Delegates are cleared so that a
  // removed view outliving this call no longer calls back here.
  if (auto view = glkView_.lock()) {
    view->setDelegate({});
    view->removeFromSuperview();
  }
  if (auto view = lView_.lock()) view->removeFromSuperview();
  if (auto view = plainView_.lock()) view->removeFromSuperview();
  if (auto view = mtkView_.lock()) {
    // The command queue goes with the Metal view; drawInMTKView does not draw without one.
    commandQueue_.reset();
    view->removeFromSuperview();
    view->releaseDrawables();
    view->setDelegate({});
  }
  // The references are dropped even when a view had already left the tree and could not be locked.
  glkView_.reset();
  lView_.reset();
  plainView_.reset();
  mtkView_.reset();
  context_.reset();
}

void MZContextImageView::setNeedsDisplay() {
  ui::View::setNeedsDisplay();
  if (auto view = glkView_.lock()) view->setNeedsDisplay();
  // The tiled and plain views draw nothing themselves, so the whole image is rendered for them
  // here on every call; GLK and MTK views render later in their delegate callbacks.
  if (auto view = lView_.lock()) view->setImage(renderedUIImage());
  if (auto view = plainView_.lock()) {
    // A failed render leaves the layer's previous contents in place.
    if (cg::ImageRef contents = newRenderedCGImage()) view->layer()->setContents(contents);
  }
  if (auto view = mtkView_.lock()) view->setNeedsDisplay();
}

void MZContextImageView::layoutSubviews() {
  ui::View::layoutSubviews();
  cg::Rect b = bounds();
  if (auto view = glkView_.lock()) {
    auto container = contentView();
    view->setFrame(container ? container->bounds() : b);
  }
  if (auto view = lView_.lock()) view->setFrame(b);
  if (auto view = plainView_.lock()) view->setFrame(b);
  if (auto view = mtkView_.lock()) view->setFrame(b);
}

void MZContextImageView::drawRect(const cg::Rect& rect) {
  ui::View::drawRect(rect);
  bool pending = holder_ && holder_->sampleBuffer();
  // A pending video frame counts as an image. Here loadContextIfNeeded can build a CoreGraphics
  // context, because a drawing context is current.
  if ((!image_ && !pending) || !loadContextIfNeeded()) return;
  // Every other context type draws through its own subview, not here.
  if (context_->type() != MZContextTypeCoreGraphics) return;
  auto target = ui::GraphicsGetCurrentContext();
  if (!target) return;
  // The flag is raised only for this render, so renderedCIImageInRect flips the image for the
  // top-down drawing context and for no other caller.
  drawingIntoTopDownContext_ = true;
  ci::ImageRef image = renderedCIImageInRect(rect);
  drawingIntoTopDownContext_ = false;
  if (image) context_->CIContext()->drawImage(image, *target, rect, image->extent());
}

void MZContextImageView::glkView_drawInRect(glk::View& view, const cg::Rect& rect) {
  if (!context_ || !context_->CIContext()) return;
  double s = view.contentScaleFactor();
  // The callback's rect is in points, and the Core Image context draws in drawable pixels: at
  // scale 2, a 320x480 rect becomes 640x960.
  cg::Rect r =
      cg::Rect::make(rect.minX() * s, rect.minY() * s, rect.width() * s, rect.height() * s);
  if (!contentView()) {
    ci::ImageRef image = renderedCIImageInRect(r);
    if (!image) return;
    context_->CIContext()->drawImage(image, scaleAndResizeDrawRect(r, image), image->extent());
    return;
  }
  // The drawing shares a container with other views: the picture goes where this view is inside
  // the GL view, in the drawable's upward pixels.
  cg::Rect b = convertRectToView(bounds(), &view);
  // Flips y from the view's downward points to the drawable's upward pixels. With scale 2, a GL
  // rect 480 high and this view at y 100 and 200 high, the target starts at y 960 - 600 = 360 and
  // is 400 high.
  cg::Rect target = cg::Rect::make(b.minX() * s, rect.height() * s - (b.minY() + b.height()) * s,
                                   b.width() * s, b.height() * s);
  ci::ImageRef image = renderedCIImageInRect(target);
  if (!image) return;
  // A target larger than the drawable is cut to its visible part: dx and dy are how far it starts
  // below 0, and w and h are capped at the drawable's size. A target at x -50 and 700 wide on a
  // 640-wide drawable gives dx 50 and w 640.
  if (target.width() > r.width() || target.height() > r.height()) {
    double dx = std::max(-target.minX(), 0.0), dy = std::max(-target.minY(), 0.0);
    double w = std::min(target.width() - dx, r.width()),
           h = std::min(target.height() - dy, r.height());
    if (w <= 0 || h <= 0) return;
    cg::Rect extent = image->extent();
    image =
        image->imageByCroppingToRect(cg::Rect::make(extent.minX() + dx, extent.minY() + dy, w, h));
    // The visible part keeps its own size, so it is not stretched back over the whole view.
    target = cg::Rect::make(target.minX() + dx, target.minY() + dy, w, h);
  }
  context_->CIContext()->drawImage(image, target, image->extent());
}

void MZContextImageView::drawInMTKView(mtk::View& view) {
  if (!context_ || !context_->CIContext() || !commandQueue_) return;
  // The MTK view's bounds in points, times the screen scale, give the drawable's size in pixels.
  double s = screenScale();
  cg::Rect b = view.bounds();
  cg::Rect r = cg::Rect::make(b.minX() * s, b.minY() * s, b.width() * s, b.height() * s);
  ci::ImageRef image = renderedCIImageInRect(r);
  if (!image) return;
  auto buffer = commandQueue_->commandBuffer();
  auto drawable = view.currentDrawable();
  // Without a drawable, the command buffer is dropped uncommitted and the frame is skipped.
  if (!drawable) return;
  context_->CIContext()->render(image, *drawable->texture(), scaleAndResizeDrawRect(r, image));
  buffer->presentDrawable(drawable);
  buffer->commit();
}

ci::ImageRef MZContextImageView::renderedCIImageInRect(const cg::Rect& rect) {
  // A pending frame becomes image_ first, so every render path sees the newest frame.
  takePendingSampleBuffer();
  if (!image_) return nullptr;
  ci::ImageRef image = image_->imageByApplyingTransform(preferredTransform_);
  // Drawing into a top-down context shows the image upside down unless it is turned first;
  // rendering out needs no such turn.
  if (contextType_ == MZContextTypeCoreGraphics && drawingIntoTopDownContext_) {
    image = image->imageByApplyingOrientation(4);
  }
  // Scaling comes last, so it sizes the already oriented image to rect.
  if (scaleAndResize_) image = scaleAndResizeCIImage(image, rect);
  return image;
}

cg::Rect MZContextImageView::imageRect() {
  takePendingSampleBuffer();
  if (!image_) return cg::Rect::zero();
  // Under a quarter-turn transform, a 100x50 extent becomes a 50x100 rect.
  return preferredTransform_.apply(image_->extent());
}

ci::ImageRef MZContextImageView::renderedCIImage() { return renderedCIImageInRect(imageRect()); }

std::shared_ptr<ui::Image> MZContextImageView::renderedUIImage() {
  return renderedUIImageInRect(imageRect());
}

std::shared_ptr<ui::Image> MZContextImageView::renderedUIImageInRect(const cg::Rect& rect) {
  return renderedUIImageInCIImage(renderedCIImageInRect(rect));
}

cg::ImageRef MZContextImageView::newRenderedCGImage() {
  return newRenderedCGImageInRect(imageRect());
}

cg::ImageRef MZContextImageView::newRenderedCGImageInRect(const cg::Rect& rect) {
  return newRenderedCGImageInCIImage(renderedCIImageInRect(rect));
}

std::shared_ptr<ui::Image> MZContextImageView::renderedUIImageInCIImage(const ci::ImageRef& image) {
  cg::ImageRef pixels = newRenderedCGImageInCIImage(image);
  if (!pixels) return nullptr;
  return ui::Image::imageWithCGImage(pixels, 1, ui::ImageOrientation::Up);
}

cg::ImageRef MZContextImageView::newRenderedCGImageInCIImage(const ci::ImageRef& image) {
  if (!image) return nullptr;
  std::shared_ptr<ci::Context> context;
  // loadContextIfNeeded may build the view's context and its drawing subview as a side effect.
  // When it cannot, as for CoreGraphics outside drawing, a new Core Image context without the
  // software renderer is made for this call alone.
  if (loadContextIfNeeded() && context_ && context_->CIContext()) context = context_->CIContext();
  if (!context) context = ci::Context::contextWithOptions({.useSoftwareRenderer = false});
  return context->createCGImage(image, image->extent());
}

ci::ImageRef MZContextImageView::scaleAndResizeCIImage(const ci::ImageRef& image,
                                                       const cg::Rect& rect) const {
  if (!image) return nullptr;
  cg::Rect extent = image->extent();
  // An empty extent is returned unscaled, so there is no division by zero.
  if (extent.isEmpty()) return image;
  double sx = rect.width() / extent.width();
  double sy = rect.height() / extent.height();
  // An extent of 1000x500 into a 200x200 rect gives sx 0.2 and sy 0.4. Fit uses 0.2 (200x100),
  // fill uses 0.4 (400x200), and any other mode stretches to 200x200.
  switch (contentMode()) {
    case ui::ViewContentMode::ScaleAspectFit:
      sx = sy = std::min(sx, sy);
      break;
    case ui::ViewContentMode::ScaleAspectFill:
      sx = sy = std::max(sx, sy);
      break;
    default:
      break;
  }
  return image->imageByApplyingTransform(cg::AffineTransform::makeScale(sx, sy));
}

cg::Rect MZContextImageView::scaleAndResizeDrawRect(const cg::Rect& rect,
                                                    const ci::ImageRef& image) const {
  bool aspect = contentMode() == ui::ViewContentMode::ScaleAspectFit ||
                contentMode() == ui::ViewContentMode::ScaleAspectFill;
  // Only aspect fit or fill with automatic scaling moves the rectangle; in every other case the
  // image draws into rect as given.
  if (!scaleAndResize_ || !aspect || !image || !context_) return rect;
  cg::Size extent = image->extent().size;
  if (context_->type() == MZContextTypeEAGL) {
    // For EAGL the image's own size is centred in rect: rect 640x960 and extent 640x320 give (0,
    // 320, 640, 320).
    return cg::Rect::make((rect.width() - extent.width) / 2, (rect.height() - extent.height) / 2,
                          extent.width, extent.height);
  }
  if (context_->type() == MZContextTypeMetal) {
    // For Metal the result keeps rect's size, and its origin is minus half the difference: the
    // same numbers give (0, -320, 640, 960).
    return cg::Rect::make((rect.width() - extent.width) * -0.5,
                          (rect.height() - extent.height) * -0.5, rect.width(), rect.height());
  }
  return rect;
}

cg::AffineTransform MZContextImageView::preferredCIImageTransformFromUIImage(
    const ui::Image& image) {
  ui::ImageOrientation o = image.imageOrientation();
  // Up needs no transform. Every other orientation is a turn and, for the mirrored ones, a flip,
  // both folded into one transform.
  if (o == ui::ImageOrientation::Up) return {};
  double w = image.size().width, h = image.size().height;
  cg::AffineTransform t;
  switch (o) {
    case ui::ImageOrientation::Down:
    case ui::ImageOrientation::DownMirrored:
      // Moves the origin to the far corner (w, h) and turns half a circle, so a 100x50 image maps
      // back onto 0..100 by 0..50.
      t = t.translatedBy(w, h).rotatedBy(std::numbers::pi);
      break;
    case ui::ImageOrientation::Left:
    case ui::ImageOrientation::LeftMirrored:
      t = t.translatedBy(w, 0).rotatedBy(std::numbers::pi / 2);
      break;
    case ui::ImageOrientation::Right:
    case ui::ImageOrientation::RightMirrored:
      t = t.translatedBy(0, h).rotatedBy(-std::numbers::pi / 2);
      break;
    default:
      break;
  }
  switch (o) {
    case ui::ImageOrientation::UpMirrored:
    case ui::ImageOrientation::DownMirrored:
      // The flip is appended after the turn. For Left and Right the turned image is h wide, so it
      // shifts by h instead of w.
      t = t.translatedBy(w, 0).scaledBy(-1, 1);
      break;
    case ui::ImageOrientation::LeftMirrored:
    case ui::ImageOrientation::RightMirrored:
      t = t.translatedBy(h, 0).scaledBy(-1, 1);
      break;
    default:
      break;
  }
  return t;
}
