/*
 * Parses and reads HTTP response heads. HTTPHeaderBlock takes raw header lines one at a time and
 * restarts on each status line. It joins repeated fields with ", " under their usual
 * capitalisation, keeps every Set-Cookie value apart, and folds continuation lines into the field
 * before them. HTTPURLResponse reads values from its field list without regard to case and derives
 * the length, media type, charset and a file name from them. Case folding uses ASCII rules, and
 * trimming removes only spaces and tabs.
 */
#include "platform/foundation/HTTPURLResponse.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/foundation/Strings.h"
#include "platform/foundation/Url.h"

namespace ns {
namespace {

char lowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Lengths are compared first, so std::equal never reads past the end of b.
bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerChar(x) == lowerChar(y);
         });
}

std::string_view headerTrimmed(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerChar);
  return out;
}

// Names whose usual form is not one capital per word.
constexpr std::pair<std::string_view, std::string_view> kSpecialNames[] = {
    {"etag", "ETag"},
    {"www-authenticate", "WWW-Authenticate"},
    {"content-md5", "Content-MD5"},
    {"te", "TE"},
    {"dnt", "DNT"},
    {"x-xss-protection", "X-XSS-Protection"},
    {"content-security-policy", "Content-Security-Policy"},
};

struct StatusText {
  int code;
  const char* text;
};

// Searched in order by localizedStringForStatusCode; codes not listed fall back to the text of
// their class.
constexpr StatusText kStatusTexts[] = {
    {100, "continue"},
    {101, "switching protocols"},
    {200, "no error"},
    {201, "created"},
    {202, "accepted"},
    {203, "non-authoritative information"},
    {204, "no content"},
    {205, "reset content"},
    {206, "partial content"},
    {300, "multiple choices"},
    {301, "moved permanently"},
    {302, "found"},
    {303, "see other"},
    {304, "not modified"},
    {305, "needs proxy"},
    {307, "temporarily redirected"},
    {308, "permanent redirect"},
    {400, "bad request"},
    {401, "unauthorized"},
    {402, "payment required"},
    {403, "forbidden"},
    {404, "not found"},
    {405, "method not allowed"},
    {406, "unacceptable"},
    {407, "proxy authentication required"},
    {408, "request timed out"},
    {409, "conflict"},
    {410, "no longer exists"},
    {411, "length required"},
    {412, "precondition failed"},
    {413, "request too large"},
    {414, "requested URL too long"},
    {415, "unsupported media type"},
    {416, "requested range not satisfiable"},
    {417, "expectation failed"},
    {429, "too many requests"},
    {500, "internal server error"},
    {501, "unimplemented"},
    {502, "bad gateway"},
    {503, "service unavailable"},
    {504, "gateway timed out"},
    {505, "unsupported version"},
};

// The parameter `name` of a header value such as "text/html; charset=gbk", unquoted.
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
  // Parameters are the ';'-separated items after the first. Each is trimmed, matched by name
  // without regard to case, and unquoted when both ends are '"'. Trace "text/html;
  // charset=\"gbk\"": the item "charset=\"gbk\"" matches and gives "gbk".
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = value.substr(pos + 1);
    std::size_t end = rest.find(';');
    std::string_view item = headerTrimmed(rest.substr(0, end));
    std::size_t eq = item.find('=');
    if (eq != std::string_view::npos &&
        equalsAsciiIgnoringCase(headerTrimmed(item.substr(0, eq)), name)) {
      std::string_view v = headerTrimmed(item.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // The first item with that name decides; an empty value gives nothing, even if a later item
      // has the same name.
      if (v.empty()) return std::nullopt;
      return std::string(v);
    }
    // end is relative to rest, which starts just after pos, so the next ';' is at pos + 1 + end.
    pos = end == std::string_view::npos ? end : pos + 1 + end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view name) const {
  for (const auto& [field, value] : headerFields) {
    if (equalsAsciiIgnoringCase(field, name)) return value;
  }
  return std::nullopt;
}

std::int64_t HTTPURLResponse::expectedContentLength() const {
  auto length = valueForHTTPHeaderField("Content-Length");
  // Any Content-Encoding, whatever its value, makes the length unknown.
  if (!length || valueForHTTPHeaderField("Content-Encoding")) return -1;
  std::string_view text = headerTrimmed(*length);
  std::int64_t value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole trimmed text, and the value must not be negative: "12abc",
  // "+12" and "-3" all give -1.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

std::string HTTPURLResponse::suggestedFilename() const {
  if (auto disposition = valueForHTTPHeaderField("Content-Disposition")) {
    std::optional<std::string> plain;
    std::string_view rest = *disposition;
    // Every part is scanned. A usable "filename*" returns at once, while the first non-empty
    // "filename" is only remembered, so "filename*" wins wherever it appears.
    while (!rest.empty()) {
      auto semicolon = rest.find(';');
      std::string_view part = headerTrimmed(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
      auto equals = part.find('=');
      if (equals == std::string_view::npos) continue;
      std::string name(headerTrimmed(part.substr(0, equals)));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::string_view value = headerTrimmed(part.substr(equals + 1));
      if (name == "filename*") {
        // charset'language'percent-encoded
        auto quote = value.find('\'');
        // Trace "UTF-8''na%C3%AFve.txt": the text after the second quote is percent-decoded to
        // "naïve.txt", and the charset and language parts are not consulted. A value without two
        // quotes, or one that decodes to nothing, is passed over.
        auto second = quote == std::string_view::npos ? quote : value.find('\'', quote + 1);
        if (second != std::string_view::npos) {
          if (auto decoded = ns::str::removingPercentEncoding(value.substr(second + 1))) {
            if (!decoded->empty()) return *decoded;
          }
        }
      } else if (name == "filename" && !plain) {
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        if (!value.empty()) plain = std::string(value);
      }
    }
    if (plain) return *plain;
  }
  // The fallback is the text after the last '/' of the URL's path; a path ending in '/' yields
  // nothing, which leads to "Unknown".
  if (auto parsed = ns::Url::urlWithString(url)) {
    std::string path = parsed->path();
    auto slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!last.empty()) return last;
  }
  return "Unknown";
}

std::string HTTPURLResponse::MIMEType() const {
  auto type = valueForHTTPHeaderField("Content-Type");
  if (!type) return {};
  std::string_view text = *type;
  // Only the text before the first ';' counts, trimmed and lower-cased: "Text/HTML; charset=utf-8"
  // gives "text/html".
  return lowered(headerTrimmed(text.substr(0, text.find(';'))));
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
  auto type = valueForHTTPHeaderField("Content-Type");
  if (!type) return std::nullopt;
  return parameter(*type, "charset");
}

std::string HTTPURLResponse::localizedStringForStatusCode(int statusCode) {
  for (const auto& entry : kStatusTexts) {
    if (entry.code == statusCode) return entry.text;
  }
  if (statusCode >= 100 && statusCode < 200) return "informational";
  if (statusCode >= 200 && statusCode < 300) return "success";
  if (statusCode >= 300 && statusCode < 400) return "redirected";
  if (statusCode >= 400 && statusCode < 500) return "client error";
  if (statusCode >= 500 && statusCode < 600) return "server error";
  // Codes outside 100 to 599, such as 0, also read as "server error".
  return "server error";
}

bool HTTPHeaderBlock::addLine(std::string_view line) {
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    // "HTTP/1.1 200 OK", "HTTP/2 200"
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    // The code is the three characters after the first space. "HTTP/1.1 200 OK" and "HTTP/2 200"
    // both give 200, while "HTTP/1.1 20" fails because fewer than three characters remain.
    std::string_view codeText = line.substr(space + 1, 3);
    int code = 0;
    auto [end, ec] = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
    if (ec != std::errc() || end != codeText.data() + codeText.size() || codeText.size() != 3) {
      return false;
    }
    *this = HTTPHeaderBlock();
    // The block was reset just above, dropping the fields and completion flag of any interim
    // response, before the new status and version are stored.
    statusCode_ = code;
    httpVersion_ = std::string(line.substr(0, space));
    return true;
  }
  // Lines that arrive before any status line are refused.
  if (statusCode_ == 0) return false;
  if (line.empty()) {
    complete_ = true;
    return true;
  }
  // A line that starts with a space or tab continues the last field: it is trimmed and appended
  // after a single space. With no field yet, it is refused.
  if (line.front() == ' ' || line.front() == '\t') {
    if (fields_.empty()) return false;
    std::string_view more = headerTrimmed(line);
    if (!more.empty()) {
      auto& value = fields_.back().second;
      if (!value.empty()) value += ' ';
      value += more;
    }
    return true;
  }
  std::size_t colon = line.find(':');
  // A missing colon or an empty name refuses the line; otherwise the value is trimmed of
  // surrounding spaces and tabs.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view name = line.substr(0, colon);
  if (!isValidFieldName(name)) return false;
  addField(name, headerTrimmed(line.substr(colon + 1)));
  return true;
}

void HTTPHeaderBlock::addField(std::string_view name, std::string_view value) {
  // Each Set-Cookie value is also kept on its own, besides being joined into the field list,
  // because commas inside cookie dates make the joined form ambiguous.
  if (equalsAsciiIgnoringCase(name, "Set-Cookie")) setCookies_.emplace_back(value);
  // A repeated field keeps the first spelling of its name and appends ", " and the new value:
  // "Accept: a" followed by "accept: b" gives "Accept: a, b".
  for (auto& [field, existing] : fields_) {
    if (equalsAsciiIgnoringCase(field, name)) {
      existing += ", ";
      existing += value;
      return;
    }
  }
  fields_.emplace_back(usualName(name), std::string(value));
}

std::string HTTPHeaderBlock::usualName(std::string_view name) {
  // A name with any capital letter is kept exactly as sent.
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::string(name);
  }
  for (const auto& [low, usual] : kSpecialNames) {
    if (low == name) return std::string(usual);
  }
  std::string out(name);
  bool wordStart = true;
  // A letter is raised when it starts the name or follows '-': "x-request-id" gives
  // "X-Request-Id".
  for (char& c : out) {
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    wordStart = c == '-';
  }
  return out;
}

bool HTTPHeaderBlock::isValidFieldName(std::string_view name) {
  if (name.empty()) return false;
  static constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           kTokenPunctuation.find(c) != std::string_view::npos;
  });
}

bool HTTPHeaderBlock::isValidFieldValue(std::string_view value) {
  // The explicit length of 3 keeps the NUL in the set; a plain "\r\n\0" literal would stop at the
  // NUL and search only for CR and LF.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace ns
