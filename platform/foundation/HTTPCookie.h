#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Url.h"

namespace ns {

// One HTTP cookie, as the device's cookie object: a name and value for a domain and path, with
// an expiry date (none: it lasts for the session only) and the Secure and HttpOnly flags. A
// domain that begins with "." also matches every host below it; otherwise only that host. Plain
// value type.
struct HTTPCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  std::optional<Date> expiresDate;
  bool secure = false;
  bool httpOnly = false;

  bool isSessionOnly() const { return !expiresDate.has_value(); }
  bool isExpired(Date now) const { return expiresDate && *expiresDate <= now; }
  // Whether it goes with a request to `url`: the host matches the domain, the path lies under the
  // cookie's path, and a secure cookie only over https.
  bool matchesURL(const Url& url) const;
  // Same name, domain and path: a newer one replaces it.
  bool sameIdentity(const HTTPCookie& other) const;

  // The cookies of one "Set-Cookie" header value sent by `url` (several may be joined by commas).
  // A cookie whose Domain attribute does not cover the URL's host is refused; a Max-Age of 0 or
  // less, or an Expires date gone by, gives an expired cookie (which deletes a stored one).
  static std::vector<HTTPCookie> cookiesWithSetCookieHeader(std::string_view headerValue,
                                                            const Url& url);
  // An HTTP date of a cookie ("Wed, 21 Oct 2015 07:28:00 GMT" and its old variants); nothing when
  // it is not one.
  static std::optional<Date> parseCookieDate(std::string_view text);
};

}  // namespace ns
