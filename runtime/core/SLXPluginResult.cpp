#include "runtime/core/SLXPluginResult.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/foundation/HugePages.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/Strings.h"

#include "runtime/core/PGPlugin.h"

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus(
    omvi::core::CommandStatus status) {
  return std::make_shared<SLXPluginResult>(status, Json());
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsDictionary(
    omvi::core::CommandStatus status, Json dictionary) {
  if (!dictionary.is_object()) dictionary = Json::object();
  return std::make_shared<SLXPluginResult>(status, std::move(dictionary));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsArray(
    omvi::core::CommandStatus status, Json array) {
  if (!array.is_array()) array = Json::array();
  return std::make_shared<SLXPluginResult>(status, std::move(array));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsInt(
    omvi::core::CommandStatus status, long value) {
  return std::make_shared<SLXPluginResult>(status, Json(value));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsDouble(
    omvi::core::CommandStatus status, double value) {
  return std::make_shared<SLXPluginResult>(status, Json(value));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsBool(
    omvi::core::CommandStatus status, bool value) {
  return std::make_shared<SLXPluginResult>(status, Json(value));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsString(
    omvi::core::CommandStatus status, std::string text) {
  return std::make_shared<SLXPluginResult>(status, Json(std::move(text)));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
    omvi::core::CommandStatus status, long code, std::string message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = std::move(message);
  return std::make_shared<SLXPluginResult>(status, std::move(error));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageToErrorObject(
    omvi::core::CommandStatus status, long code) {
  return resultWithStatus_messageToErrorObject_withMessage(status, code,
                                                           PGPlugin::genericErrorMessage(code));
}

SLXPluginResult::SLXPluginResult(omvi::core::CommandStatus status, Json message)
    : status_(status), message_(std::move(message)) {}

Json SLXPluginResult::toJSON() && {
  Json json = Json::object();
  // Room for all three first: growing would copy the message (its key is const, so not moved).
  json.get_ref<Json::object_t&>().reserve(3);
  json["status"] = static_cast<int>(status_);
  if (!message_.is_null()) json["message"] = std::move(message_);
  json["keepCallback"] = keepCallback_;
  return json;
}

Json SLXPluginResult::toJSON() const& {
  Json json = Json::object();
  json["status"] = static_cast<int>(status_);
  if (!message_.is_null()) json["message"] = message_;
  json["keepCallback"] = keepCallback_;
  return json;
}

namespace {
constexpr std::size_t kLineRoom = 256;

// The bytes each byte takes inside a JSON string: controls as \u00XX, the seven short escapes
// as two, everything else (UTF-8 included, checked before) as itself.
constexpr std::array<std::uint8_t, 256> kEscapedWidth = [] {
  std::array<std::uint8_t, 256> width{};
  for (std::size_t c = 0; c < width.size(); ++c) width[c] = c < 0x20 ? 6 : 1;
  for (const char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) {
    width[static_cast<unsigned char>(c)] = 2;
  }
  return width;
}();

std::size_t escapedSize(std::string_view text) {
  std::size_t size = 0;
  for (const char c : text) size += kEscapedWidth[static_cast<unsigned char>(c)];
  return size;
}

// True when none of the eight bytes of `word` needs an escape.
bool plainWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHigh;
  return (control | zeroByte(word ^ (kOnes * '"')) | zeroByte(word ^ (kOnes * '\\'))) == 0;
}

// Appends `text` (valid UTF-8) escaped, into room made before: plain runs are copied whole and
// escapes gathered in a piece on the stack, so 128 MiB of controls cost no append per byte.
void appendEscapedText(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  constexpr std::size_t kPiece = 16 * 1024;
  char piece[kPiece];
  std::size_t used = 0;
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, s + i, 8);
      if (plainWord(word)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (kEscapedWidth[c] == 1) {
      ++i;
      continue;
    }
    if (run < i) {
      out.append(piece, used);
      used = 0;
      out.append(s + run, i - run);
    }
    if (used + 6 > kPiece) {
      out.append(piece, used);
      used = 0;
    }
    char* to = piece + used;
    to[0] = '\\';
    switch (c) {
      case '"':
        to[1] = '"';
        break;
      case '\\':
        to[1] = '\\';
        break;
      case '\b':
        to[1] = 'b';
        break;
      case '\f':
        to[1] = 'f';
        break;
      case '\n':
        to[1] = 'n';
        break;
      case '\r':
        to[1] = 'r';
        break;
      case '\t':
        to[1] = 't';
        break;
      default:
        to[1] = 'u';
        to[2] = '0';
        to[3] = '0';
        to[4] = kHex[c >> 4];
        to[5] = kHex[c & 15];
    }
    used += kEscapedWidth[c];
    run = ++i;
  }
  out.append(piece, used);
  out.append(s + run, n - run);
}
}  // namespace

std::string SLXPluginResult::okStringJSONText(std::string_view prefix, std::string_view text) {
  std::string out;
  out += "{\"status\":";
  out += std::to_string(static_cast<int>(omvi::core::CommandStatus::OK));
  out += ",\"message\":";
  constexpr std::string_view kTail = ",\"keepCallback\":false}";
  // Room for exactly what the message becomes (a text of controls grows sixfold, and growing by
  // steps would hold two large blocks at once), its tail, and the head and tail of the line it is
  // printed in, so that they cost no copy.
  const std::size_t room = kTail.size() + kLineRoom;
  if (ns::str::isValidUtf8(prefix) && ns::str::isValidUtf8(text)) {
    out.reserve(out.size() + escapedSize(prefix) + escapedSize(text) + 2 + room);
    // Written once from end to end: a fault per 2 MiB rather than per page.
    ns::adviseHugePages(out.data(), out.capacity());
    out.push_back('"');
    appendEscapedText(out, prefix);
    appendEscapedText(out, text);
    out.push_back('"');
  } else {
    // Not UTF-8: the library's replacement rules, on the whole.
    std::string whole(prefix);
    whole += text;
    out.reserve(out.size() + whole.size() + whole.size() / 8 + 2 + room);
    ns::json::appendString(out, whole);
  }
  out += kTail;
  if (out.capacity() - out.size() < kLineRoom) out.reserve(out.size() + kLineRoom);
  return out;
}

std::string SLXPluginResult::toJSONString() const {
  // Text from pages may hold broken UTF-8; replace it rather than throw.
  return toJSON().dump(-1, ' ', false, Json::error_handler_t::replace);
}
