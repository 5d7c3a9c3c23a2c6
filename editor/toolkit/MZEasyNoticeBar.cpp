/*
 * Shows a notice bar on the key window. showWithDuration removes other bars, builds the label and
 * icon from the config and lays them out. It then swaps the application's status-bar style and
 * springs the bar down from one bar height above. After the given seconds it slides the bar back
 * up and removes it. willMoveToSuperview restores the saved status-bar style whichever path
 * removes the shown bar. Icon images come from the editing bundle, or from the main bundle when
 * that one is absent.
 */
#include "editor/toolkit/MZEasyNoticeBar.h"

#include <chrono>

#include "editor/toolkit/MZEasyNoticeBarConfig.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/KeyWindow.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace {

// Indexed by the config's type 0 to 3; showWithDuration checks the range, so any other type shows
// no icon.
const char* const kIconFiles[] = {"info@2x.png", "success@2x.png", "warning@2x.png",
                                  "error@2x.png"};

}  // namespace

MZEasyNoticeBar::MZEasyNoticeBar(std::shared_ptr<MZEasyNoticeBarConfig> config)
    : config_(std::move(config)) {
  customInit();
}

// The frame constructor has no config, so customInit supplies a default one.
MZEasyNoticeBar::MZEasyNoticeBar(const cg::Rect& frame) : ui::View(frame) { customInit(); }

void MZEasyNoticeBar::customInit() {
  // A null config passed to the other constructor also gets the default.
  if (!config_) config_ = std::make_shared<MZEasyNoticeBarConfig>();
  setBackgroundColor(ui::Color::whiteColor());
  layer()->setShadowOffset({0, 0.5});
  layer()->setShadowColor(ui::Color::lightGrayColor());
  layer()->setShadowRadius(5);
  layer()->setShadowOpacity(0.44);
}

void MZEasyNoticeBar::showAnimationWithConfig(
    const std::shared_ptr<MZEasyNoticeBarConfig>& config) {
  auto bar = std::make_shared<MZEasyNoticeBar>(config);
  bar->showWithDuration(2.0);
}

void MZEasyNoticeBar::hideAll() {
  auto window = ui::currentKeyWindow();
  if (!window) return;
  auto subviews = window->subviews();
  // Loops over a copy of the subview list, so removing bars does not disturb the loop.
  for (const auto& view : subviews) {
    if (dynamic_cast<MZEasyNoticeBar*>(view.get())) view->removeFromSuperview();
  }
}

std::shared_ptr<ns::Bundle> MZEasyNoticeBar::mz_noticeBarBundle() {
  // The editing bundle keeps itself once found.
  if (auto bundle = VexlorEditing::MZ_mediaEditingBundle()) return bundle;
  return ns::Bundle::mainBundle();
}

std::shared_ptr<ui::Image> MZEasyNoticeBar::mz_noticeBarImageNamed(const std::string& fileName) {
  auto bundle = mz_noticeBarBundle();
  if (!bundle) return nullptr;
  return ui::Image::imageWithContentsOfFile(bundle->bundlePath() / fileName);
}

void MZEasyNoticeBar::showWithDuration(double seconds) {
  // Bars already on the window go first; this bar is not on it yet, so it survives.
  hideAll();
  auto window = ui::currentKeyWindow();
  if (!window) return;

  // Clears any label and icon from an earlier showing, so showing a bar twice does not stack
  // subviews.
  for (const auto& subview : std::vector(subviews())) subview->removeFromSuperview();
  auto label = std::make_shared<ui::Label>();
  label->setText(config_->title);
  label->setTextColor(config_->textColor);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setFont(ui::Font::systemFontOfSize(18));
  label->setNumberOfLines(3);
  auto icon = std::make_shared<ui::ImageView>();
  if (config_->type < std::size(kIconFiles))
    icon->setImage(mz_noticeBarImageNamed(kIconFiles[config_->type]));
  icon->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  addSubview(label);
  addSubview(icon);
  titleLabel_ = label;
  imageView_ = icon;
  updateLayoutSubviews();

  auto app = ui::Application::sharedApplication();
  // The style is saved before it is changed, and shown_ tells willMoveToSuperview that there is a
  // style to put back.
  currentStatusBarStyle_ = app->statusBarStyle();
  app->setStatusBarStyle(config_->statusBarStyle);
  shown_ = true;

  window->addSubview(std::static_pointer_cast<MZEasyNoticeBar>(shared_from_this()));
  const auto hidden = cg::AffineTransform::makeTranslation(0, -frame().height());
  // Moved up by its own height so that the spring starts fully out of view.
  setTransform(hidden);
  // The animation blocks hold the bar strongly, keeping it alive until it is removed.
  auto self = std::static_pointer_cast<MZEasyNoticeBar>(shared_from_this());
  ui::View::animateWithDuration(
      kSpringDuration, 0, 0.58, 0, 0, [self] { self->setTransform({}); },
      [self, hidden, seconds](bool finished) {
        // An interrupted spring removes the bar at once and skips the wait.
        if (!finished) {
          self->removeFromSuperview();
          return;
        }
        // The wait runs on the clock before the leaving animation starts, so the bar is where
        // the user sees it meanwhile (a delayed animation would move it at once).
        auto delay = std::chrono::duration_cast<base::Clock::Duration>(
            std::chrono::duration<double>(seconds));
        dispatch::MainQueue::shared()->after(delay, [self, hidden] {
          // A bar removed in the meantime, for example by hideAll for a newer notice, is not
          // animated again.
          if (!self->superview()) return;
          ui::View::animateWithDuration(
              kLeaveDuration, 0, ui::kViewAnimationOptionCurveEaseOut,
              [self, hidden] { self->setTransform(hidden); },
              [self](bool) { self->removeFromSuperview(); });
        });
      });
}

void MZEasyNoticeBar::updateLayoutSubviews() {
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  const double W = screen.width(), H = screen.height();
  const bool portrait = W < H;
  // Height of the content row: 44 in portrait, 34 in landscape.
  const double c = portrait ? 44 : 34;
  // The window's top inset: the bar itself reaches beyond the screen's edges.
  auto window = ui::currentKeyWindow();
  // Without a key window, a fixed inset is used: 20 in portrait, 0 in landscape.
  const double t = window ? window->safeAreaInsets().top : (portrait ? 20 : 0);
  const double m = config_->margin;
  // The frame overhangs 50 points to the left, right and top, and content is placed 50 points in.
  // For example, with W = 390, t = 47 and margin 20, the frame is (-50, -50, 490, 141). The icon
  // sits at x 80, y 104 in the bar, which is 30, 54 on screen, and the content row starts at
  // screen y 47.
  setFrame(cg::Rect::make(-50, -50, W + 100, c + t + 50));
  if (auto icon = imageView())
    icon->setFrame(cg::Rect::make(m + 10 + 50, (c - 30) / 2 + t + 50, 30, 30));
  if (auto label = titleLabel()) {
    label->setTextAlignment(ui::TextAlignment::Left);
    double x = m + 10 + 50 + 30 + 10;
    label->setFrame(cg::Rect::make(x, t + 50, (W + 100) - x - 10, c));
  }
}

void MZEasyNoticeBar::willMoveToSuperview(ui::View* newSuperview) {
  // Leaving its window puts back the status-bar style it found.
  if (!newSuperview && shown_ && rawSuperview()) {
    shown_ = false;
    if (auto app = ui::Application::sharedApplication())
      app->setStatusBarStyle(currentStatusBarStyle_);
  }
  ui::View::willMoveToSuperview(newSuperview);
}
