/*
 * Serves the older assets-library writes by turning each into an asset creation in the photo
 * library. Both public writes funnel into write(), which works on a global queue and hands every
 * outcome, URL or error, to the completion on the main queue. Errors carry the assets-library
 * domain and its codes. The first write while the status is undetermined settles that status from
 * the simulated user's answer and stores it, so later writes do not ask again.
 */
#include "platform/photos/AssetsLibrary.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <cctype>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/photos/AssetChangeRequest.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/PhotoLibrary.h"

namespace al {
namespace {

// The message goes into the error's info under the localized-description key.
ns::Error libraryError(long code, const std::string& message) {
  return ns::Error(kAssetsLibraryErrorDomain, code, Json{{ns::kLocalizedDescriptionKey, message}});
}

// Casting to unsigned char keeps toupper defined for bytes above 127.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

AuthorizationStatus AssetsLibrary::authorizationStatus() {
  return static_cast<AuthorizationStatus>(ph::LibrarySimulation::shared().assetsLibraryStatus());
}

void AssetsLibrary::writeImageToSavedPhotosAlbum(cg::ImageRef image,
                                                 ui::ImageOrientation orientation,
                                                 WriteCompletion completion) {
  std::optional<ns::Data> data;
  // A null image leaves the data empty, so write() reports the invalid-data error (-3303) instead
  // of storing anything; the JPEG is made at scale 1 and quality 0.9.
  if (image) {
    auto picture = ui::Image::imageWithCGImage(image, 1, orientation);
    data = ui::ImageJPEGRepresentation(*picture, 0.9);
  }
  write(data.value_or(ns::Data{}), std::move(completion));
}

void AssetsLibrary::writeImageDataToSavedPhotosAlbum(ns::Data data, const Json&,
                                                     WriteCompletion completion) {
  write(std::move(data), std::move(completion));
}

void AssetsLibrary::write(ns::Data data, WriteCompletion completion) {
  // Wraps the completion so each outcome reaches it on the main queue, never on the worker thread;
  // an empty completion is simply not called.
  auto answer = [completion = std::move(completion)](std::optional<std::string> url,
                                                     std::optional<ns::Error> error) mutable {
    dispatch::MainQueue::shared()->async(
        [completion = std::move(completion), url, error]() mutable {
          if (completion) std::move(completion)(url, error);
        });
  };
  dispatch::globalQueue()->async([data = std::move(data), answer = std::move(answer)]() mutable {
    auto& simulation = ph::LibrarySimulation::shared();
    if (simulation.assetsLibraryStatus() == static_cast<int>(AuthorizationStatus::NotDetermined)) {
      // The user is asked; any access to the library counts as yes.
      auto given = simulation.answer();
      bool yes =
          given == ph::AuthorizationStatus::Authorized || given == ph::AuthorizationStatus::Limited;
      simulation.setAssetsLibraryStatus(
          static_cast<int>(yes ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied));
    }
    auto status = static_cast<AuthorizationStatus>(simulation.assetsLibraryStatus());
    // Access is checked before the data, so empty data with denied access reports -3311, not
    // invalid data.
    if (status == AuthorizationStatus::Denied) {
      answer(std::nullopt, libraryError(kAssetsLibraryAccessUserDeniedError, "User denied access"));
      return;
    }
    if (status == AuthorizationStatus::Restricted) {
      answer(std::nullopt,
             libraryError(kAssetsLibraryAccessGloballyDeniedError, "Global denied access"));
      return;
    }
    if (data.empty()) {
      answer(std::nullopt, libraryError(kAssetsLibraryWriteInvalidDataError, "Invalid data"));
      return;
    }
    std::shared_ptr<ph::AssetChangeRequest> request;
    std::optional<ns::Error> error;
    // The call waits for the change block, so `data` and `request`, captured by reference, stay
    // valid; on failure the library's own error is passed on if it gave one, else -3300.
    bool ok = ph::PhotoLibrary::sharedPhotoLibrary()->performChangesAndWait(
        [&] {
          auto creation = ph::AssetCreationRequest::creationRequestForAsset();
          creation->addResourceWithType(ph::AssetResourceType::Photo, data);
          request = creation;
        },
        &error);
    if (!ok || !request) {
      answer(std::nullopt,
             error ? error : libraryError(kAssetsLibraryWriteFailedError, "Write failed"));
      return;
    }
    std::string identifier = request->placeholderForCreatedAsset()->localIdentifier();
    auto record = ph::LibraryStore::shared().assetWithLocalIdentifier(identifier);
    std::string ext =
        record ? upper(std::filesystem::path(record->file).extension().string()) : ".JPG";
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::string uuid = identifier.substr(0, identifier.find('/'));
    answer("assets-library://asset/asset." + ext + "?id=" + uuid + "&ext=" + ext, std::nullopt);
  });
}

}  // namespace al
