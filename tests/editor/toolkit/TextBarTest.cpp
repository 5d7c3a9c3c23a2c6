// The text bar: length limit, colours and backgrounds, restoring a text, layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZTextBackground.h"
#include "editor/toolkit/MZTextBar.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

// Delegate that records every callback from the bar. It keeps each finished text (an empty
// optional when the bar had no text), and counts cancels and limit hits, so the tests can compare
// what the bar reported.
class TextBarRecorder : public MZTextBarDelegate {
 public:
  void mz_textBarController_didFinishText(MZTextBar&, const std::optional<MZText>& text) override {
    finished.push_back(text);
  }
  void mz_textBarControllerDidCancel(MZTextBar&) override { ++cancelled; }
  void mz_textBarControllerDidReachMaximumLimit(MZTextBar&) override { ++limits; }
  std::vector<std::optional<MZText>> finished;
  int cancelled = 0;
  int limits = 0;
};

// On a pad the bar lays out for the wider screen.
ui::DeviceProfile textBarProfile(bool pad) {
  // A phone uses the running device's own profile. A pad gets a 768 by 1024 screen at scale 2, the
  // width that the pad slider frame is checked against.
  if (!pad) return ui::Device::currentDevice()->profile();
  return ui::DeviceProfile::fromJson(
      Json{{"idiom", "pad"}, {"screen", {{"width", 768}, {"height", 1024}, {"scale", 2}}}});
}

// A window stage holding one bar that fills the root view, with the recorder as its delegate. The
// bar must become first responder, or keyboard calls would not reach its text view.
struct TextBarStage : omvi::testing::WindowStage {
  std::shared_ptr<MZTextBar> bar;
  std::shared_ptr<TextBarRecorder> recorder = std::make_shared<TextBarRecorder>();
  // The keyboard is one shared object, so a language set through any stage stays set for later
  // stages unless it is reset.
  ui::Keyboard& keyboard = ui::Keyboard::shared();

  explicit TextBarStage(bool pad = false) : WindowStage(textBarProfile(pad)) {
    bar = MZTextBar::create(root->view()->bounds());
    bar->delegate = recorder;
    add(bar);
    EXPECT_TRUE(bar->becomeFirstResponder());
  }
  ui::TextView& text() { return *bar->mz_textView(); }
  // The background toggle is found by its tag in the keyboard bar. The cast gives null if that
  // view is not a Button, which is why callers assert on it.
  std::shared_ptr<ui::Button> toggle() {
    return std::dynamic_pointer_cast<ui::Button>(
        bar->mz_keyboardBar()->viewWithTag(MZTextBar::kBackgroundToggleTag));
  }
  // Counts attributed-text length. An emoji adds 2, so 148 letters plus two emoji reads 152.
  std::size_t length() { return text().attributedText().length(); }
};

// Runs each case on a fresh bar whose limit is 150 units of attributed-text length. It applies the
// listed keyboard actions, then checks the final length, how often the delegate heard of the
// limit, and how the text ends.
TEST(TextBarTest, LengthLimitCutsOrRefusesEdits) {
  struct Case {
    const char* name;
    std::string before;
    std::string language;
    std::vector<std::pair<std::string, std::string>> steps;  // (action, text)
    std::size_t length;
    int limits;
    std::string tail;  // what the text ends with
  };
  std::string a145(145, 'a'), a148(148, 'a'), a149(149, 'a'), a150(150, 'a');
  const std::string smile = "\U0001F600", heart = "\U0001F496";
  // Worked cases. An ASCII paste of 10 letters onto 145 keeps 5, ending "aabcde". Two emoji of 2
  // units each onto 148 are kept whole, giving 152, and the "x" is dropped. Under zh-Hans, marked
  // text "ni" is not cut, so it reaches 151. Committing 你好 then cuts to 150, keeping only 你. A
  // 2-unit emoji onto 149 would make 151, so it is dropped entirely and the length stays 149.
  std::vector<Case> cases = {
      {"ascii paste keeps what fits", a145, "en-US", {{"paste", "abcdefghij"}}, 150, 1, "aabcde"},
      {"composed characters may run over",
       a148,
       "en-US",
       {{"paste", smile + heart + "x"}},
       152,
       1,
       smile + heart},
      {"typing past the limit is refused",
       a148,
       "en-US",
       {{"paste", smile + heart + "x"}, {"type", "b"}},
       152,
       2,
       smile + heart},
      {"an over-long text can be shortened",
       a148,
       "en-US",
       {{"paste", smile + heart + "x"}, {"delete", ""}},
       150,
       1,
       smile},
      {"deleting under the limit", a148, "en-US", {{"delete", ""}}, 147, 0, "a"},
      {"nothing fits", a150, "en-US", {{"paste", "xy"}}, 150, 1, "a"},
      {"composing before the limit is free",
       a149,
       "zh-Hans",
       {{"compose", "n"}, {"compose", "ni"}},
       151,
       0,
       "ni"},
      {"zh-Hans cuts after the commit",
       a149,
       "zh-Hans",
       {{"compose", "n"}, {"compose", "ni"}, {"commit", "\u4f60\u597d"}},
       150,
       0,
       "a\u4f60"},
      {"a composition at the limit is refused", a150, "zh-Hans", {{"compose", "n"}}, 150, 1, "a"},
      {"zh-Hans never cuts a pair in half",
       a149,
       "zh-Hans",
       {{"compose", "x"}, {"commit", smile}},
       149,
       0,
       "a"},
      {"other languages cut whole characters",
       a149,
       "en-US",
       {{"compose", "x"}, {"compose", smile}},
       149,
       0,
       "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextBarStage s;
    s.keyboard.setPrimaryLanguage(c.language);
    s.text().setText(c.before);
    // Each action name maps to one keyboard call, and an unknown name matches nothing. Every call
    // must report success even when the bar then refuses the edit: typing "b" at 152 still passes
    // here but leaves the length at 152.
    for (const auto& [action, text] : c.steps) {
      if (action == "paste") {
        ASSERT_TRUE(s.keyboard.paste(text));
      }
      if (action == "type") {
        ASSERT_TRUE(s.keyboard.type(text));
      }
      if (action == "delete") {
        ASSERT_TRUE(s.keyboard.deleteBackward());
      }
      if (action == "compose") {
        ASSERT_TRUE(s.keyboard.compose(text));
      }
      if (action == "commit") {
        ASSERT_TRUE(s.keyboard.commit(text));
      }
    }
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(s.recorder->limits, c.limits);
    const std::string& all = s.text().text();
    // Guards the subtraction below, which would wrap around as an unsigned value if the text were
    // shorter than the expected tail.
    ASSERT_GE(all.size(), c.tail.size());
    EXPECT_EQ(all.substr(all.size() - c.tail.size()), c.tail);
    // Restores the default language, because the shared keyboard keeps it for the next case.
    s.keyboard.setPrimaryLanguage("en-US");
  }
}

TEST(TextBarTest, BackgroundAndColourRules) {
  TextBarStage s;
  EXPECT_EQ(s.bar->maxLimitCount, 150u);
  EXPECT_EQ(s.text().textColor(), ui::Color::whiteColor()) << "white text at first";
  ASSERT_TRUE(s.keyboard.type("Hi"));
  auto toggle = s.toggle();
  ASSERT_TRUE(toggle);
  // The first tap turns on the filled box. A white box with white text would hide the text, so the
  // text turns black.
  toggle->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_TRUE(toggle->isSelected());
  EXPECT_EQ(s.bar->layoutManager()->type, MZTextBackgroundFilled);
  EXPECT_EQ(s.text().textColor(), ui::Color::blackColor()) << "black on a white box";
  EXPECT_EQ(s.bar->layoutManager()->usedColor, ui::Color::whiteColor());
  // Slider colour 2 becomes the box colour, and the text switches back to white on it.
  s.bar->setTextSliderColorAtIndex(2);
  EXPECT_EQ(s.text().textColor(), ui::Color::whiteColor()) << "white on red";
  EXPECT_EQ(s.bar->layoutManager()->usedColor, MZTextBar::sliderColors()[2]);
  ASSERT_TRUE(s.keyboard.type("!"));
  // Index 2 of "Hi!" is the newly typed "!", so new text takes the current text colour.
  EXPECT_EQ(s.text().attributedText().attributesAtIndex(2).foregroundColor, ui::Color::whiteColor())
      << "new text takes the colour";
  // The second tap removes the box, and the text itself takes the slider colour.
  toggle->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(s.bar->layoutManager()->type, MZTextBackgroundNone);
  EXPECT_EQ(s.text().textColor(), MZTextBar::sliderColors()[2]) << "red text without a box";
  // An index past the slider's colours falls back to index 0.
  s.bar->setTextSliderColorAtIndex(14);
  EXPECT_EQ(s.bar->mz_colorSlider()->index(), 0u) << "past the end: the first colour";
}

TEST(TextBarTest, FinishingHandsOverTheTextAndEditingRestoresIt) {
  TextBarStage s;
  // Finishing with no text hands the delegate an empty optional rather than a text.
  s.bar->finishButtonClick();
  ASSERT_EQ(s.recorder->finished.size(), 1u);
  EXPECT_FALSE(s.recorder->finished[0]) << "an empty text gives nil";
  ASSERT_TRUE(s.keyboard.type("Hello\nworld!"));
  s.bar->setTextSliderColorAtIndex(2);
  s.toggle()->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  s.bar->finishButtonClick();
  ASSERT_EQ(s.recorder->finished.size(), 2u);
  ASSERT_TRUE(s.recorder->finished[1]);
  MZText text = *s.recorder->finished[1];
  EXPECT_EQ(text.attributedText.string(), "Hello\nworld!");
  ASSERT_TRUE(text.layoutData);
  EXPECT_EQ(text.layoutData->type, MZTextBackgroundFilled);
  EXPECT_EQ(text.layoutData->color, MZTextBar::sliderColors()[2]);
  // The text container is 16 points narrower than the bar; a 375-wide bar gives 359.
  EXPECT_EQ(text.layoutData->textContainerSize->width, s.bar->bounds().width() - 16);
  // Each line gets its own rect, and together they cover exactly the reported used rect, which
  // starts at the origin.
  ASSERT_EQ(text.layoutData->lineUsedRects->size(), 2u) << "one box per line";
  EXPECT_EQ(text.layoutData->lineUsedRects->at(0).unionWith(text.layoutData->lineUsedRects->at(1)),
            text.usedRect);
  EXPECT_EQ(text.usedRect.origin, (cg::Point{0, 0}));
  EXPECT_GT(text.usedRect.height(), 70) << "two lines of 35 points";
  s.bar->cancelButtonClick();
  EXPECT_EQ(s.recorder->cancelled, 1);

  // A second, fresh stage restores the finished text. The toggle, the slider index 2 and
  // white-on-box text colour are all rebuilt from its layout data.
  TextBarStage again;
  again.bar->setShowText(text);
  EXPECT_EQ(again.text().text(), "Hello\nworld!");
  EXPECT_TRUE(again.toggle()->isSelected());
  EXPECT_EQ(again.bar->mz_colorSlider()->index(), 2u);
  EXPECT_EQ(again.text().textColor(), ui::Color::whiteColor());
  // The lines of a restored text are drawn (and handed out) anew.
  again.bar->finishButtonClick();
  ASSERT_TRUE(again.recorder->finished.at(0));
  EXPECT_EQ(again.recorder->finished[0]->usedRect, text.usedRect);
}

// The frames are pinned per device. Both sit at y 5 with height 34, and the pad slider is 380 wide
// against 266 on a 375-wide phone.
TEST(TextBarTest, SliderFramesOnPhoneAndPad) {
  {
    TextBarStage phone;
    ASSERT_EQ(phone.bar->bounds().width(), 375);
    auto frame = phone.bar->mz_colorSlider()->frame();
    EXPECT_EQ(frame, cg::Rect::make(59, 5, 266, 34));
  }
  TextBarStage pad(true);
  ASSERT_EQ(pad.bar->bounds().width(), 768);
  EXPECT_EQ(pad.bar->mz_colorSlider()->frame(), cg::Rect::make(198.5, 5, 380, 34));
}

// The 44-point keyboard bar sits directly on the keyboard: its top is the bar height minus the
// keyboard height minus 44. The text view starts below the 64-point top bar.
TEST(TextBarTest, KeyboardBarFollowsTheKeyboard) {
  TextBarStage s;
  double height = s.bar->bounds().height();
  cg::Rect keyboard = s.keyboard.frame();
  ASSERT_GT(keyboard.height(), 0);
  auto bar = s.bar->mz_keyboardBar();
  EXPECT_EQ(bar->frame().origin.y, height - keyboard.height() - 44);
  // The text view's height is checked against the distance from the keyboard bar's top to the
  // bottom of the bar.
  EXPECT_EQ(s.text().frame().size.height, height - bar->frame().origin.y);
  EXPECT_EQ(s.text().frame().origin.y, 64);
  EXPECT_EQ(s.bar->topbar()->frame(), cg::Rect::make(0, 0, 375, 64));
}

}  // namespace
