#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"
#include "platform/mediaplayer/MediaItem.h"

namespace ns {
class Url;
}

namespace mp {

// The device's simulated music library: songs with a title and, when stored on the device, a
// file. Songs are addressed by private asset URLs ("media-library://item?id=N"; songs with the
// same file share one) that assets open as that file. hostapp fills it from the device profile
// and page scripts: "musicLibrary": [{"title": T, "file": FILE}]. Thread-safe.
class MediaLibrary {
 public:
  static constexpr const char* kScheme = "media-library";

  struct Entry {
    std::string title;
    std::optional<std::filesystem::path> file;  // none: only in the cloud
  };

  static MediaLibrary& shared();

  void setEntries(std::vector<Entry> entries);
  // Reads [{"title", "file"?}]; relative files are taken against `base` and must exist. Fails
  // with the reason, changing nothing, for anything else.
  ns::Result<void> setEntriesFromJson(const Json& list, const std::filesystem::path& base);
  // The songs in library order.
  std::vector<std::shared_ptr<MediaItem>> items() const;
  // The file an asset URL of the library names.
  std::optional<std::filesystem::path> fileForAssetURL(const ns::Url& url) const;

 private:
  MediaLibrary();

  mutable base::Mutex mutex_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
};

}  // namespace mp
