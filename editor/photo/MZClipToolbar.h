#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

class MZClipToolbar;
namespace ui {
class Button;
class Image;
}  // namespace ui

// Hears the crop bar's taps. A method left as it is counts as not answered.
class MZClipToolbarDelegate {
 public:
  virtual void mz_clipToolbarDidCancel(MZClipToolbar& toolbar) { (void)toolbar; }
  virtual void mz_clipToolbarDidFinish(MZClipToolbar& toolbar) { (void)toolbar; }
  virtual void mz_clipToolbarDidReset(MZClipToolbar& toolbar) { (void)toolbar; }
  virtual void mz_clipToolbarDidRotate(MZClipToolbar& toolbar) { (void)toolbar; }
  virtual void mz_clipToolbarDidAspectRatio(MZClipToolbar& toolbar) { (void)toolbar; }

 protected:
  ~MZClipToolbarDelegate() = default;
};

// Decides which tools the crop bar offers; nothing (the method not answered) counts as YES.
class MZEditToolbarDataSource {
 public:
  virtual std::optional<bool> mz_clipToolbarCanRotate(MZClipToolbar& toolbar) {
    (void)toolbar;
    return std::nullopt;
  }
  virtual std::optional<bool> mz_clipToolbarCanAspectRatio(MZClipToolbar& toolbar) {
    (void)toolbar;
    return std::nullopt;
  }

 protected:
  ~MZEditToolbarDataSource() = default;
};

// The bar under the picture while it is cropped: cancel, reset, rotate, aspect ratio and confirm,
// the three tool icons drawn in code. Built once, on the first move into a superview; in
// crop-to-size mode (the picker manager's option has both crop sides of at least 1) reset stays
// enabled. Main thread.
class MZClipToolbar : public ui::View {
 public:
  explicit MZClipToolbar(const cg::Rect& frame = {});

  std::shared_ptr<MZClipToolbarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZClipToolbarDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<MZEditToolbarDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<MZEditToolbarDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
  }

  bool enableReset() const { return enableReset_; }
  void setEnableReset(bool enable);
  bool selectAspectRatio() const { return selectAspectRatio_; }
  void setSelectAspectRatio(bool select);
  // The frame of the button tapped last, in the toolbar's coordinates.
  cg::Rect clickViewRect() const { return clickViewRect_; }

  const ui::Color& oKButtonTitleColorNormal() const { return okColor_; }
  const std::shared_ptr<ui::Image>& resetImage() const { return resetImage_; }
  const std::shared_ptr<ui::Image>& resetImage_HL() const { return resetImageHL_; }
  const std::shared_ptr<ui::Image>& rotateCCWImage() const { return rotateImage_; }
  const std::shared_ptr<ui::Image>& rotateCCWImage_HL() const { return rotateImageHL_; }
  const std::shared_ptr<ui::Image>& clampCCWImage() const { return clampImage_; }
  const std::shared_ptr<ui::Image>& clampCCWImage_HL() const { return clampImageHL_; }
  std::shared_ptr<ui::Button> resetButton() const { return resetButton_.lock(); }
  std::shared_ptr<ui::Button> clampButton() const { return clampButton_.lock(); }

  // The icons in `ink`, at the main screen's scale.
  static std::shared_ptr<ui::Image> rotateCCWImageWithColor(const ui::Color& ink);
  static std::shared_ptr<ui::Image> resetImageWithColor(const ui::Color& ink);
  static std::shared_ptr<ui::Image> clampImageWithColor(const ui::Color& ink);

  void willMoveToSuperview(ui::View* newSuperview) override;

 private:
  enum class Action { Cancel, Reset, Rotate, AspectRatio, Finish };

  void setupButtons();
  std::shared_ptr<ui::Button> addButton(const cg::Rect& frame,
                                        const std::shared_ptr<ui::Image>& normal,
                                        const std::shared_ptr<ui::Image>& highlighted,
                                        Action action);
  void buttonTapped(ui::View& sender, Action action);

  std::weak_ptr<MZClipToolbarDelegate> delegate_;
  std::weak_ptr<MZEditToolbarDataSource> dataSource_;
  bool needInit_ = true;
  bool enableReset_ = false;
  bool selectAspectRatio_ = false;
  cg::Rect clickViewRect_;
  ui::Color okColor_;
  std::shared_ptr<ui::Image> resetImage_, resetImageHL_, rotateImage_, rotateImageHL_, clampImage_,
      clampImageHL_;
  std::weak_ptr<ui::Button> resetButton_;
  std::weak_ptr<ui::Button> clampButton_;
};
