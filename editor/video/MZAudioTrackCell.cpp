/*
 * Sets up a row for the audio track bar with no highlight on selection and white title text.
 */
#include "editor/video/MZAudioTrackCell.h"

#include "platform/graphics/Color.h"
#include "platform/uikit/Label.h"

MZAudioTrackCell::MZAudioTrackCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
  setKitClassName("MZAudioTrackCell");
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // The background is clear, so whatever lies behind the row shows through.
  setBackgroundColor(ui::Color::clearColor());
  textLabel()->setTextColor(ui::Color::whiteColor());
}
