#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/Url.h"

namespace ns {

// The app's shared cookie jar, as the device's shared cookie storage: what the HTTP client sends
// and stores, and what pages set and read through the runtime. Cookies that outlive the session
// are kept in "<home>/Library/Cookies/Cookies.plist", written through on every change; expired
// cookies are dropped when met. Thread-safe.
class HTTPCookieStorage {
 public:
  static HTTPCookieStorage& sharedHTTPCookieStorage();

  std::vector<HTTPCookie> cookies();
  // The cookies to send with a request to `url`, longest path first.
  std::vector<HTTPCookie> cookiesForURL(const Url& url);
  // Replaces a cookie of the same name, domain and path; an expired one only deletes it.
  void setCookie(const HTTPCookie& cookie);
  // Cookies a response from `url` set (the main document's URL does not restrict them here).
  void setCookies(const std::vector<HTTPCookie>& cookies, const Url& url,
                  const std::optional<Url>& mainDocumentURL);
  void deleteCookie(const HTTPCookie& cookie);

  std::filesystem::path filePath() const;

 private:
  HTTPCookieStorage() = default;

  void loadLocked() REQUIRES(mutex_);
  void saveLocked() REQUIRES(mutex_);
  void dropExpiredLocked() REQUIRES(mutex_);
  void reset();

  base::Mutex mutex_;
  bool loaded_ GUARDED_BY(mutex_) = false;
  std::vector<HTTPCookie> cookies_ GUARDED_BY(mutex_);
};

}  // namespace ns
