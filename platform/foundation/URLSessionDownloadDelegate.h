#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/foundation/URLSessionTaskDelegate.h"

namespace ns {

class URLSessionDownloadTask;

// Told how a session's download tasks go, on the session's delegate queue: the bytes written to
// the temporary file as they come, then, for a download that ended well, the file's location
// (the file is removed once that call returns: move it to keep it), then the completion.
class URLSessionDownloadDelegate : public URLSessionTaskDelegate {
 public:
  // The total expected is kURLSessionTransferSizeUnknown when the response gives no length.
  static constexpr std::int64_t kURLSessionTransferSizeUnknown = -1;

  virtual void URLSession_downloadTask_didWriteData(URLSession& session,
                                                    URLSessionDownloadTask& downloadTask,
                                                    std::int64_t bytesWritten,
                                                    std::int64_t totalBytesWritten,
                                                    std::int64_t totalBytesExpectedToWrite) {
    (void)session;
    (void)downloadTask;
    (void)bytesWritten;
    (void)totalBytesWritten;
    (void)totalBytesExpectedToWrite;
  }
  virtual void URLSession_downloadTask_didFinishDownloadingToURL(
      URLSession& session, URLSessionDownloadTask& downloadTask,
      const std::filesystem::path& location) = 0;
};

}  // namespace ns
