/*
 * Writes placeholder editing resources into the app bundle: drawn PNG shapes for every name in a
 * fixed folder list, and English strings appended to a .strings file. installEditingImages walks
 * that list, skips files already on disk, and gets each image's bytes from imageData. imageData
 * keeps the encoded bytes under a static mutex, keyed by look rather than by name.
 * installEditingTexts reads and parses the existing strings file and appends only the keys it
 * lacks. Both ignore writeData's result, so anything not written is tried again on the next run.
 */
#include "app/EditingResources.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/StringsFile.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// The images the editors ask the bundle for, by folder.
const std::vector<std::pair<std::string, std::vector<std::string>>>& imageNames() {
  // One name can appear in several folders (for example, "EditImageSelectd" at the root and in
  // "AudioTrack"). Each copy is a separate file in its own folder.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> names = {
      {"",
       {"AlbumCommentLine",
        "EditImageAddBtn",
        "EditImageAddBtn_HL",
        "EditImageAllSelect",
        "EditImageAllSelect_HL",
        "EditImageAudioToolBtn",
        "EditImageAudioToolBtn_HL",
        "EditImageBrushBlurryBtn",
        "EditImageBrushBlurryBtn_HL",
        "EditImageBrushMosaicBtn",
        "EditImageBrushMosaicBtn_HL",
        "EditImageCancelBtn",
        "EditImageCancelBtn_HL",
        "EditImageConfirmBtn",
        "EditImageConfirmBtn_HL",
        "EditImageCropToolBtn",
        "EditImageCropToolBtn_HL",
        "EditImageEmotionToolBtn",
        "EditImageEmotionToolBtn_HL",
        "EditImageFilterToolBtn",
        "EditImageFilterToolBtn_HL",
        "EditImageInverseSelect",
        "EditImageInverseSelect_HL",
        "EditImageMosaicToolBtn",
        "EditImageMosaicToolBtn_HL",
        "EditImageNoSelect",
        "EditImagePenToolBtn",
        "EditImagePenToolBtn_HL",
        "EditImagePenTool_Chalk",
        "EditImagePenTool_Eraser",
        "EditImagePenTool_Fluorescent",
        "EditImagePenTool_Highlight",
        "EditImagePenTool_Paint",
        "EditImagePenTool_Stamp",
        "EditImageRateToolBtn",
        "EditImageRateToolBtn_HL",
        "EditImageRevokeBtn",
        "EditImageRevokeBtn_HL",
        "EditImageSelectd",
        "EditImageStickRemove",
        "EditImageStickRemove_HL",
        "EditImageTextBG",
        "EditImageTextBG_HL",
        "EditImageTextToolBtn",
        "EditImageTextToolBtn_HL",
        "EditImageTraditionalMosaicBtn",
        "EditImageTraditionalMosaicBtn_HL",
        "EditImageUnSelect",
        "EditImageUnSelect_HL",
        "EditImageWaterDrop",
        "EditVideoCropToolBtn",
        "EditVideoCropToolBtn_HL",
        "StickerDisplayFail",
        "StickerDisplayPlaceholder",
        "StickerZoomingViewCircle",
        "StickerZoomingViewDelete",
        "info",
        "success",
        "warning",
        "error",
        "whiteMask2",
        "left_top",
        "right_top",
        "left_down",
        "right_down",
        "okBtn"}},
      {"AudioTrack",
       {"EditImageSelectd", "EditImageNoSelect", "EditImageAllSelect", "EditImageAllSelect_HL",
        "EditImageUnSelect", "EditImageUnSelect_HL", "EditImageInverseSelect",
        "EditImageInverseSelect_HL", "EditImageAddBtn", "EditImageAddBtn_HL"}},
      {"brush",
       {"EditImageStampBrushAnimal", "EditImageStampBrushFruit", "EditImageStampBrushHeart",
        "EditImagePenTool_Chalk", "EditImageChalkBrush", "EditImageSmearBrush"}},
      {"brush/animal", {"1", "2", "3", "4", "5"}},
      {"brush/fruit", {"1", "2", "3", "4", "5", "6"}},
      {"brush/heart", {"1", "2", "3", "4", "5"}},
      {"stickers", {"sticker_star", "sticker_heart", "sticker_sun"}},
  };
  return names;
}

const std::vector<std::pair<std::string, std::string>>& texts() {
  // Pairs of key and English text. Missing keys are appended in this order.
  static const std::vector<std::pair<std::string, std::string>> texts = {
      {"_MZME_oKButtonTitle", "OK"},
      {"_MZME_cancelButtonTitle", "Cancel"},
      {"_MZME_processHintStr", "Processing..."},
      {"_MZME_reachMaximumLimitTitle", "You have reached the maximum length"},
      {"_MZME_filter_", "Filter"},
      // The filter bars show a filter's name through its own key.
      {"_MZME_filter_Original", "Original"},
      {"_MZME_filter_Curve", "Curve"},
      {"_MZME_filter_Chrome", "Chrome"},
      {"_MZME_filter_Fade", "Fade"},
      {"_MZME_filter_Instant", "Instant"},
      {"_MZME_filter_Mono", "Mono"},
      {"_MZME_filter_Noir", "Noir"},
      {"_MZME_filter_Process", "Process"},
      {"_MZME_filter_Tonal", "Tonal"},
      {"_MZME_filter_Transfer", "Transfer"},
      {"_MZME_filter_Linear", "Linear"},
      {"_MZME_filter_Invert", "Invert"},
      {"_MZME_filter_Monochrome", "Monochrome"},
      {"_MZME_UserGuide_ToolBar_Scroll", "Swipe for more tools"},
      {"_MZME_UserGuide_StickerView_MovingView_Pinch", "Pinch to resize and rotate"},
      {"_MZME_UserGuide_StickerView_DisplayView_LongPress", "Touch and hold to preview"},
      {"_MZME_sticker_remove_normal", "Drag here to delete"},
      {"_MZME_sticker_remove_selected", "Release to delete"},
      {"_MZME_defaultAudioItem_name", "Original sound"},
      {"_MZME_MediaPicker_prompt", "Choose music"},
      {"_MZME_AudioTackTitle_prompt", "Music"},
      // The picker's key for the limited-access alert's button that goes on to the picker.
      {"Limit Alert Tips", "Keep Current Selection"},
  };
  return texts;
}

// A shape per name (circle, square or triangle, each its own colour); "_HL" forms are darker.
// Images of the same look are encoded once per process.
const std::vector<std::uint8_t>* imageData(const std::string& name, bool sticker, double scale) {
  // The coach marks' cut-out: opaque around an oval hole, so its tint darkens only the edges;
  // the chalk texture: white speckles, which the chalk brush tints.
  std::size_t shape = name == "whiteMask2"            ? 3
                      : name == "EditImageChalkBrush" ? 4
                                                      : std::hash<std::string>{}(name) % 3;
  // Only a name longer than the suffix counts. "EditImageAddBtn_HL" is highlighted, while "_HL"
  // alone is not.
  bool highlighted = name.size() > 3 && name.compare(name.size() - 3, 3, "_HL") == 0;
  // The lock is held through drawing and encoding, so a second caller for the same look waits and
  // then reuses the cached bytes.
  static base::Mutex mutex;
  // The name is not part of the key, so every name that hashes to the same shape shares one
  // encoding. An entry with no value records an encode that gave nothing.
  static std::map<std::tuple<std::size_t, bool, bool, double>,
                  std::optional<std::vector<std::uint8_t>>>
      cache;
  base::MutexLock lock(mutex);
  auto key = std::make_tuple(shape, highlighted, sticker, scale);
  // The returned pointer points into a map node. std::map never moves its nodes and this static
  // map is never erased, so the pointer stays valid for the rest of the process.
  if (auto it = cache.find(key); it != cache.end()) return it->second ? &*it->second : nullptr;
  // A sticker is 60 px wide at scale 1 and 120 at scale 2; other images are 24 and 48. The cast
  // drops any fraction.
  int pixels = static_cast<int>((sticker ? 60 : 24) * scale);
  auto context = cg::Context::createBitmap(pixels, pixels);
  // Nothing is cached here, so a later call for the same look tries to draw again.
  if (!context) return nullptr;
  static const double kColours[3][3] = {{0.95, 0.35, 0.3}, {0.25, 0.6, 0.95}, {0.3, 0.8, 0.4}};
  // The highlighted form scales every component, so a component of 0.95 becomes 0.57.
  double dim = highlighted ? 0.6 : 1.0;
  context->setFillColor(ui::Color::colorWithRed(
      kColours[shape % 3][0] * dim, kColours[shape % 3][1] * dim, kColours[shape % 3][2] * dim, 1));
  // The shape's box is inset by a tenth on each side. At 48 px, its origin is 4.8 and its side is
  // 38.4.
  cg::Rect box = cg::Rect::make(pixels * 0.1, pixels * 0.1, pixels * 0.8, pixels * 0.8);
  // The chalk texture ignores the colour chosen above. For example, pixel (0,0) gives 0 % 3 == 0
  // and stays empty, while pixel (1,0) gives 7 % 3 == 1 and is filled.
  if (shape == 4) {
    context->setFillColor(ui::Color::whiteColor());
    for (int y = 0; y < pixels; ++y) {
      for (int x = 0; x < pixels; ++x) {
        if ((x * 7 + y * 13 + (x * y) % 5) % 3 != 0) context->fillRect(cg::Rect::make(x, y, 1, 1));
      }
    }
  } else if (shape == 3) {
    // The whole square is painted white first. The Clear blend then erases the oval, leaving a
    // transparent hole inside an opaque frame.
    context->setFillColor(ui::Color::whiteColor());
    context->fillRect(cg::Rect::make(0, 0, pixels, pixels));
    context->setBlendMode(cg::BlendMode::Clear);
    context->fillEllipseInRect(box);
  } else if (shape == 0) {
    context->fillEllipseInRect(box);
  } else if (shape == 1) {
    context->fillRect(box);
  } else {
    // Shape index 2 falls here: a triangle with its apex at the box's horizontal middle on maxY
    // and its base along minY.
    context->moveToPoint(box.midX(), box.maxY());
    context->addLineToPoint(box.minX(), box.minY());
    context->addLineToPoint(box.maxX(), box.minY());
    context->closePath();
    context->fillPath();
  }
  // operator[] inserts the key. Whatever the encode returns, including no value, is stored and so
  // served to every later call with this key.
  auto& entry = cache[key];
  // The image is made with the drawing scale, so its size in points is pixels divided by scale.
  entry = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(context->makeImage(), scale));
  return entry ? &*entry : nullptr;
}

}  // namespace

void installEditingResources(const fs::path& appBundle) {
  // The images are written before the texts. The two halves do not depend on each other.
  installEditingImages(appBundle);
  installEditingTexts(appBundle);
}

void installEditingImages(const fs::path& appBundle) {
  // Errors go into ec and are not checked. A folder that could not be made shows up only as writes
  // that leave files missing.
  std::error_code ec;
  fs::path bundle = appBundle / "QNMediaEditingController.bundle";
  for (const auto& [folder, names] : imageNames()) {
    fs::path dir = folder.empty() ? bundle : bundle / folder;
    fs::create_directories(dir, ec);
    // The sticker folder is listed file by file: one file a sticker, the sharp one.
    const bool stickers = folder == "stickers";
    for (const auto& name : names) {
      for (double scale : {1.0, 2.0}) {
        if (stickers && scale == 1) continue;
        fs::path path = dir / (name + (scale == 2 ? "@2x" : "") + ".png");
        // Under the error_code overload, an exists check that fails answers false, so the file is
        // drawn and written anyway.
        if (fs::exists(path, ec)) continue;
        // Whole or not at all: a cut image would be taken as installed by the next start.
        if (auto data = imageData(name, stickers, scale)) {
          // Written atomically: an image not written is missing, and the next start writes it.
          (void)ns::FileManager::writeData(*data, path, true);
        }
      }
    }
  }
}

void installEditingTexts(const fs::path& appBundle) {
  std::error_code ec;
  fs::path strings = appBundle / "en.lproj" / "QNLocalizableUser.strings";
  fs::create_directories(strings.parent_path(), ec);
  std::string existing;
  Json known = Json::object();
  // A file that cannot be read leaves existing empty. A file that does not parse keeps its text,
  // but known stays empty, so every key counts as missing.
  if (auto data = ns::FileManager::readData(strings); data.ok()) {
    existing.assign(data.value().begin(), data.value().end());
    if (auto parsed = ns::StringsFile::parse(data.value())) known = *parsed;
  }
  std::string added;
  for (const auto& [key, text] : texts()) {
    // Each missing key becomes a line such as "_MZME_oKButtonTitle" = "OK"; followed by a newline.
    if (!known.contains(key)) added += "\"" + key + "\" = \"" + text + "\";\n";
  }
  // When no key is missing the file is not rewritten at all.
  if (added.empty()) return;
  // This keeps the first appended entry from joining the file's last line when that line has no
  // trailing newline.
  if (!existing.empty() && existing.back() != '\n') existing += '\n';
  existing += added;
  // Written atomically: texts not written are still missing, and the next start adds them.
  (void)ns::FileManager::writeData(ns::Data(existing.begin(), existing.end()), strings, true);
}

}  // namespace app
