#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace objc {
class Object;
}
namespace ui {
class Image;
}

// Coach marks: a dark overlay with one cut-out around the control being explained, an arrow and
// a line of text, one tip after another. Each list of tips is shown a limited number of times per
// asking class, counted in "MZTipsGuide.plist" of the caches folder. Main thread.

// `NSObject(MZTipsGuideView)`: `asker`'s class names the count. Views become their frames grown
// by 5 points on every side.
void mz_showInView(const objc::Object& asker, const std::shared_ptr<ui::View>& view,
                   const std::vector<cg::Rect>& maskRects, const std::vector<std::string>& tips,
                   unsigned long times = 1);
void mz_showInView(const objc::Object& asker, const std::shared_ptr<ui::View>& view,
                   const std::vector<std::shared_ptr<ui::View>>& maskViews,
                   const std::vector<std::string>& tips, unsigned long times = 1);
// The frames of `views` grown by 5 points on every side, as the masks of their tips.
std::vector<cg::Rect> mz_tipsGuideMaskRects(const std::vector<std::shared_ptr<ui::View>>& views);

// The editing bundle's coach-mark images: "<name>@2x", then "<name>" in `directory` (type from
// the name, else "png"), last the app's named image.
std::shared_ptr<ui::Image> MZ_tipGuideViewBundleImageNamed(const std::string& name,
                                                           const std::string& directory = {});
// An image of the receiver's size and scale filled with `color` wherever the receiver is opaque.
std::shared_ptr<ui::Image> MZ_tipGuideViewMaskImage(const ui::Image& image, const ui::Color& color);
