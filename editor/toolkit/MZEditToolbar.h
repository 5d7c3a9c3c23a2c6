/*
 * Declares the bottom toolbar shared by the editors, the bit values that choose which tool buttons
 * it shows, and the delegate interface it reports through. The toolbar implements three delegate
 * interfaces itself so that its colour picker, tool cells and scrolling row report back to it. It
 * turns those events into calls on its own MZEditToolbarDelegate. Every link it keeps, to the
 * delegate and to its sub-views, is a weak pointer, so each accessor can return null. The brush
 * and stamp choices are kept as plain numbers.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/JRPickColorView.h"
#include "editor/toolkit/MZEditCollectionView.h"
#include "editor/toolkit/MZToolCollectionViewCell.h"
#include "platform/uikit/IndexPath.h"
#include "platform/uikit/View.h"

class MZBrush;
class MZEditToolbar;
namespace ui {
class Button;
class Slider;
}  // namespace ui

// The toolbar's button bits, shared by both editors.
enum MZEditToolbarType : unsigned long {
  // Each value is a distinct power of two, so a toolbar type ORs several together. For example,
  // draw|text|crop is 1+4+16 = 21, and `type & MZEditToolbarType_text` tests for one of them.
  MZEditToolbarType_draw = 1,
  MZEditToolbarType_sticker = 2,
  MZEditToolbarType_text = 4,
  MZEditToolbarType_splash = 8,
  MZEditToolbarType_crop = 16,
  MZEditToolbarType_audio = 32,
  MZEditToolbarType_clip = 64,
  MZEditToolbarType_filter = 128,
  MZEditToolbarType_rate = 256,
};

// What the toolbar tells its editor. Every method is optional here; the editors answer those
// they need.
class MZEditToolbarDelegate {
 public:
  virtual ~MZEditToolbarDelegate() = default;
  virtual void mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar& toolbar, unsigned long index) {
    (void)toolbar, (void)index;
  }
  virtual void mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar& toolbar, unsigned long index) {
    (void)toolbar, (void)index;
  }
  virtual void mz_editToolbar_subDidSelectAtIndex(MZEditToolbar& toolbar,
                                                  const ui::IndexPath& indexPath) {
    (void)toolbar, (void)indexPath;
  }
  // If the delegate does not answer this, undo is refused, because the default returns false.
  virtual bool mz_editToolbar_canRevokeAtIndex(MZEditToolbar& toolbar, unsigned long index) {
    (void)toolbar, (void)index;
    return false;
  }
  virtual void mz_editToolbar_drawColorDidChange(MZEditToolbar& toolbar, const ui::Color& color) {
    (void)toolbar, (void)color;
  }
  virtual void mz_editToolbar_drawBrushDidChange(MZEditToolbar& toolbar,
                                                 const std::shared_ptr<MZBrush>& brush) {
    (void)toolbar, (void)brush;
  }
  virtual void mz_editToolbar_rateDidChange(MZEditToolbar& toolbar, float rate) {
    (void)toolbar, (void)rate;
  }
};

// The strip at the bottom of both editors: a scrolling row of tool buttons and, above it, one
// sub-menu at a time (draw: brush, colours or stamps, undo; splash: mosaic kinds, undo; rate).
// It keeps no editing state; taps go to the delegate. Touches on its empty parts pass through.
// Main thread.
class MZEditToolbar : public ui::View,
                      public JRPickColorViewDelegate,
                      public MZToolCollectionViewCellDelegate,
                      public MZEditCollectionViewDelegate {
 public:
  // Factory that returns a toolbar with shared ownership. `type` is an OR of MZEditToolbarType
  // bits.
  static std::shared_ptr<MZEditToolbar> initWithType(unsigned long type);
  explicit MZEditToolbar(unsigned long type);

  // The delegate is held weakly, so this returns null once its owner has released it. The toolbar
  // never keeps the delegate alive.
  std::shared_ptr<MZEditToolbarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZEditToolbarDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  unsigned long type() const { return type_; }
  unsigned long items() const { return items_; }
  const std::vector<std::string>& mainImageNormals() const { return mainImageNormals_; }
  const std::vector<std::string>& mainImageHighlighted() const { return mainImageHighlighted_; }

  // Each sub-view accessor locks a weak reference and returns null once that view is gone. These
  // fields give the toolbar no ownership of its sub-views.
  std::shared_ptr<ui::View> edit_menu() const { return editMenu_.lock(); }
  std::shared_ptr<MZEditCollectionView> edit_scrollMenu() const { return scrollMenu_.lock(); }
  std::shared_ptr<ui::View> edit_drawMenu() const { return drawMenu_.lock(); }
  std::shared_ptr<ui::View> edit_splashMenu() const { return splashMenu_.lock(); }
  std::shared_ptr<ui::View> edit_rateMenu() const { return rateMenu_.lock(); }
  std::shared_ptr<ui::Button> edit_drawMenu_revoke() const { return drawRevoke_.lock(); }
  std::shared_ptr<ui::Button> edit_splashMenu_revoke() const { return splashRevoke_.lock(); }
  std::shared_ptr<ui::Button> edit_drawMenu_brush() const { return brushButton_.lock(); }
  std::shared_ptr<JRPickColorView> draw_colorSlider() const { return colorSlider_.lock(); }
  std::shared_ptr<ui::View> draw_stampView() const { return stampView_.lock(); }
  // Brush and stamp choices as plain numbers, both 0 until something sets them.
  unsigned long edit_drawMenu_brushType() const { return brushType_; }
  unsigned long edit_drawMenu_stampBrushType() const { return stampType_; }
  std::shared_ptr<ui::Button> edit_drawMenu_action_button() const { return stampButton_.lock(); }
  std::shared_ptr<ui::Button> edit_splashMenu_action_button() const { return splashButton_.lock(); }
  std::shared_ptr<ui::Slider> edit_rateMenu_slider() const { return rateSlider_.lock(); }
  std::shared_ptr<ui::Button> edit_rateMenu_tipsButton() const { return rateTips_.lock(); }
  std::shared_ptr<ui::View> selectMenu() const { return selectMenu_.lock(); }
  std::shared_ptr<ui::Button> selectButton() const { return selectButton_.lock(); }

  // Chooses brush type 0-5 (paint, highlight, chalk, fluorescent, stamp, eraser) and sends the
  // new brush; any other type chooses paint.
  void setEdit_drawMenu_brushType(unsigned long brushType);
  void selectMainMenuIndex(unsigned long index);
  // Signed return, unlike the unsigned indexes taken by the setters.
  long mainSelectAtIndex() const;
  void setRevokeAtIndex(unsigned long index);
  void setDrawSliderColorAtIndex(std::size_t index);
  void setDrawBrushAtIndex(unsigned long brushType, unsigned long stampType);
  void setSplashIndex(unsigned long index);
  void setSplashWait(bool wait, unsigned long index);
  void setDrawBrushWait(bool wait);
  // Rate accessors; changes made from the rate menu are reported through
  // mz_editToolbar_rateDidChange.
  float rate() const;
  void setRate(float rate);

  void layoutSubviews() override;
  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;

  // Entry points for the toolbar's own colour picker, tool cells and scrolling row, received
  // through the three delegate bases.
  void JRPickColorViewDidSelectColor(JRPickColorView& view, const ui::Color& color) override;
  void mz_edit_toolBar_buttonClick(MZToolCollectionViewCell& cell) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  void customInit();
  void buildMainBar();
  std::shared_ptr<ui::View> makeSubMenu();
  std::shared_ptr<ui::Button> revokeButtonWithType(ui::View& menu, unsigned long tool);
  void buildDrawMenu();
  void buildSplashMenu();
  void buildRateMenu();
  void showMenuView(const std::shared_ptr<ui::View>& menu);
  void edit_toolBar_buttonClick(ui::Button& button);
  void stampClick(ui::Button& button);
  void splashClick(ui::Button& button);
  void snapRow();
  double bottomInset() const;

  // Weak, so an editor that owns this toolbar and also acts as its delegate forms no ownership
  // cycle.
  std::weak_ptr<MZEditToolbarDelegate> delegate_;
  unsigned long type_ = 0;
  unsigned long items_ = 0;
  std::vector<std::string> mainImageNormals_;
  std::vector<std::string> mainImageHighlighted_;
  // Weak links to sub-views. Whatever keeps those views alive lies outside these fields, so each
  // one must be locked and checked before use.
  std::weak_ptr<ui::View> editMenu_;
  std::weak_ptr<MZEditCollectionView> scrollMenu_;
  std::weak_ptr<ui::View> drawMenu_, splashMenu_, rateMenu_;
  std::weak_ptr<ui::Button> drawRevoke_, splashRevoke_, brushButton_;
  std::weak_ptr<JRPickColorView> colorSlider_;
  std::weak_ptr<ui::View> stampView_;
  // Backing values for edit_drawMenu_brushType and edit_drawMenu_stampBrushType.
  unsigned long brushType_ = 0;
  unsigned long stampType_ = 0;
  std::weak_ptr<ui::Button> stampButton_, splashButton_;
  std::weak_ptr<ui::Slider> rateSlider_;
  std::weak_ptr<ui::Button> rateTips_;
  std::weak_ptr<ui::View> selectMenu_;
  std::weak_ptr<ui::Button> selectButton_;
};
