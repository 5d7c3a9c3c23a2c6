/*
 * Wraps store records as assets and routes every fetch through fetched(), which drops trashed,
 * invisible or unmatched records, sorts the rest by the options, applies the fetch limit and then
 * creates the assets. The public fetches differ only in the candidates they pass: all store
 * assets, those of one media type, a collection's members, or records looked up by identifier.
 */
#include "platform/photos/Asset.h"

#include <algorithm>
#include <map>

#include "platform/photos/AssetCollection.h"
#include "platform/photos/LibrarySimulation.h"

namespace ph {

Asset::Asset(AssetRecord record) : Object(record.localIdentifier()), record_(std::move(record)) {}

std::optional<ns::Date> Asset::creationDate() const {
  return ns::Date::dateWithTimeIntervalSince1970(record_.creationDate);
}

std::optional<ns::Date> Asset::modificationDate() const {
  return ns::Date::dateWithTimeIntervalSince1970(record_.modificationDate);
}

std::optional<std::string> Asset::valueForKey(const std::string& key) const {
  if (key == "filename") return record_.filename;
  if (key == "uniformTypeIdentifier") return record_.uniformTypeIdentifier;
  return std::nullopt;
}

FetchResult<Asset> Asset::fetched(std::vector<AssetRecord> candidates,
                                  const FetchOptions& options) {
  auto& simulation = LibrarySimulation::shared();
  std::vector<AssetRecord> kept;
  for (auto& record : candidates) {
    // Filtering comes before sorting and limiting, so the limit counts only records the app may
    // see.
    if (record.trashed || !simulation.isVisible(record) || !options.matches(record)) continue;
    kept.push_back(std::move(record));
  }
  options.sort(kept);
  // A fetchLimit of 0 means no limit; with a limit of 3 and 5 records kept, the last 2 after
  // sorting are dropped.
  if (options.fetchLimit > 0 && kept.size() > options.fetchLimit) kept.resize(options.fetchLimit);
  std::vector<std::shared_ptr<Asset>> objects;
  objects.reserve(kept.size());
  for (auto& record : kept) objects.push_back(std::make_shared<Asset>(std::move(record)));
  return FetchResult<Asset>(std::move(objects));
}

FetchResult<Asset> Asset::fetchAssetsWithOptions(const FetchOptions& options) {
  return fetched(LibraryStore::shared().assets(), options);
}

FetchResult<Asset> Asset::fetchAssetsWithMediaType(AssetMediaType mediaType,
                                                   const FetchOptions& options) {
  auto all = LibraryStore::shared().assets();
  std::erase_if(all, [&](const AssetRecord& r) { return r.mediaType != mediaType; });
  return fetched(std::move(all), options);
}

FetchResult<Asset> Asset::fetchAssetsInAssetCollection(const AssetCollection& collection,
                                                       const FetchOptions& options) {
  auto members = collection.members();
  // Hidden and deleted items belong to their own albums, where the fetch shows them.
  FetchOptions effective = options;
  auto subtype = collection.assetCollectionSubtype();
  // Effective options are a copy, so the caller's options keep their own hidden setting.
  if (subtype == AssetCollectionSubtype::SmartAlbumAllHidden) effective.includeHiddenAssets = true;
  if (subtype == AssetCollectionSubtype::SmartAlbumRecentlyDeleted) {
    // Only the local copies lose their trashed flag, so fetched keeps them; the collection's own
    // records are untouched.
    for (auto& m : members) m.trashed = false;
  }
  return fetched(std::move(members), effective);
}

FetchResult<Asset> Asset::fetchAssetsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers, const FetchOptions& options) {
  std::vector<AssetRecord> found;
  for (const auto& id : identifiers) {
    // Unknown identifiers are skipped; an identifier given twice yields the asset twice.
    if (auto record = LibraryStore::shared().assetWithLocalIdentifier(id)) {
      found.push_back(std::move(*record));
    }
  }
  return fetched(std::move(found), options);
}

}  // namespace ph
