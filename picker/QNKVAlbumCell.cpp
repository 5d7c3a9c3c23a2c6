/*
 * Builds one album-list row on a dark background: a 50×50 cover at the top left, a title made of
 * the album name followed by its item count in light grey, and a half-point separator along the
 * bottom. setModel fills the title at once and asks the image manager for the cover
 * asynchronously, writing the picture only while the row still shows the same album object.
 * setModel and layoutSubviews both end by passing the row, its cover and its title to the blocks
 * the owner set, so those blocks act on the row after the cell's own work.
 */
#include "picker/QNKVAlbumCell.h"

#include <cmath>
#include <cstdio>

#include "picker/PreviewChrome.h"
#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVImageManager.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"

QNKVAlbumCell::QNKVAlbumCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(omvi::picker::rgbColor(41, 41, 41));
  contentView()->setBackgroundColor(omvi::picker::rgbColor(41, 41, 41));
  // Sets the row's width to the main screen's width up front; the height stays as the base class
  // made it.
  auto frame = this->frame();
  frame.size.width = ui::Screen::mainScreen()->bounds().size.width;
  setFrame(frame);
  setTintColor(omvi::picker::rgbColor(7, 175, 86));
  setAccessoryType(ui::TableViewCellAccessoryType::None);
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(ui::Font::systemFontOfSize(17));
  titleLabel_->setTextColor(ui::Color::blackColor());
  contentView()->addSubview(titleLabel_);
  posterImageView_ = std::make_shared<ui::ImageView>();
  posterImageView_->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  posterImageView_->setClipsToBounds(true);
  contentView()->addSubview(posterImageView_);
  separator_ = std::make_shared<ui::View>();
  separator_->setBackgroundColor(omvi::picker::rgbColor(55, 55, 55));
  contentView()->addSubview(separator_);
}

void QNKVAlbumCell::setModel(std::shared_ptr<QNKVAlbumModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  ui::TextAttributes name;
  name.font = ui::Font::systemFontOfSize(16);
  name.foregroundColor = omvi::picker::rgbColor(217, 217, 217);
  ns::AttributedString title(model_->name(), name);
  // Two spaces, parentheses and a long's digits fit in 48 bytes; a count of 12 gives "  (12)".
  char count[48];
  std::snprintf(count, sizeof count, "  (%ld)", model_->count);
  ui::TextAttributes countAttributes;
  countAttributes.font = ui::Font::systemFontOfSize(16);
  countAttributes.foregroundColor = ui::Color::lightGrayColor();
  title.append(ns::AttributedString(count, countAttributes));
  titleLabel_->setAttributedText(title);
  // Only the picture of the album this row still shows lands.
  std::weak_ptr<QNKVAlbumCell> weak = std::static_pointer_cast<QNKVAlbumCell>(shared_from_this());
  std::weak_ptr<QNKVAlbumModel> shown = model_;
  QNKVImageManager::manager()->getPostImageWithAlbumModel(
      *model_, [weak, shown](std::shared_ptr<ui::Image> image) {
        auto cell = weak.lock();
        auto album = shown.lock();
        // A reused row that now shows another album, or was given none, keeps its current picture.
        if (!cell || !album || cell->model_ != album) return;
        cell->posterImageView_->setImage(std::move(image));
      });
  // Runs after the title is set and the cover requested, so the block sees the new title while the
  // cover may still be the previous picture.
  if (albumCellDidSetModelBlock) {
    albumCellDidSetModelBlock(std::static_pointer_cast<ui::View>(shared_from_this()),
                              posterImageView_, titleLabel_);
  }
}

void QNKVAlbumCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  auto size = bounds().size;
  // Uses the title's 16-point font, rounded up, so the label is one line tall and vertically
  // centred; with a line height of 20 in a 70-point row the label starts at y = 25 and is the
  // row's width less 130.
  double lineHeight = std::ceil(ui::Font::systemFontOfSize(16).lineHeight());
  titleLabel_->setFrame(
      cg::Rect{{60, (size.height - lineHeight) / 2}, {size.width - 130, lineHeight}});
  posterImageView_->setFrame(cg::Rect{{0, 0}, {50, 50}});
  // Half a point tall, on the row's bottom edge.
  separator_->setFrame(cg::Rect{{0, size.height - 0.5}, {size.width, 0.5}});
  if (albumCellDidLayoutSubviewsBlock) {
    albumCellDidLayoutSubviewsBlock(std::static_pointer_cast<ui::View>(shared_from_this()),
                                    posterImageView_, titleLabel_);
  }
}
