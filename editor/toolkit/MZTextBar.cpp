/*
 * Builds a text-entry panel over a blurred backdrop: a top bar with cancel and OK buttons, a text
 * view laid out by MZTextViewBackgroundLayoutManager, and a keyboard bar with a background toggle
 * and a colour slider. The layout manager's type and usedColor are shared state: setTextColor
 * records the colour there and, while a background is on, gives the text black or white instead.
 * Length is held to maxLimitCount UTF-16 units by the text view delegate methods, and OK packs
 * text, layout data and used rectangle into an MZText for the delegate. Keyboard notifications
 * move the keyboard bar and resize the text view.
 */
#include "editor/toolkit/MZTextBar.h"

#include <algorithm>
#include <cmath>

#include "editor/toolkit/MZTextBackground.h"
#include "editor/toolkit/MZTextViewBackgroundLayoutManager.h"
#include "editor/toolkit/TextLayoutData.h"
#include "editor/toolkit/VexlorEditing.h"
#include "picker/QNLayout.h"
#include "platform/base/Log.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/TextContainer.h"
#include "platform/uikit/TextStorage.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/VisualEffectView.h"

namespace {

// Opaque colour from 0–255 components, e.g. 235 gives about 0.9216.
ui::Color rgb(int r, int g, int b) {
  // Single-precision quotients, widened.
  auto c = [](int v) { return static_cast<double>(static_cast<float>(v) / 255.0f); };
  return ui::Color::colorWithRed(c(r), c(g), c(b), 1);
}

// True for an empty string too; when every byte is below 0x80 each byte is one UTF-16 unit, so a
// byte prefix is a unit prefix.
bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Fourteen colours built once; index 0 is white and index 1 black, and index 0 is the slider's
// starting and fallback choice.
const std::vector<ui::Color>& MZTextBar::sliderColors() {
  static const std::vector<ui::Color> colors = {
      ui::Color::whiteColor(), ui::Color::blackColor(), rgb(235, 51, 16),  rgb(245, 181, 71),
      rgb(248, 229, 7),        rgb(185, 243, 46),       rgb(4, 170, 11),   rgb(36, 199, 243),
      rgb(24, 117, 243),       rgb(1, 53, 190),         rgb(141, 87, 240), rgb(244, 147, 244),
      rgb(242, 102, 139),      rgb(236, 36, 179)};
  return colors;
}

MZTextBar::MZTextBar(const cg::Rect& frame) : ui::View(frame) { setKitClassName("MZTextBar"); }

// layout runs on the bar before customInit builds the subviews; customInit calls shared_from_this,
// so the bar must already be held by a shared_ptr, which make_shared gives here. A maxLimitCount
// set in layout is replaced by customInit's 150.
std::shared_ptr<MZTextBar> MZTextBar::create(const cg::Rect& frame, const Layout& layout) {
  auto bar = std::make_shared<MZTextBar>(frame);
  if (layout) layout(*bar);
  bar->customInit();
  return bar;
}

// Removes the keyboard observers, which were registered with this as their owner.
MZTextBar::~MZTextBar() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

// Order matters: configTextView places the text view under the top bar's height, and
// setTextSliderColorAtIndex needs both the slider and the layout manager, so it runs last.
void MZTextBar::customInit() {
  maxLimitCount = 150;
  setBackgroundColor(ui::Color::clearColor());
  auto backdrop = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Dark, bounds());
  backdrop->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleHeight);
  backdrop->setAlpha(0.8);
  addSubview(backdrop);

  // Observers hold only a weak pointer, so the notification center does not keep the bar alive,
  // and they do nothing once it is gone.
  std::weak_ptr<MZTextBar> weak = std::static_pointer_cast<MZTextBar>(shared_from_this());
  auto& center = ns::NotificationCenter::defaultCenter();
  for (const char* name : {ui::kKeyboardWillShowNotification, ui::kKeyboardWillHideNotification}) {
    center.addObserver(
        name,
        [weak](const ns::Notification& n) {
          if (auto bar = weak.lock()) bar->keyboardWillChange(n);
        },
        this);
  }
  configCustomNaviBar();
  configTextView();
  configKeyBoardBar();
  setTextSliderColorAtIndex(0);
}

void MZTextBar::configCustomNaviBar() {
  auto topbar =
      std::make_shared<ui::View>(cg::Rect::make(0, 0, bounds().width(), customTopbarHeight));
  topbar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                              ui::kViewAutoresizingFlexibleBottomMargin);
  topbar->setBackgroundColor(ui::Color::clearColor());
  // Buttons 34 high are centred in the top bar, e.g. height 64 puts them at y 15.
  double y = customTopbarHeight / 2 - 17;
  std::weak_ptr<MZTextBar> weak = std::static_pointer_cast<MZTextBar>(shared_from_this());

  auto cancel = ui::Button::buttonWithType(ui::ButtonType::Custom);
  std::string cancelTitle = VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle");
  ui::Font cancelFont = ui::Font::systemFontOfSize(16);
  cancel->setTitle(cancelTitle, ui::kControlStateNormal);
  cancel->titleLabel()->setFont(cancelFont);
  cancel->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  cancel->setBackgroundColor(ui::Color::clearColor());
  cancel->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
  ui::TextAttributes attributes;
  attributes.font = cancelFont;
  // Cancel is sized to its title measured in the button font, plus 30 points.
  double w =
      ui::TextLayout::boundingRectWithSize(ns::AttributedString(cancelTitle, attributes), {0, 0})
          .width();
  cancel->setFrame(cg::Rect::make(20, y, w + 30, 40));
  cancel->addTarget(
      [weak](ui::Control&) {
        if (auto bar = weak.lock()) bar->cancelButtonClick();
      },
      ui::kControlEventTouchUpInside);

  auto ok = ui::Button::buttonWithType(ui::ButtonType::Custom);
  ok->setTitle(VexlorEditing::MZME_localizedStringForKey("_MZME_oKButtonTitle"),
               ui::kControlStateNormal);
  ok->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
  ok->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  ok->layer()->setCornerRadius(5);
  ok->setBackgroundColor(rgb(3, 184, 89));
  // OK is 60 wide, 12 from the top bar's right edge.
  ok->setFrame(cg::Rect::make(QNLayout::qnkv_width(*topbar) - 60 - 12,
                              QNLayout::qnkv_height(*topbar) / 2 - 17, 60, 34));
  ok->addTarget(
      [weak](ui::Control&) {
        if (auto bar = weak.lock()) bar->finishButtonClick();
      },
      ui::kControlEventTouchUpInside);

  topbar->addSubview(cancel);
  topbar->addSubview(ok);
  addSubview(topbar);
  topbar_ = topbar;
}

void MZTextBar::configTextView() {
  auto storage = std::make_shared<ui::TextStorage>();
  // Storage, layout manager and a 0 × 0 container form the chain the text view lays out through;
  // the manager is kept so background type and colour can be set on it.
  layoutManager_ = std::make_shared<MZTextViewBackgroundLayoutManager>();
  storage->addLayoutManager(layoutManager_);
  auto container = std::make_shared<ui::TextContainer>(cg::Size{0, 0});
  layoutManager_->addTextContainer(container);
  double top = QNLayout::qnkv_height(*topbar());
  // Fills the bar below the top bar; the bar itself is the text view's delegate, receiving the
  // change checks below.
  auto textView = std::make_shared<ui::TextView>(
      cg::Rect::make(0, top, bounds().width(), bounds().height() - top), container);
  textView->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleBottomMargin);
  textView->setTextViewDelegate(std::static_pointer_cast<MZTextBar>(shared_from_this()));
  textView->setBackgroundColor(ui::Color::clearColor());
  textView->setTextAlignment(ui::TextAlignment::Left);
  ui::Font font = ui::Font::systemFontOfSize(35);
  textView->setFont(font);
  textView->setTextContainerInset({8, 8, 8, 8});
  layoutManager_->setAllowsNonContiguousLayout(false);
  // New text takes the font and a line spacing of 8.
  ui::TextAttributes typing = textView->typingAttributes();
  typing.font = font;
  ui::ParagraphStyle style = typing.paragraphStyle.value_or(ui::ParagraphStyle{});
  style.lineSpacing = 8;
  typing.paragraphStyle = style;
  textView->setAttributedText({});
  textView->setTypingAttributes(typing);
  textView->setReturnKeyType(0);
  textView->setSpellCheckingEnabled(false);
  addSubview(textView);
  textView_ = textView;
}

void MZTextBar::configKeyBoardBar() {
  bool pad = ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
  // Bottom margin 40 on iPad, 10 otherwise; the keyboard bar starts that far above the bottom
  // until keyboardWillChange moves it.
  double m = pad ? 40 : 10;
  double W = bounds().width();
  auto keyboardBar = std::make_shared<ui::View>(cg::Rect::make(0, bounds().height() - m, W, 44));
  keyboardBar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                   ui::kViewAutoresizingFlexibleTopMargin |
                                   ui::kViewAutoresizingFlexibleBottomMargin);
  keyboardBar->setBackgroundColor(ui::Color::colorWithWhite(0.8, 0.8));
  std::weak_ptr<MZTextBar> weak = std::static_pointer_cast<MZTextBar>(shared_from_this());

  auto toggle = ui::Button::buttonWithType(ui::ButtonType::Custom);
  toggle->setFrame(cg::Rect::make(5, 0, 44, 44));
  toggle->setTag(kBackgroundToggleTag);
  toggle->setImage(VexlorEditing::MZME_imageNamed("EditImageTextBG.png"), ui::kControlStateNormal);
  auto highlighted = VexlorEditing::MZME_imageNamed("EditImageTextBG_HL.png");
  toggle->setImage(highlighted, ui::kControlStateHighlighted);
  toggle->setImage(highlighted, ui::kControlStateSelected);
  toggle->addTarget(
      [weak](ui::Control& sender) {
        if (auto bar = weak.lock()) bar->fontBG_buttonClick(static_cast<ui::Button&>(sender));
      },
      ui::kControlEventTouchUpInside);

  // The slider is centred in the span from x 49, after the toggle, to 40 from the right edge, and
  // capped at 380; e.g. width 375 with margin 10 gives width 266 at x 59.
  double width = std::min(W - 89 - 2 * m, 380.0);
  auto slider = JRPickColorView::create(
      cg::Rect::make(49 + (W - 89 - width) / 2, (44 - 34) / 2.0, width, 34), sliderColors());
  slider->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                              ui::kViewAutoresizingFlexibleRightMargin);
  slider->delegate = std::static_pointer_cast<MZTextBar>(shared_from_this());
  slider->setMagnifierMaskImage(VexlorEditing::MZME_imageNamed("EditImageWaterDrop.png"));

  // Alignment group 146 wide on iPad, 126 otherwise, flush with the right edge.
  alignmentGroup_ =
      std::make_shared<ui::View>(cg::Rect::make(W - (pad ? 146 : 126), 0, pad ? 146 : 126, 44));
  alignmentGroup_->setTag(kAlignmentGroupTag);

  keyboardBar->addSubview(toggle);
  keyboardBar->addSubview(slider);
  addSubview(keyboardBar);
  colorSlider_ = slider;
  keyboardBar_ = keyboardBar;
}

// Nothing happens without a slider; otherwise the text colour follows whatever colour the slider
// has at that index.
void MZTextBar::setTextSliderColorAtIndex(std::size_t index) {
  auto slider = mz_colorSlider();
  if (!slider) return;
  slider->setIndex(index);
  setTextColor(slider->color());
}

// No colour means index 0, white.
void MZTextBar::setTextSliderColor(const std::optional<ui::Color>& color) {
  auto slider = mz_colorSlider();
  if (!slider) return;
  if (color) {
    slider->setColor(*color);
  } else {
    slider->setIndex(0);
  }
  setTextColor(slider->color());
}

// With a background on, the text is white, or black when the colour is white, e.g. red gives white
// text; with none the text takes the colour itself. usedColor records the given colour in both
// cases.
void MZTextBar::setTextColor(const ui::Color& color) {
  if (auto textView = mz_textView()) {
    if (layoutManager_->type != MZTextBackgroundNone) {
      textView->setTextColor(color == ui::Color::whiteColor() ? ui::Color::blackColor()
                                                              : ui::Color::whiteColor());
    } else {
      textView->setTextColor(color);
    }
  }
  layoutManager_->usedColor = color;
}

// The toggle only switches between filled and none; the colour is reapplied so the text contrast
// follows the new type.
void MZTextBar::fontBG_buttonClick(ui::Button& sender) {
  sender.setSelected(!sender.isSelected());
  layoutManager_->type = sender.isSelected() ? MZTextBackgroundFilled : MZTextBackgroundNone;
  if (auto slider = mz_colorSlider()) setTextColor(slider->color());
}

// Selects only the tapped button of the group, and reads the alignment from its tag.
void MZTextBar::alignment_buttonClick(ui::Button& sender) {
  for (const auto& member : alignmentGroup_->subviews()) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(member)) {
      button->setSelected(button.get() == &sender);
    }
  }
  sender.setSelected(true);
  auto textView = mz_textView();
  if (!textView) return;
  textView->setTextAlignment(static_cast<ui::TextAlignment>(sender.tag()));
  auto slider = mz_colorSlider();
  if (layoutManager_->type != MZTextBackgroundNone && slider) setTextColor(slider->color());
}

void MZTextBar::font_buttonClick() { base::log(base::LogLevel::kInfo, "正在完善..."); }

// Only a text with characters replaces the view's content and layout data, a missing layoutData
// giving a default one; whenever the text view exists, the alignment buttons and background toggle
// are then synced from the view and layout manager.
void MZTextBar::setShowText(std::optional<MZText> text) {
  showText_ = std::move(text);
  auto textView = mz_textView();
  if (!textView) return;
  if (showText_ && showText_->attributedText.length() > 0) {
    layoutManager_->setLayoutData(showText_->layoutData.value_or(omvi::editor::TextLayoutData{}));
    textView->setAttributedText(showText_->attributedText);
    // type is read after setLayoutData, so the slider takes usedColor when the loaded text has a
    // background and the view's text colour otherwise.
    if (layoutManager_->type != MZTextBackgroundNone) {
      setTextSliderColor(layoutManager_->usedColor);
    } else {
      setTextSliderColor(textView->textColor());
    }
  }
  long alignment = static_cast<long>(textView->textAlignment());
  for (const auto& member : alignmentGroup_->subviews()) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(member)) {
      button->setSelected(button->tag() == alignment);
    }
  }
  if (auto keyboardBar = mz_keyboardBar()) {
    if (auto toggle =
            std::dynamic_pointer_cast<ui::Button>(keyboardBar->viewWithTag(kBackgroundToggleTag))) {
      toggle->setSelected(layoutManager_->type != MZTextBackgroundNone);
    }
  }
}

// The View result is ignored; the answer is whether the text view took the responder role.
bool MZTextBar::becomeFirstResponder() {
  ui::View::becomeFirstResponder();
  auto textView = mz_textView();
  return textView && textView->becomeFirstResponder();
}

bool MZTextBar::resignFirstResponder() {
  ui::View::resignFirstResponder();
  auto textView = mz_textView();
  return textView && textView->resignFirstResponder();
}

void MZTextBar::JRPickColorViewDidSelectColor(JRPickColorView&, const ui::Color& color) {
  setTextColor(color);
}

void MZTextBar::cancelButtonClick() {
  if (auto d = delegate.lock()) d->mz_textBarControllerDidCancel(*this);
}

// Nothing is reported without a delegate or text view; an empty text reaches the delegate as no
// MZText.
void MZTextBar::finishButtonClick() {
  auto d = delegate.lock();
  auto textView = mz_textView();
  if (!d || !textView) return;
  std::optional<MZText> result;
  if (!textView->text().empty()) {
    // The screen shows every change before OK can be tapped, and drawing is what collects the
    // line rectangles: draw what a display pass would not have drawn yet.
    ui::Renderer::imageOfView(*textView, 1);
    MZText text;
    text.attributedText = textView->attributedText();
    text.layoutData = layoutManager_->layoutData();
    // usedRect comes from the layout manager for the text view's own container.
    text.usedRect = layoutManager_->usedRectForTextContainer(*textView->textContainer());
    result = std::move(text);
  }
  d->mz_textBarController_didFinishText(*this, result);
}

// True when there is marked input-method text whose start resolves to a position.
bool MZTextBar::composing(const ui::TextView& view) const {
  auto marked = view.markedTextRange();
  return marked && view.positionFromPosition({marked->location}, 0);
}

bool MZTextBar::textView(ui::TextView& view, ui::TextRange range, const std::string& replacement) {
  // Holds the bar alive while setAttributedText and the delegate run from inside this callback.
  auto keep = shared_from_this();
  if (composing(view)) {
    // While composing, input is allowed only as long as the marked text starts before the limit.
    auto start = view.positionFromPosition({view.markedTextRange()->location}, 0);
    return view.offsetFromPosition(view.beginningOfDocument(), *start) <
           static_cast<long>(maxLimitCount);
  }
  // Lengths are in UTF-16 units, matching the attributed text's length; the replaced range is
  // clamped to that length.
  long current = static_cast<long>(view.attributedText().length());
  long inserted = static_cast<long>(ns::str::utf16Length(replacement));
  long removed = static_cast<long>(std::min<std::size_t>(range.length, current));
  // A change that does not lengthen the text is always allowed, so an over-long text can still
  // be shortened.
  if (inserted <= removed) return true;
  // Example with limit 150 and an empty selection: current 148 plus inserted "hello" (5) is 3
  // over, so 2 fit and "he" is inserted here while the original change is refused.
  long over = current - removed + inserted - static_cast<long>(maxLimitCount);
  if (over <= 0) return true;
  long fits = inserted - over;
  // If the text is already at or past the limit nothing fits, but the delegate is still told the
  // limit was reached.
  if (fits >= 1) {
    // Non-ASCII text is cut with prefixGraphemes instead of by bytes.
    std::string prefix =
        isAscii(replacement)
            ? replacement.substr(0, static_cast<std::size_t>(fits))
            : ns::str::prefixGraphemes(replacement, static_cast<std::size_t>(fits));
    ns::AttributedString text = view.attributedText();
    text.replaceCharacters(range.location, range.length,
                           ns::AttributedString(prefix, view.typingAttributes()));
    view.setAttributedText(std::move(text));
  }
  if (auto d = delegate.lock()) d->mz_textBarControllerDidReachMaximumLimit(*this);
  return false;
}

void MZTextBar::textViewDidChange(ui::TextView& view) {
  auto keep = shared_from_this();
  auto slider = mz_colorSlider();
  // Each edit reapplies the slider colour while a background is on.
  if (layoutManager_->type != MZTextBackgroundNone && slider) setTextColor(slider->color());
  const std::string& text = view.text();
  std::string cut;
  // For zh-Hans input, cutting waits until composition ends; other input is cut at once with
  // prefixComposedUtf16.
  if (view.textInputMode().primaryLanguage == "zh-Hans") {
    if (composing(view) || view.attributedText().length() <= maxLimitCount) return;
    // Never half a surrogate pair: a pair across the limit goes whole.
    cut = ns::str::prefixUtf16(text, maxLimitCount);
  } else {
    if (view.attributedText().length() <= maxLimitCount) return;
    cut = ns::str::prefixComposedUtf16(text, maxLimitCount);
  }
  // The cut string's UTF-16 length sets the kept substring, so the kept part keeps its attributes.
  view.setAttributedText(view.attributedText().attributedSubstring(0, ns::str::utf16Length(cut)));
}

// Serves both show and hide; a missing or non-numeric duration makes the change immediate.
void MZTextBar::keyboardWillChange(const ns::Notification& notification) {
  cg::Rect end =
      ui::Keyboard::rectFromUserInfo(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
  double duration = 0;
  if (auto it = notification.userInfo.find(ui::kKeyboardAnimationDurationUserInfoKey);
      it != notification.userInfo.end() && it->is_number()) {
    duration = it->get<double>();
  }
  std::weak_ptr<MZTextBar> weak = std::static_pointer_cast<MZTextBar>(shared_from_this());
  ui::View::animateWithDuration(duration, [weak, end] {
    auto bar = weak.lock();
    if (!bar) return;
    auto keyboardBar = bar->mz_keyboardBar();
    auto textView = bar->mz_textView();
    if (!keyboardBar || !textView) return;
    double height = bar->bounds().height();
    // The keyboard bar sits right above the keyboard and the text view height becomes the bar's
    // height minus that top, e.g. bar height 800, keyboard 300 and keyboard bar 44 give top 456
    // and text-view height 344.
    QNLayout::setQnkv_top(*keyboardBar,
                          height - end.size.height - QNLayout::qnkv_height(*keyboardBar));
    QNLayout::setQnkv_height(*textView, height - QNLayout::qnkv_top(*keyboardBar));
  });
}
