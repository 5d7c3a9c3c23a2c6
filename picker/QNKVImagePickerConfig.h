#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ns {
class Bundle;
}

// The picker settings read by code that cannot reach the picker controller: asset filtering,
// cell badges, the language, the GIF frame cap. One per process; each picker overwrites its
// values. `sharedInstance` from any thread; values written on the main thread.
class QNKVImagePickerConfig {
 public:
  static std::shared_ptr<QNKVImagePickerConfig> sharedInstance();

  bool allowPickingImage() const { return allowPickingImage_; }
  void setAllowPickingImage(bool allow) { allowPickingImage_ = allow; }
  bool allowPickingVideo() const { return allowPickingVideo_; }
  void setAllowPickingVideo(bool allow) { allowPickingVideo_ = allow; }
  bool showSelectedIndex() const { return showSelectedIndex_; }
  void setShowSelectedIndex(bool show) { showSelectedIndex_ = show; }
  bool showPhotoCannotSelectLayer() const { return showPhotoCannotSelectLayer_; }
  void setShowPhotoCannotSelectLayer(bool show) { showPhotoCannotSelectLayer_ = show; }

  const std::optional<std::string>& preferredLanguage() const { return preferredLanguage_; }
  // Keeps the value and opens the language folder it chooses ("zh-Hans", "zh-Hant", "vi" or
  // "en"; the device's first language when nothing is given).
  void setPreferredLanguage(std::optional<std::string> language);
  const std::shared_ptr<ns::Bundle>& languageBundle() const { return languageBundle_; }
  void setLanguageBundle(std::shared_ptr<ns::Bundle> bundle) {
    languageBundle_ = std::move(bundle);
  }
  long gifPreviewMaxImagesCount() const { return gifPreviewMaxImagesCount_; }
  void setGifPreviewMaxImagesCount(long count) { gifPreviewMaxImagesCount_ = count; }

  // The language folder name a language chooses.
  static std::string languageFolderForLanguage(const std::string& language);

 private:
  bool allowPickingImage_ = false;
  bool allowPickingVideo_ = false;
  bool showSelectedIndex_ = false;
  bool showPhotoCannotSelectLayer_ = false;
  std::optional<std::string> preferredLanguage_;
  std::shared_ptr<ns::Bundle> languageBundle_;
  long gifPreviewMaxImagesCount_ = 200;
};
