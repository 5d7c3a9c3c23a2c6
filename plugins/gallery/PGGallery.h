#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/photos/PhotosTypes.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"

class PGMethod;

namespace al {
class AssetsLibrary;
}
namespace ns {
class Url;
}

// The "Gallery" feature: puts images and videos into the photo library (`save:`). Operations
// run on the main thread; answers come from the queues the photo library and the image loader
// answer on.
class PGGallery : public PGPlugin, public H5CoreImageLoaderDelegate {
 public:
  static void registerClass();

  // [0] a system path, app-relative path, file URL or web URL, [1] callback id:
  // {"path": the saved file's URL text, or the new asset's URL for a web image}.
  void save(const std::shared_ptr<PGMethod>& command);

  // The photo-library permission as "denied", "authorized" or "notDetermined".
  static std::string authorizationStatus();
  // The older assets library's status: 0 not determined, 1 denied, 2 restricted, 3 authorised.
  int authorizeStatus() override;

  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  void imageLoaded(const H5CoreLoadedImage& image, const Json& userInfo) override;
  void imageloadError(const ns::Error& error, const Json& userInfo) override;

  // The status `save:` goes by: for the read-write level from iOS 14 on, else the plain one.
  static ph::AuthorizationStatus phAuthorizationStatus();
  // Whether `text` is a URL of some scheme as a whole ("[a-zA-z]+://[^\s]*").
  static bool isValidUrl(const std::string& text);

 private:
  std::shared_ptr<PGGallery> self();
  void parsePHAuthorizationStatusAOperation(ph::AuthorizationStatus status,
                                            const std::shared_ptr<PGMethod>& command, bool asked);
  void saveImageByCommand(const std::shared_ptr<PGMethod>& command);
  void saveImageToPhotosAlbum(const ns::Url& url, const std::string& encoded,
                              const std::string& callbackId);
  void saveImageResult(const std::string& callbackId, const std::optional<std::string>& assetURL,
                       const std::optional<ns::Error>& error);
  // The assets library a web image's load writes with, by the token in its load context.
  std::shared_ptr<al::AssetsLibrary> takeLibrary(const Json& context);

  std::mutex loadsMutex_;
  std::map<std::string, std::shared_ptr<al::AssetsLibrary>> loads_;
  unsigned long nextLoad_ = 0;
};
