#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/objc/Object.h"

namespace ui {
class Image;
}

namespace omvi::picker {

// Media kinds of picker items; 1 (live photo) is never produced.
enum class AssetModelMediaType : unsigned {
  Photo = 0,
  LivePhoto = 1,
  PhotoGif = 2,
  Video = 3,
  Audio = 4,
};

}  // namespace omvi::picker

// One library item as the picker shows and selects it. `asset` is a photo-library asset or an
// item of the older assets library. Plain value object, used on the main thread.
class QNKVAssetModel {
 public:
  static std::shared_ptr<QNKVAssetModel> modelWithAsset(std::shared_ptr<objc::Object> asset,
                                                        omvi::picker::AssetModelMediaType type);
  // A video whose subtypes are exactly high frame rate is marked slow motion.
  static std::shared_ptr<QNKVAssetModel> modelWithAsset(std::shared_ptr<objc::Object> asset,
                                                        omvi::picker::AssetModelMediaType type,
                                                        std::string timeLength);

  std::shared_ptr<objc::Object> asset;
  bool isSelected = false;
  omvi::picker::AssetModelMediaType type = omvi::picker::AssetModelMediaType::Photo;
  bool needOscillatoryAnimation = false;
  std::string timeLength;
  std::shared_ptr<ui::Image> cachedImage;
  std::shared_ptr<ui::Image> editedImage;
  bool isSlowMotionVideo = false;
  // The cell's full-data download of this item has answered with its data: the item is local
  // and is not read again when a cell shows it selected.
  bool bigImageLoaded = false;
};
