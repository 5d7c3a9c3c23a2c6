/*
 * A progress HUD over a dimmed cover whose look and touch behaviour come from a JSON options
 * object. setWaitingOptions applies the box and text colours, the dimming and the padlock. When
 * the view is not modal, pointInside lets touches outside the box through. userClose hides the
 * view on a padlock tap and tells the delegate.
 */
#include "runtime/kit/SLXUIWaitingView.h"

#include "platform/uikit/Label.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "runtime/core/UIColorCSS.h"

std::shared_ptr<SLXUIWaitingView> SLXUIWaitingView::initWithView(
    const std::shared_ptr<ui::View>& view) {
  // A null view gives an empty frame, which autoLayout can size later.
  return std::make_shared<SLXUIWaitingView>(view ? view->bounds() : cg::Rect{});
}

SLXUIWaitingView::SLXUIWaitingView(const cg::Rect& frame) : sdk::ProgressHUD(frame) {
  setBackgroundColor(ui::Color::colorWithWhite(0, kDimAlpha));
  setAccessibilityIdentifier("waitingView");
}

SLXUIWaitingView::~SLXUIWaitingView() = default;

void SLXUIWaitingView::setWaitingOptions(const Json& options) {
  // Anything but an object becomes {}, so every option falls back: modal true, padlock false,
  // colours unchanged. Values of the wrong type and unparsable CSS are ignored in the same way.
  options_ = options.is_object() ? options : Json::object();
  auto text = [this](const char* key) -> std::optional<std::string> {
    auto it = options_.find(key);
    if (it == options_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto flag = [this](const char* key, bool fallback) {
    auto it = options_.find(key);
    return it != options_.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  if (auto css = text("background")) {
    if (auto color = UIColorCSS::colorWithCSS(*css)) bezelView()->setBackgroundColor(*color);
  }
  if (auto css = text("color")) {
    if (auto color = UIColorCSS::colorWithCSS(*css)) detailsLabel()->setTextColor(*color);
  }
  modal_ = flag("modal", true);
  setBackgroundColor(modal_ ? ui::Color::colorWithWhite(0, kDimAlpha) : ui::Color::clearColor());
  const bool padlock = flag("padlock", false);
  // The tap recognizer is added only when padlock turns on, so repeated calls don't stack
  // recognizers. Once padlock is off again, the recognizer stays but userClose returns early.
  if (padlock && !padlock_) {
    std::weak_ptr<SLXUIWaitingView> weak = sharedAs<SLXUIWaitingView>();
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
      if (auto self = weak.lock()) self->userClose();
    }));
  }
  padlock_ = padlock;
}

void SLXUIWaitingView::userClose() {
  if (!padlock_) return;
  // Holds the view alive through the hide and the delegate call.
  auto keep = sharedAs<SLXUIWaitingView>();
  hideAnimated(false);
  if (auto delegate = delegate_.lock()) delegate->hudWasHidden(*this);
}

void SLXUIWaitingView::autoLayout(const cg::Rect& rect) {
  setFrame(rect);
  setNeedsLayout();
  layoutIfNeeded();
}

bool SLXUIWaitingView::pointInside(const cg::Point& point, const ui::Event* event) const {
  if (modal_) return sdk::ProgressHUD::pointInside(point, event);
  return bezelView()->frame().contains(point);
}
