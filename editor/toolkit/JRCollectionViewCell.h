#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/JRBaseCollectionViewCell.h"
#include "editor/toolkit/JRCollectionViewDelegate.h"
#include "platform/uikit/IndexPath.h"

namespace ui {
class GestureRecognizer;
}
class JRStickerContent;
class MZEditCollectionView;

// One page of the sticker display view: a group's stickers in a grid spread evenly across the
// width; a tap on a loaded sticker tells the delegate, a tap on a failed web sticker downloads
// it again, a long press highlights the sticker under the finger. Main thread.
class JRCollectionViewCell : public JRBaseCollectionViewCell {
 public:
  using Entries = std::vector<std::shared_ptr<JRStickerContent>>;
  static std::string identifier() { return "JRCollectionViewCell"; }
  explicit JRCollectionViewCell(const cg::Rect& frame = {});
  ~JRCollectionViewCell() override;

  std::shared_ptr<JRCollectionViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<JRCollectionViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<MZEditCollectionView>& collectionView() const { return collectionView_; }
  const std::optional<ui::IndexPath>& longPressIndexPath() const { return longPressIndexPath_; }

  // The group's stickers; nullopt shows an empty grid.
  void setEntries(std::optional<Entries> entries);
  const std::optional<Entries>& entries() const { return entries_; }

  // The grid's spacing for its width: the inset on every side and both spacings.
  double spacing() const;

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  class Answers;
  void didSelect(const ui::IndexPath& indexPath, const objc::Id& item);
  void _longpress(ui::GestureRecognizer& recognizer);
  void press(const std::optional<ui::IndexPath>& indexPath);

  std::weak_ptr<JRCollectionViewDelegate> delegate_;
  std::shared_ptr<MZEditCollectionView> collectionView_;
  std::optional<ui::IndexPath> longPressIndexPath_;
  std::optional<Entries> entries_;
  std::shared_ptr<Answers> answers_;
};
