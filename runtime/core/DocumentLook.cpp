/*
 * Scans the HTML once, in step with a lower-cased copy used for case-insensitive matching; both
 * strings have the same length, so one index serves both. Each tag is cut at the next '>'.
 * Comments, and the contents of script, style, head and title, are skipped up to their closing
 * tag. The body tag's bgcolor and then its style supply the background. The text keeps one blank
 * for any run of whitespace or tags, has the basic entities decoded, and is trimmed at the end.
 */
#include "runtime/core/DocumentLook.h"

#include <algorithm>
#include <cctype>

#include "runtime/core/UIColorCSS.h"

namespace omvi::core {

namespace {

// Lowers byte by byte, so the output has exactly the input's length; DocumentLook::of relies on
// that to share indices.
std::string lookLowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string lookTrimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n\f");
  if (begin == std::string_view::npos) return std::string();
  auto end = text.find_last_not_of(" \t\r\n\f");
  return std::string(text.substr(begin, end - begin + 1));
}

// The value of lookAttribute `name` in the text of an opening tag (lower-cased), quoted or bare.
std::optional<std::string> lookAttribute(std::string_view tag, std::string_view lowerTag,
                                         std::string_view name) {
  std::size_t from = 0;
  while (true) {
    auto at = lowerTag.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + name.size();
    // A match must follow whitespace, so "data-bgcolor" is passed over and the search goes on
    // after it.
    const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(lowerTag[at - 1]));
    std::size_t i = from;
    while (i < lowerTag.size() && std::isspace(static_cast<unsigned char>(lowerTag[i]))) ++i;
    // A name not followed by '=' (a bare attribute, or a longer name such as "stylesheet") is not
    // the one sought, so the search continues.
    if (!startsWord || i >= lowerTag.size() || lowerTag[i] != '=') continue;
    ++i;
    while (i < lowerTag.size() && std::isspace(static_cast<unsigned char>(lowerTag[i]))) ++i;
    // An '=' at the very end of the tag gives an empty value.
    if (i >= tag.size()) return std::string();
    if (tag[i] == '"' || tag[i] == '\'') {
      auto close = tag.find(tag[i], i + 1);
      // An unclosed quote takes the rest of the tag as the value.
      if (close == std::string_view::npos) close = tag.size();
      return std::string(tag.substr(i + 1, close - i - 1));
    }
    auto end = i;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) &&
           tag[end] != '>')
      ++end;
    return std::string(tag.substr(i, end - i));
  }
}

// "background-color" or "background" in a style text; the last one given wins, as in CSS.
std::optional<ui::Color> styleBackground(std::string_view style) {
  std::optional<ui::Color> found;
  std::size_t from = 0;
  while (from < style.size()) {
    auto semi = style.find(';', from);
    if (semi == std::string_view::npos) semi = style.size();
    auto declaration = style.substr(from, semi - from);
    from = semi + 1;
    auto colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = lookLowered(lookTrimmed(declaration.substr(0, colon)));
    if (property != "background" && property != "background-color") continue;
    std::string value = lookTrimmed(declaration.substr(colon + 1));
    // "!important" is found case-insensitively in a lowered copy of equal length and cut off, so
    // "red !IMPORTANT" parses as "red".
    auto important = lookLowered(value).find("!important");
    if (important != std::string::npos)
      value = lookTrimmed(std::string_view(value).substr(0, important));
    // A value colorWithCSS does not parse leaves any earlier colour in place.
    if (auto color = UIColorCSS::colorWithCSS(value)) found = color;
  }
  return found;
}

// The text of a basic lookEntity; nothing for another.
std::optional<char> lookEntity(std::string_view name) {
  static const std::pair<const char*, char> kEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
  for (const auto& [entityName, text] : kEntities) {
    if (name == entityName) return text;
  }
  return std::nullopt;
}

}  // namespace

DocumentLook DocumentLook::of(std::string_view html) {
  DocumentLook look;
  const std::string lower = lookLowered(html);
  std::string text;
  bool blank = true;
  std::size_t i = 0;
  // Moves i past the next `closing` found in the lowered copy, or to the end of the input when
  // there is none.
  auto skipTo = [&](std::string_view closing) {
    auto at = lower.find(closing, i);
    i = at == std::string::npos ? html.size() : at + closing.size();
  };
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // compare clips its count at the end of the string, so a tail shorter than four bytes never
      // matches.
      if (lower.compare(i, 4, "<!--") == 0) {
        skipTo("-->");
        continue;
      }
      auto close = html.find('>', i);
      if (close == std::string_view::npos) close = html.size();
      std::string_view tag = html.substr(i, close - i);
      std::string_view lowerTag = std::string_view(lower).substr(i, close - i);
      // i moves past the '>', or to the end when the tag is unclosed.
      i = std::min(html.size(), close + 1);
      // The search starts at 1, so a closing tag such as "</p>" stops at its '/' and gets an empty
      // name; such a tag only adds a separating blank.
      auto nameEnd = lowerTag.find_first_of(" \t\r\n/>", 1);
      std::string_view name = lowerTag.substr(
          1, nameEnd == std::string_view::npos ? std::string_view::npos : nameEnd - 1);
      if (name == "script" || name == "style" || name == "head" || name == "title") {
        // Skips to "</name" and then past its '>'; for example, "<script>a<b</script>x" resumes at
        // "x".
        skipTo(std::string("</") + std::string(name));
        auto end = html.find('>', i);
        i = end == std::string_view::npos ? html.size() : end + 1;
        continue;
      }
      if (name == "body") {
        // bgcolor is read before style, so a background given in style overrides bgcolor.
        if (auto bg = lookAttribute(tag, lowerTag, "bgcolor")) {
          if (auto color = UIColorCSS::colorWithCSS(lookTrimmed(*bg))) look.background = color;
        }
        if (auto style = lookAttribute(tag, lowerTag, "style")) {
          if (auto color = styleBackground(*style)) look.background = color;
        }
      }
      // Any tag separates words ("a<br>b" gives "a b"), while runs of tags and spaces still give
      // one blank.
      if (!blank) {
        text += ' ';
        blank = true;
      }
      continue;
    }
    char shown = c;
    if (c == '&') {
      auto semi = html.find(';', i);
      // Only a ';' within 8 bytes counts, which allows names of up to 7 characters; an unknown
      // name such as "&copy;" stays literal, one character at a time.
      if (semi != std::string_view::npos && semi - i <= 8) {
        if (auto decoded = lookEntity(html.substr(i + 1, semi - i - 1))) {
          shown = *decoded;
          // i lands on the ';', and the ++i below steps past it.
          i = semi;
        }
      }
    }
    // A decoded "&nbsp;" is a plain space and so folds into the blank collapsing.
    if (std::isspace(static_cast<unsigned char>(shown))) {
      if (!blank) text += ' ';
      blank = true;
    } else {
      text += shown;
      blank = false;
    }
    ++i;
  }
  // Trimming drops a blank left by a leading or trailing tag.
  look.text = lookTrimmed(text);
  return look;
}

}  // namespace omvi::core
