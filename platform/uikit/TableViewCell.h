#pragma once

#include <memory>
#include <string>

#include "platform/graphics/EdgeInsets.h"
#include "platform/uikit/View.h"

namespace ui {

class ImageView;
class Label;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

enum class TableViewCellAccessoryType {
  None = 0,
  DisclosureIndicator = 1,
  DetailDisclosureButton = 2,
  Checkmark = 3,
  DetailButton = 4,
};

enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };

// One row of a table view: a content view left of the accessory (a grey chevron for the
// disclosure indicator, a checkmark in the tint colour), the standard labels and image view made
// on first use, a grey selection background while highlighted or selected unless the selection
// style is none, and a hairline separator along the bottom. Main thread.
class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                         std::string reuseIdentifier = {});
  ~TableViewCell() override;

  TableViewCellStyle style() const { return style_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // Made on first use, inside the content view.
  const std::shared_ptr<Label>& textLabel();
  // Nullptr for the default style, which has none.
  const std::shared_ptr<Label>& detailTextLabel();
  const std::shared_ptr<ImageView>& imageView();

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  // Shown instead of the standard accessory when set.
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);

  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);

  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(const EdgeInsets& insets);
  // Set by the table view from its separator style.
  void setSeparatorHidden(bool hidden);
  bool isSeparatorHidden() const;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  virtual void prepareForReuse();

  void layoutSubviews() override;

 private:
  void updateSelectionBackground();
  void updateAccessory();

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> selectionBackground_;
  std::shared_ptr<View> separator_;
  std::shared_ptr<View> standardAccessory_;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace ui
