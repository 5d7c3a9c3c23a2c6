/*
 * Parses Set-Cookie header values into HTTPCookie records and decides which cookies go with a
 * request. cookiesWithSetCookieHeader splits a header into cookies at commas that are not inside
 * an Expires date, then splits each cookie into ';' fields. It applies the attributes over
 * defaults taken from the request URL: a host-only domain and the folder of the path. A valid
 * Max-Age wins over Expires whatever their order. matchesURL applies the same domain and path
 * rules when sending, and host names and attribute keys are compared lower-cased with ASCII rules.
 */
#include "platform/foundation/HTTPCookie.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/foundation/Strings.h"

namespace ns {
namespace {

// Strips only spaces and tabs; a text made of nothing else gives an empty string.
std::string cookieTrimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool domainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// The folder of the request path: "/a/b" gives "/a", "/a" and "" give "/".
std::string defaultPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return "/";
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A prefix counts only at a path boundary: cookie path "/docs" covers "/docs" and "/docs/a" but
// not "/docsx", and a cookie path ending in '/' covers anything that starts with it. The index
// cookiePath.size() is in range because the request path starts with the cookie path and differs
// from it, so it is longer.
bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// A comma starts another cookie unless it belongs to a date ("Expires=Wed, 21 Oct ...").
std::vector<std::string_view> splitCookies(std::string_view header) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] != ',') continue;
    // Traced on "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2": at the first comma the text
    // since the last split ends in "expires=wed", with no ';' after it and only letters, so the
    // comma is kept. At the second comma, the digits after "expires=" end the date and the header
    // splits there. A comma anywhere else, including inside a value, always splits.
    const std::string before = lowerAscii(header.substr(start, i - start));
    const auto expires = before.rfind("expires=");
    const bool inDate =
        expires != std::string::npos && before.find(';', expires) == std::string::npos &&
        std::all_of(before.begin() + static_cast<long>(expires + 8), before.end(),
                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == ' '; });
    if (inDate) continue;
    parts.push_back(header.substr(start, i - start));
    start = i + 1;
  }
  // The text after the last split is always added, so an empty header still yields one empty part.
  parts.push_back(header.substr(start));
  return parts;
}

}  // namespace

bool HTTPCookie::matchesURL(const Url& url) const {
  const auto host = url.host();
  if (!host) return false;
  const std::string requestHost = lowerAscii(*host);
  // A leading '.' comes from a Domain attribute and also covers hosts below the domain; without
  // it, only the exact lower-cased host matches.
  if (domain.starts_with('.')) {
    const std::string bare = domain.substr(1);
    if (!domainMatches(requestHost, bare)) return false;
  } else if (requestHost != domain) {
    return false;
  }
  if (secure && lowerAscii(url.scheme()) != "https") return false;
  // An empty URL path is treated as "/".
  return pathMatches(url.path().empty() ? "/" : url.path(), path);
}

bool HTTPCookie::sameIdentity(const HTTPCookie& other) const {
  return name == other.name && domain == other.domain && path == other.path;
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithSetCookieHeader(std::string_view headerValue,
                                                               const Url& url) {
  std::vector<HTTPCookie> cookies;
  const auto host = url.host();
  // Without a host there is nothing to default the domain to, so no cookie is accepted.
  if (!host || host->empty()) return cookies;
  const std::string requestHost = lowerAscii(*host);
  for (std::string_view part : splitCookies(headerValue)) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
      const auto semicolon = part.find(';', start);
      fields.push_back(part.substr(
          start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
      if (semicolon == std::string_view::npos) break;
      start = semicolon + 1;
    }
    // fields always has at least one entry, because the split loop pushes before it looks for
    // another ';'. A first field without '=', or with an empty name, drops that cookie.
    const auto equals = fields[0].find('=');
    if (equals == std::string_view::npos) continue;
    HTTPCookie cookie;
    cookie.name = cookieTrimmed(fields[0].substr(0, equals));
    cookie.value = cookieTrimmed(fields[0].substr(equals + 1));
    if (cookie.name.empty()) continue;
    // Defaults are a host-only domain (no leading '.') and the folder of the request path; the
    // attributes below may override them, and a later attribute with the same key wins.
    cookie.domain = requestHost;
    cookie.path = defaultPath(url.path());
    std::optional<Date> expires;
    std::optional<double> maxAge;
    bool refused = false;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const auto eq = fields[i].find('=');
      const std::string key = lowerAscii(cookieTrimmed(fields[i].substr(0, eq)));
      const std::string value =
          eq == std::string_view::npos ? std::string() : cookieTrimmed(fields[i].substr(eq + 1));
      if (key == "domain" && !value.empty()) {
        std::string domain = lowerAscii(value);
        // A leading '.' is ignored, so "Domain=.example.com" and "Domain=example.com" both store
        // ".example.com" when the host lies under it.
        if (domain.starts_with('.')) domain.erase(0, 1);
        // A Domain attribute makes the cookie cover the hosts below that domain too.
        if (!domainMatches(requestHost, domain)) {
          refused = true;
        } else {
          cookie.domain = "." + domain;
        }
      } else if (key == "path") {
        // A Path that is empty or does not start with '/' falls back to the default.
        cookie.path = value.starts_with('/') ? value : defaultPath(url.path());
      } else if (key == "expires") {
        // An unparseable date sets expires to nothing, so an earlier Expires that did parse no
        // longer counts.
        expires = parseCookieDate(value);
      } else if (key == "max-age") {
        // Only a whole integer is taken: stoll throws on non-numbers or overflow, which is caught
        // and ignored, and "10s" is refused because not every character was used.
        try {
          std::size_t used = 0;
          const long long seconds = std::stoll(value, &used);
          if (used == value.size()) maxAge = static_cast<double>(seconds);
        } catch (...) {
        }
      } else if (key == "secure") {
        cookie.secure = true;
      } else if (key == "httponly") {
        cookie.httpOnly = true;
      }
    }
    if (refused) continue;
    if (maxAge) {
      // A Max-Age of 0 or less gives the epoch, so the cookie is expired at once and
      // HTTPCookieStorage::setCookie deletes a stored match instead of keeping it.
      cookie.expiresDate = *maxAge <= 0 ? Date::dateWithTimeIntervalSince1970(0)
                                        : Date::now().dateByAddingTimeInterval(*maxAge);
    } else if (expires) {
      cookie.expiresDate = expires;
    }
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

std::optional<Date> HTTPCookie::parseCookieDate(std::string_view text) {
  static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  // Each part comes from the first token that fits it, tried in the order time, day, month, year.
  // Trace "Wed, 21-Oct-15 07:28:00 GMT": "wed" fits nothing, "21" becomes the day, "oct" the
  // month, "15" the year (the day is already set), "07:28:00" the time, and "gmt" is ignored.
  std::optional<int> hour, minute, second, day, month, year;
  std::size_t i = 0;
  while (i < text.size()) {
    // Tokens are runs of letters, digits and ':'; everything else delimits.
    while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i])) &&
           text[i] != ':') {
      ++i;
    }
    const std::size_t start = i;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == ':')) {
      ++i;
    }
    const std::string token = lowerAscii(text.substr(start, i - start));
    if (token.empty()) continue;
    int h = 0, m = 0, s = 0;
    char tail = 0;
    // Exactly three fields must convert; a character after the seconds makes sscanf return 4, so
    // the token is not taken as a time.
    if (!hour && std::sscanf(token.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) == 3) {
      hour = h;
      minute = m;
      second = s;
      continue;
    }
    const bool digits = std::all_of(token.begin(), token.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c));
    });
    if (!day && digits && token.size() <= 2) {
      day = std::stoi(token);
      continue;
    }
    if (!month && token.size() >= 3) {
      // Only the first three letters count, so "october" gives 10.
      const auto it = std::find(std::begin(kMonths), std::end(kMonths), token.substr(0, 3));
      if (it != std::end(kMonths)) {
        month = static_cast<int>(it - std::begin(kMonths)) + 1;
        continue;
      }
    }
    if (!year && digits && token.size() >= 2 && token.size() <= 4) {
      int y = std::stoi(token);
      // Years of two digits below 70 become 20xx ("15" gives 2015) and those from 70 to 99 become
      // 19xx ("95" gives 1995). The second test never fires once the first has added 2000.
      if (y < 70 && token.size() <= 2) y += 2000;
      if (y < 100 && token.size() <= 2) y += 1900;
      year = y;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  // minute and second are set whenever hour is, so dereferencing them here is sound.
  if (*day < 1 || *day > 31 || *year < 1601 || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = *year - 1900;
  tm.tm_mon = *month - 1;
  tm.tm_mday = *day;
  tm.tm_hour = *hour;
  tm.tm_min = *minute;
  tm.tm_sec = *second;
  // timegm reads the fields as UTC; any zone name in the text is not consulted.
  return Date::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&tm)));
}

}  // namespace ns
