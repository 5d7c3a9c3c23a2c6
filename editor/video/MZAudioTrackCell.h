#pragma once

#include <string>

#include "platform/uikit/TableViewCell.h"

// A row of the audio track bar: white title on a clear background, no selection look. Main
// thread.
class MZAudioTrackCell : public ui::TableViewCell {
 public:
  explicit MZAudioTrackCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                            std::string reuseIdentifier = {});
};
