#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ns {

// The head of an HTTP response, as the device's HTTP URL response: final URL, status code, header
// fields and what follows from them. Header names have their usual capitalisation ("Content-Type")
// whichever protocol version carried them; a field sent several times is one entry, its values
// joined by ", ". Plain value type.
struct HTTPURLResponse {
  std::string url;
  int statusCode = 0;
  // "HTTP/1.1", "HTTP/2", ...
  std::string httpVersion;
  std::vector<std::pair<std::string, std::string>> headerFields;

  // Case-insensitive.
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;
  // The Content-Length, or -1 when the response gives none (or its body arrives encoded).
  std::int64_t expectedContentLength() const;
  // The media type of Content-Type, lower-cased; empty without one.
  std::string MIMEType() const;
  // The "charset" parameter of Content-Type as sent; nothing without one.
  std::optional<std::string> textEncodingName() const;
  // The name the response suggests for saving its body: Content-Disposition's "filename*"
  // (UTF-8, percent-encoded) or "filename", else the URL's last path component, else "Unknown".
  // As sent: it may hold "/" or "..", so callers that make a path of it must check it.
  std::string suggestedFilename() const;

  // The lower-case text of a status code ("no error", "not found"), or that of its class.
  static std::string localizedStringForStatusCode(int statusCode);
};

// Collects the lines of one response's header section as they arrive. A status line starts a new
// section (interim 1xx responses, authentication rounds), so what is left at the end is the last
// response's head. Folded continuation lines join the field before them. Plain value type.
class HTTPHeaderBlock {
 public:
  // One line without its line break. Answers false for a line that is neither a status line, a
  // field nor a continuation (it is skipped).
  bool addLine(std::string_view line);
  // Whether a status line was read and the empty line that ends the section.
  bool isComplete() const { return complete_; }
  void markComplete() { complete_ = true; }

  int statusCode() const { return statusCode_; }
  const std::string& httpVersion() const { return httpVersion_; }
  // Fields in order of first appearance, names in their usual capitalisation, repeats joined.
  const std::vector<std::pair<std::string, std::string>>& headerFields() const { return fields_; }
  // Every "Set-Cookie" value on its own (joining them would blur cookie boundaries).
  const std::vector<std::string>& setCookieValues() const { return setCookies_; }

  // A field name in its usual capitalisation: as sent when it has capitals, else each word
  // capitalised ("content-type" -> "Content-Type", "etag" -> "ETag").
  static std::string usualName(std::string_view name);
  // Whether `name` is an HTTP token (RFC 9110) and `value` holds no CR, LF or NUL.
  static bool isValidFieldName(std::string_view name);
  static bool isValidFieldValue(std::string_view value);

 private:
  void addField(std::string_view name, std::string_view value);

  int statusCode_ = 0;
  std::string httpVersion_;
  bool complete_ = false;
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<std::string> setCookies_;
};

}  // namespace ns
