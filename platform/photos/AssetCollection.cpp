/*
 * Builds the library's albums for the app: a fixed list of smart albums whose members are picked
 * from every asset record by a rule on its flags, and user albums read from the store's album
 * rows. Both fetches first ask the simulation whether the library can be read and return an empty
 * result if not; user albums are also withheld under limited access. A collection keeps only its
 * type, subtype, store row and count, so members() reads the store anew on each call. Lookup by
 * identifier rebuilds every collection and matches against them.
 */
#include "platform/photos/AssetCollection.h"

#include <algorithm>
#include <cstdio>

#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

// One entry of the smart-album table: the subtype that selects both the membership rule and the
// identifier, and the title the app sees.
struct SmartAlbum {
  AssetCollectionSubtype subtype;
  const char* title;
};

// The smart albums the library keeps, in the device's order.
constexpr SmartAlbum kSmartAlbums[] = {
    {AssetCollectionSubtype::SmartAlbumUserLibrary, "Recents"},
    {AssetCollectionSubtype::SmartAlbumFavorites, "Favorites"},
    {AssetCollectionSubtype::SmartAlbumVideos, "Videos"},
    {AssetCollectionSubtype::SmartAlbumSelfPortraits, "Selfies"},
    {AssetCollectionSubtype::SmartAlbumPanoramas, "Panoramas"},
    {AssetCollectionSubtype::SmartAlbumTimelapses, "Time-lapse"},
    {AssetCollectionSubtype::SmartAlbumSlomoVideos, "Slo-mo"},
    {AssetCollectionSubtype::SmartAlbumBursts, "Bursts"},
    {AssetCollectionSubtype::SmartAlbumScreenshots, "Screenshots"},
    {AssetCollectionSubtype::SmartAlbumAnimated, "Animated"},
    {AssetCollectionSubtype::SmartAlbumRecentlyAdded, "Recently Added"},
    {AssetCollectionSubtype::SmartAlbumAllHidden, "Hidden"},
    {AssetCollectionSubtype::SmartAlbumRecentlyDeleted, "Recently Deleted"},
};

// Fixed identifiers, the same on every run.
std::string smartIdentifier(AssetCollectionSubtype subtype) {
  // The subtype's numeric value fills the last group, zero-padded to twelve digits: a value of 2
  // gives 00000000-0000-0000-0000-000000000002/L0/040.
  char text[64];
  std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012ld/L0/040",
                static_cast<long>(subtype));
  return text;
}

// Membership rule of a smart album for one record. A trashed record lands only in Recently
// Deleted, even when hidden, and a hidden one only in Hidden. Recents and Recently Added share one
// rule, Slo-mo needs the high-frame-rate bit, Animated needs the exact GIF type identifier, and
// subtypes without a case here, such as Favorites, Selfies or Screenshots, have no members.
bool belongs(AssetCollectionSubtype subtype, const AssetRecord& r) {
  switch (subtype) {
    case AssetCollectionSubtype::SmartAlbumUserLibrary:
    case AssetCollectionSubtype::SmartAlbumRecentlyAdded:
      return !r.hidden && !r.trashed;
    case AssetCollectionSubtype::SmartAlbumVideos:
      return !r.hidden && !r.trashed && r.mediaType == AssetMediaType::Video;
    case AssetCollectionSubtype::SmartAlbumSlomoVideos:
      return !r.hidden && !r.trashed && (r.mediaSubtypes & kAssetMediaSubtypeVideoHighFrameRate);
    case AssetCollectionSubtype::SmartAlbumAnimated:
      return !r.hidden && !r.trashed && r.uniformTypeIdentifier == "com.compuserve.gif";
    case AssetCollectionSubtype::SmartAlbumAllHidden:
      return r.hidden && !r.trashed;
    case AssetCollectionSubtype::SmartAlbumRecentlyDeleted:
      return r.trashed;
    default:
      return false;
  }
}

std::shared_ptr<AssetCollection> userAlbum(const AlbumRecord& album) {
  return std::make_shared<AssetCollection>(
      album.localIdentifier(), album.title, AssetCollectionType::Album,
      AssetCollectionSubtype::AlbumRegular, album.id, static_cast<long>(album.assets.size()));
}

}  // namespace

AssetCollection::AssetCollection(std::string localIdentifier, std::string title,
                                 AssetCollectionType type, AssetCollectionSubtype subtype,
                                 std::int64_t albumId, long estimatedCount)
    : Collection(std::move(localIdentifier), std::move(title)),
      type_(type),
      subtype_(subtype),
      albumId_(albumId),
      estimatedCount_(estimatedCount) {}

// A smart album filters every store record through belongs() and keeps the store's order. A user
// album follows its row's asset ids in order; each id is searched linearly among the store's
// records, ids with no record are dropped and an id listed twice appears twice.
std::vector<AssetRecord> AssetCollection::members() const {
  auto all = LibraryStore::shared().assets();
  if (type_ == AssetCollectionType::SmartAlbum) {
    std::erase_if(all, [&](const AssetRecord& r) { return !belongs(subtype_, r); });
    return all;
  }
  std::vector<AssetRecord> out;
  for (const auto& album : LibraryStore::shared().albums()) {
    if (album.id != albumId_) continue;
    for (auto id : album.assets) {
      auto it =
          std::find_if(all.begin(), all.end(), [&](const AssetRecord& r) { return r.id == id; });
      if (it != all.end()) out.push_back(*it);
    }
  }
  return out;
}

// The options are ignored. Only the SmartAlbum and Album types produce anything; any other type,
// or a subtype matching nothing, gives an empty result. Smart albums get album id 0 and kNotFound
// as their count.
FetchResult<AssetCollection> AssetCollection::fetchAssetCollectionsWithType(
    AssetCollectionType type, AssetCollectionSubtype subtype, const FetchOptions&) {
  std::vector<std::shared_ptr<AssetCollection>> out;
  auto& simulation = LibrarySimulation::shared();
  if (!simulation.canReadLibrary()) return FetchResult<AssetCollection>();
  auto wanted = [&](AssetCollectionSubtype s) {
    return subtype == AssetCollectionSubtype::Any || subtype == s;
  };
  if (type == AssetCollectionType::SmartAlbum) {
    for (const auto& smart : kSmartAlbums) {
      if (!wanted(smart.subtype)) continue;
      out.push_back(std::make_shared<AssetCollection>(smartIdentifier(smart.subtype), smart.title,
                                                      AssetCollectionType::SmartAlbum,
                                                      smart.subtype, 0, kNotFound));
    }
  } else if (type == AssetCollectionType::Album && wanted(AssetCollectionSubtype::AlbumRegular) &&
             !simulation.isLimited()) {
    // Folder rows are skipped but the parent is not checked, so albums inside folders are returned
    // too, not only top-level ones.
    for (const auto& album : LibraryStore::shared().albums()) {
      if (!album.folder) out.push_back(userAlbum(album));
    }
  }
  return FetchResult<AssetCollection>(std::move(out));
}

FetchResult<AssetCollection> AssetCollection::fetchAssetCollectionsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers, const FetchOptions& options) {
  // Gathers smart albums first, then user albums, under the same access rules as the fetch by
  // type, so under limited access no user album can be found. The result follows the order of
  // `identifiers`; unknown ids are skipped and a repeated id yields the collection again.
  auto all = fetchAssetCollectionsWithType(AssetCollectionType::SmartAlbum,
                                           AssetCollectionSubtype::Any, options)
                 .objects();
  for (auto& album : fetchAssetCollectionsWithType(AssetCollectionType::Album,
                                                   AssetCollectionSubtype::Any, options)) {
    all.push_back(album);
  }
  std::vector<std::shared_ptr<AssetCollection>> out;
  for (const auto& id : identifiers) {
    for (const auto& c : all) {
      if (c->localIdentifier() == id) out.push_back(c);
    }
  }
  return FetchResult<AssetCollection>(std::move(out));
}

}  // namespace ph
