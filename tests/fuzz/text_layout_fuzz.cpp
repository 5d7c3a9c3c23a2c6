// The text layout against any bytes a page or a file may hold: ill-formed UTF-8, long clusters of
// marks, many paragraphs, mixed scripts and directions. Whatever the bytes, laying them out in
// each line-break mode and alignment, with or without a width, height or line limit, and drawing
// the lines must end (libFuzzer's timeout finds a walk without end) in lines that lie in order
// inside the text, never in a crash or a sanitizer report; the text pango was given must have been
// UTF-8. The first byte chooses the line-break mode and alignment, the second the width, the third
// the line limit, spacing, height and font size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/Strings.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t style = data[0];
  const double width = data[1] < 16 ? 0 : data[1];
  const std::uint8_t options = data[2];
  const int lines = options % 4;
  const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  ui::ParagraphStyle paragraph;
  paragraph.lineBreakMode = static_cast<ui::LineBreakMode>(style % 6);
  paragraph.alignment = static_cast<ui::TextAlignment>(style / 6 % 5);
  paragraph.lineSpacing = options & 0x10 ? 2 : 0;
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(options & 0x40 ? 9 : 14);
  attributes.foregroundColor = ui::Color::blackColor();
  attributes.paragraphStyle = paragraph;
  ns::AttributedString text(bytes, attributes);
  // A second run over the middle, so that runs meet inside the text.
  ui::TextAttributes bold = attributes;
  bold.font = ui::Font::boldSystemFontOfSize(12);
  text.setAttributes(bold, text.length() / 3, text.length() / 3);

  const double height = options & 0x20 ? 60 : 0;
  ui::TextLayout layout(text, {width, height}, lines);
  const auto ranges = layout.lineCharacterRanges();
  std::size_t end = 0;
  for (const auto& [start, length] : ranges) {
    if (start < end || start + length > text.length()) std::abort();
    end = start + length;
  }
  if (!ranges.empty()) {
    auto context = cg::Context::createImageContext({64, 64}, false, 1);
    layout.draw(*context, {0, 0});
  }
  if (!ns::str::isValidUtf8(text.string())) std::abort();
  return 0;
}
