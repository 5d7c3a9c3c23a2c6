#pragma once

#include <memory>
#include <string>

#include "platform/uikit/View.h"

namespace ui {

// One item of a collection view: a content view that fills the cell (laid out again on every
// frame change), optional background views, the selected and highlighted states, and the reuse
// identifier the collection view keeps it under. Main thread.
class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(const cg::Rect& frame = {});

  // Subviews of a cell go here.
  const std::shared_ptr<View>& contentView() const { return contentView_; }

  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  // Shown instead of the background view while the cell is selected or highlighted.
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  // Called before the collection view hands the cell out again; clears the states.
  virtual void prepareForReuse();

  void layoutSubviews() override;

 private:
  void updateBackground();

  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::string reuseIdentifier_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace ui
