/*
 * Draws and runs the listening overlay, keeping one process-wide state: the box, at most one
 * pending dismiss block and the bar count. showWithBlock builds a new dimmed full-screen view,
 * moves the shared box into it and adds it to the key window. A tap on the dimmed view or a call
 * to dismiss removes it, resets the title and runs the stored block once. Between the two,
 * resultVoiceText replaces the title and resultVoiceVolume stores a bar count and asks for a
 * redraw, which drawRect reads back through barCount.
 */
#include "plugins/speech/PGBaiduSplash.h"

#include <cmath>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/UIColorCSS.h"

namespace {

// Localisation key of the title while listening; titleLabel sets it when the label is made and
// dismiss sets it again, so each showing starts from it.
constexpr const char* kListening = "Listening";
constexpr const char* kMicrophoneImage = "SolluxApi.bundle/listening_microphone";

// The dimmed screen under the box: it takes every touch, and a tap takes the overlay down.
class ListeningDimView : public ui::View {
 public:
  using ui::View::View;
  // A touch that ends on this view goes through the static dismiss, so the stored block runs
  // exactly as for any other dismissal.
  void touchesEnded(const ui::TouchSet&, const ui::Event*) override { PGBaiduSplash::dismiss(); }
};

// box is made lazily by sharedView. block is replaced only by a non-null block and cleared when it
// runs. bars stays 0 until the first volume arrives and then lies between 1 and 8.
struct SplashState {
  std::shared_ptr<PGBaiduSplash> box;
  std::function<void()> block;
  int bars = 0;
};

SplashState& state() {
  // Never destroyed: the box is a view, and views go with the main thread's teardown, not at exit.
  static SplashState* shared = new SplashState();
  return *shared;
}

}  // namespace

// Registers the class under its own name with "UIView" as superclass, so the registry can make it
// by name.
void PGBaiduSplash::registerClass() {
  objc::ClassBuilder<PGBaiduSplash>("PGBaiduSplash").superclass("UIView").registerClass();
}

PGBaiduSplash::PGBaiduSplash() = default;

// Made on first call only and added as a subview once. The frame leaves 20 points on each side of
// the 240-point box. Truncating at the head keeps the end of a long recognised text visible.
const std::shared_ptr<ui::Label>& PGBaiduSplash::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<ui::Label>(cg::Rect::make(20, 30, 200, 20));
    titleLabel_->setFont(ui::Font::systemFontOfSize(18));
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setLineBreakMode(ui::LineBreakMode::ByTruncatingHead);
    titleLabel_->setText(QNLocalizable::devLocalizedStringForKey(kListening));
    addSubview(titleLabel_);
  }
  return titleLabel_;
}

// The centre is taken from the key window only when the box is made; later showings reuse it.
// Without a key window the box keeps its default centre. titleLabel is called here so the label
// exists before any text arrives.
std::shared_ptr<PGBaiduSplash> PGBaiduSplash::sharedView() {
  auto& s = state();
  if (!s.box) {
    auto box = std::make_shared<PGBaiduSplash>();
    box->setBounds(cg::Rect::make(0, 0, 240, 160));
    if (auto window = ui::Application::sharedApplication()->keyWindow()) {
      box->setCenter(window->center());
    }
    box->setBackgroundColor(ui::Color::colorWithWhite(0, 0.7));
    box->layer()->setCornerRadius(10);
    box->setClipsToBounds(true);
    box->titleLabel();
    s.box = box;
  }
  return s.box;
}

// A null block keeps the block already stored, so a later show without a block still runs the
// earlier block on dismiss.
void PGBaiduSplash::showWithBlock(std::function<void()> block) {
  auto& s = state();
  if (block) s.block = std::move(block);
  auto dim = std::make_shared<ListeningDimView>(ui::Screen::mainScreen()->bounds());
  dim->setBackgroundColor(ui::Color::colorWithWhite(0, 0.3));
  dim->setUserInteractionEnabled(true);
  auto box = sharedView();
  // The box moves onto the new dimmed screen, so only one overlay is ever on screen.
  if (auto previous = box->superview()) previous->removeFromSuperview();
  dim->addSubview(box);
  // Without a key window the dimmed view is dropped and nothing appears, but the block stays
  // stored for the next dismiss.
  if (auto window = ui::Application::sharedApplication()->keyWindow()) window->addSubview(dim);
}

// Removes the box's superview, which is the dimmed view; the box stays inside that detached view
// until the next show moves it.
void PGBaiduSplash::dismiss() {
  auto& s = state();
  if (s.box) {
    s.box->titleLabel()->setText(QNLocalizable::devLocalizedStringForKey(kListening));
    if (auto dim = s.box->superview()) dim->removeFromSuperview();
  }
  // The block is moved out and the slot set to null before the call, so a block that shows or
  // dismisses again cannot run itself a second time.
  if (auto block = std::move(s.block)) {
    s.block = nullptr;
    block();
  }
}

void PGBaiduSplash::resultVoiceText(const std::string& text) {
  sharedView()->titleLabel()->setText(text);
}

// Worked cases: level 5 gives 2 bars, 45 gives 4, 95 gives 7, while 10 gives 1 and 80 gives 8.
void PGBaiduSplash::resultVoiceVolume(long level) {
  auto& s = state();
  if (level < 10) {
    s.bars = 2;
  } else if (level > 80) {
    s.bars = 7;
  } else {
    s.bars = static_cast<int>(level / 10);
  }
  sharedView()->setNeedsDisplay();
}

int PGBaiduSplash::barCount() { return state().bars; }

// With a 40x60 image in the 240-wide box: x = 100, y = 20 + 50 = 70, h = 5, barX = 145, bottom =
// 130. Bar 1 is drawn at y 125, 5 wide; bar 2 at y 115, 10 wide. Each bar is h tall, with a gap of
// h below the next.
void PGBaiduSplash::drawRect(const cg::Rect&) {
  auto context = ui::GraphicsGetCurrentContext();
  auto image = ui::Image::imageNamed(kMicrophoneImage);
  // With no context or no image, nothing is drawn, the bars included.
  if (!context || !image) return;
  const cg::Size size = image->size();
  const double x = std::trunc((bounds().width() - size.width) / 2);
  const double y = std::trunc((100 - size.height) / 2) + 50;
  image->drawAtPoint(*context, {x, y});
  const double h = std::trunc(size.width / 8);
  const double barX = std::trunc(x + size.width + 5);
  const double bottom = std::trunc(y + size.height);
  // If the CSS text does not parse, the library light grey is used.
  context->setFillColor(UIColorCSS::colorWithCSS("#bfbfbf").value_or(ui::Color::lightGrayColor()));
  for (int i = 1; i <= state().bars; ++i) {
    context->fillRect(cg::Rect::make(barX, bottom - h - 2 * h * (i - 1), i * h, h));
  }
}
