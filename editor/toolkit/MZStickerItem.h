#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "editor/toolkit/MZText.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/objc/Object.h"

namespace av {
class Asset;
class AssetImageGenerator;
}  // namespace av
namespace ui {
class Image;
class View;
}  // namespace ui

// One sticker of an editing canvas: a still or animated image, a video or a text (in that order
// of precedence). Gives the canvas the image and a view that stand for it; a text is rendered
// into an image once and kept. Archived inside the canvas's edit data. Main thread.
class MZStickerItem : public objc::Object {
 public:
  // `init`: empty, not main, insets 8 on each side.
  MZStickerItem();
  static std::shared_ptr<MZStickerItem> initMain();
  static std::shared_ptr<MZStickerItem> mainWithImage(std::shared_ptr<ui::Image> image);
  static std::shared_ptr<MZStickerItem> mainWithVideo(std::shared_ptr<av::Asset> asset);

  bool isMain() const { return main_; }
  const std::shared_ptr<ui::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<ui::Image> image) { image_ = std::move(image); }
  const std::optional<MZText>& text() const { return text_; }
  // Drops the rendered text image.
  void setText(std::optional<MZText> text);
  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  // Drops the frame generator.
  void setAsset(std::shared_ptr<av::Asset> asset);
  const std::shared_ptr<ui::Image>& textCacheDisplayImage() const { return textCacheDisplayImage_; }
  void setTextCacheDisplayImage(std::shared_ptr<ui::Image> image) {
    textCacheDisplayImage_ = std::move(image);
  }
  const std::shared_ptr<av::AssetImageGenerator>& generator() const { return generator_; }
  ui::EdgeInsets textInsets() const { return textInsets_; }
  void setTextInsets(const ui::EdgeInsets& insets) { textInsets_ = insets; }

  std::shared_ptr<ui::Image> displayImage();
  // A new view on every call; nullptr (logged) for an item without content.
  std::shared_ptr<ui::View> displayView();
  std::shared_ptr<ui::Image> displayImageAtTime(double seconds);

  // The keyed-archive object ("$class" "MZStickerItem") and back; nullptr for anything else.
  Json archive() const;
  static std::shared_ptr<MZStickerItem> fromArchive(const Json& object);
  // The classes an archive of items may hold.
  static const std::set<std::string>& archiveClasses();
  ns::Data archivedData() const;
  // The item an archive holds (never nullptr); on failure the error says why.
  static ns::Result<std::shared_ptr<MZStickerItem>> unarchive(const ns::Data& data);

  std::string description() const override;

 private:
  bool main_ = false;
  std::shared_ptr<ui::Image> image_;
  std::optional<MZText> text_;
  std::shared_ptr<av::Asset> asset_;
  std::shared_ptr<ui::Image> textCacheDisplayImage_;
  std::shared_ptr<av::AssetImageGenerator> generator_;
  ui::EdgeInsets textInsets_;
};

// Images in archives ("$class" "UIImage": PNG frames, scale, orientation, duration).
Json archiveImage(const ui::Image& image);
std::shared_ptr<ui::Image> imageFromArchive(const Json& value);
