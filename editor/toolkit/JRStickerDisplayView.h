#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/JRCollectionViewTitleModel.h"
#include "editor/toolkit/JRStickerContent.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

namespace ui {
class CollectionView;
class Image;
}  // namespace ui

// The paged sticker browser of the sticker bar: a bar of group titles over a thin line, and a
// page per group below, paged sideways; swiping cross-fades the title colours, tapping a title
// jumps to its page. Its titles and stickers (with their loading states) can be taken out as a
// cache and given to the next one. Appearance values live in JRConfigTool, shared by all.
// Main thread.
class JRStickerDisplayView : public ui::View {
 public:
  using DidSelectBlock =
      std::function<void(std::shared_ptr<const ns::Data> data, std::shared_ptr<ui::Image> image)>;
  // The cache: "jr_local_title_key" (title models' saved forms) and "jr_local_content_key"
  // (per group, the stickers' saved forms).
  struct CacheData {
    std::vector<JRCollectionViewTitleModel::Dictionary> titles;
    std::vector<std::vector<JRStickerContent::Dictionary>> contents;
  };

  explicit JRStickerDisplayView(const cg::Rect& frame = {});
  ~JRStickerDisplayView() override;

  bool stopAnimation() const { return stopAnimation_; }
  void setStopAnimation(bool stop) { stopAnimation_ = stop; }
  const DidSelectBlock& didSelectBlock() const { return didSelectBlock_; }
  void setDidSelectBlock(DidSelectBlock block) { didSelectBlock_ = std::move(block); }
  const std::vector<std::shared_ptr<JRCollectionViewTitleModel>>& titles() const { return titles_; }
  const std::vector<std::vector<std::shared_ptr<JRStickerContent>>>& contents() const {
    return contents_;
  }
  const std::shared_ptr<JRCollectionViewTitleModel>& selectTitleMoel() const { return selected_; }
  std::shared_ptr<ui::CollectionView> collectionView() const { return pages_.lock(); }
  std::shared_ptr<ui::CollectionView> titleCollectionView() const { return titleBar_.lock(); }
  std::shared_ptr<ui::View> lineView() const { return line_.lock(); }

  // Shared by every display view and sticker cell.
  ui::Color selectTitleColor() const;
  void setSelectTitleColor(std::optional<ui::Color> color);
  ui::Color normalTitleColor() const;
  void setNormalTitleColor(std::optional<ui::Color> color);
  cg::Size itemSize() const;
  void setItemSize(const cg::Size& size);
  double itemMargin() const;
  void setItemMargin(double margin);
  std::shared_ptr<ui::Image> normalImage() const;
  void setNormalImage(std::shared_ptr<ui::Image> image);
  std::shared_ptr<ui::Image> failureImage() const;
  void setFailureImage(std::shared_ptr<ui::Image> image);

  void setTitles_contents(const std::vector<std::string>& titles,
                          const std::vector<std::vector<omvi::editor::StickerSource>>& contents);
  // Ignored unless it holds a CacheData.
  void setCacheData(const std::any& data);
  CacheData cacheData();

  // A page cell reports a picked sticker.
  void didSelectData_thumbnailImage_index(std::shared_ptr<const ns::Data> data,
                                          std::shared_ptr<ui::Image> image, long index);
  // Tapping a title.
  void selectTitleAtIndex(long index);

  void layoutSubviews() override;

 private:
  class Answers;
  void buildSubviews();
  long selectedIndex() const;
  void pagesDidScroll();

  bool stopAnimation_ = true;
  DidSelectBlock didSelectBlock_;
  std::vector<std::shared_ptr<JRCollectionViewTitleModel>> titles_;
  std::vector<std::vector<std::shared_ptr<JRStickerContent>>> contents_;
  std::shared_ptr<JRCollectionViewTitleModel> selected_;
  std::weak_ptr<ui::CollectionView> pages_;
  std::weak_ptr<ui::CollectionView> titleBar_;
  std::weak_ptr<ui::View> line_;
  bool pagesPlaced_ = false;
  std::shared_ptr<Answers> answers_;
};
