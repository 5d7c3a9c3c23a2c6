#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/JRFilterModel.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

namespace dispatch {
class SerialQueue;
}
namespace ui {
class CollectionView;
class Image;
}  // namespace ui
class JRFilterBar;

// Told which filter the user chose.
class JRFilterBarDelegate {
 public:
  virtual ~JRFilterBarDelegate() = default;
  // The thumbnail is nullptr when it has not arrived yet.
  virtual void jr_filterBar_didSelectImage_effectType(JRFilterBar& bar,
                                                      std::shared_ptr<ui::Image> image,
                                                      long effectType) = 0;
};

// Gives each filter's thumbnail (on the bar's serial queue) and name (on the main thread).
class JRFilterBarDataSource {
 public:
  virtual ~JRFilterBarDataSource() = default;
  virtual std::shared_ptr<ui::Image> jr_async_filterBarImageForEffectType(long effectType) = 0;
  virtual std::string jr_filterBarNameForEffectType(long effectType) = 0;
};

// The strip of filter thumbnails the editors show for the filter tool: one cell per offered
// type, the chosen one bordered and centred; names are asked for at once, thumbnails one at a
// time on a serial queue, each once while its model keeps it. Main thread.
class JRFilterBar : public ui::View {
 public:
  // `types` are the filter types offered, in order; `defalutEffectType` the one chosen first.
  JRFilterBar(const cg::Rect& frame, long defalutEffectType, const std::vector<long>& types);
  ~JRFilterBar() override;

  const std::shared_ptr<dispatch::SerialQueue>& serialQueue() const { return serialQueue_; }
  const std::vector<std::shared_ptr<JRFilterModel>>& list() const { return list_; }
  ui::Color defaultColor() const { return defaultColor_; }
  void setDefaultColor(const ui::Color& color) { defaultColor_ = color; }
  ui::Color selectColor() const { return selectColor_; }
  void setSelectColor(const ui::Color& color) { selectColor_ = color; }
  long defalutEffectType() const { return defalutEffectType_; }
  std::shared_ptr<ui::View> backgroundView() const { return backgroundView_.lock(); }
  std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
  cg::Size cellSize() const { return cellSize_; }
  const std::shared_ptr<JRFilterModel>& selectModel() const { return selectModel_; }
  std::shared_ptr<JRFilterBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<JRFilterBarDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<JRFilterBarDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<JRFilterBarDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
  }

  void layoutSubviews() override;

 private:
  class Answers;
  void _createDataSource(const std::vector<long>& types);
  void _createCustomView_jr();
  long rowOf(const std::shared_ptr<JRFilterModel>& model) const;
  std::shared_ptr<ui::CollectionViewCell> cellFor(ui::CollectionView& view, long row);
  void didSelectRow(long row);
  void scrollToSelected(bool animated);

  std::shared_ptr<dispatch::SerialQueue> serialQueue_;
  std::vector<std::shared_ptr<JRFilterModel>> list_;
  ui::Color defaultColor_ = ui::Color::grayColor();
  ui::Color selectColor_ = ui::Color::blueColor();
  long defalutEffectType_;
  std::weak_ptr<ui::View> backgroundView_;
  std::weak_ptr<ui::CollectionView> collectionView_;
  cg::Size cellSize_;
  std::shared_ptr<JRFilterModel> selectModel_;
  std::weak_ptr<JRFilterBarDelegate> delegate_;
  std::weak_ptr<JRFilterBarDataSource> dataSource_;
  std::shared_ptr<Answers> answers_;
};
