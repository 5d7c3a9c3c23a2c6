/*
 * Declares a guide overlay view that walks through a list of tips, each paired with a highlighted
 * region given either as rectangles or as views inside a host view. showInView hands over the host
 * and the pairs, show and next step through them, and dismiss ends the run. index and count report
 * the position, and the two callbacks report each shown tip and the end of the run. The host is
 * held only through a weak pointer, so the overlay does not own it.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

// The overlay itself, held by its parent while shown.
class MZTipsGuideView : public ui::View {
 public:
  MZTipsGuideView();

  void showInView(const std::shared_ptr<ui::View>& view, const std::vector<cg::Rect>& maskRects,
                  const std::vector<std::string>& tips);
  void showInView(const std::shared_ptr<ui::View>& view,
                  const std::vector<std::shared_ptr<ui::View>>& maskViews,
                  const std::vector<std::string>& tips);
  void show();
  void next();
  void dismiss();

  std::shared_ptr<ui::View> parentView() const { return parentView_.lock(); }
  const std::shared_ptr<ui::Button>& okBtn();
  const std::shared_ptr<ui::ImageView>& btnMaskView();
  const std::shared_ptr<ui::ImageView>& arrowView();
  const std::shared_ptr<ui::Label>& tipsLabel();
  const std::shared_ptr<ui::View>& topMaskView();
  const std::shared_ptr<ui::View>& bottomMaskView();
  const std::shared_ptr<ui::View>& leftMaskView();
  const std::shared_ptr<ui::View>& rightMaskView();
  cg::Rect maskRect() const { return maskRect_; }
  long index() const { return index_; }
  long count() const { return count_; }
  const std::string& tipsStr() const { return tipsStr_; }
  void setDidShowTips(std::function<void(long)> block) { didShowTips_ = std::move(block); }
  void setCompletion(std::function<void()> block) { completion_ = std::move(block); }

  void layoutSubviews() override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;

 private:
  std::shared_ptr<ui::View> makeMask();

  // Weak, so parentView() answers nullptr once the host is gone.
  std::weak_ptr<ui::View> parentView_;
  std::shared_ptr<ui::Button> okBtn_;
  std::shared_ptr<ui::ImageView> btnMaskView_;
  std::shared_ptr<ui::ImageView> arrowView_;
  std::shared_ptr<ui::Label> tipsLabel_;
  cg::Rect maskRect_;
  // Four masks, named for the four sides of the highlighted area.
  std::shared_ptr<ui::View> topMaskView_, bottomMaskView_, leftMaskView_, rightMaskView_;
  long index_ = 0;
  long count_ = 0;
  std::vector<cg::Rect> rectsArr_;
  std::vector<std::string> tipsArr_;
  std::string tipsStr_;
  std::function<void(long)> didShowTips_;
  std::function<void()> completion_;
};
