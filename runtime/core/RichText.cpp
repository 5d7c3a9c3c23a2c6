/*
 * Turns the runtime's markup into an attributed string in one left-to-right pass. Plain characters
 * collect in `pending`. Each recognised tag first flushes them with the style on top of a stack,
 * then pushes or pops a style. Entities are decoded as they are met. A '<' that forms no known
 * tag, an unknown entity and tags past kMaxDepth stay as literal text. escape produces exactly the
 * five entities parse decodes.
 */
#include "runtime/core/RichText.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "runtime/core/UIColorCSS.h"

namespace omvi::core::RichText {

namespace {

// Deeper nesting is shown as text: the style stack stays small whatever the input.
constexpr std::size_t kMaxDepth = 32;
// These bound a font size attribute: size="500" becomes 200 and size="0" becomes 1.
constexpr double kMinSize = 1;
constexpr double kMaxSize = 200;

// One stack level holds the tag that opened it (empty for the base) plus the weight, slant, point
// size and colour its text gets.
struct Style {
  std::string tag;
  bool bold = false;
  bool italic = false;
  double size = 0;
  ui::Color color;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of `name="..."` (or '...') among a tag's attributes.
std::optional<std::string> richAttribute(std::string_view attributes, std::string_view name) {
  // Matching runs on a lowercased copy, but the value is cut from the original so it keeps its
  // case. Lowering keeps every byte in place, so the offsets agree.
  const std::string text = lower(attributes);
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string::npos) {
    std::size_t pos = at + name.size();
    // A name counts only at the start or after whitespace, so "color" inside "bgcolor" is passed
    // over.
    const bool starts = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (starts && pos < text.size() && text[pos] == '=') {
      ++pos;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos];
        const std::size_t end = text.find(quote, pos + 1);
        // An unterminated quote yields no value at all.
        if (end == std::string::npos) return std::nullopt;
        return std::string(attributes.substr(pos + 1, end - pos - 1));
      }
    }
    // Otherwise the search continues past this occurrence.
    at += name.size();
  }
  return std::nullopt;
}

// On a match, `length` is set to the entity's length so the caller can skip it. Otherwise `length`
// is left untouched and nullopt is returned.
std::optional<std::string> richEntity(std::string_view text, std::size_t& length) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&#39;", "'"}};
  for (const auto& [name, value] : kEntities) {
    if (text.substr(0, std::char_traits<char>::length(name)) == name) {
      length = std::char_traits<char>::length(name);
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

ns::AttributedString parse(std::string_view markup, const ui::Font& font, const ui::Color& color) {
  // The base level takes bold and italic from `font` itself. It is never popped, because closing
  // requires a stack size above one.
  std::vector<Style> stack{
      {"", font.weight() >= ui::FontWeight::Bold, font.isItalic(), font.pointSize(), color}};
  ns::AttributedString out;
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    const Style& style = stack.back();
    // A system bold face replaces the given font only when bold is wanted and the font lacks it.
    // Otherwise the font is just resized, keeping its family.
    const bool bolder = style.bold && font.weight() < ui::FontWeight::Bold;
    const ui::Font face = bolder ? ui::Font::systemFontOfSize(style.size, ui::FontWeight::Bold)
                                 : font.fontWithSize(style.size);
    ui::TextAttributes attributes;
    attributes.font = face.fontWithItalic(style.italic);
    attributes.foregroundColor = style.color;
    out.append(ns::AttributedString(pending, attributes));
    pending.clear();
  };

  std::size_t i = 0;
  while (i < markup.size()) {
    const char c = markup[i];
    if (c == '&') {
      std::size_t length = 0;
      if (auto value = richEntity(markup.substr(i), length)) {
        pending += *value;
        i += length;
        continue;
      }
    }
    if (c == '<') {
      const std::size_t close = markup.find('>', i + 1);
      // A tag must close before any other '<'. In "a < b <b>x</b>", the first '<' stays as text.
      const std::size_t nextOpen = markup.find('<', i + 1);
      if (close != std::string_view::npos &&
          (nextOpen == std::string_view::npos || close < nextOpen)) {
        std::string_view inner = markup.substr(i + 1, close - i - 1);
        const bool closing = !inner.empty() && inner.front() == '/';
        if (closing) inner.remove_prefix(1);
        bool selfClosing = false;
        if (!inner.empty() && inner.back() == '/') {
          selfClosing = true;
          inner.remove_suffix(1);
        }
        // The name ends at the first space. What follows is the attribute text.
        const std::size_t nameEnd = std::min(inner.find(' '), inner.size());
        const std::string name = lower(inner.substr(0, nameEnd));
        const std::string_view rest = inner.substr(nameEnd);
        bool known = true;
        // "<br/>" also gives a newline, since its slash was stripped above. "</br>" is not treated
        // as a line break.
        if (name == "br" && !closing) {
          pending += '\n';
        } else if (closing && (name == "b" || name == "i" || name == "font")) {
          // A closing tag ends its own element only; a stray one is dropped.
          if (stack.size() > 1 && stack.back().tag == name) {
            flush();
            stack.pop_back();
          }
        } else if (!closing && !selfClosing && (name == "b" || name == "i" || name == "font") &&
                   stack.size() <= kMaxDepth) {
          flush();
          Style next = stack.back();
          next.tag = name;
          if (name == "b") next.bold = true;
          if (name == "i") next.italic = true;
          if (name == "font") {
            if (auto css = richAttribute(rest, "color")) {
              if (auto parsed = UIColorCSS::colorWithCSS(*css)) next.color = *parsed;
            }
            if (auto size = richAttribute(rest, "size")) {
              char* end = nullptr;
              const double points = std::strtod(size->c_str(), &end);
              // `points == points` is false only for NaN, so a NaN size is ignored. Text that does
              // not parse leaves `end` at the start and is ignored too.
              if (end != size->c_str() && points == points) {
                next.size = std::clamp(points, kMinSize, kMaxSize);
              }
            }
          }
          stack.push_back(std::move(next));
        } else {
          known = false;
        }
        // An unrecognised tag falls through. Its '<' is added as text, and the rest is read as
        // ordinary characters.
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    pending += c;
    ++i;
  }
  // Text after the last tag still needs its own run.
  flush();
  return out;
}

// Each of the five characters maps to the entity parse decodes, so escaped text passes through
// parse unchanged and unstyled.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace omvi::core::RichText
