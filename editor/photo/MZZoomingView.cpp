/*
 * Stacks four full-size subviews over one another: the filtered picture at the bottom, then the
 * mosaic layer, the drawing layer and the sticker layer on top. The fields keep weak pointers to
 * the layers, since the subview list owns them, and each use locks them. setImage picks the
 * picture's context type from its size. editOtherImagesInRect and renderLayersInRect flatten every
 * layer except the picture into one image. photoEditData and setPhotoEditData save and restore
 * each layer's state under its own key.
 */
#include "editor/photo/MZZoomingView.h"

#include <algorithm>

#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZMECommon.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZPaintBrush.h"
#include "editor/toolkit/MZStickerView.h"
#include "picker/MZBlurryBrush.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

namespace {

// Keys for each layer's saved state in the edit dictionary; saved data is read back by these exact
// strings.
const char kDrawKey[] = "MZZoomingViewData_draw";
const char kStickerKey[] = "MZZoomingViewData_sticker";
const char kSplashKey[] = "MZZoomingViewData_splash";
const char kFilterKey[] = "MZZoomingViewData_filter";

// Past this ratio of sides, or this many screens along one side, a still picture is tiled.
constexpr double kLargeImageRatio = 12.5;

}  // namespace

MZZoomingView::MZZoomingView(const cg::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setContentMode(ui::ViewContentMode::ScaleAspectFit);

  // The order of addSubview sets the stacking order (picture, mosaic, drawing, stickers), and both
  // flattening loops walk subviews in that same order.
  auto display = std::make_shared<MZDataFilterImageView>(bounds());
  display->setBackgroundColor(ui::Color::clearColor());
  display->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  addSubview(display);
  imageView_ = display;

  // Drawing and mosaic start off; the editor turns one of them on through the editing calls.
  auto splash = std::make_shared<MZDrawView>(bounds());
  splash->setBrush(std::make_shared<MZMosaicBrush>());
  splash->setUserInteractionEnabled(false);
  addSubview(splash);
  splashView_ = splash;

  auto draw = std::make_shared<MZDrawView>(bounds());
  draw->setBrush(std::make_shared<MZPaintBrush>());
  draw->setUserInteractionEnabled(false);
  addSubview(draw);
  drawView_ = draw;

  auto sticker = std::make_shared<MZStickerView>(bounds());
  addSubview(sticker);
  stickerView_ = sticker;

  using namespace UIView_MZEditingProtocol;
  // Binds the layers to the editing protocol so editing calls on this view reach them; the
  // destructor clears the binding.
  setMz_displayView(*this, display);
  setMz_drawView(*this, draw);
  setMz_stickerView(*this, sticker);
  setMz_splashView(*this, splash);
}

MZZoomingView::~MZZoomingView() { UIView_MZEditingProtocol::clearProtocolxecutor(*this); }

void MZZoomingView::setImage(const std::shared_ptr<ui::Image>& image,
                             std::optional<std::vector<double>> durations) {
  // The image is stored even when no display view exists to show it.
  image_ = image;
  auto display = imageView();
  if (!display) return;
  if (image) {
    cg::Size size = image->size();
    cg::Size screen = ui::Screen::mainScreen()->bounds().size;
    long type = MZContextTypeDefault;
    // Only still images with positive sides are tested. Example: 1000×13000 gives a ratio of 13,
    // above 12.5, so it is tiled; on a 390-point-wide screen, any width over 4875 also qualifies.
    if (image->images().empty() && size.width > 0 && size.height > 0) {
      double ratio = std::max(size.height / size.width, size.width / size.height);
      if (ratio > kLargeImageRatio || size.width > screen.width * kLargeImageRatio ||
          size.height > screen.height * kLargeImageRatio) {
        type = MZContextTypeLargeImage;
      }
    }
    // A null image skips this, so the display view keeps its previous context type.
    display->setContextType(type);
  }
  display->setImageByUIImage(image, std::move(durations));
}

void MZZoomingView::setMoveCenter(std::function<bool(cg::Rect)> block) {
  moveCenter_ = block;
  // moveCenter_ keeps a copy for the getter before the block is moved into the sticker layer.
  if (auto sticker = stickerView()) sticker->setMoveCenter(std::move(block));
}

std::shared_ptr<ui::Image> MZZoomingView::editOtherImagesInRect(const cg::Rect& rect,
                                                                double radians) {
  std::vector<std::shared_ptr<ui::Image>> captures;
  captures.reserve(3);
  auto display = imageView();
  // Iterates over a copy of the subview list, not the live one.
  for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(subviews())) {
    if (subview == display) continue;
    // Draw or mosaic layers with no strokes and sticker layers with no stickers are skipped; any
    // other subview is captured.
    if (auto* layer = dynamic_cast<MZDrawView*>(subview.get()); layer && layer->count() == 0)
      continue;
    if (auto* sticker = dynamic_cast<MZStickerView*>(subview.get());
        sticker && sticker->count() == 0)
      continue;
    if (auto capture = MZMECommon::MZME_captureImageAtFrame(*subview, rect))
      captures.push_back(std::move(capture));
  }
  // With every layer empty there is nothing to merge, so null comes back.
  if (captures.empty()) return nullptr;
  // Captures are passed in subview order: mosaic, then drawing, then stickers.
  auto merged = UIImage_MZBlurryBrush::MZME_mergeimages(captures);
  // Rotation runs only when the merge produced an image and the angle is non-zero.
  if (merged && radians != 0)
    merged = UIImage_MZBlurryBrush::MZME_imageRotatedByRadians(merged, radians);
  return merged;
}

namespace {

// A subview that is neither a draw view nor a sticker view always counts as holding content.
bool holdsContent(const ui::View& view) {
  if (auto* layer = dynamic_cast<const MZDrawView*>(&view)) return layer->count() != 0;
  if (auto* sticker = dynamic_cast<const MZStickerView*>(&view)) return sticker->count() != 0;
  return true;
}

}  // namespace

// Returns true at the first non-picture subview with content.
bool MZZoomingView::hasLayerContent() const {
  auto display = imageView();
  for (const auto& subview : subviews()) {
    if (subview != display && holdsContent(*subview)) return true;
  }
  return false;
}

std::shared_ptr<ui::Image> MZZoomingView::renderLayersInRect(const cg::Rect& rect, cg::Size size,
                                                             double scale) {
  const cg::Size own = bounds().size;
  // A zero-sized rect or zero-sized own bounds would make the scale factors below divide by zero
  // or produce an empty draw, so this returns null instead.
  if (!(rect.width() > 0 && rect.height() > 0 && own.width > 0 && own.height > 0)) return nullptr;
  auto context = cg::Context::createImageContext(size, false, scale);
  if (!context) return nullptr;
  ui::GraphicsPushContext(context);
  // The factors map `rect` onto the bitmap. Example: rect (100, 50, 200, 100), size 400×200 and
  // bounds 300×300 give sx = sy = 2 and a target of (−200, −100, 600, 600), so rect's origin lands
  // at the bitmap's origin.
  const double sx = size.width / rect.width(), sy = size.height / rect.height();
  const cg::Rect target =
      cg::Rect::make(-rect.minX() * sx, -rect.minY() * sy, own.width * sx, own.height * sy);
  auto display = imageView();
  for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(subviews())) {
    if (subview == display || !holdsContent(*subview)) continue;
    // Each layer is drawn whole into the target; whatever falls outside the bitmap is cut off.
    subview->drawViewHierarchyInRect(target, true);
  }
  // Popped before makeImage so drawing that follows no longer goes into this bitmap.
  ui::GraphicsPopContext();
  auto pixels = context->makeImage();
  // The result carries the requested scale and upright orientation; null when the bitmap yields no
  // pixels.
  return pixels ? ui::Image::imageWithCGImage(pixels, scale, ui::ImageOrientation::Up) : nullptr;
}

std::optional<omvi::editor::EditDictionary> MZZoomingView::photoEditData() const {
  omvi::editor::EditDictionary data;
  // Stores a layer's nested dictionary only when that layer reported one.
  auto level = [&](const char* key, std::optional<omvi::editor::EditDictionary> d) {
    if (d) data.set(key, std::make_shared<const omvi::editor::EditDictionary>(std::move(*d)));
  };
  if (auto draw = drawView()) level(kDrawKey, draw->data());
  if (auto sticker = stickerView()) {
    if (auto d = sticker->data())
      data.set(kStickerKey, std::make_shared<const Json>(std::move(*d)));
  }
  if (auto splash = splashView()) level(kSplashKey, splash->data());
  if (auto display = imageView()) {
    // The filter's state is kept unless it is a null Json.
    if (Json d = display->data(); !d.is_null())
      data.set(kFilterKey, std::make_shared<const Json>(std::move(d)));
  }
  // When no layer reported anything the result is nullopt rather than an empty dictionary.
  if (data.empty()) return std::nullopt;
  return data;
}

void MZZoomingView::setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) {
  // Both helpers give nullopt when the dictionary, the key or the stored pointer is missing, so a
  // layer without an entry is reset.
  auto level = [&](const char* key) -> std::optional<omvi::editor::EditDictionary> {
    const auto* entry = data ? data->get<omvi::editor::EditDictionary::Level>(key) : nullptr;
    if (!entry || !*entry) return std::nullopt;
    return **entry;
  };
  auto json = [&](const char* key) -> std::optional<Json> {
    const auto* entry = data ? data->get<omvi::editor::EditDictionary::JsonValue>(key) : nullptr;
    if (!entry || !*entry) return std::nullopt;
    return **entry;
  };
  if (auto draw = drawView()) draw->setData(level(kDrawKey));
  if (auto sticker = stickerView()) sticker->setData(json(kStickerKey));
  if (auto splash = splashView()) splash->setData(level(kSplashKey));
  // The filter view takes a null Json rather than nullopt when its key is absent.
  if (auto display = imageView()) display->setData(json(kFilterKey).value_or(Json()));
}

void MZZoomingView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Every layer follows the view's bounds, which keeps them aligned with the picture;
  // renderLayersInRect draws each layer into a target derived from these bounds.
  for (const auto& subview : subviews()) subview->setFrame(bounds());
}
