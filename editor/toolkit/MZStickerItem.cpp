/*
 * Holds one sticker's content and turns it into what the canvas shows and stores. displayImage
 * returns the image, or renders the text once into textCacheDisplayImage_. displayView builds a
 * fresh view from the image, the video asset or that rendered text. displayImageAtTime picks a
 * frame of an animated image, or pulls one from the asset through a generator made lazily and kept
 * in generator_; the text and asset setters drop these two caches. archive and fromArchive map the
 * item to a keyed-archive JSON object and back, and archivedData and unarchive wrap them in the
 * keyed archiver.
 */
#include "editor/toolkit/MZStickerItem.h"

#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZMEVideoView.h"
#include "editor/toolkit/MZTextBackground.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/base/Log.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"

MZStickerItem::MZStickerItem() : textInsets_{8, 8, 8, 8} {}

// Base of the two main factories; items made through the plain constructor keep main_ false.
std::shared_ptr<MZStickerItem> MZStickerItem::initMain() {
  auto item = std::make_shared<MZStickerItem>();
  item->main_ = true;
  return item;
}

std::shared_ptr<MZStickerItem> MZStickerItem::mainWithImage(std::shared_ptr<ui::Image> image) {
  auto item = initMain();
  item->setImage(std::move(image));
  return item;
}

std::shared_ptr<MZStickerItem> MZStickerItem::mainWithVideo(std::shared_ptr<av::Asset> asset) {
  auto item = initMain();
  item->setAsset(std::move(asset));
  return item;
}

void MZStickerItem::setText(std::optional<MZText> text) {
  text_ = std::move(text);
  // The cached render belongs to the old text, and clearing it makes the next displayImage draw
  // the new one.
  textCacheDisplayImage_.reset();
}

void MZStickerItem::setAsset(std::shared_ptr<av::Asset> asset) {
  asset_ = std::move(asset);
  // The generator was made for the old asset and would go on reading that asset's frames.
  generator_.reset();
}

std::string MZStickerItem::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("<MZStickerItem: ") + address + ">";
}

std::shared_ptr<ui::Image> MZStickerItem::displayImage() {
  // An image always wins, so an item with both an image and a text never renders its text here.
  if (image_) return image_;
  // An absent or empty text yields nullptr and leaves the cache as it is.
  if (!text_ || text_->attributedText.length() == 0) return nullptr;
  if (textCacheDisplayImage_) return textCacheDisplayImage_;
  const ns::AttributedString& string = text_->attributedText;
  const ui::EdgeInsets in = textInsets_;
  const auto screen = ui::Screen::mainScreen();
  // The text wraps at the screen width less the horizontal insets, with no limit on its height.
  const cg::Size measured = MZME_sizeWithConstrainedToSize(
      string, {screen->bounds().size.width - (in.left + in.right), DBL_MAX});
  // The first character's colour alone decides the shadow colour below.
  const std::optional<ui::Color> colour = string.attributesAtIndex(0).foregroundColor;
  cg::Size box = measured;
  cg::Point origin{in.left, in.top};
  // With a stored used rect, the canvas takes that rect's size and the measured text is centred
  // across it: used width 200, measured 150 and left inset 8 give origin.x 8 + 25 = 33. The y
  // origin stays at the top inset.
  if (!text_->usedRect.isNull()) {
    box = text_->usedRect.size;
    origin.x = in.left + (text_->usedRect.size.width - measured.width) / 2;
  }
  // The bitmap is the box plus the insets on every side, at the screen's scale, and is not opaque.
  auto context = cg::Context::createImageContext(
      {box.width + in.left + in.right, box.height + in.top + in.bottom}, false, screen->scale());
  // Nothing is cached on failure, so the next call tries again.
  if (!context) return nullptr;
  // A text with layout data gets its background drawn inside the inset box and no shadow; the
  // state is restored so the translation does not shift the text drawn afterwards.
  if (text_->layoutData) {
    context->saveGState();
    context->translateCTM(in.left, in.top);
    MZCGContextDrawTextBackground(*context, *text_->layoutData, box);
    context->restoreGState();
  } else {
    // Plain text gets a shadow of 0.8 alpha: white under black text, black under any other colour.
    const bool black = colour && *colour == ui::Color::blackColor();
    context->setShadow({1, 1}, 3, ui::Color::colorWithWhite(black ? 1 : 0, 0.8));
    context->setShouldAntialias(true);
  }
  MZME_drawInContext(string, *context, origin, static_cast<float>(box.height),
                     static_cast<float>(measured.width));
  // Kept until setText drops it.
  textCacheDisplayImage_ = ui::Image::imageWithCGImage(context->makeImage(), screen->scale());
  return textCacheDisplayImage_;
}

std::shared_ptr<ui::View> MZStickerItem::displayView() {
  // displayImage returns image_ itself when one is set, so this branch is taken only for image
  // items; a text item falls through, and an item with both an asset and a text shows the video.
  if (auto image = displayImage(); image && image_) {
    auto view = std::make_shared<MZMEGifView>(cg::Rect{{0, 0}, image->size()});
    view->setImage(image);
    return view;
  }
  if (asset_) {
    cg::Size size;
    auto tracks = asset_->tracksWithMediaType(av::kMediaTypeVideo);
    if (tracks.empty()) {
      base::log(base::LogLevel::kError, "Error reading the transformed video track");
    } else {
      // The preferred transform turns a rotated track's size sideways, and some rotations give
      // negative components, hence the absolute values: 1920x1080 turned a quarter ends as 1080 by
      // 1920.
      cg::Size turned = tracks.front()->preferredTransform().apply(tracks.front()->naturalSize());
      size = {std::abs(turned.width), std::abs(turned.height)};
    }
    // Scaled to the screen width at the track's aspect ratio, so 1080x1920 on a 390-wide screen
    // becomes 390 x 693.3. With no video track the view has zero size.
    if (size.width != 0 && size.height != 0) {
      const double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
      size = {screenWidth, size.height * screenWidth / size.width};
    }
    auto view = std::make_shared<MZMEVideoView>(cg::Rect{{0, 0}, size});
    view->setAsset(asset_);
    return view;
  }
  if (text_) {
    auto image = displayImage();
    // An empty text gives no image, and so a zero-size view without contents.
    auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, image ? image->size() : cg::Size{}});
    if (image) view->layer()->setContents(image->CGImage());
    return view;
  }
  base::log(base::LogLevel::kError, description() + " has no displayview available");
  return nullptr;
}

std::shared_ptr<ui::Image> MZStickerItem::displayImageAtTime(double seconds) {
  auto image = displayImage();
  // An animated image spreads its frames evenly over its duration, and the time wraps around. For
  // 10 frames over 2 s each lasts 0.2 s, so 2.5 s gives fmod(12.5, 10) = 2.5 and frame 2. Negative
  // times give frame 0.
  if (image && !image->images().empty()) {
    const auto n = static_cast<long>(image->images().size());
    const double each = image->duration() / static_cast<double>(n);
    // No duration: the first frame, rather than a division by zero. The frame count is taken off
    // before the conversion, as a tiny duration gives a quotient no integer holds.
    const double frames = each > 0 ? std::fmod(seconds / each, static_cast<double>(n)) : 0;
    long index = std::isfinite(frames) && frames > 0 ? static_cast<long>(frames) : 0;
    return image->images()[static_cast<std::size_t>(index)];
  }
  // Without an asset the answer is the still image, or nullptr.
  if (!asset_) return image;
  // Raised to at least 1 so every time below is built with a positive timescale.
  const std::int32_t timescale = std::max(1, asset_->duration().timescale);
  // Made on first use and kept, with a tolerance of about 0.01 s on each side; at timescale 600
  // that is 6 units. Applying the track transform yields upright frames.
  if (!generator_) {
    generator_ = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset_);
    generator_->setAppliesPreferredTrackTransform(true);
    const auto tolerance = av::Time::make(
        static_cast<std::int64_t>(static_cast<double>(0.01f) * timescale), timescale);
    generator_->setRequestedTimeToleranceBefore(tolerance);
    generator_->setRequestedTimeToleranceAfter(tolerance);
  }
  // Seconds are truncated to whole timescale units, so 1.5 s at timescale 600 asks for 900/600.
  cg::ImageRef frame = generator_->copyCGImageAtTime(
      av::Time::make(static_cast<std::int64_t>(seconds * timescale), timescale));
  // A frame the generator cannot produce yields nullptr.
  return frame ? ui::Image::imageWithCGImage(frame) : nullptr;
}

// Archives.

Json archiveImage(const ui::Image& image) {
  // A frame without a bitmap, or one whose PNG encoding fails, is stored as JSON null.
  auto png = [](const cg::ImageRef& cg) -> Json {
    auto data = cg ? ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(cg)) : std::nullopt;
    return data ? Json::binary(std::move(*data)) : Json(nullptr);
  };
  Json object = {{"$class", "UIImage"},
                 {"UIScale", image.scale()},
                 {"UIOrientation", static_cast<int>(image.imageOrientation())}};
  // An animated image keeps every frame plus the total duration; a still one keeps a single PNG
  // under UIImageData.
  if (!image.images().empty()) {
    Json frames = Json::array();
    for (const auto& frame : image.images()) frames.push_back(png(frame->CGImage()));
    object["UIImages"] = std::move(frames);
    object["UIDuration"] = image.duration();
  } else {
    object["UIImageData"] = png(image.CGImage());
  }
  return object;
}

namespace {

// A number stored under `key`, or `fallback` when there is none: archives come from disk, and a
// value of another type must not throw.
double numberOr(const Json& object, const char* key, double fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

std::shared_ptr<ui::Image> imageFromArchive(const Json& value) {
  if (!value.is_object()) return nullptr;
  if (auto it = value.find("$class"); it == value.end() || *it != "UIImage") return nullptr;
  // A scale that is missing, not positive or not finite becomes 1.
  const double storedScale = numberOr(value, "UIScale", 1.0);
  const double scale = storedScale > 0 && std::isfinite(storedScale) ? storedScale : 1.0;
  const double storedOrientation = numberOr(value, "UIOrientation", 0);
  // A missing orientation reads as 0, NaN or anything outside 0 to 7 rejects the image, and
  // fractions are truncated, so 2.5 reads as 2.
  if (!(storedOrientation >= 0 && storedOrientation <= 7)) return nullptr;
  const int orientation = static_cast<int>(storedOrientation);
  // Decodes the first image of a binary blob at the stored scale and orientation; non-binary data,
  // an empty source or a failed decode yields nullptr.
  auto decode = [&](const Json& data) -> std::shared_ptr<ui::Image> {
    if (!data.is_binary()) return nullptr;
    auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(data.get_binary()));
    auto cg = source && source->count() > 0 ? source->createImageAtIndex(0) : nullptr;
    return cg ? ui::Image::imageWithCGImage(cg, scale,
                                            static_cast<ui::ImageOrientation>(orientation))
              : nullptr;
  };
  // One undecodable frame fails the whole image, and an empty frame list yields nullptr without
  // trying UIImageData. A missing or non-finite duration becomes 0.
  if (auto frames = value.find("UIImages"); frames != value.end() && frames->is_array()) {
    std::vector<std::shared_ptr<ui::Image>> images;
    for (const auto& frame : *frames) {
      auto image = decode(frame);
      if (!image) return nullptr;
      images.push_back(std::move(image));
    }
    const double duration = numberOr(value, "UIDuration", 0.0);
    return images.empty()
               ? nullptr
               : ui::Image::animatedImageWithImages(images, std::isfinite(duration) ? duration : 0);
  }
  auto data = value.find("UIImageData");
  return data == value.end() ? nullptr : decode(*data);
}

Json MZStickerItem::archive() const {
  // textInsets_ and generator_ are not stored, so an unarchived item has insets of 8 and builds
  // its generator anew.
  Json object = {{"$class", "MZStickerItem"}, {"main", main_}};
  object["image"] = image_ ? archiveImage(*image_) : Json(nullptr);
  object["text"] = text_ ? text_->archive() : Json(nullptr);
  // Only a file asset can be found again; any other asset is lost.
  if (const av::Asset* asset = asset_.get(); asset && typeid(*asset) == typeid(av::Asset)) {
    object["assetURL"] = {
        {"$class", "NSURL"},
        {"NS.base", nullptr},
        {"NS.relative", ns::Url::fileUrlWithPath(asset_->path()).absoluteString()}};
  }
  // Stored so that an unarchived text item hands back this render from displayImage without
  // drawing the text again.
  object["textCacheDisplayImage"] =
      textCacheDisplayImage_ ? archiveImage(*textCacheDisplayImage_) : Json(nullptr);
  return object;
}

std::shared_ptr<MZStickerItem> MZStickerItem::fromArchive(const Json& object) {
  if (!object.is_object()) return nullptr;
  if (auto it = object.find("$class"); it == object.end() || *it != "MZStickerItem") return nullptr;
  // Fields that are missing or of the wrong type keep the constructor's values: not main, no
  // content.
  auto item = std::make_shared<MZStickerItem>();
  if (auto it = object.find("main"); it != object.end() && it->is_boolean())
    item->main_ = it->get<bool>();
  if (auto it = object.find("image"); it != object.end()) item->image_ = imageFromArchive(*it);
  if (auto it = object.find("text"); it != object.end()) item->text_ = MZText::fromArchive(*it);
  if (auto it = object.find("assetURL"); it != object.end() && it->is_object()) {
    auto relative = it->find("NS.relative");
    if (relative != it->end() && relative->is_string()) {
      // A string that no URL can be made from leaves the item without an asset.
      if (auto url = ns::Url::urlWithString(relative->get<std::string>()))
        item->asset_ = av::Asset::assetWithURL(*url);
    }
  }
  if (auto it = object.find("textCacheDisplayImage"); it != object.end()) {
    item->textCacheDisplayImage_ = imageFromArchive(*it);
  }
  return item;
}

const std::set<std::string>& MZStickerItem::archiveClasses() {
  // Built once on the first call, from MZText's classes plus the item itself, images, URLs and the
  // data classes that carry the PNG bytes.
  static const std::set<std::string> classes = [] {
    std::set<std::string> all = MZText::archiveClasses();
    all.insert({"MZStickerItem", "UIImage", "NSURL", "NSData", "NSMutableData"});
    return all;
  }();
  return classes;
}

ns::Data MZStickerItem::archivedData() const {
  return ns::KeyedArchiver::archivedDataWithRootObject(archive());
}

ns::Result<std::shared_ptr<MZStickerItem>> MZStickerItem::unarchive(const ns::Data& data) {
  // The unarchiver is given this class set as the classes it may decode.
  OMVI_TRY_ASSIGN(auto root,
                  ns::KeyedUnarchiver::unarchivedObjectOfClasses(archiveClasses(), data));
  auto item = fromArchive(root);
  // A root of any other shape becomes a read-corrupt error, so a success always holds an item.
  if (!item) return ns::KeyedUnarchiver::readCorruptError("not a sticker item archive");
  return item;
}
