/*
 * Loads brush images from a bundle's directory. It also keeps a copy, redrawn into a bitmap at the
 * main screen's scale, under the image name in the current brush cache, so later calls skip the
 * file read and the decode.
 */
#include "editor/toolkit/MZBrushImages.h"

#include "editor/toolkit/MZBrushCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

std::shared_ptr<ui::Image> omvi::editor::BrushLoadImage(const std::string& name,
                                                        const std::shared_ptr<ns::Bundle>& bundle) {
  if (name.empty()) return nullptr;
  auto from = bundle ? bundle : ns::Bundle::mainBundle();
  if (!from) return nullptr;
  std::error_code ec;
  auto path = from->bundlePath() / name;
  // With the error_code overload, a missing file or a filesystem error gives nullptr instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  return ui::Image::imageWithContentsOfFile(path);
}

std::shared_ptr<ui::Image> omvi::editor::BrushCachedImage(
    const std::string& name, const std::shared_ptr<ns::Bundle>& bundle) {
  if (name.empty()) return nullptr;
  auto cache = MZBrushCache::share();
  if (auto cached = cache->valueForKey<std::shared_ptr<ui::Image>>(name)) return *cached;
  auto image = omvi::editor::BrushLoadImage(name, bundle);
  if (!image) return nullptr;
  double scale = ui::Screen::mainScreen()->scale();
  // Passing false as the opaque flag keeps the image's transparency in the redrawn bitmap.
  auto context = cg::Context::createImageContext(image->size(), false, scale);
  if (!context) return nullptr;
  image->drawInRect(*context, cg::Rect::make(0, 0, image->size().width, image->size().height));
  auto redrawn = ui::Image::imageWithCGImage(context->makeImage(), scale);
  // This is an ordinary entry, not a forced one, so eviction or a memory warning drops it and the
  // next call loads the file again.
  cache->setObject(redrawn, name);
  return redrawn;
}
