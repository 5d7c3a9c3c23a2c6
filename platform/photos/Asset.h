#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/photos/FetchOptions.h"
#include "platform/photos/FetchResult.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/Object.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {

class AssetCollection;

// One picture, video or sound of the photo library, as a fetch found it (its values do not
// follow later changes). Fetches see only what the app may read: nothing without access, and
// under limited access only the items the user chose. Thread-safe.
class Asset : public Object {
 public:
  explicit Asset(AssetRecord record);

  AssetMediaType mediaType() const { return record_.mediaType; }
  AssetMediaSubtypes mediaSubtypes() const { return record_.mediaSubtypes; }
  // As displayed (a picture taken sideways counts with its sides swapped).
  long pixelWidth() const { return record_.pixelWidth; }
  long pixelHeight() const { return record_.pixelHeight; }
  // Seconds; 0 for pictures.
  double duration() const { return record_.duration; }
  std::optional<ns::Date> creationDate() const;
  std::optional<ns::Date> modificationDate() const;
  bool isHidden() const { return record_.hidden; }
  // The values the device answers for these keys: "filename" and "uniformTypeIdentifier";
  // nullopt for any other key.
  std::optional<std::string> valueForKey(const std::string& key) const;

  // For the photo library's own parts (image manager, hostapp listing).
  const AssetRecord& record() const { return record_; }

  static FetchResult<Asset> fetchAssetsWithOptions(const FetchOptions& options = {});
  static FetchResult<Asset> fetchAssetsWithMediaType(AssetMediaType mediaType,
                                                     const FetchOptions& options = {});
  static FetchResult<Asset> fetchAssetsInAssetCollection(const AssetCollection& collection,
                                                         const FetchOptions& options = {});
  // In the order of `identifiers`; unknown ones are left out.
  static FetchResult<Asset> fetchAssetsWithLocalIdentifiers(
      const std::vector<std::string>& identifiers, const FetchOptions& options = {});

  // The records of `candidates` a fetch with `options` gives, in order.
  static FetchResult<Asset> fetched(std::vector<AssetRecord> candidates,
                                    const FetchOptions& options);

 private:
  AssetRecord record_;
};

}  // namespace ph
