#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/toolkit/TextLayoutData.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

namespace cg {
class Context;
}

// A finished text: the attributed text, its background attributes and the rectangle it used in
// its container. Plain value.
struct MZText {
  ns::AttributedString attributedText;
  std::optional<omvi::editor::TextLayoutData> layoutData;
  cg::Rect usedRect = cg::Rect::null();

  // The instance as a keyed-archive object ("$class" "MZText").
  Json archive() const;
  // Reads an unarchived object; nothing when it is no MZText or its text is malformed.
  static std::optional<MZText> fromArchive(const Json& object);
  // The classes an archive of texts may hold, for a restricted unarchiver.
  static const std::set<std::string>& archiveClasses();

  ns::Data archivedData() const;
  // The text an archive holds; on failure the error says why (as the unarchiver's do).
  static ns::Result<MZText> unarchive(const ns::Data& data);
};

// Attributed strings in archives.
Json archiveAttributedString(const ns::AttributedString& text);
std::optional<ns::AttributedString> attributedStringFromArchive(const Json& value);

// Measuring and drawing an attributed string the way sticker images are rendered.
// The size a framesetter suggests within `size`; zero for an empty string.
cg::Size MZME_sizeWithConstrainedToSize(const ns::AttributedString& text, cg::Size size);
// Draws the whole string into the rectangle whose top-left corner is `position` of the
// context's top-down space.
void MZME_drawInContext(const ns::AttributedString& text, cg::Context& context, cg::Point position,
                        float height, float width);
