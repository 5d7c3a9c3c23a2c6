/*
 * Reads back the script the host evaluates to deliver a push message to a page.
 * parseDeliveryScript looks for the fixed call head, reads the callback id and the type as
 * single-quoted literals with readQuoted, checks the fixed tail, and parses the text between them
 * as JSON into a DeliveryCall. Any mismatch in shape gives nullopt, so callers can skip scripts
 * that are not deliveries.
 */
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace omvi::testing {

// One push delivery script read back as a page would: the callback id, the type and the message.
struct DeliveryCall {
  std::string callbackId;
  std::string type;
  Json message;
};

// Reads a single-quoted script literal starting at `pos` (at the quote); the position after it.
inline std::optional<std::string> readQuoted(const std::string& s, std::size_t& pos) {
  // Fails when pos is past the end or does not point at a quote; on success pos ends just after
  // the closing quote.
  if (pos >= s.size() || s[pos] != '\'') return std::nullopt;
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '\'') {
      ++pos;
      return out;
    }
    // A raw line break inside a literal ends the parse as a failure.
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++pos >= s.size()) return std::nullopt;
    char e = s[pos];
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'x': {
        // Needs two hex digits plus at least one character after them, such as the closing quote.
        if (pos + 2 >= s.size()) return std::nullopt;
        out.push_back(static_cast<char>(std::stoi(s.substr(pos + 1, 2), nullptr, 16)));
        pos += 2;
        break;
      }
      case 'u': {
        if (pos + 4 >= s.size()) return std::nullopt;
        const int code = std::stoi(s.substr(pos + 1, 4), nullptr, 16);
        // Only the line separators are written this way.
        out += code == 0x2028 ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
        pos += 4;
        break;
      }
      default:
        out.push_back(e);
    }
  }
  // Reached when the input ends with no closing quote.
  return std::nullopt;
}

inline std::optional<DeliveryCall> parseDeliveryScript(const std::string& script) {
  const std::string head = "cbHandle.execCallback_Push(";
  // The head may appear anywhere in the script, and anything before it is ignored.
  auto at = script.find(head);
  if (at == std::string::npos) return std::nullopt;
  std::size_t pos = at + head.size();
  DeliveryCall call;
  auto id = readQuoted(script, pos);
  if (!id || script.compare(pos, 1, ",") != 0) return std::nullopt;
  ++pos;
  auto type = readQuoted(script, pos);
  if (!type || script.compare(pos, 2, ", ") != 0) return std::nullopt;
  pos += 2;
  // For "cbHandle.execCallback_Push('rx','receive', {"a":1} )},0);" the id is rx, the type is
  // receive, and the text left before the tail is {"a":1}.
  const std::string tail = " )},0);";
  if (script.size() < pos + tail.size() ||
      script.compare(script.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  // Parsed without exceptions; malformed JSON gives a discarded value, which is turned into
  // nullopt.
  Json message = Json::parse(script.substr(pos, script.size() - tail.size() - pos), nullptr, false);
  if (message.is_discarded()) return std::nullopt;
  call.callbackId = *id;
  call.type = *type;
  call.message = std::move(message);
  return call;
}

}  // namespace omvi::testing
