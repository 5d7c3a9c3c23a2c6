/*
 * Tests how Set-Cookie headers become ns::HTTPCookie values (attributes, defaults, comma
 * splitting, refusals, Max-Age against Expires) and how cookie dates are read. It also covers the
 * shared HTTPCookieStorage: matching by domain, path and Secure, replacing and deleting, and
 * keeping only dated cookies across a restart. The restart is made with
 * base::ProcessState::resetAll followed by base::Clock::useManual. After that,
 * sharedHTTPCookieStorage answers a storage that holds only what outlived the reset.
 */
#include "platform/foundation/HTTPCookie.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/HTTPCookieStorage.h"

namespace {

// Dereferences the parsed URL without a check, so every text passed here must be a URL that
// parses.
ns::Url cookieUrl(const char* text) { return *ns::Url::urlWithString(text); }

// Flattens cookies to "name=value" in the order the storage answers them, so the comparisons below
// check order as well as content.
std::vector<std::string> names(const std::vector<ns::HTTPCookie>& cookies) {
  std::vector<std::string> out;
  for (const auto& cookie : cookies) out.push_back(cookie.name + "=" + cookie.value);
  return out;
}

// Every test runs on the manual clock, so expiry dates are exact.
class HTTPCookieTest : public ::testing::Test {};

TEST_F(HTTPCookieTest, ParsesAttributesOfASetCookieHeader) {
  auto cookies = ns::HTTPCookie::cookiesWithSetCookieHeader(
      "sid=abc 123; Path=/app; Domain=.Example.com; Secure; HttpOnly; "
      "Expires=Wed, 21 Oct 2037 07:28:00 GMT",
      cookieUrl("https://www.example.com/app/page"));
  ASSERT_EQ(cookies.size(), 1u);
  const auto& cookie = cookies[0];
  EXPECT_EQ(cookie.name, "sid");
  EXPECT_EQ(cookie.value, "abc 123");
  // The Domain attribute is lowercased and keeps its leading dot.
  EXPECT_EQ(cookie.domain, ".example.com");
  EXPECT_EQ(cookie.path, "/app");
  EXPECT_TRUE(cookie.secure);
  EXPECT_TRUE(cookie.httpOnly);
  ASSERT_TRUE(cookie.expiresDate.has_value());
  // The expected value is the Expires text counted in seconds since 1970.
  EXPECT_EQ(cookie.expiresDate->timeIntervalSince1970(), 2139722880.0);
}

// The comma inside the first cookie's date must not split the header; only the comma before "b=2"
// does.
TEST_F(HTTPCookieTest, HeaderDefaultsSplittingAndRefusals) {
  // Two cookies joined by a comma, one with a date that holds a comma itself.
  auto cookies =
      ns::HTTPCookie::cookiesWithSetCookieHeader("a=1; expires=Thu, 01 Jan 2037 00:00:00 GMT, b=2",
                                                 cookieUrl("http://host.test/dir/page.html"));
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].name, "a");
  // Only "a" carries an expiry, so only "b" counts as a session cookie.
  EXPECT_FALSE(cookies[0].isSessionOnly());
  EXPECT_EQ(cookies[1].name, "b");
  EXPECT_TRUE(cookies[1].isSessionOnly());
  // Host-only domain and the folder of the page as path.
  EXPECT_EQ(cookies[1].domain, "host.test");
  // From "/dir/page.html" the last segment is dropped, leaving "/dir" as the default path.
  EXPECT_EQ(cookies[1].path, "/dir");
  // A Domain that does not cover the host, and a cookie without a name, are refused.
  EXPECT_TRUE(ns::HTTPCookie::cookiesWithSetCookieHeader("c=3; Domain=other.test",
                                                         cookieUrl("http://host.test/"))
                  .empty());
  // A header whose name before "=" is empty yields no cookie.
  EXPECT_TRUE(
      ns::HTTPCookie::cookiesWithSetCookieHeader("=3", cookieUrl("http://host.test/")).empty());
  // Max-Age wins over Expires; 0 gives an expired cookie.
  auto expired = ns::HTTPCookie::cookiesWithSetCookieHeader(
      "d=4; Max-Age=0; Expires=Thu, 01 Jan 2037 00:00:00 GMT", cookieUrl("http://host.test/"));
  ASSERT_EQ(expired.size(), 1u);
  // Max-Age=0 makes the cookie expired at once, even though its Expires date lies in the future.
  EXPECT_TRUE(expired[0].isExpired(ns::Date::now()));
}

// "wide" is a domain cookie for example.com that lasts 3600 seconds; "narrow" is host-only,
// limited to /cart, Secure and session-only; "other" belongs to another host.
TEST_F(HTTPCookieTest, StorageMatchesURLsAndKeepsLastingCookiesAcrossARestart) {
  auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  const auto page = cookieUrl("https://shop.example.com/cart/list");
  storage.setCookies(ns::HTTPCookie::cookiesWithSetCookieHeader(
                         "wide=1; Domain=example.com; Path=/; Max-Age=3600", page),
                     page, std::nullopt);
  storage.setCookies(
      ns::HTTPCookie::cookiesWithSetCookieHeader("narrow=2; Path=/cart; Secure", page), page,
      std::nullopt);
  storage.setCookies(
      ns::HTTPCookie::cookiesWithSetCookieHeader("other=3", cookieUrl("http://b.test/")),
      cookieUrl("http://b.test/"), std::nullopt);

  // The expected order puts the /cart cookie ahead of the / cookie.
  EXPECT_EQ(names(storage.cookiesForURL(cookieUrl("https://shop.example.com/cart/x"))),
            (std::vector<std::string>{"narrow=2", "wide=1"}));
  // Not secure, other path, sub-domain, lookalike domain.
  EXPECT_EQ(names(storage.cookiesForURL(cookieUrl("http://shop.example.com/cart/x"))),
            (std::vector<std::string>{"wide=1"}));
  // "/cartoon" begins with the text "/cart" but is not under the path /cart, so "narrow" is left
  // out.
  EXPECT_EQ(names(storage.cookiesForURL(cookieUrl("https://shop.example.com/cartoon"))),
            (std::vector<std::string>{"wide=1"}));
  // A domain cookie also reaches hosts two labels deeper, while the host-only "narrow" does not.
  EXPECT_EQ(names(storage.cookiesForURL(cookieUrl("https://a.b.example.com/"))),
            (std::vector<std::string>{"wide=1"}));
  // "badexample.com" ends with the text "example.com" but is not a sub-domain of it, so nothing
  // matches.
  EXPECT_TRUE(storage.cookiesForURL(cookieUrl("https://badexample.com/")).empty());

  // A restart keeps only the cookie with an expiry date.
  base::ProcessState::resetAll();
  // After the reset, only "wide" (with its Max-Age) is expected back; the two session cookies are
  // gone.
  base::Clock::useManual();
  EXPECT_EQ(names(ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookies()),
            (std::vector<std::string>{"wide=1"}));

  // It expires with time.
  base::Clock::advance(std::chrono::hours(2));
  // Two hours is past the 3600 seconds of "wide", so the reloaded storage has nothing left to
  // answer.
  EXPECT_TRUE(ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookies().empty());
}

TEST_F(HTTPCookieTest, ANewerCookieReplacesAndAnExpiredOneDeletes) {
  auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  const auto site = cookieUrl("http://host.test/");
  // A second "k" with the same host and path replaces the first, and the expectation keeps "k"
  // ahead of "j".
  for (const char* header : {"k=1", "k=2", "j=9"}) {
    storage.setCookies(ns::HTTPCookie::cookiesWithSetCookieHeader(header, site), site,
                       std::nullopt);
  }
  EXPECT_EQ(names(storage.cookies()), (std::vector<std::string>{"k=2", "j=9"}));
  // A negative Max-Age gives an already-expired cookie; storing it removes the live "k" and stores
  // nothing new.
  storage.setCookies(ns::HTTPCookie::cookiesWithSetCookieHeader("k=x; Max-Age=-1", site), site,
                     std::nullopt);
  EXPECT_EQ(names(storage.cookies()), (std::vector<std::string>{"j=9"}));
  for (const auto& cookie : storage.cookies()) storage.deleteCookie(cookie);
  EXPECT_TRUE(storage.cookies().empty());
}

// The same instant written three ways (comma form, dashed form with a two-digit year, and the C
// asctime form) must give equal seconds.
TEST_F(HTTPCookieTest, CookieDatesInTheirUsualSpellings) {
  struct Case {
    const char* text;
    double seconds;
  };
  const Case good[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480},
      {"Wed Oct 21 07:28:00 2015", 1445412480},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    auto date = ns::HTTPCookie::parseCookieDate(c.text);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->timeIntervalSince1970(), c.seconds);
  }
  // Refused: an empty text, a word, a date with no time, and day 32.
  for (const char* bad : {"", "tomorrow", "21 Oct 2015", "Wed, 32 Oct 2015 07:28:00 GMT"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ns::HTTPCookie::parseCookieDate(bad).has_value());
  }
}

}  // namespace
