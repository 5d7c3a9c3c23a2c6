/*
 * Keeps one process-wide list of cookies behind a mutex and loads it lazily from a binary property
 * list on the first access after start or reset. Every public method locks, calls loadLocked and
 * then works on cookies_. setCookie and deleteCookie write the non-session cookies back through
 * saveLocked. Expired cookies are removed on load and on each read, and an expired cookie passed
 * to setCookie only deletes its match.
 */
#include "platform/foundation/HTTPCookieStorage.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"

namespace ns {

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage() {
  static HTTPCookieStorage instance;
  // The reset hook is registered once, on first access. A process reset then empties memory and
  // clears loaded_, so the next call reloads from the file.
  static const bool registered = [] {
    base::ProcessState::addResetHook("ns::HTTPCookieStorage", [] { instance.reset(); });
    return true;
  }();
  (void)registered;
  return instance;
}

std::filesystem::path HTTPCookieStorage::filePath() const {
  return libraryDirectory() / "Cookies" / "Cookies.plist";
}

void HTTPCookieStorage::reset() {
  base::MutexLock lock(mutex_);
  loaded_ = false;
  cookies_.clear();
}

void HTTPCookieStorage::loadLocked() {
  // loaded_ is set before reading, so a missing or unreadable file leaves an empty jar and is not
  // read again until a reset.
  if (loaded_) return;
  loaded_ = true;
  cookies_.clear();
  auto stored = PropertyList::readFile(filePath());
  if (!stored || !stored->is_array()) return;
  for (const auto& item : *stored) {
    // Only cookies with an expiry are saved, so an entry without a string name or a numeric
    // expires is skipped; the other fields fall back to defaults.
    if (!item.is_object() || !item.value("name", Json()).is_string() ||
        !item.value("expires", Json()).is_number()) {
      continue;
    }
    HTTPCookie cookie;
    cookie.name = item.value("name", "");
    cookie.value = item.value("value", "");
    cookie.domain = item.value("domain", "");
    cookie.path = item.value("path", "/");
    cookie.expiresDate = Date::dateWithTimeIntervalSince1970(item["expires"].get<double>());
    cookie.secure = item.value("secure", false);
    cookie.httpOnly = item.value("httpOnly", false);
    cookies_.push_back(std::move(cookie));
  }
  dropExpiredLocked();
}

void HTTPCookieStorage::saveLocked() {
  Json stored = Json::array();
  for (const auto& cookie : cookies_) {
    // Session-only cookies stay in memory; every other cookie has an expiresDate, which the
    // dereference below relies on.
    if (cookie.isSessionOnly()) continue;
    stored.push_back(Json{{"name", cookie.name},
                          {"value", cookie.value},
                          {"domain", cookie.domain},
                          {"path", cookie.path},
                          {"expires", cookie.expiresDate->timeIntervalSince1970()},
                          {"secure", cookie.secure},
                          {"httpOnly", cookie.httpOnly}});
  }
  const auto path = filePath();
  std::error_code ec;
  // Errors here are ignored; a missing folder shows up as the write failure logged below.
  std::filesystem::create_directories(path.parent_path(), ec);
  // The cookies stay in memory; only the next start would miss them.
  if (auto written = PropertyList::writeFile(stored, path, PropertyList::Format::kBinary);
      !written) {
    base::log(base::LogLevel::kWarning,
              "cookies not stored: " + written.error().localizedDescription());
  }
}

void HTTPCookieStorage::dropExpiredLocked() {
  const Date now = Date::now();
  std::erase_if(cookies_, [now](const HTTPCookie& cookie) { return cookie.isExpired(now); });
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() {
  base::MutexLock lock(mutex_);
  loadLocked();
  dropExpiredLocked();
  return cookies_;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const Url& url) {
  base::MutexLock lock(mutex_);
  loadLocked();
  dropExpiredLocked();
  std::vector<HTTPCookie> matching;
  for (const auto& cookie : cookies_) {
    if (cookie.matchesURL(url)) matching.push_back(cookie);
  }
  // stable_sort keeps storage order among cookies whose paths have the same length.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const auto& a, const auto& b) { return a.path.size() > b.path.size(); });
  return matching;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
  base::MutexLock lock(mutex_);
  loadLocked();
  // Removal comes first so that a replacement never duplicates an identity; the file is rewritten
  // even when the call only deleted a cookie.
  std::erase_if(cookies_, [&](const HTTPCookie& stored) { return stored.sameIdentity(cookie); });
  if (!cookie.isExpired(Date::now())) cookies_.push_back(cookie);
  saveLocked();
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies, const Url& url,
                                   const std::optional<Url>& mainDocumentURL) {
  (void)url;
  (void)mainDocumentURL;
  // Each cookie goes through setCookie, which locks and saves once per cookie.
  for (const auto& cookie : cookies) setCookie(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
  base::MutexLock lock(mutex_);
  loadLocked();
  const auto before = cookies_.size();
  std::erase_if(cookies_, [&](const HTTPCookie& stored) { return stored.sameIdentity(cookie); });
  // The file is rewritten only when something was removed.
  if (cookies_.size() != before) saveLocked();
}

}  // namespace ns
