/*
 * Draws a row of equal-width colour cells with rounded outer ends, with a knob over the chosen
 * cell and a magnifier bubble that follows the finger. setColors selects the first colour and runs
 * commUI, which sizes the knob through setShowHorizontal and builds the magnifier once. Each touch
 * goes through pick, which clamps the finger, turns its x into a cell index, reports the colour to
 * the block and the delegate, and moves the knob and the magnifier. Ending or cancelling a touch
 * hides the magnifier and snaps the knob to the centre of its cell. The knob and magnifier are
 * held weakly, so they live only while their superviews keep them.
 */
#include "editor/toolkit/JRPickColorView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/AssertionHandler.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/Window.h"

namespace {

// The strip is 10 high with radius 5, so the end cells' caps are full half-circles.
constexpr double kStripHeight = 10;
constexpr double kStripRadius = 5;
constexpr double kKnobHeight = 25;
constexpr double kMagnifierSize = 25;

// The knob is half a cell wide, clamped to 10–15: a 24-wide cell gives 12, a 40-wide cell gives
// 15, and a 12-wide cell gives 10.
double knobWidth(double colorWidth) { return std::min(std::max(colorWidth / 2, 10.0), 15.0); }

}  // namespace

bool jr_isEqualToColor(const ui::Color& a, const ui::Color& b) { return a == b; }

std::shared_ptr<JRPickColorView> JRPickColorView::create(const cg::Rect& frame,
                                                         std::vector<ui::Color> colors) {
  auto view = std::make_shared<JRPickColorView>(frame);
  view->setColors(std::move(colors));
  return view;
}

JRPickColorView::JRPickColorView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("JRPickColorView");
}

void JRPickColorView::setColors(std::vector<ui::Color> colors) {
  // An empty list leaves the previous colour in place but still replaces the list and reruns
  // commUI.
  if (!colors.empty()) color_ = colors.front();
  colors_ = std::move(colors);
  commUI();
}

void JRPickColorView::commUI() {
  setShowHorizontal(true);
  setBackgroundColor(ui::Color::clearColor());
  // The window comes from the application delegate only when none was set, so a window assigned
  // earlier is kept.
  if (!showColorWindow.lock()) {
    if (auto app = ui::Application::sharedApplication()) {
      if (auto appDelegate = app->delegate()) showColorWindow = appDelegate->window();
    }
  }
  // Built once. It starts 40 above the knob's centre, or above the left middle when there is no
  // knob; since setShowHorizontal runs first, the knob already exists when the width allows one.
  if (!magnifier_.lock()) {
    auto magnifier =
        std::make_shared<ui::View>(cg::Rect::make(0, 0, kMagnifierSize, kMagnifierSize));
    magnifier->setHidden(true);
    cg::Point knobCenter =
        knob_.lock() ? knob_.lock()->center() : cg::Point{0, bounds().size.height / 2};
    magnifier->setCenter({knobCenter.x, knobCenter.y - 40});
    magnifier->setBackgroundColor(ui::Color::clearColor());
    magnifier->layer()->setCornerRadius(kMagnifierSize / 2);
    magnifier->layer()->setBorderWidth(1);
    magnifier->layer()->setBorderColor(ui::Color::whiteColor());
    addSubview(magnifier);
    magnifier_ = magnifier;
  }
}

void JRPickColorView::setMagnifierMaskImage(std::shared_ptr<ui::Image> image) {
  magnifierMaskImage_ = std::move(image);
  auto magnifier = magnifier_.lock();
  if (!magnifier) return;
  auto layer = magnifier->layer();
  if (!magnifierMaskImage_) {
    layer->setMasksToBounds(false);
    layer->setMask(nullptr);
    layer->setShouldRasterize(false);
    return;
  }
  // With a mask, the magnifier takes the image's size but keeps its origin, so its centre moves.
  // It is rasterised at the screen scale. Removing the mask leaves that size and the zero border
  // as they are.
  cg::Size size = magnifierMaskImage_->size();
  magnifier->setFrame({magnifier->frame().origin, size});
  layer->setBorderWidth(0);
  layer->setMasksToBounds(true);
  auto mask = std::make_shared<ui::ImageView>(magnifierMaskImage_);
  mask->setFrame({{0, 0}, size});
  layer->setMask(mask->layer());
  layer->setShouldRasterize(true);
  layer->setRasterizationScale(ui::Screen::mainScreen()->scale());
}

void JRPickColorView::setShowHorizontal(bool horizontal) {
  showHorizontal_ = horizontal;
  double width = bounds().size.width;
  // With width 300 and 10 colours each cell is 30 wide. With width 100 and 12 colours a cell is
  // about 8.3 wide, which is refused below, and an empty list gives 0, which is refused too.
  colorWidth_ = colors_.empty() ? 0 : width / static_cast<double>(colors_.size());
  // The failure is reported through the current assertion handler; afterwards the method returns
  // without creating or moving the knob.
  if (colorWidth_ <= 10) {
    // Too many colours for the width: no knob, and the picker works on without one.
    ns::AssertionHandler::currentHandler().handleFailureInFunction(
        "-[JRPickColorView setShowHorizontal:]", "JRPickColorView.m", __LINE__,
        "Please give enough width to show the selector！");
    return;
  }
  double w = knobWidth(colorWidth_);
  // The knob is centred in the first cell: with 30-wide cells it is 15 wide at x 7.5, and 25 high,
  // centred vertically.
  cg::Rect frame = cg::Rect::make((colorWidth_ - w) / 2, (bounds().size.height - kKnobHeight) / 2,
                                  w, kKnobHeight);
  // An existing knob is only reframed onto the first cell; its colour and corner radius stay
  // unchanged.
  if (auto knob = knob_.lock()) {
    knob->setFrame(frame);
    return;
  }
  auto knob = std::make_shared<ui::View>(frame);
  // front() is reachable only when colorWidth_ is above 10, which implies a non-empty list.
  knob->setBackgroundColor(colors_.front());
  knob->layer()->setCornerRadius(w / 2);
  knob->setClipsToBounds(true);
  knob->layer()->setBorderWidth(1);
  knob->layer()->setBorderColor(ui::Color::whiteColor());
  addSubview(knob);
  knob_ = knob;
}

void JRPickColorView::setIndex(std::size_t index) {
  if (colors_.empty()) return;
  if (index >= colors_.size()) index = 0;
  setColor(colors_[index]);
}

void JRPickColorView::setColor(const ui::Color& color) {
  if (colors_.empty()) return;
  // When a colour appears more than once, the first match wins.
  auto it = std::find_if(colors_.begin(), colors_.end(),
                         [&](const ui::Color& c) { return jr_isEqualToColor(c, color); });
  if (it == colors_.end()) {
    color_ = colors_.front();
    index_ = 0;
  } else {
    color_ = color;
    index_ = static_cast<std::size_t>(it - colors_.begin());
  }
  // The knob's centre x is index × cell width + half a cell: index 2 with 30-wide cells gives 75.
  if (auto knob = knob_.lock()) {
    knob->setBackgroundColor(color_);
    knob->setCenter(
        {static_cast<double>(index_) * colorWidth_ + colorWidth_ / 2, knob->center().y});
  }
}

void JRPickColorView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Only the cell width follows a resize; the knob keeps its frame until the next setColor, pick
  // or startAnimation.
  if (!colors_.empty()) colorWidth_ = bounds().size.width / static_cast<double>(colors_.size());
}

void JRPickColorView::drawRect(const cg::Rect& rect) {
  (void)rect;
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return;
  double y = (bounds().size.height - kStripHeight) / 2;
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    cg::Rect cell =
        cg::Rect::make(static_cast<double>(i) * colorWidth_, y, colorWidth_, kStripHeight);
    context->setFillColor(colors_[i]);
    context->beginPath();
    // A single colour is both first and last and takes the left branch, so only its left end is
    // rounded.
    if (i == 0 || i + 1 == colors_.size()) {
      // Rounded ends: the first cell's left corners, the last cell's right ones.
      bool left = i == 0;
      double r = kStripRadius;
      double x0 = cell.minX(), x1 = cell.maxX(), y0 = cell.minY(), y1 = cell.maxY();
      if (left) {
        // The path runs along the top edge to the left, round the two left quarter-circles, and
        // back along the bottom edge to the cell's right side; the right branch mirrors it.
        context->moveToPoint(x1, y0);
        context->addLineToPoint(x0 + r, y0);
        context->addArc(x0 + r, y0 + r, r, -M_PI / 2, -M_PI, true);
        context->addArc(x0 + r, y1 - r, r, M_PI, M_PI / 2, true);
        context->addLineToPoint(x1, y1);
      } else {
        context->moveToPoint(x0, y0);
        context->addLineToPoint(x1 - r, y0);
        context->addArc(x1 - r, y0 + r, r, -M_PI / 2, 0, false);
        context->addArc(x1 - r, y1 - r, r, 0, M_PI / 2, false);
        context->addLineToPoint(x0, y1);
      }
      context->closePath();
    } else {
      context->addRect(cell);
    }
    context->fillPath();
  }
}

void JRPickColorView::pick(const ui::TouchSet& touches, bool began) {
  // With no touches or no colours, nothing happens, not even showing the magnifier.
  if (touches.empty() || colors_.empty()) return;
  const auto& touch = touches.front();
  auto magnifier = magnifier_.lock();
  if (magnifier) magnifier->setHidden(false);
  cg::Point location = touch->locationInView(this);
  // initialPoint_ is recorded only when a touch begins; moves leave it alone.
  if (began) initialPoint_ = location;
  auto window = showColorWindow.lock();
  // On the first pick with a known window, the magnifier moves out of the picker and stays in the
  // window afterwards, only hidden between touches.
  if (magnifier && window && magnifier->superview().get() != window.get()) {
    // On top of the window: the bubble floats over the finger.
    window->addSubview(magnifier);
  }
  auto knob = knob_.lock();
  double k = knob ? knob->bounds().size.width / 2 : 0;
  double width = bounds().size.width;
  // The clamp keeps the knob inside the strip. With width 300 and a 15-wide knob (k 7.5), a touch
  // at −20 becomes 7.5 and one at 400 becomes 292.5; the max keeps the range valid when the view
  // is narrower than the knob.
  double x = std::clamp(location.x, k, std::max(k, width - k));
  // 292.5 / 30 gives cell 9; the min keeps x equal to the width from indexing past the last
  // colour.
  std::size_t index = colorWidth_ > 0 ? static_cast<std::size_t>(x / colorWidth_) : 0;
  index_ = std::min(index, colors_.size() - 1);
  color_ = colors_[index_];
  ui::Color picked = color_;
  // The block and the delegate hear every begin and move, including repeats of the same colour.
  if (pickColorEndBlock) pickColorEndBlock(picked);
  if (auto d = delegate.lock()) d->JRPickColorViewDidSelectColor(*this, picked);
  if (knob) {
    knob->setBackgroundColor(picked);
    // During the touch the knob follows the finger, not the cell centre; startAnimation snaps it
    // to the cell afterwards.
    knob->setCenter({x, knob->frame().midY()});
  }
  if (magnifier) {
    cg::Point anchor = knob ? knob->center() : cg::Point{x, bounds().size.height / 2};
    const ui::View* to = magnifier->superview().get();
    // The anchor is converted into the magnifier's superview coordinates, which may be the window
    // or this view.
    cg::Point inWindow = convertPointToView(anchor, to);
    double knobHeight = knob ? knob->bounds().size.height : 0;
    // The bubble sits above the knob by half its own height, a 15 gap and half the knob's height:
    // with 25 and 25 that is 40 above the knob's centre.
    magnifier->setCenter(
        {inWindow.x, inWindow.y - (magnifier->bounds().size.height / 2 + 15 + knobHeight / 2)});
    magnifier->setBackgroundColor(picked);
  }
}

void JRPickColorView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
  (void)event;
  pick(touches, true);
}

void JRPickColorView::touchesMoved(const ui::TouchSet& touches, const ui::Event* event) {
  (void)event;
  pick(touches, false);
}

void JRPickColorView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
  (void)touches;
  (void)event;
  startAnimation();
}

void JRPickColorView::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
  (void)touches;
  (void)event;
  startAnimation();
}

void JRPickColorView::startAnimation() {
  if (auto magnifier = magnifier_.lock()) {
    magnifier->setHidden(true);
    // The magnifier's colour is cleared along with hiding it.
    magnifier->setBackgroundColor(std::nullopt);
  }
  auto knob = knob_.lock();
  if (!knob) return;
  // The target is the centre of the chosen cell, at the knob's current height.
  cg::Point target{static_cast<double>(index_) * colorWidth_ + colorWidth_ / 2, knob->center().y};
  if (animation) {
    std::weak_ptr<ui::View> weakKnob = knob;
    // The knob is captured weakly, so a knob removed during the animation is not kept alive by it.
    ui::View::animateWithDuration(0.25, 0, 1, static_cast<double>(0.1f), 0, [weakKnob, target] {
      if (auto k = weakKnob.lock()) k->setCenter(target);
    });
  } else {
    knob->setCenter(target);
  }
}

std::shared_ptr<ui::View> JRPickColorView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto hit = ui::View::hitTest(point, event);
  // Touches that hit the knob are redirected to the picker itself, so they reach its touch
  // methods.
  if (hit && hit == knob_.lock()) return sharedAs<ui::View>();
  return hit;
}

bool JRPickColorView::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  (void)recognizer;
  // Every recognizer that asks this view is refused, leaving drags to the touch methods.
  return false;
}
