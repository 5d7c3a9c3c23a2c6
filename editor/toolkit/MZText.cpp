/*
 * Turns an MZText, and the attributed string inside it, into JSON objects shaped like
 * keyed-archive entries tagged by "$class", and reads them back, with KeyedArchiver and
 * KeyedUnarchiver turning those objects into bytes. Decoding checks each value's type and range: a
 * bad run or attribute is dropped, while a wrong class tag or a malformed attributed string
 * rejects the whole text. unarchive hands archiveClasses to the unarchiver and then reads the root
 * with fromArchive. The last two functions measure and draw an attributed string through a
 * framesetter, flipping the context into a y-up space for the draw.
 */
#include "editor/toolkit/MZText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor/toolkit/MZTextBackground.h"
#include "editor/toolkit/TextLayoutData.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Framesetter.h"

namespace {

// Writes "{{x, y}, {width, height}}", e.g. origin 1.5, 2 and size 10, 20 give "{{1.5, 2}, {10,
// 20}}"; %.17g keeps enough digits for strtod in rectFromString to read back the same double, and
// infinities are spelled out as inf and -inf.
std::string rectString(const cg::Rect& r) {
  auto n = [](double v) {
    if (std::isinf(v)) return std::string(v > 0 ? "inf" : "-inf");
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  return "{{" + n(r.origin.x) + ", " + n(r.origin.y) + "}, {" + n(r.size.width) + ", " +
         n(r.size.height) + "}}";
}

// Reads four numbers in the order x, y, width, height, skipping braces, commas and spaces before
// each; if any of the four is not a number the result is nothing, and text after the fourth is
// ignored.
std::optional<cg::Rect> rectFromString(const std::string& text) {
  double v[4];
  const char* p = text.c_str();
  for (double& d : v) {
    while (*p == '{' || *p == '}' || *p == ',' || *p == ' ') ++p;
    char* end = nullptr;
    d = std::strtod(p, &end);
    if (end == p) return std::nullopt;
    p = end;
  }
  return cg::Rect::make(v[0], v[1], v[2], v[3]);
}

// Nothing when the key is absent or holds a non-number, so callers can tell a missing value from
// zero.
std::optional<double> jsonNumber(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Only the attributes that are set become keys, so empty attributes archive as an empty object;
// enum values are stored as integers.
Json archiveAttributes(const ui::TextAttributes& a) {
  Json d = Json::object();
  if (a.font) {
    d["NSFont"] = {{"$class", "UIFont"},
                   {"UIFontName", a.font->fontName()},
                   {"UIFontPointSize", a.font->pointSize()}};
  }
  if (a.foregroundColor) d["NSColor"] = archiveColor(*a.foregroundColor);
  if (a.backgroundColor) d["NSBackgroundColor"] = archiveColor(*a.backgroundColor);
  if (a.paragraphStyle) {
    d["NSParagraphStyle"] = {{"$class", "NSParagraphStyle"},
                             {"NSAlignment", static_cast<int>(a.paragraphStyle->alignment)},
                             {"NSLineBreakMode", static_cast<int>(a.paragraphStyle->lineBreakMode)},
                             {"NSLineSpacing", a.paragraphStyle->lineSpacing}};
  }
  return d;
}

// Each attribute is read on its own and skipped when malformed; a font needs a string name and a
// positive size.
ui::TextAttributes attributesFromArchive(const Json& d) {
  ui::TextAttributes a;
  if (!d.is_object()) return a;
  if (auto it = d.find("NSFont"); it != d.end() && it->is_object()) {
    auto size = jsonNumber(*it, "UIFontPointSize");
    auto name = it->find("UIFontName");
    if (size && *size > 0 && name != it->end() && name->is_string()) {
      a.font = ui::Font::fontWithName(name->get<std::string>(), *size);
    }
  }
  if (auto it = d.find("NSColor"); it != d.end()) a.foregroundColor = colorFromArchive(*it);
  if (auto it = d.find("NSBackgroundColor"); it != d.end()) {
    a.backgroundColor = colorFromArchive(*it);
  }
  if (auto it = d.find("NSParagraphStyle"); it != d.end() && it->is_object()) {
    ui::ParagraphStyle style;
    auto alignment = jsonNumber(*it, "NSAlignment");
    // Alignment is kept only in 0..4 and line break mode only in 0..5, truncating any fraction
    // (2.7 reads as 2); a rejected or non-finite value leaves the style's default, yet the
    // paragraph style is still set.
    if (alignment && *alignment >= 0 && *alignment <= 4) {
      style.alignment = static_cast<ui::TextAlignment>(static_cast<int>(*alignment));
    }
    auto mode = jsonNumber(*it, "NSLineBreakMode");
    if (mode && *mode >= 0 && *mode <= 5) {
      style.lineBreakMode = static_cast<ui::LineBreakMode>(static_cast<int>(*mode));
    }
    if (auto spacing = jsonNumber(*it, "NSLineSpacing"); spacing && std::isfinite(*spacing)) {
      style.lineSpacing = *spacing;
    }
    a.paragraphStyle = style;
  }
  return a;
}

}  // namespace

Json archiveAttributedString(const ns::AttributedString& text) {
  Json runs = Json::array();
  for (const auto& run : text.runs()) {
    runs.push_back({{"location", run.location},
                    {"length", run.length},
                    {"attributes", archiveAttributes(run.attributes)}});
  }
  return {{"$class", "NSAttributedString"}, {"NSString", text.string()}, {"NSAttributeRuns", runs}};
}

// A wrong class tag or a missing string fails the whole string; the run list itself is optional.
std::optional<ns::AttributedString> attributedStringFromArchive(const Json& value) {
  if (!value.is_object() || value.value("$class", "") != "NSAttributedString") return std::nullopt;
  auto string = value.find("NSString");
  if (string == value.end() || !string->is_string()) return std::nullopt;
  ns::AttributedString text(string->get<std::string>());
  if (auto runs = value.find("NSAttributeRuns"); runs != value.end() && runs->is_array()) {
    for (const auto& run : *runs) {
      if (!run.is_object()) continue;
      auto location = jsonNumber(run, "location");
      auto length = jsonNumber(run, "length");
      // Runs that are not objects or have a missing or negative location or length are skipped one
      // by one; a run without "attributes" gets empty attributes.
      if (!location || !length || *location < 0 || *length < 0) continue;
      text.setAttributes(attributesFromArchive(run.value("attributes", Json::object())),
                         static_cast<std::size_t>(*location), static_cast<std::size_t>(*length));
    }
  }
  return text;
}

Json MZText::archive() const {
  Json object = {{"$class", "MZText"},
                 {"attributedText", archiveAttributedString(attributedText)},
                 {"usedRect", rectString(usedRect)}};
  // The key is written even without layout data, as null.
  object["layoutData"] = layoutData ? layoutData->archive() : Json(nullptr);
  return object;
}

// An absent or null attributedText leaves the default string, but one that is present and
// malformed rejects the whole text.
std::optional<MZText> MZText::fromArchive(const Json& object) {
  if (!object.is_object() || object.value("$class", "") != "MZText") return std::nullopt;
  MZText text;
  if (auto it = object.find("attributedText"); it != object.end() && !it->is_null()) {
    auto string = attributedStringFromArchive(*it);
    if (!string) return std::nullopt;
    text.attributedText = std::move(*string);
  }
  // Layout data is read only from an object value; any other value leaves it unset.
  if (auto it = object.find("layoutData"); it != object.end() && it->is_object()) {
    text.layoutData = omvi::editor::TextLayoutData::fromArchive(*it);
  }
  // A missing rectangle decodes as the zero rectangle, as a coder answers for an absent key.
  text.usedRect = cg::Rect::zero();
  // A string that does not parse also leaves the zero rectangle, not the struct's null default.
  if (auto it = object.find("usedRect"); it != object.end() && it->is_string()) {
    if (auto rect = rectFromString(it->get<std::string>())) text.usedRect = *rect;
  }
  return text;
}

// Built once on first call; this is the set of class names unarchive gives the unarchiver.
const std::set<std::string>& MZText::archiveClasses() {
  static const std::set<std::string> classes = {"MZText",
                                                "NSAttributedString",
                                                "NSMutableAttributedString",
                                                "UIFont",
                                                "UIColor",
                                                "NSParagraphStyle",
                                                "NSMutableParagraphStyle",
                                                "NSValue",
                                                "NSNumber",
                                                "NSDictionary",
                                                "NSMutableDictionary",
                                                "NSArray",
                                                "NSMutableArray",
                                                "NSString",
                                                "NSMutableString"};
  return classes;
}

ns::Data MZText::archivedData() const {
  return ns::KeyedArchiver::archivedDataWithRootObject(archive());
}

ns::Result<MZText> MZText::unarchive(const ns::Data& data) {
  OMVI_TRY_ASSIGN(auto root,
                  ns::KeyedUnarchiver::unarchivedObjectOfClasses(archiveClasses(), data));
  // A root that decodes but is not an MZText is reported as a corrupt read, the same kind of error
  // the unarchiver gives.
  auto text = fromArchive(root);
  if (!text) return ns::KeyedUnarchiver::readCorruptError("not a text archive");
  return std::move(*text);
}

cg::Size MZME_sizeWithConstrainedToSize(const ns::AttributedString& text, cg::Size size) {
  // An empty string returns a zero size without building a framesetter.
  if (text.length() == 0) return {};
  return ct::Framesetter(text).suggestFrameSizeWithConstraints(size);
}

void MZME_drawInContext(const ns::AttributedString& text, cg::Context& context, cg::Point position,
                        float height, float width) {
  // With translate(0, h) then scale(1, -1), a user point (x, y) lands on (x, h - y); the frame
  // from -position.y to h - position.y then covers position.y to position.y + h top-down, e.g.
  // position y 30 and height 50 cover 30 to 80.
  double h = height;
  // Into a y-up space whose frame top is the position's y.
  context.translateCTM(0, h);
  context.scaleCTM(1, -1);
  ct::Framesetter(text).drawFrame(context, cg::Rect::make(position.x, -position.y, width, h));
  // The same flip again returns the context to its former transform.
  context.translateCTM(0, h);
  context.scaleCTM(1, -1);
}
