#pragma once

#include <string>

#include "platform/photos/FetchOptions.h"
#include "platform/photos/FetchResult.h"
#include "platform/photos/Object.h"

namespace ph {

// An album (AssetCollection) or a folder of albums (CollectionList). Thread-safe.
class Collection : public Object {
 public:
  Collection(std::string localIdentifier, std::string localizedTitle)
      : Object(std::move(localIdentifier)), localizedTitle_(std::move(localizedTitle)) {}

  const std::string& localizedTitle() const { return localizedTitle_; }
  virtual bool canContainAssets() const = 0;
  virtual bool canContainCollections() const = 0;

  // The user's albums and folders that sit in no folder, in the order they were made. Under
  // limited access the app sees none.
  static FetchResult<Collection> fetchTopLevelUserCollectionsWithOptions(
      const FetchOptions& options = {});

 private:
  std::string localizedTitle_;
};

}  // namespace ph
