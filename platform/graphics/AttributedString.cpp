/*
 * Keeps UTF-8 text together with attribute runs whose locations and lengths count UTF-16 units.
 * setAttributes, append and replaceCharacters rebuild the run list in order of location and then
 * call merge, which joins touching runs with equal attributes and drops empty ones.
 * byteOffsetOfIndex maps a unit index back to a byte offset, so that attributedSubstring can cut
 * the text itself.
 */
#include "platform/graphics/AttributedString.h"

#include <algorithm>

#include "platform/foundation/Strings.h"

namespace ns {
namespace {

// Bytes and UTF-16 units of the UTF-8 sequence that starts with `lead`.
std::pair<std::size_t, std::size_t> sequence(unsigned char lead) {
  if (lead < 0x80) return {1, 1};
  // The lead byte's top bits give the length: 110xxxxx means two bytes, 1110xxxx three and
  // 11110xxx four. Only the four-byte form lies above U+FFFF and so needs a surrogate pair.
  if ((lead >> 5) == 0x6) return {2, 1};
  if ((lead >> 4) == 0xE) return {3, 1};
  if ((lead >> 3) == 0x1E) return {4, 2};
  return {1, 1};  // a stray byte counts as one unit
}

std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto [bytes, n] = sequence(static_cast<unsigned char>(text[i]));
    i += bytes;
    units += n;
  }
  return units;
}

// Text from a page or a file may hold any bytes; the layout below needs UTF-8, and lengths and
// offsets must count what is drawn. Each ill-formed sequence becomes one U+FFFD, as the device's
// lossy decoding does.
std::string wellFormed(std::string text) {
  if (str::isValidUtf8(text)) return text;
  return str::fromUtf16(str::toUtf16(text));
}

}  // namespace

AttributedString::AttributedString(std::string text, ui::TextAttributes attributes)
    : text_(wellFormed(std::move(text))), length_(utf16Length(text_)) {
  // An empty string gets no runs, so attributesAtIndex answers default attributes for every index.
  if (length_) runs_.push_back({0, length_, std::move(attributes)});
}

ui::TextAttributes AttributedString::attributesAtIndex(std::size_t index) const {
  for (const Run& run : runs_) {
    // This is a linear scan; an index past the end, or in a gap between runs, gives default
    // attributes.
    if (index >= run.location && index < run.location + run.length) return run.attributes;
  }
  return {};
}

void AttributedString::setAttributes(const ui::TextAttributes& attributes, std::size_t location,
                                     std::size_t length) {
  // A location at or past the end changes nothing. The length is clipped to the end: with length_
  // 10, location 8 and length 5, end is 10.
  if (location >= length_) return;
  std::size_t end = std::min(length_, location + length);
  std::vector<Run> out;
  for (const Run& run : runs_) {
    std::size_t runEnd = run.location + run.length;
    // A run lying wholly outside the range is kept as is; an overlapping run keeps only its parts
    // before location and after end. For example, run [0,10) with [3,5) set gives [0,3) and
    // [5,10), plus the new [3,5), and sorting puts them in order.
    if (runEnd <= location || run.location >= end) {
      out.push_back(run);
      continue;
    }
    if (run.location < location)
      out.push_back({run.location, location - run.location, run.attributes});
    if (runEnd > end) out.push_back({end, runEnd - end, run.attributes});
  }
  out.push_back({location, end - location, attributes});
  std::sort(out.begin(), out.end(),
            [](const Run& a, const Run& b) { return a.location < b.location; });
  runs_ = std::move(out);
  merge();
}

void AttributedString::append(const AttributedString& other) {
  for (Run run : other.runs_) {
    // The other string's runs are shifted by this string's length so that they follow it; merge
    // then joins them at the seam when attributes match.
    run.location += length_;
    runs_.push_back(std::move(run));
  }
  text_ += other.text_;
  length_ += other.length_;
  merge();
}

AttributedString AttributedString::attributedSubstring(std::size_t location,
                                                       std::size_t length) const {
  AttributedString out;
  // Both ends are clamped to the string: with length_ 5, location 7 and length 3, location and end
  // are both 5 and the result is empty.
  location = std::min(location, length_);
  std::size_t end = location + std::min(length, length_ - location);
  std::size_t from = byteOffsetOfIndex(location);
  out.text_ = text_.substr(from, byteOffsetOfIndex(end) - from);
  // The length is recounted from the cut bytes rather than taken as end minus location. An index
  // inside a surrogate pair moves byteOffsetOfIndex past the whole four-byte character.
  out.length_ = utf16Length(out.text_);
  for (const Run& run : runs_) {
    std::size_t a = std::max(run.location, location);
    std::size_t b = std::min(run.location + run.length, end);
    if (a < b) out.runs_.push_back({a - location, b - a, run.attributes});
  }
  return out;
}

void AttributedString::replaceCharacters(std::size_t location, std::size_t length,
                                         const AttributedString& other) {
  location = std::min(location, length_);
  std::size_t end = location + std::min(length, length_ - location);
  // The result is rebuilt as prefix, then replacement, then suffix, so append merges runs at both
  // seams.
  AttributedString result = attributedSubstring(0, location);
  result.append(other);
  result.append(attributedSubstring(end, length_ - end));
  *this = std::move(result);
}

void AttributedString::merge() {
  std::vector<Run> out;
  for (Run& run : runs_) {
    // This relies on runs_ being sorted by location.
    if (!out.empty() && out.back().attributes == run.attributes &&
        out.back().location + out.back().length == run.location) {
      out.back().length += run.length;
    } else if (run.length) {
      out.push_back(std::move(run));
    }
  }
  runs_ = std::move(out);
}

std::size_t AttributedString::byteOffsetOfIndex(std::size_t index) const {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text_.size() && units < index) {
    auto [bytes, n] = sequence(static_cast<unsigned char>(text_[i]));
    // min stops at the end of the text when the last sequence is cut short. An index in the middle
    // of a pair lands after the whole character.
    i = std::min(text_.size(), i + bytes);
    units += n;
  }
  return i;
}

}  // namespace ns
