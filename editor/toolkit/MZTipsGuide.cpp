/*
 * Helpers for coach marks. They turn views into padded cut-out rectangles and let the shared
 * counter decide whether a list of tips may still be shown before creating an overlay. They also
 * load and tint the overlay's images.
 */
#include "editor/toolkit/MZTipsGuide.h"

#include <cmath>

#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/MZTipsGuideView.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Object.h"

// Example: a frame of (10.5, 20.3, 40.2, 30) becomes (5, 15, 50, 40); a null view gives (-5, -5,
// 10, 10). The result has one rectangle per view, in order.
std::vector<cg::Rect> mz_tipsGuideMaskRects(const std::vector<std::shared_ptr<ui::View>>& views) {
  std::vector<cg::Rect> rects;
  for (const auto& view : views) {
    cg::Rect f = view ? view->frame() : cg::Rect{};
    rects.push_back(cg::Rect::make(std::floor(f.origin.x - 5), std::floor(f.origin.y - 5),
                                   std::floor(f.size.width + 10), std::floor(f.size.height + 10)));
  }
  return rects;
}

void mz_showInView(const objc::Object& asker, const std::shared_ptr<ui::View>& view,
                   const std::vector<cg::Rect>& maskRects, const std::vector<std::string>& tips,
                   unsigned long times) {
  const auto& manager = MZTipsGuideManager::manager();
  // Recording comes first so the count exists before the check; writeClass leaves an existing
  // count as it is, so later calls use it up instead of restarting it.
  manager->writeClass(asker.className(), maskRects, tips, times);
  if (manager->isValidWithClass(asker.className(), maskRects, tips)) {
    // Each showing gets a new overlay view.
    std::make_shared<MZTipsGuideView>()->showInView(view, maskRects, tips);
  }
}

void mz_showInView(const objc::Object& asker, const std::shared_ptr<ui::View>& view,
                   const std::vector<std::shared_ptr<ui::View>>& maskViews,
                   const std::vector<std::string>& tips, unsigned long times) {
  mz_showInView(asker, view, mz_tipsGuideMaskRects(maskViews), tips, times);
}

std::shared_ptr<ui::Image> MZ_tipGuideViewBundleImageNamed(const std::string& name,
                                                           const std::string& directory) {
  // The editing bundle is tried first; the app's named image is used only when that yields
  // nothing.
  if (auto image = VexlorEditing::MZME_imageNamed(name, directory)) return image;
  return ui::Image::imageNamed(name);
}

std::shared_ptr<ui::Image> MZ_tipGuideViewMaskImage(const ui::Image& image,
                                                    const ui::Color& color) {
  const cg::Size size = image.size();
  auto context = cg::Context::createImageContext(size, false, image.scale());
  // Returns null without an image context or without bitmap data in the receiver.
  if (!context || !image.CGImage()) return nullptr;
  context->setFillColor(color);
  context->fillRect(cg::Rect::make(0, 0, size.width, size.height));
  // Keeps the colour only where the receiver has coverage: its pixels clip the fill.
  context->setBlendMode(cg::BlendMode::DestinationIn);
  // Flips the vertical axis so the drawn image lands the same way up as the fill.
  context->translateCTM(0, size.height);
  context->scaleCTM(1, -1);
  context->drawImage(cg::Rect::make(0, 0, size.width, size.height), *image.CGImage());
  return ui::Image::imageWithCGImage(context->makeImage(), image.scale());
}
