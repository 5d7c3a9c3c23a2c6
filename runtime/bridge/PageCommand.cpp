#include "runtime/bridge/PageCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "platform/foundation/JsonText.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"

namespace omvi::bridge {

namespace {

std::string_view stripped(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string_view(text).substr(begin, end - begin + 1);
}

// The column of the line as written (characters, from 1) of the byte `byte` of its body.
std::size_t columnOf(const std::string& text, std::string_view body, std::size_t byte) {
  const std::size_t offset =
      text.find_first_not_of(" \t\r\n") + std::min<std::size_t>(byte, body.size());
  std::size_t column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return std::max<std::size_t>(column, 1);
}

// The library's words without its prefix "[json.exception.KIND.N] ".
std::string libraryReason(const Json::exception& e) {
  std::string reason = e.what();
  if (reason.starts_with("[json.exception.")) {
    if (auto end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
  }
  return reason;
}

// Where the parser stopped and why.
std::string notJson(const std::string& text, std::string_view body, const Json::parse_error& e) {
  const std::size_t column = columnOf(text, body, e.byte);
  // The parser's text reads "[json.exception.parse_error.N] parse error at line L, column C:
  // REASON"; the line is ours to count.
  std::string reason = e.what();
  if (auto at = reason.find("column "); at != std::string::npos) {
    if (auto colon = reason.find(": ", at); colon != std::string::npos) {
      reason = reason.substr(colon + 2);
    }
  }
  return "not JSON at column " + std::to_string(column) + ": " + reason;
}

// Which number the line holds that a double cannot, and where.
std::string beyondRange(const std::string& text, std::string_view body,
                        const ns::json::NumberOverflow& e) {
  return (e.keys().empty() ? "" : e.keys() + " ") + "at column " +
         std::to_string(columnOf(text, body, e.byte() + 1)) + ": " + e.number() +
         " is beyond a double's range";
}

// Whether the brackets of a JSON text, strings skipped, nest deeper than `limit`.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// Why a line names no command: of its keys, the one nearest to a command word, and that word;
// the first key when none is near any (each far longer than every command word).
std::string noCommand(const Json& line) {
  const auto words = CommandTable::standard().words();
  std::optional<std::string> first;
  std::string key;
  std::string word;
  std::size_t best = SIZE_MAX;
  for (const auto& [name, value] : line.items()) {
    if (name == "page" || name == "timeout") continue;
    if (!first) first = name;
    std::string nearest = nearestWord(name, words);
    if (nearest.empty()) continue;
    if (const std::size_t d = wordDistance(name, nearest, best - 1); d < best) {
      best = d;
      key = name;
      word = std::move(nearest);
    }
  }
  if (!first) return "no command in the line: it has no key but \"page\" and \"timeout\"";
  if (word.empty()) {
    return "no command in the line: " + Json(*first).dump() + " is not a command word";
  }
  return "no command in the line: " + Json(key).dump() + " is not a command word; the nearest is " +
         Json(word).dump();
}

}  // namespace

ns::Result<PageCommand> PageCommand::parse(const std::string& text) {
  PageCommand command;
  const std::string_view body = stripped(text);
  if (body.empty() || body.starts_with("#") || body.starts_with("//")) return command;
  if (nestsDeeperThan(body, kMaxNestingDepth)) {
    return lineError("nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }
  // Read straight into the command: the line is not copied.
  try {
    command.line = ns::json::parse(body);
  } catch (const ns::json::NumberOverflow& e) {
    return lineError(beyondRange(text, body, e));
  } catch (const Json::parse_error& e) {
    return lineError(notJson(text, body, e));
  } catch (const Json::exception& e) {
    // Whatever else the library cannot read is the line's failure too, never the app's end.
    return lineError("not JSON: " + libraryReason(e));
  }
  const Json& line = command.line;
  if (!line.is_object()) {
    return lineError("not a JSON object");
  }
  if (auto page = line.find("page"); page != line.end() && !page->is_null()) {
    if (!page->is_string()) {
      return lineError("\"page\" is not text");
    }
    command.page = page->get<std::string>();
  }
  if (auto timeout = line.find("timeout"); timeout != line.end()) {
    if (!isSeconds(*timeout)) {
      return lineError(notSeconds("timeout"));
    }
    command.timeout = timeout->get<double>();
  }
  const auto* entry = CommandTable::standard().commandOf(line);
  if (!entry) {
    return lineError(noCommand(line));
  }
  command.word = entry->word;
  OMVI_TRY_ASSIGN(command.step, entry->parse(line, command));
  return command;
}

}  // namespace omvi::bridge
