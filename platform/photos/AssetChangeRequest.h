#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/photos/AssetResourceCreationOptions.h"
#include "platform/photos/ObjectPlaceholder.h"
#include "platform/photos/PhotosTypes.h"

namespace ns {
class Url;
}
namespace ui {
class Image;
}

namespace ph {

struct AssetRecord;

// Asks for a new asset; made only inside a change block of the photo library (anywhere else it
// throws std::logic_error, as the device raises). The new asset joins the user library (and the
// limited choice, under limited access) when the change block's changes are applied.
// Thread-safe within its change block.
class AssetChangeRequest {
 public:
  // The picture stored as JPEG.
  static std::shared_ptr<AssetChangeRequest> creationRequestForAssetFromImage(
      std::shared_ptr<ui::Image> image);
  static std::shared_ptr<AssetChangeRequest> creationRequestForAssetFromImageAtFileURL(
      const ns::Url& fileURL);
  static std::shared_ptr<AssetChangeRequest> creationRequestForAssetFromVideoAtFileURL(
      const ns::Url& fileURL);

  virtual ~AssetChangeRequest() = default;

  // When unset: the picture's EXIF date, else the file's time, else now.
  std::optional<ns::Date> creationDate() const { return creationDate_; }
  void setCreationDate(std::optional<ns::Date> date) { creationDate_ = date; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  std::shared_ptr<ObjectPlaceholder> placeholderForCreatedAsset() const { return placeholder_; }

  // For the photo library: adds the asset; fails without adding anything.
  ns::Result<AssetRecord> commit() const;
  // For the photo library: where the change block running on this thread collects its requests
  // (nullptr outside one).
  using RequestList = std::vector<std::shared_ptr<AssetChangeRequest>>;
  static RequestList* collectingRequests();
  static void setCollectingRequests(RequestList* list);

 protected:
  struct Resource {
    AssetResourceType type = AssetResourceType::Photo;
    std::optional<ns::Data> data;
    std::optional<std::filesystem::path> file;
    AssetResourceCreationOptions options;
  };

  AssetChangeRequest();
  // Throws std::logic_error outside a change block.
  static void enlist(const std::shared_ptr<AssetChangeRequest>& request);
  void addResource(Resource resource) { resources_.push_back(std::move(resource)); }

 private:
  std::vector<Resource> resources_;
  std::optional<ns::Date> creationDate_;
  bool hidden_ = false;
  std::string uuid_;
  std::shared_ptr<ObjectPlaceholder> placeholder_;
};

// A new asset made of resources: its primary picture or video as data or as a file.
class AssetCreationRequest : public AssetChangeRequest {
 public:
  static std::shared_ptr<AssetCreationRequest> creationRequestForAsset();

  void addResourceWithType(AssetResourceType type, ns::Data data,
                           const AssetResourceCreationOptions& options = {});
  void addResourceWithType(AssetResourceType type, const ns::Url& fileURL,
                           const AssetResourceCreationOptions& options = {});
};

}  // namespace ph
