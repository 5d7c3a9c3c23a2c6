/*
 * Exercises controls placed in a WindowStage window and driven through the stage's driver by taps,
 * drags, typing and clock steps. Each test names the control events it cares about with record, so
 * one shared log shows the order they arrived in. Keyboard and text notifications are caught by
 * observers on the default notification center, and delegates record or veto each edit.
 * Expectations then compare the logs, the control state and the measured sizes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

using Log = std::vector<std::string>;

// Extends the window stage with one log of event names, shared by every target that record
// installs, so events from several controls interleave in arrival order.
struct ControlsStage : omvi::testing::WindowStage {
  Log log;

  void record(ui::Control& control, ui::ControlEvents events, const std::string& name) {
    // The target captures the stage by pointer, so the stage must outlive every event the control
    // can still send.
    control.addTarget([this, name](ui::Control&) { log.push_back(name); }, events);
  }
};

TEST(ButtonTest, StatesFallBackToNormalAndTouchesSendTheirEvents) {
  ControlsStage s;
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame({{20, 100}, {100, 44}});
  s.add(button);
  button->setTitle("Play", ui::kControlStateNormal);
  button->setTitle("Pause", ui::kControlStateSelected);
  // Only Normal and Selected titles exist, so the current title follows the selected flag: "Play"
  // while normal, "Pause" once selected.
  EXPECT_EQ(button->currentTitle(), "Play");
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "Pause");
  button->setHighlighted(true);
  EXPECT_EQ(button->currentTitle(), "Pause") << "selected and highlighted falls back to selected";
  button->setHighlighted(false);
  button->setSelected(false);
  EXPECT_EQ(button->titleLabel()->text(), "Play");
  // A Custom button's normal title colour is expected to be white.
  EXPECT_EQ(button->currentTitleColor(), ui::Color::whiteColor());

  s.record(*button, ui::kControlEventTouchDown, "down");
  s.record(*button, ui::kControlEventTouchUpInside, "up inside");
  s.record(*button, ui::kControlEventTouchUpOutside, "up outside");
  s.record(*button, ui::kControlEventTouchDragExit, "exit");
  // The tap finds the button through its title label's text and releases inside, so only the down
  // and up-inside targets fire.
  ASSERT_TRUE(s.driver.tap("Play"));
  EXPECT_EQ(s.log, (Log{"down", "up inside"}));
  s.log.clear();
  // Dragged far away (beyond the device's margin) and let go.
  cg::Point c = ui::Driver::screenCenterOf(*button);
  // touchDown returns one id per point; ids[0] names the same finger in the move and the release.
  auto ids = s.driver.touchDown({c});
  EXPECT_TRUE(button->isHighlighted());
  // Moving 200 points below a 44-point-high button leaves it, which drops the highlight and fires
  // drag exit once, so the release counts as up outside.
  s.driver.touchMove({{ids[0], {c.x, c.y + 200}}});
  EXPECT_FALSE(button->isHighlighted());
  s.driver.touchUp(ids);
  EXPECT_EQ(s.log, (Log{"down", "exit", "up outside"}));
  // The button lays out its title in the middle and sizes to it.
  button->sizeToFit();
  EXPECT_GT(button->bounds().width(), 30);
  button->layoutIfNeeded();
  // The one-point tolerance allows for rounding when the title is centred.
  EXPECT_NEAR(button->titleLabel()->center().x, button->bounds().midX(), 1);
}

// Accepts a proposed replacement only when it is empty (a deletion) or starts with an ASCII digit,
// and keeps every proposed range so the test can see where each key landed.
class DigitsOnly : public ui::TextFieldDelegate {
 public:
  bool textField(ui::TextField&, ui::TextRange range, const std::string& text) override {
    ranges.push_back(range);
    // Only the first character is checked, which is enough here because typeText proposes one
    // character at a time.
    return text.empty() || (text[0] >= '0' && text[0] <= '9');
  }
  bool textFieldShouldReturn(ui::TextField& field) override {
    field.resignFirstResponder();
    // Resigns by itself and returns false, so the return key ends editing through the delegate.
    return false;
  }
  // mayEnd lets the test veto the end of editing.
  bool textFieldShouldEndEditing(ui::TextField&) override { return mayEnd; }
  std::vector<ui::TextRange> ranges;
  bool mayEnd = true;
};

TEST(TextFieldTest, TheDelegateDecidesEachKeyAndTheKeyboardFollowsEditing) {
  ControlsStage s;
  auto field = std::make_shared<ui::TextField>(cg::Rect{{20, 100}, {200, 30}});
  field->setPlaceholder("Amount");
  auto delegate = std::make_shared<DigitsOnly>();
  field->setDelegate(delegate);
  s.add(field);
  s.record(*field, ui::kControlEventEditingChanged, "changed");
  s.record(*field, ui::kControlEventEditingDidBegin, "begin");
  s.record(*field, ui::kControlEventEditingDidEnd, "end");
  Log notes;
  auto& center = ns::NotificationCenter::defaultCenter();
  cg::Rect keyboardEnd;
  center.addObserver(ui::kKeyboardWillShowNotification, [&](const ns::Notification& n) {
    notes.push_back("willShow");
    keyboardEnd = ui::Keyboard::rectFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
  });
  center.addObserver(ui::kKeyboardWillHideNotification,
                     [&](const ns::Notification&) { notes.push_back("willHide"); });
  center.addObserver(ui::kTextFieldTextDidChangeNotification,
                     [&](const ns::Notification&) { notes.push_back("textChanged"); });

  // With no first responder, typed text has nowhere to go and typeText reports failure.
  EXPECT_FALSE(s.driver.typeText("1")) << "nothing takes text yet";
  ASSERT_TRUE(s.driver.tap("Amount"));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(ui::Keyboard::shared().isVisible());
  // The keyboard is expected to sit at the bottom of a 375 by 812 screen: 336 high, so its top is
  // 812 - 336 = 476.
  EXPECT_EQ(keyboardEnd, (cg::Rect{{0, 812 - 336}, {375, 336}}));
  ASSERT_TRUE(s.driver.typeText("1a2"));
  EXPECT_EQ(field->text(), "12");
  ASSERT_EQ(delegate->ranges.size(), 3u);
  // Typing "1a2" asks three times; "a" is refused, so "2" is proposed at location 1 with length 0,
  // right after the "1".
  EXPECT_EQ(delegate->ranges[2], (ui::TextRange{1, 0}));
  s.driver.deleteBackward();
  EXPECT_EQ(field->text(), "1");
  // Deleting proposes empty text over {1, 1}, the range of the "2".
  EXPECT_EQ(delegate->ranges.back(), (ui::TextRange{1, 1}));
  // One begin, then one changed for each accepted edit: "1", "2" and the deletion; the refused "a"
  // sends nothing.
  EXPECT_EQ(s.log, (Log{"begin", "changed", "changed", "changed"}));
  // Code changing the text asks nobody and sends nothing.
  field->setText("77");
  EXPECT_EQ(delegate->ranges.size(), 4u);
  EXPECT_EQ(s.log.size(), 4u);
  // A delegate that refuses to end keeps the keyboard, unless editing is forced to end.
  delegate->mayEnd = false;
  // With mayEnd false both resigning and a non-forced endEditing are refused by the same delegate.
  EXPECT_FALSE(field->resignFirstResponder());
  EXPECT_FALSE(s.root->view()->endEditing(false));
  EXPECT_TRUE(field->isFirstResponder());
  // Forcing ends editing even though the delegate still refuses.
  EXPECT_TRUE(s.root->view()->endEditing(true));
  EXPECT_FALSE(field->isFirstResponder());
  s.driver.advance(1);
  EXPECT_FALSE(ui::Keyboard::shared().isVisible());
  // Three text-change notifications match the three accepted edits; setText("77") added none.
  EXPECT_EQ(notes, (Log{"willShow", "textChanged", "textChanged", "textChanged", "willHide"}));
  // The return key goes to the delegate, which resigns here.
  delegate->mayEnd = true;
  // Tapping by view pointer rather than by text, since the field now shows "77" instead of its
  // placeholder.
  s.driver.tap(field);
  s.driver.pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
}

// Moving focus straight from one field to another posts no will-hide; taking the focused field out
// of the window resigns it and hides the keyboard once.
TEST(TextFieldTest, MovingBetweenFieldsKeepsTheKeyboardUpAndLeavingTheWindowDropsIt) {
  ControlsStage s;
  auto first = std::make_shared<ui::TextField>(cg::Rect{{20, 100}, {200, 30}});
  auto second = std::make_shared<ui::TextField>(cg::Rect{{20, 200}, {200, 30}});
  first->setPlaceholder("First");
  second->setPlaceholder("Second");
  s.add(first);
  s.add(second);
  int hides = 0;
  ns::NotificationCenter::defaultCenter().addObserver(ui::kKeyboardWillHideNotification,
                                                      [&](const ns::Notification&) { ++hides; });
  s.driver.tap("First");
  s.driver.tap("Second");
  s.driver.advance(1);
  EXPECT_TRUE(second->isFirstResponder());
  EXPECT_EQ(hides, 0);
  second->removeFromSuperview();
  s.driver.advance(1);
  EXPECT_FALSE(second->isFirstResponder());
  EXPECT_EQ(hides, 1);
}

TEST(TextViewTest, TypingAddsLinesAndTellsTheDelegate) {
  // Refuses the text "!" and counts every change that went through.
  class Counter : public ui::TextViewDelegate {
   public:
    void textViewDidChange(ui::TextView&) override { ++changes; }
    bool textView(ui::TextView&, ui::TextRange, const std::string& text) override {
      return text != "!";
    }
    int changes = 0;
  };
  ControlsStage s;
  auto text = std::make_shared<ui::TextView>(cg::Rect{{20, 100}, {200, 100}});
  auto delegate = std::make_shared<Counter>();
  text->setTextViewDelegate(delegate);
  s.add(text);
  ASSERT_TRUE(s.driver.tap(text));
  // Four keys "a", "!", "\n", "b": the "!" is refused and the newline is kept as text, giving
  // "a\nb" and three changes.
  ASSERT_TRUE(s.driver.typeText("a!\nb"));
  EXPECT_EQ(text->text(), "a\nb");
  EXPECT_EQ(delegate->changes, 3);
  // Height is measured at width 200 with 0 as the height, for the two-line text; one line must
  // then measure shorter.
  double oneLine = text->sizeThatFits({200, 0}).height;
  text->setText("a");
  EXPECT_LT(text->sizeThatFits({200, 0}).height, oneLine);
}

TEST(SliderAndSwitchTest, DraggingTheThumbAndTappingTheSwitchChangeTheirValues) {
  ControlsStage s;
  auto slider = std::make_shared<ui::Slider>(cg::Rect{{20, 100}, {228, 34}});
  s.add(slider);
  s.record(*slider, ui::kControlEventValueChanged, "slider");
  // The track runs from x 34 to 234 on screen; the thumb starts at its left end.
  s.driver.drag({{34, 117}, {134, 117}});
  // Dragging from 34 to 134 covers 100 of 200 points, so the value is 0.5.
  EXPECT_NEAR(slider->value(), 0.5, 1e-9);
  // While continuous, the slider reports during the drag, not just at its end.
  EXPECT_GT(s.log.size(), 2u);
  s.log.clear();
  slider->setContinuous(false);
  // Not continuous: 134 to 184 reaches 150 / 200 = 0.75, and only one value change is sent, on
  // release.
  s.driver.drag({{134, 117}, {184, 117}});
  EXPECT_NEAR(slider->value(), 0.75, 1e-9);
  EXPECT_EQ(s.log, Log{"slider"});
  s.log.clear();
  // The drag starts at x 20, left of the thumb now near x 184, so it grabs nothing.
  s.driver.drag({{20, 117}, {60, 117}});
  EXPECT_NEAR(slider->value(), 0.75, 1e-9) << "a drag that misses the thumb moves nothing";
  slider->setMaximumValue(0.5);
  // Lowering the maximum below the current 0.75 clamps the value to 0.5.
  EXPECT_EQ(slider->value(), 0.5);

  auto toggle = std::make_shared<ui::Switch>(cg::Rect{{20, 200}, {10, 10}});
  EXPECT_EQ(toggle->bounds().size, (cg::Size{51, 31})) << "the device's fixed size";
  s.add(toggle);
  s.record(*toggle, ui::kControlEventValueChanged, "switch");
  s.driver.tap(toggle);
  EXPECT_TRUE(toggle->isOn());
  toggle->setOn(false);
  // Only the tap was logged; setOn called from code sends no value change.
  EXPECT_EQ(s.log, Log{"switch"});
}

// A Large spinner is 37 by 37, starts hidden because it hides while stopped, and shows again while
// stopped once that is turned off.
TEST(ActivityIndicatorTest, HiddenWhileStoppedUnlessToldOtherwise) {
  ui::ActivityIndicatorView spinner(ui::ActivityIndicatorViewStyle::Large);
  EXPECT_EQ(spinner.bounds().size, (cg::Size{37, 37}));
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  EXPECT_TRUE(spinner.isAnimating());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());
}

TEST(LabelTest, OneLineMeasuresWithoutLimitAndMoreLinesWrap) {
  auto label = std::make_shared<ui::Label>();
  label->setText("one two three four five six");
  label->setFont(ui::Font::systemFontOfSize(17));
  // With the default single line the 50-point width limit is ignored, so the whole sentence
  // measures wider than 100.
  cg::Size line = label->sizeThatFits({50, 0});
  EXPECT_GT(line.width, 100);
  // Zero lines means no limit, so the text wraps at width 100 into more than two line heights.
  label->setNumberOfLines(0);
  cg::Size wrapped = label->sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GT(wrapped.height, 2 * line.height);
  label->sizeToFit();
  EXPECT_EQ(label->frame().origin, (cg::Point{0, 0}));
  // After sizeToFit the bounds are already their own best fit.
  EXPECT_EQ(label->bounds().size, label->sizeThatFits(label->bounds().size));
  label->setText(std::nullopt);
  // No text measures as zero size.
  EXPECT_EQ(label->sizeThatFits({100, 0}), (cg::Size{0, 0}));
}

TEST(ImageViewTest, AnimationImagesPlayByTheClock) {
  // Builds a one-pixel image with four bytes per row from one 32-bit value; the views are later
  // compared by pointer, not colour.
  auto frame = [](std::uint32_t argb) {
    std::uint32_t pixel = argb;
    return ui::Image::imageWithCGImage(
        cg::Image::createWithPixels(1, 1, reinterpret_cast<const std::uint8_t*>(&pixel), 4));
  };
  auto red = frame(0xFFFF0000);
  auto green = frame(0xFF00FF00);
  ui::ImageView view(cg::Rect{{0, 0}, {10, 10}});
  // Two frames over one second show for 0.5 seconds each, and the sequence plays once.
  view.setAnimationImages({red, green});
  view.setAnimationDuration(1);
  view.setAnimationRepeatCount(1);
  EXPECT_EQ(view.displayedImage(), nullptr) << "not started";
  view.startAnimating();
  EXPECT_EQ(view.displayedImage(), red);
  // The driver moves the clock the image view reads; the view needs no window for that.
  ui::Driver driver;
  // At 0.6 seconds the second frame is showing; another 0.5 passes the one-second round, which
  // ends the animation.
  driver.advance(0.6);
  EXPECT_EQ(view.displayedImage(), green);
  driver.advance(0.5);
  EXPECT_FALSE(view.isAnimating()) << "one round only";
  // An animated image plays on its own.
  view.setImage(ui::Image::animatedImageWithImages({red, green}, 2));
  EXPECT_EQ(view.displayedImage(), red);
  driver.advance(1.5);
  EXPECT_EQ(view.displayedImage(), green);
  EXPECT_FALSE(view.isUserInteractionEnabled());
}

}  // namespace
