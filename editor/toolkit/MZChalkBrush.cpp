/*
 * A chalk brush whose colour is a pattern built from the texture and the stored tint. Both the
 * texture and the pattern sit in the shared brush cache under fixed keys that every chalk brush
 * uses. setLineColor drops the cached pattern when the tint changes, so the next lineColor
 * rebuilds it.
 */
#include "editor/toolkit/MZChalkBrush.h"

#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZBrushImages.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace {

constexpr const char* kChalkImage = "ChalkImage";
constexpr const char* kChalkColor = "ChalkColor";

}  // namespace

MZChalkBrush::MZChalkBrush() { setLineWidth(12.5); }

MZChalkBrush::MZChalkBrush(std::string imageName) : MZChalkBrush() { name_ = std::move(imageName); }

std::optional<ui::Color> MZChalkBrush::lineColor() const {
  auto cache = MZBrushCache::share();
  // A cached pattern is returned as it is, without looking at the texture or the tint.
  if (auto color = cache->valueForKey<ui::Color>(kChalkColor)) return color;
  auto texture = cache->valueForKey<std::shared_ptr<ui::Image>>(kChalkImage).value_or(nullptr);
  if (!texture) {
    texture = omvi::editor::BrushLoadImage(name_, bundle());
    if (!texture) return std::nullopt;
    cache->setObject(texture, kChalkImage);
  }
  std::optional<ui::Color> tint = storedLineColor();
  if (!tint) return std::nullopt;
  cg::Size size = texture->size();
  auto context = cg::Context::createImageContext(size, false, texture->scale());
  if (!context) return std::nullopt;
  cg::Rect all = cg::Rect::make(0, 0, size.width, size.height);
  context->setFillColor(*tint);
  context->fillRect(all);
  // The rect is filled with the tint, and DestinationIn then keeps the tint only where the texture
  // has alpha. The result is the chalk shape in the chosen colour.
  texture->drawInRect(*context, all, cg::BlendMode::DestinationIn, 1);
  ui::Color pattern = ui::Color::colorWithPatternImage(
      ui::Image::imageWithCGImage(context->makeImage(), texture->scale()));
  cache->setObject(pattern, kChalkColor);
  return pattern;
}

void MZChalkBrush::setLineColor(std::optional<ui::Color> color) {
  // The new colour is compared with the stored one before it is stored, so setting the same colour
  // keeps the cached pattern.
  if (color != storedLineColor()) MZBrushCache::share()->removeObjectForKey(kChalkColor);
  MZPaintBrush::setLineColor(color);
}
