#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

// A URL as the device's NSURL parses it (RFC 3986): scheme, user, password, host, port, path,
// query, fragment. Text with characters a URL may not hold unescaped (spaces, non-ASCII, a bad
// percent escape, a second "#") is refused, as URLWithString: answers nil. Plain value type.
class Url {
 public:
  static std::optional<Url> urlWithString(std::string_view text);
  // Resolves a reference against a base URL ("../a?b" against "http://h/x/y").
  static std::optional<Url> urlWithString(std::string_view text, const Url& base);
  // "file://" and the percent-encoded absolute path (relative paths count from the current
  // folder); a folder's URL ends with "/". Without `isDirectory` the file system is asked.
  static Url fileUrlWithPath(const std::filesystem::path& path);
  static Url fileUrlWithPath(const std::filesystem::path& path, bool isDirectory);

  const std::string& absoluteString() const { return text_; }
  // Empty when there is none.
  const std::string& scheme() const { return scheme_; }
  bool isFileUrl() const;
  // Percent-decoded, brackets of an IPv6 address removed; nothing without an authority.
  std::optional<std::string> host() const;
  std::optional<int> port() const { return port_; }
  // Percent-decoded.
  std::optional<std::string> user() const;
  std::optional<std::string> password() const;
  // Percent-decoded, without a trailing "/" (except the root "/").
  std::string path() const;
  // As written, still percent-encoded.
  const std::string& percentEncodedPath() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  Url() = default;

  std::string text_;
  std::string scheme_;
  bool hasAuthority_ = false;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace ns
