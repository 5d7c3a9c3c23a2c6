#pragma once

#include <cstdint>
#include <string>

#include "platform/photos/Collection.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {

// A folder of the user's albums. Thread-safe.
class CollectionList : public Collection {
 public:
  CollectionList(std::string localIdentifier, std::string title, std::int64_t folderId)
      : Collection(std::move(localIdentifier), std::move(title)), folderId_(folderId) {}

  CollectionListType collectionListType() const { return CollectionListType::Folder; }
  bool canContainAssets() const override { return false; }
  bool canContainCollections() const override { return true; }

  // The albums and folders inside `list`, in the order they were made.
  static FetchResult<Collection> fetchCollectionsInCollectionList(const CollectionList& list,
                                                                  const FetchOptions& options = {});

  std::int64_t folderId() const { return folderId_; }

 private:
  std::int64_t folderId_;
};

}  // namespace ph
