#pragma once

#include <optional>
#include <string>

namespace av {

// One item of a media file's embedded metadata in one metadata format: the format's own key and,
// where the item has a meaning shared across formats, its common key ("title", "artist", ...).
// Plain value type.
struct MetadataItem {
  std::string keySpace;
  std::string key;
  std::optional<std::string> commonKey;
  std::optional<std::string> stringValue;
};

// The device's names of metadata formats and common keys.
inline constexpr const char* kMetadataFormatID3 = "org.id3";
inline constexpr const char* kMetadataFormatiTunes = "com.apple.itunes";
inline constexpr const char* kMetadataFormatQuickTimeMetadata = "com.apple.quicktime.mdta";

inline constexpr const char* kMetadataCommonKeyTitle = "title";
inline constexpr const char* kMetadataCommonKeyArtist = "artist";
inline constexpr const char* kMetadataCommonKeyAlbumName = "albumName";
inline constexpr const char* kMetadataCommonKeyCreator = "creator";
inline constexpr const char* kMetadataCommonKeyCreationDate = "creationDate";
inline constexpr const char* kMetadataCommonKeyDescription = "description";
inline constexpr const char* kMetadataCommonKeyType = "type";
inline constexpr const char* kMetadataCommonKeyCopyrights = "copyrights";
inline constexpr const char* kMetadataCommonKeyPublisher = "publisher";
inline constexpr const char* kMetadataCommonKeyLanguage = "language";
inline constexpr const char* kMetadataCommonKeyLocation = "location";
inline constexpr const char* kMetadataCommonKeySoftware = "software";
inline constexpr const char* kMetadataCommonKeyMake = "make";
inline constexpr const char* kMetadataCommonKeyModel = "model";

}  // namespace av
