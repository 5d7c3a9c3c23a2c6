#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Result.h"
#include "platform/photos/PhotosTypes.h"

struct sqlite3;

namespace ph {

// One item of the simulated photo library as it is stored.
struct AssetRecord {
  std::int64_t id = 0;
  std::string uuid;
  // Below the library's folder.
  std::string file;
  // The name the item came with ("IMG_0001.JPG"), the device's "filename" value.
  std::string filename;
  std::string uniformTypeIdentifier;
  AssetMediaType mediaType = AssetMediaType::Unknown;
  AssetMediaSubtypes mediaSubtypes = kAssetMediaSubtypeNone;
  // As displayed: the EXIF orientation applied.
  int pixelWidth = 0;
  int pixelHeight = 0;
  double duration = 0;
  // Seconds since 1970.
  double creationDate = 0;
  double modificationDate = 0;
  bool hidden = false;
  bool trashed = false;

  // "UUID/L0/001", stable across fetches and runs.
  std::string localIdentifier() const { return uuid + "/L0/001"; }
};

// A user album, or a folder of albums.
struct AlbumRecord {
  std::int64_t id = 0;
  std::string uuid;
  std::string title;
  bool folder = false;
  // The folder holding it, 0 at the top level.
  std::int64_t parent = 0;
  // Members in album order.
  std::vector<std::int64_t> assets;

  std::string localIdentifier() const { return uuid + (folder ? "/L0/020" : "/L0/040"); }
};

// What a media file is, read from its contents.
struct MediaInfo {
  AssetMediaType mediaType = AssetMediaType::Unknown;
  AssetMediaSubtypes mediaSubtypes = kAssetMediaSubtypeNone;
  std::string uniformTypeIdentifier;
  int pixelWidth = 0;
  int pixelHeight = 0;
  double duration = 0;
  // From the EXIF date the picture was taken, else the file's modification time.
  double creationDate = 0;
  bool datedByContents = false;
};

// The simulated photo library on disk: media files below the app's "Media/DCIM" folder and an
// SQLite index in "Media/PhotoData", so the library survives from one run to the next. Items
// are listed in library order: by creation date, then in the order they were added. Opened on
// first use in the current home folder. Thread-safe.
class LibraryStore {
 public:
  static LibraryStore& shared();

  std::filesystem::path folder() const;
  std::filesystem::path pathOf(const AssetRecord& record) const;

  std::vector<AssetRecord> assets();
  std::optional<AssetRecord> assetWithLocalIdentifier(const std::string& localIdentifier);
  std::vector<AlbumRecord> albums();
  bool isEmpty();

  // Adds the media file at `source` (copied, or moved when `move`), read with probeMedia; the
  // name it keeps is `filename` when given, else the file's own. A file that is no picture,
  // video or sound fails with the photo library's invalid-resource error and stays where it is.
  // `uuid` is the identifier the item gets (a fresh one when not given); a `hidden` item shows
  // only in the Hidden album.
  ns::Result<AssetRecord> addFile(const std::filesystem::path& source, bool move,
                                  std::optional<std::string> filename,
                                  std::optional<double> creationDate,
                                  std::optional<std::string> uuid = std::nullopt,
                                  bool hidden = false);
  // The next free camera-style name with the extension ("IMG_0001.JPG").
  std::string nextCameraFilename(const std::string& extension);
  std::int64_t addAlbum(const std::string& title, bool folder, std::int64_t parent);
  void addToAlbum(std::int64_t album, std::int64_t asset);

  // Fills an empty library from `directory`: its files in name order into the library, each
  // subfolder's files into an album of the subfolder's name, and a subfolder's own subfolders
  // into albums inside a folder of that name. Files that are not media are skipped. Returns how
  // many items were added.
  int seed(const std::filesystem::path& directory);

  static std::optional<MediaInfo> probeMedia(const std::filesystem::path& path);

  ~LibraryStore();

 private:
  LibraryStore() = default;
  void openIfNeeded() REQUIRES(mutex_);
  void close() REQUIRES(mutex_);

  base::Mutex mutex_;
  sqlite3* db_ GUARDED_BY(mutex_) = nullptr;
  std::filesystem::path home_ GUARDED_BY(mutex_);
};

}  // namespace ph
