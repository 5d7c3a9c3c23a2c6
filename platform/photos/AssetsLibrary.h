#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Object.h"

namespace al {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

inline constexpr const char* kAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
inline constexpr long kAssetsLibraryWriteFailedError = -3300;
inline constexpr long kAssetsLibraryWriteInvalidDataError = -3303;
inline constexpr long kAssetsLibraryAccessUserDeniedError = -3311;
inline constexpr long kAssetsLibraryAccessGloballyDeniedError = -3312;

// The older assets library: writes pictures to the saved-photos album (new items of the photo
// library) and answers each with its asset URL, "assets-library://asset/asset.JPG?id=UUID&ext=JPG"
// (the extension of the stored file). It has its own authorisation status; while that is not
// determined the write asks the simulated user, as the photo library does. Completions run on
// the main queue. Thread-safe.
class AssetsLibrary : public objc::Object {
 public:
  using WriteCompletion =
      ns::OnceFunction<void(std::optional<std::string> assetURL, std::optional<ns::Error> error)>;

  static AuthorizationStatus authorizationStatus();

  // Stored as JPEG with the orientation.
  void writeImageToSavedPhotosAlbum(cg::ImageRef image, ui::ImageOrientation orientation,
                                    WriteCompletion completion);
  // The data stored as it is; `metadata` is not merged in.
  void writeImageDataToSavedPhotosAlbum(ns::Data data, const Json& metadata,
                                        WriteCompletion completion);

 private:
  void write(ns::Data data, WriteCompletion completion);
};

}  // namespace al
