#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

class H5CoreImageLoaderDelegate;

// The runtime's image loader (the engine's `imageLoader`): downloads an image from a web URL into
// a file and tells its delegate, held weakly, with the bytes, the saved path and their format
// code, or with an error; always with the user info of the request. The download streams to a
// temporary file beside the target that replaces it only when complete, so a failed load never
// leaves a partial file. Loads go through the process's HTTP client (URLSession.h) and the delegate
// is called on a background queue of the load. Any thread.
class SLXImageLoader {
 public:
  // Bytes beyond this fail the load rather than fill the memory of whoever decodes them.
  static constexpr std::uint64_t kMaxImageBytes = 256ull * 1024 * 1024;

  // Downloads `url` to `savePath`, or without one to a new file in the runtime's temporary folder;
  // the save path's folder is created. Answers imageLoaded(image, path, type, userInfo) or
  // imageloadError(error, userInfo).
  void loadImage(const std::string& url, const std::optional<std::string>& savePath,
                 std::weak_ptr<H5CoreImageLoaderDelegate> delegate, const Json& userInfo);
  // Downloads to the temporary folder; answers imageLoaded(image, context) or
  // imageloadError(error, context).
  void loadImage(const std::string& url, std::weak_ptr<H5CoreImageLoaderDelegate> delegate,
                 const Json& context);
};
