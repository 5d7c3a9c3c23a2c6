/*
 * Declares the photo library's enumerations, the media-subtype bit flags, the request-ID type, the
 * info-dictionary keys and the error domains with their codes.
 */
#pragma once

#include <cstdint>

#include "platform/graphics/Size.h"

// The photo library's enumerations and dictionary keys, with the device's values.
namespace ph {

enum class AssetMediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

using AssetMediaSubtypes = unsigned long;
// The subtypes form a bitmask: photo flags take the low bits and video flags start at bit 16,
// combined with |. For example, a live screenshot is (1 << 2) | (1 << 3) = 12.
inline constexpr AssetMediaSubtypes kAssetMediaSubtypeNone = 0;
inline constexpr AssetMediaSubtypes kAssetMediaSubtypePhotoPanorama = 1ul << 0;
inline constexpr AssetMediaSubtypes kAssetMediaSubtypePhotoHDR = 1ul << 1;
inline constexpr AssetMediaSubtypes kAssetMediaSubtypePhotoScreenshot = 1ul << 2;
inline constexpr AssetMediaSubtypes kAssetMediaSubtypePhotoLive = 1ul << 3;
inline constexpr AssetMediaSubtypes kAssetMediaSubtypeVideoStreamed = 1ul << 16;
// Clips of 120 frames a second and more (slow motion).
inline constexpr AssetMediaSubtypes kAssetMediaSubtypeVideoHighFrameRate = 1ul << 17;
inline constexpr AssetMediaSubtypes kAssetMediaSubtypeVideoTimelapse = 1ul << 18;

enum class AssetCollectionType { Album = 1, SmartAlbum = 2, Moment = 3 };

// The underlying type is long, so SmartAlbumRecentlyDeleted and Any fit alongside the small device
// values.
enum class AssetCollectionSubtype : long {
  AlbumRegular = 2,
  AlbumSyncedEvent = 3,
  AlbumSyncedFaces = 4,
  AlbumSyncedAlbum = 5,
  AlbumImported = 6,
  AlbumMyPhotoStream = 100,
  AlbumCloudShared = 101,
  SmartAlbumGeneric = 200,
  SmartAlbumPanoramas = 201,
  SmartAlbumVideos = 202,
  SmartAlbumFavorites = 203,
  SmartAlbumTimelapses = 204,
  SmartAlbumAllHidden = 205,
  SmartAlbumRecentlyAdded = 206,
  SmartAlbumBursts = 207,
  SmartAlbumSlomoVideos = 208,
  SmartAlbumUserLibrary = 209,
  SmartAlbumSelfPortraits = 210,
  SmartAlbumScreenshots = 211,
  SmartAlbumAnimated = 214,
  // The "Recently Deleted" album, a subtype the device does not name.
  SmartAlbumRecentlyDeleted = 1000000201,
  Any = 0x7FFFFFFF,
};

enum class CollectionListType { MomentList = 1, Folder = 2, SmartFolder = 3 };

// seenAt turns Limited into Authorized for legacy and add-only queries. NotDetermined is the only
// status that makes ask open a question.
enum class AuthorizationStatus {
  NotDetermined = 0,
  Restricted = 1,
  Denied = 2,
  Authorized = 3,
  Limited = 4,
};

// A request at AddOnly never sees Limited: seenAt reports Authorized instead.
enum class AccessLevel { AddOnly = 1, ReadWrite = 2 };

// Default is an alias rather than a separate mode, so Default == AspectFit is true.
enum class ImageContentMode { AspectFit = 0, AspectFill = 1, Default = AspectFit };

enum class ImageRequestOptionsVersion { Current = 0, Unadjusted = 1, Original = 2 };
enum class ImageRequestOptionsDeliveryMode {
  Opportunistic = 0,
  HighQualityFormat = 1,
  FastFormat = 2
};
enum class ImageRequestOptionsResizeMode { None = 0, Fast = 1, Exact = 2 };

enum class VideoRequestOptionsVersion { Current = 0, Original = 1 };
enum class VideoRequestOptionsDeliveryMode {
  Automatic = 0,
  HighQualityFormat = 1,
  MediumQualityFormat = 2,
  FastFormat = 3,
};

enum class AssetResourceType { Photo = 1, Video = 2, Audio = 3 };

using ImageRequestID = std::int32_t;
// An ID equal to 0 compares equal to kInvalidImageRequestID.
inline constexpr ImageRequestID kInvalidImageRequestID = 0;

// A target size that asks for the whole image.
inline constexpr cg::Size kImageManagerMaximumSize{-1, -1};

// Keys of the info dictionaries that come with every image, data, player item or asset answer.
inline constexpr const char* kImageResultIsInCloudKey = "PHImageResultIsInCloudKey";
// These are plain C strings, so keys are compared by their contents rather than by pointer.
inline constexpr const char* kImageResultIsDegradedKey = "PHImageResultIsDegradedKey";
inline constexpr const char* kImageResultRequestIDKey = "PHImageResultRequestIDKey";
inline constexpr const char* kImageCancelledKey = "PHImageCancelledKey";
inline constexpr const char* kImageErrorKey = "PHImageErrorKey";
inline constexpr const char* kImageFileUTIKey = "PHImageFileUTIKey";

// Codes are long values that are meaningful only with their domain. The first three codes belong
// to kPhotosErrorDomain, and kCloudErrorDownloadFailed belongs to kCloudErrorDomain.
inline constexpr const char* kPhotosErrorDomain = "PHPhotosErrorDomain";
// LibraryStore::addFile fails with this code when a file is not media.
inline constexpr long kPhotosErrorInvalidResource = 3302;
inline constexpr long kPhotosErrorAccessUserDenied = 3311;
inline constexpr long kPhotosErrorNetworkAccessRequired = 3164;
inline constexpr const char* kCloudErrorDomain = "CloudPhotoLibraryErrorDomain";
inline constexpr long kCloudErrorDownloadFailed = 1005;

// The device's NSNotFound: the estimated count of a smart album.
inline constexpr long kNotFound = 0x7FFFFFFFFFFFFFFFL;

}  // namespace ph
