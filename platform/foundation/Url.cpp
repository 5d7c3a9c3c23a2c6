/*
 * Parses URL text into scheme, user info, host, port, path, query and fragment, resolves a
 * reference against a base URL, and builds file URLs from filesystem paths. The one-argument
 * urlWithString checks the characters, cuts the text at the delimiters of RFC 3986 appendix B with
 * split, then cuts the authority into user info, host and port. The base-relative form splits both
 * texts, combines the parts by the RFC 3986 resolution rules, composes them and reparses the
 * result, so both forms pass the same checks. Accessors return percent-decoded components, falling
 * back to the raw text when decoding gives no result.
 */
#include "platform/foundation/Url.h"

#include <system_error>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Strings.h"

namespace ns {
namespace {

// The pieces of a URL reference as written (RFC 3986, appendix B).
struct Parts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme[0])) return false;
  for (char c : scheme) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Only the characters of RFC 3986 (unreserved, reserved, and "%" starting an escape), and at
// most one "#".
bool hasValidCharacters(std::string_view text) {
  static const CharacterSet kAllowed =
      CharacterSet::alphanumerics().adding("-._~:/?#[]@!$&'()*+,;=");
  bool seenHash = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // A "%" needs two hex digits after it; "%4" at the end of the text fails because i + 2
      // reaches the size.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
      continue;
    }
    if (c == '#') {
      if (seenHash) return false;
      seenHash = true;
    }
    // A first "#" still goes through this check and passes, since it is in the allowed set.
    if (!kAllowed.contains(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Parts split(std::string_view s) {
  Parts parts;
  // A scheme exists only if ":" comes before any "/", "?" or "#" and the text before it is a valid
  // scheme; "a/b:c" and "1x:y" get no scheme and stay whole in the path.
  const auto colon = s.find_first_of(":/?#");
  if (colon != std::string_view::npos && s[colon] == ':' && isValidScheme(s.substr(0, colon))) {
    parts.scheme = std::string(s.substr(0, colon));
    s.remove_prefix(colon + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    const auto end = s.find_first_of("/?#");
    parts.authority = std::string(s.substr(0, end));
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
  }
  const auto pathEnd = s.find_first_of("?#");
  parts.path = std::string(s.substr(0, pathEnd));
  s = pathEnd == std::string_view::npos ? std::string_view() : s.substr(pathEnd);
  if (s.starts_with("?")) {
    const auto end = s.find('#');
    // The length excludes the leading "?": for "?a=1#f", end is 4 and substr(1, 3) gives "a=1".
    parts.query = std::string(s.substr(1, end == std::string_view::npos ? end : end - 1));
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
  }
  if (s.starts_with("#")) parts.fragment = std::string(s.substr(1));
  return parts;
}

std::string compose(const Parts& parts) {
  std::string out;
  if (parts.scheme) out += *parts.scheme + ":";
  if (parts.authority) out += "//" + *parts.authority;
  out += parts.path;
  if (parts.query) out += "?" + *parts.query;
  if (parts.fragment) out += "#" + *parts.fragment;
  return out;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // "/.." becomes "/"; a longer input loses "/.." but keeps the slash that follows.
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const auto cut = output.rfind('/');
      // Drops the last output segment with its slash: output "/a/b" and input "/../c" leave "/a"
      // and "/c", ending as "/a/c".
      output.resize(cut == std::string::npos ? 0 : cut);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Moves the first segment, with its leading slash if any, up to the next slash.
      const auto next = input.find('/', input.starts_with("/") ? 1 : 0);
      output += input.substr(0, next);
      input = next == std::string_view::npos ? std::string_view() : input.substr(next);
    }
  }
  return output;
}

std::string decoded(const std::string& text) {
  return str::removingPercentEncoding(text).value_or(text);
}

}  // namespace

std::optional<Url> Url::urlWithString(std::string_view text) {
  if (text.empty() || !hasValidCharacters(text)) return std::nullopt;
  const Parts parts = split(text);
  Url url;
  url.text_ = std::string(text);
  url.scheme_ = parts.scheme.value_or("");
  url.path_ = parts.path;
  url.query_ = parts.query;
  url.fragment_ = parts.fragment;
  if (parts.authority) {
    url.hasAuthority_ = true;
    std::string_view authority = *parts.authority;
    // The last "@" ends the user info, and the first ":" within it separates the password.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      const auto colon = userInfo.find(':');
      url.user_ = std::string(userInfo.substr(0, colon));
      if (colon != std::string_view::npos) url.password_ = std::string(userInfo.substr(colon + 1));
      authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    if (authority.starts_with("[")) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      // A bracketed literal keeps its brackets in host_; host() removes them.
      url.host_ = std::string(authority.substr(0, close + 1));
      rest = authority.substr(close + 1);
    } else {
      const auto colon = authority.find(':');
      url.host_ = std::string(authority.substr(0, colon));
      if (colon != std::string_view::npos) rest = authority.substr(colon);
    }
    // Brackets anywhere but around the whole host make the URL invalid.
    if (url.host_.find_first_of("[]") != std::string::npos &&
        !(url.host_.front() == '[' && url.host_.back() == ']')) {
      return std::nullopt;
    }
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      rest.remove_prefix(1);
      // More than five digits are rejected before summing, so port cannot overflow; "h:65536"
      // passes this check and fails the next.
      if (rest.size() > 5) return std::nullopt;
      int port = 0;
      for (char c : rest) {
        if (!isDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return std::nullopt;
      // An empty port, as in "h:", is accepted and leaves port_ unset.
      if (!rest.empty()) url.port_ = port;
    }
  }
  return url;
}

std::optional<Url> Url::urlWithString(std::string_view text, const Url& base) {
  // Empty text is allowed here, unlike the one-argument form, and resolves to the base without its
  // fragment.
  if (!hasValidCharacters(text)) return std::nullopt;
  const Parts ref = split(text);
  const Parts b = split(base.text_);
  Parts target;
  if (ref.scheme) {
    target = ref;
    target.path = removeDotSegments(ref.path);
  } else {
    if (ref.authority) {
      target.authority = ref.authority;
      target.path = removeDotSegments(ref.path);
      target.query = ref.query;
    } else {
      if (ref.path.empty()) {
        target.path = b.path;
        target.query = ref.query ? ref.query : b.query;
      } else {
        if (ref.path.starts_with("/")) {
          target.path = removeDotSegments(ref.path);
        } else {
          std::string merged;
          // A base with an authority and empty path merges as "/" plus the reference path.
          if (b.authority && b.path.empty()) {
            merged = "/" + ref.path;
          } else {
            const auto slash = b.path.rfind('/');
            // Otherwise the base path is kept up to its last slash: base "/a/b" and reference "c"
            // give "/a/c".
            merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) +
                     ref.path;
          }
          target.path = removeDotSegments(merged);
        }
        target.query = ref.query;
      }
      target.authority = b.authority;
    }
    target.scheme = b.scheme;
  }
  target.fragment = ref.fragment;
  // Reparsing validates the composed text; a result with a bad host or port yields nullopt.
  return urlWithString(compose(target));
}

Url Url::fileUrlWithPath(const std::filesystem::path& path) {
  bool isDirectory = false;
  // Only the directory flag is used; it stays false unless fileExists sets it.
  FileManager::fileExists(path, &isDirectory);
  return fileUrlWithPath(path, isDirectory);
}

Url Url::fileUrlWithPath(const std::filesystem::path& path, bool isDirectory) {
  std::error_code ec;
  std::string absolute = std::filesystem::absolute(path, ec).string();
  // If the path cannot be made absolute, its text is used as given.
  if (ec) absolute = path.string();
  // A trailing slash marks the URL as a directory.
  if (isDirectory && !absolute.ends_with("/")) absolute += "/";
  const std::string text =
      "file://" + str::addingPercentEncoding(absolute, CharacterSet::urlPathAllowed());
  // The dereference relies on the percent-encoded text always parsing.
  return *urlWithString(text);
}

// Schemes are compared without regard to case.
bool Url::isFileUrl() const { return str::lowercased(scheme_) == "file"; }

std::optional<std::string> Url::host() const {
  if (!hasAuthority_) return std::nullopt;
  std::string host = host_;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return decoded(host);
}

std::optional<std::string> Url::user() const {
  if (!user_) return std::nullopt;
  return decoded(*user_);
}

std::optional<std::string> Url::password() const {
  if (!password_) return std::nullopt;
  return decoded(*password_);
}

std::string Url::path() const {
  std::string path = decoded(path_);
  // A trailing slash is dropped except on the root: "/a/b/" gives "/a/b", "/" stays "/".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace ns
