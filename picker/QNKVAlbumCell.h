#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/TableViewCell.h"

class QNKVAlbumModel;
namespace ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui

// A row of the album lists: the album's cover, its name with its item count, a separator.
// Main thread.
class QNKVAlbumCell : public ui::TableViewCell {
 public:
  using Block = std::function<void(const std::shared_ptr<ui::View>& cell,
                                   const std::shared_ptr<ui::View>& posterImageView,
                                   const std::shared_ptr<ui::View>& titleLabel)>;

  QNKVAlbumCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

  const std::shared_ptr<QNKVAlbumModel>& model() const { return model_; }
  // Fills the row: "Name  (n)" and the cover (every picture the library gives replaces it).
  void setModel(std::shared_ptr<QNKVAlbumModel> model);
  // The row keeps no count badge: nothing to style.
  std::shared_ptr<ui::Button> selectedCountButton() const { return nullptr; }
  const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ui::ImageView>& posterImageView() const { return posterImageView_; }

  Block albumCellDidSetModelBlock;
  Block albumCellDidLayoutSubviewsBlock;

  void layoutSubviews() override;

 private:
  std::shared_ptr<QNKVAlbumModel> model_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> posterImageView_;
  std::shared_ptr<ui::View> separator_;
};
