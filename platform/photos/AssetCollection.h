#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/photos/Collection.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {

struct AssetRecord;

// An album: a smart album the library keeps itself (Recents, Videos, Hidden, Recently Deleted
// and the like, some of them empty) or a user album. Estimated counts are as the device gives
// them: the real count for a user album, kNotFound for a smart album. Thread-safe.
class AssetCollection : public Collection {
 public:
  AssetCollection(std::string localIdentifier, std::string title, AssetCollectionType type,
                  AssetCollectionSubtype subtype, std::int64_t albumId, long estimatedCount);

  AssetCollectionType assetCollectionType() const { return type_; }
  AssetCollectionSubtype assetCollectionSubtype() const { return subtype_; }
  long estimatedAssetCount() const { return estimatedCount_; }
  bool canContainAssets() const override { return true; }
  bool canContainCollections() const override { return false; }

  // `subtype` Any takes every album of the type. Smart albums come in a fixed order with Recents
  // first; user albums in the order they were made.
  static FetchResult<AssetCollection> fetchAssetCollectionsWithType(
      AssetCollectionType type, AssetCollectionSubtype subtype, const FetchOptions& options = {});
  static FetchResult<AssetCollection> fetchAssetCollectionsWithLocalIdentifiers(
      const std::vector<std::string>& identifiers, const FetchOptions& options = {});

  // The records that belong to this album, before visibility and options.
  std::vector<AssetRecord> members() const;
  // The user album's row in the store; 0 for a smart album.
  std::int64_t albumId() const { return albumId_; }

 private:
  AssetCollectionType type_;
  AssetCollectionSubtype subtype_;
  std::int64_t albumId_;
  long estimatedCount_;
};

}  // namespace ph
