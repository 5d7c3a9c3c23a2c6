#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/photos/Asset.h"
#include "platform/photos/FetchResult.h"

class QNKVImagePickerController;
namespace ui {
class Image;
}

// What the image picker tells and asks its delegate. Every method is optional: the defaults do
// nothing, and both checks answer yes.
class QNKVImagePickerControllerDelegate {
 public:
  using Picker = std::shared_ptr<QNKVImagePickerController>;
  using Images = std::vector<std::shared_ptr<ui::Image>>;
  using Assets = std::vector<std::shared_ptr<ph::Asset>>;

  virtual ~QNKVImagePickerControllerDelegate() = default;

  virtual void imagePickerController_didFinishPickingPhotos(const Picker& picker,
                                                            const Images& photos,
                                                            const Assets& assets,
                                                            bool isSelectOriginalPhoto) {
    (void)picker, (void)photos, (void)assets, (void)isSelectOriginalPhoto;
  }
  virtual void imagePickerController_didFinishPickingPhotos_infos(const Picker& picker,
                                                                  const Images& photos,
                                                                  const Assets& assets,
                                                                  bool isSelectOriginalPhoto,
                                                                  const std::vector<Json>& infos) {
    (void)picker, (void)photos, (void)assets, (void)isSelectOriginalPhoto, (void)infos;
  }
  virtual void imagePickerController_didFinishPickingVideo(const Picker& picker,
                                                           const std::shared_ptr<ui::Image>& cover,
                                                           const std::shared_ptr<ph::Asset>& asset,
                                                           bool isSelectOriginalPhoto) {
    (void)picker, (void)cover, (void)asset, (void)isSelectOriginalPhoto;
  }
  virtual void imagePickerController_didFinishPickingGifImage(
      const Picker& picker, const std::shared_ptr<ui::Image>& animatedImage,
      const std::shared_ptr<ph::Asset>& asset) {
    (void)picker, (void)animatedImage, (void)asset;
  }
  virtual void kv_imagePickerControllerDidCancel(const Picker& picker) { (void)picker; }
  // Done could not download a selected video kept in iCloud. True when the delegate takes it
  // from here (the picker then shows nothing); false leaves the picker to tell the user, who may
  // press Done again.
  virtual bool kv_imagePickerController_didFailToDownloadVideo(
      const Picker& picker, const std::shared_ptr<ph::Asset>& asset) {
    (void)picker, (void)asset;
    return false;
  }
  virtual void kv_imagePickerControllerPickOverMaxCount(const Picker& picker) { (void)picker; }

  // No hides the album or the item.
  virtual bool isAlbumCanSelect(const std::string& albumName,
                                const ph::FetchResult<ph::Asset>& result) {
    (void)albumName;
    (void)result;
    return true;
  }
  virtual bool isAssetCanSelect(const std::shared_ptr<ph::Asset>& asset) {
    (void)asset;
    return true;
  }
};
