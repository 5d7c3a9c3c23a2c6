/*
 * Lists the user's albums and folders sitting directly in one parent, serving both the top level
 * and a folder's contents, in the store's order.
 */
#include "platform/photos/CollectionList.h"

#include "platform/photos/AssetCollection.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

// The user's albums and folders inside `parent` (0: the top level).
FetchResult<Collection> userCollectionsIn(std::int64_t parent) {
  // An unreadable library or limited access gives an empty result; folder rows become
  // CollectionList objects, other rows AssetCollection ones counting their listed assets.
  auto& simulation = LibrarySimulation::shared();
  if (!simulation.canReadLibrary() || simulation.isLimited()) return FetchResult<Collection>();
  std::vector<std::shared_ptr<Collection>> out;
  for (const auto& album : LibraryStore::shared().albums()) {
    if (album.parent != parent) continue;
    if (album.folder) {
      out.push_back(
          std::make_shared<CollectionList>(album.localIdentifier(), album.title, album.id));
    } else {
      out.push_back(std::make_shared<AssetCollection>(
          album.localIdentifier(), album.title, AssetCollectionType::Album,
          AssetCollectionSubtype::AlbumRegular, album.id, static_cast<long>(album.assets.size())));
    }
  }
  return FetchResult<Collection>(std::move(out));
}

}  // namespace

FetchResult<Collection> Collection::fetchTopLevelUserCollectionsWithOptions(const FetchOptions&) {
  // Parent 0 marks the top level.
  return userCollectionsIn(0);
}

FetchResult<Collection> CollectionList::fetchCollectionsInCollectionList(const CollectionList& list,
                                                                         const FetchOptions&) {
  return userCollectionsIn(list.folderId());
}

}  // namespace ph
