#include "platform/foundation/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Strings.h"
#include "tests/support/TestSandbox.h"

namespace {

using ns::CharacterSet;
using ns::Url;

TEST(UrlTest, ParsesEveryComponent) {
  struct Case {
    std::string text;
    std::string scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const std::vector<Case> cases = {
      {"http://example.com", "http", "example.com", {}, {}, {}, "", {}, {}},
      {"https://u:p%40ss@h.io:8443/a/b/?x=1&y=%E4%B8%AD#top", "https", "h.io", 8443, "u", "p@ss",
       "/a/b", "x=1&y=%E4%B8%AD", "top"},
      {"http://127.0.0.1:13131/mKsHotCut.html",
       "http",
       "127.0.0.1",
       13131,
       {},
       {},
       "/mKsHotCut.html",
       {},
       {}},
      {"http://[::1]:80/", "http", "::1", 80, {}, {}, "/", {}, {}},
      {"file:///var/mobile/a%20b.txt", "file", "", {}, {}, {}, "/var/mobile/a b.txt", {}, {}},
      {"mailto:someone@example.com", "mailto", {}, {}, {}, {}, "someone@example.com", {}, {}},
      {"http://h/?", "http", "h", {}, {}, {}, "/", "", {}},
      {"http://h:/p", "http", "h", {}, {}, {}, "/p", {}, {}},
      {"relative/path?q", "", {}, {}, {}, {}, "relative/path", "q", {}},
      {"data:image/png;base64,iVBORw0KGgo=",
       "data",
       {},
       {},
       {},
       {},
       "image/png;base64,iVBORw0KGgo=",
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::urlWithString(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->user(), c.user);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    EXPECT_EQ(url->fragment(), c.fragment);
  }
}

TEST(UrlTest, RefusesTextThatIsNotAUrl) {
  for (const char* text :
       {"", "http://a b.com/", "http://h/\xE4\xB8\xAD", "http://h/%zz", "http://h/%4",
        "http://h/#a#b", "http://h:99999/", "http://h:8x/", "http://[::1/", "http://h/<script>",
        "http://h/{x}", "http://h/a|b", "http://h/\"q\"", "http://h/a\\b"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::urlWithString(text).has_value());
  }
}

TEST(UrlTest, ResolvesReferencesAgainstABase) {
  const auto base = Url::urlWithString("http://a/b/c/d;p?q");
  ASSERT_TRUE(base.has_value());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g", "http://a/b/c/g"},      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},    {"/g", "http://a/g"},
      {"//g", "http://g"},          {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},  {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"},   {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},     {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"g/../h", "http://a/b/c/h"}, {"https://x/y", "https://x/y"},
  };
  for (const auto& [reference, expected] : cases) {
    SCOPED_TRACE(reference);
    auto url = Url::urlWithString(reference, *base);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->absoluteString(), expected);
  }
  EXPECT_EQ(Url::urlWithString("page.html", *Url::urlWithString("http://host"))->absoluteString(),
            "http://host/page.html");
}

TEST(UrlTest, FileUrlsEscapeThePathAndMarkFolders) {
  const auto root = omvi::testing::sandbox();
  auto file = Url::fileUrlWithPath("/var/mobile/My Docs/a#1?.txt", false);
  EXPECT_EQ(file.absoluteString(), "file:///var/mobile/My%20Docs/a%231%3F.txt");
  EXPECT_TRUE(file.isFileUrl());
  EXPECT_EQ(file.path(), "/var/mobile/My Docs/a#1?.txt");

  auto folder = Url::fileUrlWithPath(root);
  EXPECT_EQ(folder.absoluteString().back(), '/');
  EXPECT_EQ(folder.path(), root.string());

  auto chinese = Url::fileUrlWithPath("/tmp/\xE4\xB8\xAD.png", false);
  EXPECT_EQ(chinese.absoluteString(), "file:///tmp/%E4%B8%AD.png");
  EXPECT_EQ(chinese.path(), "/tmp/\xE4\xB8\xAD.png");
  EXPECT_FALSE(Url::urlWithString("http://h/")->isFileUrl());
  EXPECT_TRUE(Url::urlWithString("FILE:///x")->isFileUrl());
}

TEST(UrlTest, PercentEncodingUsesTheGivenAllowedSet) {
  const std::string text = "a b/c?d=e&f#g;h@i:j[k]\xE4\xB8\xAD~";
  struct Case {
    const char* label;
    CharacterSet allowed;
    const char* encoded;
  };
  const std::vector<Case> cases = {
      {"query", CharacterSet::urlQueryAllowed(), "a%20b/c?d=e&f%23g;h@i:j%5Bk%5D%E4%B8%AD~"},
      {"path", CharacterSet::urlPathAllowed(), "a%20b/c%3Fd=e&f%23g%3Bh@i:j%5Bk%5D%E4%B8%AD~"},
      {"fragment", CharacterSet::urlFragmentAllowed(), "a%20b/c?d=e&f%23g;h@i:j%5Bk%5D%E4%B8%AD~"},
      {"host", CharacterSet::urlHostAllowed(), "a%20b%2Fc%3Fd=e&f%23g;h%40i:j[k]%E4%B8%AD~"},
      {"user", CharacterSet::urlUserAllowed(), "a%20b%2Fc%3Fd=e&f%23g;h%40i%3Aj%5Bk%5D%E4%B8%AD~"},
      {"password", CharacterSet::urlPasswordAllowed(),
       "a%20b%2Fc%3Fd=e&f%23g;h%40i%3Aj%5Bk%5D%E4%B8%AD~"},
      {"alphanumerics", CharacterSet::alphanumerics(),
       "a%20b%2Fc%3Fd%3De%26f%23g%3Bh%40i%3Aj%5Bk%5D%E4%B8%AD%7E"},
      {"query without &=+", CharacterSet::urlQueryAllowed().removing("&=+"),
       "a%20b/c?d%3De%26f%23g;h@i:j%5Bk%5D%E4%B8%AD~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string encoded = ns::str::addingPercentEncoding(text, c.allowed);
    EXPECT_EQ(encoded, c.encoded);
    EXPECT_EQ(ns::str::removingPercentEncoding(encoded), text);
  }
}

TEST(UrlTest, PercentDecodingRefusesBadEscapesAndBadUtf8) {
  EXPECT_EQ(ns::str::removingPercentEncoding("a%2Fb%2fc+d"), "a/b/c+d");
  EXPECT_EQ(ns::str::removingPercentEncoding(""), "");
  for (const char* text : {"%", "%4", "abc%", "%G0", "%E4%B8", "%FF", "%C0%AF"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ns::str::removingPercentEncoding(text).has_value());
  }
}

}  // namespace
