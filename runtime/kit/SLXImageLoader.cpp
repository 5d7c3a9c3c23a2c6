#include "runtime/kit/SLXImageLoader.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/foundation/CryptoLibrary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/FileManager.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"
#include "runtime/kit/QNImageFormat.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr long kURLErrorUnknown = -1;
constexpr long kURLErrorBadURL = -1000;
constexpr long kURLErrorTimedOut = -1001;
constexpr long kURLErrorUnsupportedURL = -1002;
constexpr long kURLErrorCannotFindHost = -1003;
constexpr long kURLErrorCannotConnectToHost = -1004;
constexpr long kURLErrorNetworkConnectionLost = -1005;
constexpr long kURLErrorBadServerResponse = -1011;
constexpr long kURLErrorDataLengthExceedsMaximum = -1103;
constexpr long kURLErrorCannotCreateFile = -3000;
constexpr long kURLErrorCannotWriteToFile = -3003;

// Wall-clock bounds of one download (libcurl measures them itself).
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kTimeoutSeconds = 120;

ns::Error urlError(long code, const std::string& description, const std::string& url) {
  return ns::Error(
      kURLErrorDomain, code,
      Json{{ns::kLocalizedDescriptionKey, description}, {"NSErrorFailingURLStringKey", url}});
}

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libcurl's TLS sits on the crypto library: it is set up the process's way first.
    ns::initCryptoLibrary();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

struct Sink {
  std::shared_ptr<ns::FileHandle> file;
  std::uint64_t written = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

std::size_t writeBody(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t length = size * count;
  if (sink->written + length > SLXImageLoader::kMaxImageBytes) {
    sink->tooLarge = true;
    return 0;
  }
  if (!sink->file->writeData(bytes, length).ok()) {
    sink->writeFailed = true;
    return 0;
  }
  sink->written += length;
  return length;
}

ns::Error errorOfCurl(CURLcode code, const Sink& sink, const std::string& url) {
  if (sink.tooLarge) {
    return urlError(kURLErrorDataLengthExceedsMaximum, "The resource exceeds the maximum size.",
                    url);
  }
  if (sink.writeFailed) {
    return urlError(kURLErrorCannotWriteToFile, "The file could not be written.", url);
  }
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return urlError(kURLErrorBadURL, "unsupported URL", url);
    case CURLE_UNSUPPORTED_PROTOCOL:
      return urlError(kURLErrorUnsupportedURL, "unsupported URL", url);
    case CURLE_OPERATION_TIMEDOUT:
      return urlError(kURLErrorTimedOut, "The request timed out.", url);
    case CURLE_COULDNT_RESOLVE_HOST:
      return urlError(kURLErrorCannotFindHost,
                      "A server with the specified hostname could not be found.", url);
    case CURLE_COULDNT_CONNECT:
      return urlError(kURLErrorCannotConnectToHost, "Could not connect to the server.", url);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return urlError(kURLErrorNetworkConnectionLost, "The network connection was lost.", url);
    default:
      return urlError(kURLErrorUnknown, curl_easy_strerror(code), url);
  }
}

struct Outcome {
  std::optional<ns::Error> error;
  std::string path;
  ns::Data data;
};

// Downloads `url` to `target` through a temporary file beside it.
Outcome download(const std::string& url, const fs::path& target) {
  Outcome outcome;
  if (!PTPathUtil::ensureDirExist(target.parent_path().string())) {
    outcome.error = urlError(kURLErrorCannotCreateFile, "The file could not be created.", url);
    return outcome;
  }
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".download");
  if (!ns::FileManager::createFile(temp)) {
    outcome.error = urlError(kURLErrorCannotCreateFile, "The file could not be created.", url);
    return outcome;
  }
  Sink sink;
  sink.file = ns::FileHandle::fileHandleForWritingAtPath(temp);
  if (!sink.file) {
    (void)ns::FileManager::removeItem(temp);
    outcome.error = urlError(kURLErrorCannotCreateFile, "The file could not be created.", url);
    return outcome;
  }

  initCurlOnce();
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  const auto closed = sink.file->closeFile();

  if (code != CURLE_OK) {
    outcome.error = errorOfCurl(code, sink, url);
  } else if (status >= 400) {
    outcome.error = urlError(kURLErrorBadServerResponse,
                             "The server answered HTTP " + std::to_string(status) + ".", url);
  } else if (!closed.ok()) {
    outcome.error = urlError(kURLErrorCannotWriteToFile, "The file could not be written.", url);
  } else if (!ns::FileManager::replaceItem(target, temp).ok()) {
    outcome.error = urlError(kURLErrorCannotWriteToFile, "The file could not be written.", url);
  }
  if (outcome.error) {
    (void)ns::FileManager::removeItem(temp);
    return outcome;
  }
  auto data = ns::FileManager::readData(target);
  if (!data) {
    outcome.error = urlError(kURLErrorCannotWriteToFile, "The file could not be written.", url);
    return outcome;
  }
  outcome.path = target.string();
  outcome.data = std::move(*data);
  return outcome;
}

fs::path defaultTarget() { return PTPathUtil::uniquePathInPath(PTPathUtil::runtimeTmpPath()); }

}  // namespace

void SLXImageLoader::loadImage(const std::string& url, const std::optional<std::string>& savePath,
                               std::weak_ptr<H5CoreImageLoaderDelegate> delegate,
                               const Json& userInfo) {
  fs::path target = savePath && !savePath->empty() ? fs::path(*savePath) : defaultTarget();
  SLXCore::runInBackgroudConcurrent([url, target, delegate, userInfo] {
    Outcome outcome = download(url, target);
    auto receiver = delegate.lock();
    if (!receiver) return;
    if (outcome.error) {
      receiver->imageloadError(*outcome.error, userInfo);
      return;
    }
    const int type = QNImageFormat::qn_imageFormat(outcome.data);
    receiver->imageLoaded(H5CoreLoadedImage(std::move(outcome.data)), outcome.path, type, userInfo);
  });
}

void SLXImageLoader::loadImage(const std::string& url,
                               std::weak_ptr<H5CoreImageLoaderDelegate> delegate,
                               const Json& context) {
  const fs::path target = defaultTarget();
  SLXCore::runInBackgroudConcurrent([url, target, delegate, context] {
    Outcome outcome = download(url, target);
    auto receiver = delegate.lock();
    if (!receiver) return;
    if (outcome.error) {
      receiver->imageloadError(*outcome.error, context);
      return;
    }
    receiver->imageLoaded(H5CoreLoadedImage(std::move(outcome.data)), context);
  });
}

// The engine's accessor is defined beside the loader, so that the engine links no HTTP client.
std::shared_ptr<SLXImageLoader> SLXCore::imageLoader() const {
  // The loader keeps no state between loads, so one serves every engine.
  static const auto loader = std::make_shared<SLXImageLoader>();
  return loader;
}
