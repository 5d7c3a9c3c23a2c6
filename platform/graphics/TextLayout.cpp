#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <pango/pangocairo.h>

#include "platform/base/Mutex.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/FontEngine.h"

namespace ui {
namespace {

constexpr double kUnit = PANGO_SCALE;

bool limited(double v) { return v > 0 && std::isfinite(v) && v < 1e7; }

guint16 channel(double v) {
  return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
}

void insert(PangoAttrList* list, PangoAttribute* attr, std::size_t start, std::size_t end) {
  attr->start_index = static_cast<guint>(start);
  attr->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attr);
}

// Pango shapes an item whole each time a line breaks inside it, so laying out a long word (a
// URL, Base64, minified script) takes time in the square of its length, and an item wider than
// pango's units reach (about two million points, some 130,000 characters) is not laid out at
// all. Texts longer than kLongText bytes are cut into items of about kItemBytes: at the last
// place in reach where a line may break, else between two characters as the user sees them; the
// cuts are marked by a fallback attribute that alters nothing else (fallback is on by default).
// HarfBuzz places the marks of one cluster in time in the square of their number, and a cluster
// has no place to cut: in any text, a cluster is cut after every kClusterChars characters, the
// bound the Stream-Safe Text Format puts on a run of marks (marks after a cut are drawn
// unattached). Other texts stay as pango itemises them.
constexpr std::size_t kLongText = 4096;
constexpr std::size_t kItemBytes = 1024;
constexpr std::size_t kClusterChars = 30;
// What one layout shapes, whatever a page sends: the rest of a longer text is left out, as lines
// below the container are.
constexpr std::size_t kLaidOutBytes = 64 * 1024;
constexpr int kLaidOutLines = 4096;

bool isLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Where the text is `units` UTF-16 units after `byte` (its end at most).
std::size_t byteAfterUnits(std::string_view text, std::size_t byte, std::size_t units) {
  while (byte < text.size() && units > 0) {
    const auto lead = static_cast<unsigned char>(text[byte]);
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units -= std::min<std::size_t>(units, bytes == 4 ? 2 : 1);
    byte = std::min(text.size(), byte + bytes);
  }
  return byte;
}

// A cluster of more than kClusterChars characters has that many non-ASCII characters in a row
// (only its first character may be ASCII).
bool mayHoldLongCluster(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      run = 0;
    } else if (byte >= 0xC0 && ++run >= kClusterChars) {
      return true;
    }
  }
  return false;
}

// `text` is well-formed UTF-8 (an AttributedString's): pango walks it by its lead bytes, and
// sized by them, its attribute array has room for every character.
void cutIntoItems(PangoAttrList* attrs, std::string_view text) REQUIRES(FontEngine::mutex()) {
  const bool longText = text.size() > kLongText;
  if (!longText && !mayHoldLongCluster(text)) return;
  // Where each character starts (pango's attributes are by character).
  std::vector<std::size_t> starts;
  starts.reserve(text.size());
  for (std::size_t byte = 0; byte < text.size(); ++byte) {
    if (isLeadByte(text[byte])) starts.push_back(byte);
  }
  std::vector<PangoLogAttr> log(starts.size() + 1);
  pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1,
                      pango_context_get_language(FontEngine::context()), log.data(),
                      static_cast<int>(log.size()));
  std::vector<std::size_t> cuts;
  std::size_t itemStart = 0;
  std::size_t lineBreak = 0;
  std::size_t cursor = 0;
  std::size_t inCluster = 0;  // characters since the last cursor position or cut
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const std::size_t byte = starts[i];
    if (log[i].is_cursor_position) {
      cursor = byte;
      inCluster = 0;
    } else if (++inCluster == kClusterChars) {
      cuts.push_back(byte);
      itemStart = byte;
      inCluster = 0;
      continue;
    }
    if (log[i].is_line_break) lineBreak = byte;
    if (!longText || byte - itemStart < kItemBytes) continue;
    const std::size_t cut = lineBreak > itemStart ? lineBreak : cursor > itemStart ? cursor : 0;
    if (cut == 0) continue;
    cuts.push_back(cut);
    itemStart = cut;
  }
  cuts.push_back(text.size());
  for (std::size_t k = 1; k < cuts.size(); k += 2) {
    insert(attrs, pango_attr_fallback_new(TRUE), cuts[k - 1], cuts[k]);
  }
}

// Pango's work for each paragraph of a layout grows with the whole text, so a text of many short
// lines took time in the square of its length: paragraphs go to pango in groups of
// kParagraphsPerLayout, each group a layout of its own, stacked as pango stacks its lines.
constexpr std::size_t kParagraphsPerLayout = 32;

// [begin, end) of each group of paragraphs, without the separator after it (a line ends before
// its separator); pango's separators are LF, CR, CR LF and U+2029.
std::vector<std::pair<std::size_t, std::size_t>> paragraphGroups(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t begin = 0;
  std::size_t paragraphs = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t separator = 0;
    if (text[i] == '\n') {
      separator = 1;
    } else if (text[i] == '\r') {
      separator = text.substr(i, 2) == "\r\n" ? 2 : 1;
    } else if (text.substr(i, 3) == "\xE2\x80\xA9") {
      separator = 3;
    }
    if (separator == 0) {
      ++i;
      continue;
    }
    if (++paragraphs == kParagraphsPerLayout) {
      groups.emplace_back(begin, i);
      begin = i + separator;
      paragraphs = 0;
    }
    i += separator;
  }
  groups.emplace_back(begin, text.size());
  return groups;
}

struct Span {
  std::size_t start;
  std::size_t end;
  const TextAttributes* attributes;
};

void addAttributes(PangoAttrList* attrs, const TextAttributes& a, std::size_t start,
                   std::size_t end) {
  if (a.font) {
    PangoFontDescription* desc = FontEngine::describe(*a.font);
    insert(attrs, pango_attr_font_desc_new(desc), start, end);
    pango_font_description_free(desc);
  }
  if (a.foregroundColor) {
    const Color& c = *a.foregroundColor;
    insert(attrs,
           pango_attr_foreground_new(channel(c.red()), channel(c.green()), channel(c.blue())),
           start, end);
    insert(attrs, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.alpha()))), start,
           end);
  }
  if (a.backgroundColor && a.backgroundColor->alpha() > 0) {
    const Color& c = *a.backgroundColor;
    insert(attrs,
           pango_attr_background_new(channel(c.red()), channel(c.green()), channel(c.blue())),
           start, end);
    insert(attrs, pango_attr_background_alpha_new(channel(c.alpha())), start, end);
  }
}

// Wrapping, truncation and alignment of the paragraph style; a width of 0 does not wrap.
void configure(PangoLayout* layout, const ParagraphStyle& style, double width,
               int maximumNumberOfLines) {
  if (width > 0) pango_layout_set_width(layout, static_cast<int>(width * kUnit));
  switch (style.lineBreakMode) {
    case LineBreakMode::ByCharWrapping:
      pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
      break;
    case LineBreakMode::ByTruncatingHead:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
      break;
    case LineBreakMode::ByTruncatingMiddle:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
      break;
    case LineBreakMode::ByTruncatingTail:
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      break;
    default:
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      break;
  }
  const bool truncating = style.lineBreakMode == LineBreakMode::ByTruncatingHead ||
                          style.lineBreakMode == LineBreakMode::ByTruncatingMiddle ||
                          style.lineBreakMode == LineBreakMode::ByTruncatingTail;
  if (truncating) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // A negative height is a number of lines per paragraph.
    pango_layout_set_height(layout, maximumNumberOfLines > 0 ? -maximumNumberOfLines : -1);
  }
  switch (style.alignment) {
    case TextAlignment::Center:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case TextAlignment::Right:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case TextAlignment::Justified:
      pango_layout_set_justify(layout, TRUE);
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
    default:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
  }
  pango_layout_set_spacing(layout,
                           static_cast<int>(std::lround(std::max(0.0, style.lineSpacing) * kUnit)));
}

}  // namespace

struct TextLayout::Impl {
  struct Line {
    PangoLayoutLine* line;  // a reference of our own
    double originX;         // where the line's origin sits, from the container's left
    double usedX;
    double width;
    double top;
    double height;
    double baseline;
    std::size_t start;  // UTF-16 units
    std::size_t length;
  };

  std::vector<PangoLayout*> layouts;  // one per group of paragraphs
  std::vector<Line> lines;
  double containerWidth = 0;
  double spacing = 0;
  bool clip = false;

  ~Impl() {
    base::MutexLock lock(FontEngine::mutex());
    for (Line& l : lines) pango_layout_line_unref(l.line);
    for (PangoLayout* layout : layouts) g_object_unref(layout);
  }
};

TextLayout::TextLayout(const ns::AttributedString& text, cg::Size containerSize,
                       int maximumNumberOfLines)
    : impl_(std::make_unique<Impl>()) {
  if (text.string().empty()) return;
  std::string_view shown(text.string());
  if (shown.size() > kLaidOutBytes) {
    std::size_t end = kLaidOutBytes;
    while (!isLeadByte(shown[end])) --end;
    shown = shown.substr(0, end);
  }
  // Where each run lies in what is shown: runs cover the text in order.
  std::vector<Span> spans;
  for (std::size_t end = 0; const auto& run : text.runs()) {
    if (end >= shown.size()) break;
    const std::size_t start = end;
    end = byteAfterUnits(shown, start, run.length);
    spans.push_back({start, end, &run.attributes});
  }

  const ParagraphStyle style = text.runs().empty() || !text.runs().front().attributes.paragraphStyle
                                   ? ParagraphStyle{}
                                   : *text.runs().front().attributes.paragraphStyle;
  const bool hasWidth = limited(containerSize.width);
  impl_->containerWidth = hasWidth ? containerSize.width : 0;
  const bool wrapped = hasWidth && style.lineBreakMode != LineBreakMode::ByClipping;
  impl_->clip = style.lineBreakMode == LineBreakMode::ByClipping && hasWidth;
  impl_->spacing = std::max(0.0, style.lineSpacing);
  const bool heightLimited = limited(containerSize.height);
  const int lineLimit =
      maximumNumberOfLines > 0 ? std::min(maximumNumberOfLines, kLaidOutLines) : kLaidOutLines;

  base::MutexLock lock(FontEngine::mutex());
  PangoFontDescription* base = FontEngine::describe(Font::systemFontOfSize(12));
  std::size_t firstSpan = 0;
  double top = 0;  // where the next group's first line goes
  bool full = false;
  // Where the lines start, counted on from the last one's start.
  std::size_t countedByte = 0;
  std::size_t countedUnits = 0;
  for (const auto& [begin, end] : paragraphGroups(shown)) {
    const std::string_view part = shown.substr(begin, end - begin);
    PangoLayout* layout = pango_layout_new(FontEngine::context());
    impl_->layouts.push_back(layout);
    pango_layout_set_text(layout, part.data(), static_cast<int>(part.size()));
    pango_layout_set_font_description(layout, base);
    PangoAttrList* attrs = pango_attr_list_new();
    // Up to the separator after the group: an empty last paragraph is measured in its font.
    const std::size_t reach = std::min(end + 1, shown.size());
    while (firstSpan < spans.size() && spans[firstSpan].end <= begin) ++firstSpan;
    for (std::size_t k = firstSpan; k < spans.size() && spans[k].start < reach; ++k) {
      addAttributes(attrs, *spans[k].attributes, std::max(spans[k].start, begin) - begin,
                    std::min(spans[k].end, reach) - begin);
    }
    cutIntoItems(attrs, part);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    configure(layout, style, wrapped ? containerSize.width : 0, maximumNumberOfLines);

    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      if (static_cast<int>(impl_->lines.size()) >= lineLimit) {
        full = true;
        break;
      }
      PangoRectangle logical{};
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle lineLogical{};
      pango_layout_line_get_extents(line, nullptr, &lineLogical);
      Impl::Line l;
      l.width = logical.width / kUnit;
      l.top = top + logical.y / kUnit;
      l.height = logical.height / kUnit;
      l.baseline = top + pango_layout_iter_get_baseline(iter) / kUnit;
      if (heightLimited && l.top + l.height > containerSize.height + 1e-6) {
        full = true;
        break;
      }
      if (wrapped) {
        l.usedX = logical.x / kUnit;
      } else {
        double room = hasWidth ? containerSize.width : l.width;
        double factor = style.alignment == TextAlignment::Center  ? 0.5
                        : style.alignment == TextAlignment::Right ? 1.0
                                                                  : 0.0;
        l.usedX = (room - l.width) * factor;
      }
      l.originX = l.usedX - lineLogical.x / kUnit;
      std::size_t startByte = begin + std::min<std::size_t>(line->start_index, part.size());
      std::size_t endByte = std::min<std::size_t>(startByte + line->length, end);
      if (startByte < countedByte) countedByte = countedUnits = 0;
      countedUnits += ns::str::utf16Length(shown.substr(countedByte, startByte - countedByte));
      countedByte = startByte;
      l.start = countedUnits;
      l.length = ns::str::utf16Length(shown.substr(startByte, endByte - startByte));
      l.line = pango_layout_line_ref(line);
      impl_->lines.push_back(l);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (full || impl_->lines.empty()) break;
    top = impl_->lines.back().top + impl_->lines.back().height + impl_->spacing;
  }
  pango_font_description_free(base);
}

TextLayout::~TextLayout() = default;

std::size_t TextLayout::lineCount() const { return impl_->lines.size(); }

cg::Rect TextLayout::usedRect() const {
  cg::Rect used = cg::Rect::null();
  for (const auto& l : impl_->lines) {
    used = used.unionWith(cg::Rect::make(l.usedX, l.top, l.width, l.height));
  }
  return used.isNull() ? cg::Rect::zero() : used;
}

std::vector<cg::Rect> TextLayout::lineFragmentUsedRects() const {
  std::vector<cg::Rect> rects;
  for (const auto& l : impl_->lines)
    rects.push_back(cg::Rect::make(l.usedX, l.top, l.width, l.height));
  return rects;
}

std::vector<cg::Rect> TextLayout::lineFragmentRects() const {
  std::vector<cg::Rect> rects;
  double width = impl_->containerWidth > 0 ? impl_->containerWidth : usedRect().maxX();
  for (std::size_t i = 0; i < impl_->lines.size(); ++i) {
    const auto& l = impl_->lines[i];
    double extra = i + 1 < impl_->lines.size() ? impl_->spacing : 0;
    rects.push_back(cg::Rect::make(0, l.top, width, l.height + extra));
  }
  return rects;
}

std::vector<double> TextLayout::baselines() const {
  std::vector<double> out;
  for (const auto& l : impl_->lines) out.push_back(l.baseline);
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> TextLayout::lineCharacterRanges() const {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const auto& l : impl_->lines) out.emplace_back(l.start, l.length);
  return out;
}

void TextLayout::draw(cg::Context& context, const cg::Point& origin) const {
  drawLines(context, origin, 0, impl_->lines.size());
}

void TextLayout::drawLines(cg::Context& context, const cg::Point& origin, std::size_t first,
                           std::size_t count) const {
  if (first >= impl_->lines.size() || count == 0) return;
  std::size_t last = std::min(impl_->lines.size(), first + count);
  base::MutexLock lock(FontEngine::mutex());
  cairo_t* cr = context.cairoContext();
  // The context's shadow and blend mode apply to text as to any other shape.
  context.drawDirect([&] {
    cairo_save(cr);
    if (impl_->clip) {
      cairo_new_path(cr);
      cairo_rectangle(cr, origin.x, origin.y, impl_->containerWidth,
                      impl_->lines.back().top + impl_->lines.back().height);
      cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t i = first; i < last; ++i) {
      const auto& l = impl_->lines[i];
      cairo_new_path(cr);
      cairo_move_to(cr, origin.x + l.originX, origin.y + l.baseline);
      pango_cairo_show_layout_line(cr, l.line);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
  });
}

cg::Rect TextLayout::boundingRectWithSize(const ns::AttributedString& text, cg::Size size) {
  TextLayout layout(text, {size.width, 0});
  cg::Rect used = layout.usedRect();
  if (layout.lineCount() == 0) return cg::Rect::zero();
  return cg::Rect::make(0, 0, used.size.width, used.maxY());
}

void TextLayout::drawInRect(const ns::AttributedString& text, cg::Context& context,
                            const cg::Rect& rect) {
  TextLayout layout(text, rect.size);
  layout.draw(context, rect.origin);
}

void TextLayout::drawAtPoint(const ns::AttributedString& text, cg::Context& context,
                             const cg::Point& point) {
  TextLayout layout(text, {0, 0});
  layout.draw(context, point);
}

}  // namespace ui
