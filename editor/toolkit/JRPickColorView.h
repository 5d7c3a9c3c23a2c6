#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

namespace ui {
class Image;
class Window;
}  // namespace ui

class JRPickColorView;

// Told of each colour picked by touch.
class JRPickColorViewDelegate {
 public:
  virtual ~JRPickColorViewDelegate() = default;
  virtual void JRPickColorViewDidSelectColor(JRPickColorView& view, const ui::Color& color) {
    (void)view;
    (void)color;
  }
};

// Same colour space and same components: a grey white is no RGB white.
bool jr_isEqualToColor(const ui::Color& a, const ui::Color& b);

// A horizontal strip of colour cells with a knob on the chosen one and a magnifier bubble that
// floats above the finger in the application window while a touch is held. Main thread.
class JRPickColorView : public ui::View {
 public:
  static std::shared_ptr<JRPickColorView> create(const cg::Rect& frame,
                                                 std::vector<ui::Color> colors);
  explicit JRPickColorView(const cg::Rect& frame);

  const std::vector<ui::Color>& colors() const { return colors_; }
  // Set once: the first colour is selected and the strip built.
  void setColors(std::vector<ui::Color> colors);
  double colorWidth() const { return colorWidth_; }
  const ui::Color& color() const { return color_; }
  std::size_t index() const { return index_; }
  // Past the end selects colour 0. Nobody is told.
  void setIndex(std::size_t index);
  // The first matching entry, else colour 0; nobody is told.
  void setColor(const ui::Color& color);
  void setShowHorizontal(bool horizontal);
  bool showHorizontal() const { return showHorizontal_; }
  cg::Point initialPoint() const { return initialPoint_; }

  std::shared_ptr<ui::View> showColorsContainer() const { return knob_.lock(); }
  std::shared_ptr<ui::View> magnifierView() const { return magnifier_.lock(); }
  // The app window that hosts the magnifier; held weakly, since the picker lives inside it.
  std::weak_ptr<ui::Window> showColorWindow;
  bool animation = true;
  std::weak_ptr<JRPickColorViewDelegate> delegate;
  std::function<void(const ui::Color&)> pickColorEndBlock;

  std::shared_ptr<ui::Image> magnifierMaskImage() const { return magnifierMaskImage_; }
  // The image's shape for the magnifier (its size, no border, masked, rasterised); nil undoes
  // the mask.
  void setMagnifierMaskImage(std::shared_ptr<ui::Image> image);

  void startAnimation();

  void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;
  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
  void layoutSubviews() override;
  void drawRect(const cg::Rect& rect) override;

 private:
  void commUI();
  void pick(const ui::TouchSet& touches, bool began);

  std::vector<ui::Color> colors_;
  ui::Color color_;
  std::size_t index_ = 0;
  double colorWidth_ = 0;
  bool showHorizontal_ = false;
  cg::Point initialPoint_;
  std::weak_ptr<ui::View> knob_;
  std::weak_ptr<ui::View> magnifier_;
  std::shared_ptr<ui::Image> magnifierMaskImage_;
};
