#include "platform/avfoundation/MediaDownload.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/foundation/Json.h"

namespace av {
namespace {

constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr long kURLErrorUnknown = -1;
constexpr long kURLErrorTimedOut = -1001;
constexpr long kURLErrorCannotFindHost = -1003;
constexpr long kURLErrorCannotConnectToHost = -1004;
constexpr long kURLErrorNetworkConnectionLost = -1005;
constexpr long kURLErrorBadServerResponse = -1011;
constexpr long kURLErrorUnsupportedURL = -1002;
constexpr long kURLErrorDataLengthExceedsMaximum = -1103;
constexpr long kConnectTimeoutSeconds = 30;

ns::Error urlError(long code, const std::string& text, const std::string& url) {
  return ns::Error(kURLErrorDomain, code,
                   Json{{ns::kLocalizedDescriptionKey, text}, {"NSErrorFailingURLStringKey", url}});
}

long codeOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return kURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return kURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return kURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return kURLErrorUnsupportedURL;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return kURLErrorNetworkConnectionLost;
    default:
      return kURLErrorUnknown;
  }
}

void initCurlOnce() {
  // Without its exit clean-up, which would race threads still using it.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

// Silence from the server for this long counts as idle.
constexpr auto kQuietAfter = std::chrono::seconds(1);

}  // namespace

struct MediaDownload::Activity {
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t count = 0;
  bool answered = false;
  bool finished = false;
};

MediaDownload::MediaDownload(std::string url, std::function<void()> progress)
    : url_(std::move(url)),
      progress_(std::move(progress)),
      activity_(std::make_shared<Activity>()) {
  initCurlOnce();
  dispatch::globalQueue()->async([activity = activity_] {
    std::unique_lock lock(activity->mutex);
    while (!activity->finished) {
      const std::uint64_t seen = activity->count;
      const bool moved = activity->cv.wait_for(
          lock, kQuietAfter, [&] { return activity->finished || activity->count != seen; });
      // Waiting for the first answer is never quiet; a stalled transfer after it is.
      if (!moved && activity->answered) break;
    }
  });
  thread_ = std::thread([this] { run(); });
}

void MediaDownload::noteActivity(bool finished) {
  {
    std::lock_guard lock(activity_->mutex);
    ++activity_->count;
    activity_->answered = true;
    activity_->finished = activity_->finished || finished;
  }
  activity_->cv.notify_all();
}

MediaDownload::~MediaDownload() {
  cancelled_ = true;
  if (thread_.joinable()) thread_.join();
  noteActivity(true);
}

void MediaDownload::run() {
  CURL* curl = curl_easy_init();
  if (!curl) {
    {
      std::lock_guard lock(mutex_);
      error_ = urlError(kURLErrorUnknown, "cannot start the download", url_);
      finished_ = true;
    }
    if (progress_) progress_();
    noteActivity(true);
    return;
  }
  auto onBody = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* self = static_cast<MediaDownload*>(user);
    const size_t n = size * count;
    {
      std::lock_guard lock(self->mutex_);
      if (self->bytes_.size() + n > kMaxBytes) return 0;
      self->bytes_.insert(self->bytes_.end(), data, data + n);
    }
    // Told after the news is on its way, so a settled app has heard it.
    if (self->progress_) self->progress_();
    self->noteActivity(false);
    return n;
  };
  auto onProgress = +[](void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) -> int {
    auto* self = static_cast<MediaDownload*>(user);
    if (total > 0) {
      std::lock_guard lock(self->mutex_);
      self->expected_ = static_cast<std::size_t>(total);
    }
    return self->cancelled_ ? 1 : 0;
  };
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    if (cancelled_) {
      error_ = urlError(-999, "cancelled", url_);
    } else if (rc == CURLE_WRITE_ERROR && bytes_.size() >= kMaxBytes / 2) {
      error_ = urlError(kURLErrorDataLengthExceedsMaximum, "the media is too large", url_);
    } else if (rc == CURLE_HTTP_RETURNED_ERROR || status >= 400) {
      error_ = urlError(kURLErrorBadServerResponse,
                        "the server answered status " + std::to_string(status), url_);
    } else if (rc != CURLE_OK) {
      error_ = urlError(codeOf(rc), curl_easy_strerror(rc), url_);
    } else {
      expected_ = bytes_.size();
    }
  }
  if (progress_) progress_();
  noteActivity(true);
}

std::size_t MediaDownload::bytesReceived() const {
  std::lock_guard lock(mutex_);
  return bytes_.size();
}

std::optional<std::size_t> MediaDownload::expectedLength() const {
  std::lock_guard lock(mutex_);
  return expected_;
}

bool MediaDownload::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::optional<ns::Error> MediaDownload::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::size_t MediaDownload::copy(std::uint8_t* out, std::size_t size, std::size_t offset) const {
  std::lock_guard lock(mutex_);
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min(size, bytes_.size() - offset);
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

}  // namespace av
