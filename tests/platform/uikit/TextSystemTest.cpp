// The text system behind text views: storage, layout manager, container; and a text view's
// input-method composition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/ImageContext.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/LayoutManager.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/TextContainer.h"
#include "platform/uikit/TextStorage.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/WindowStage.h"

namespace {

using Stage = omvi::testing::WindowStage;

// A 20-point system font with line spacing 8. Later tests compare attributes with this value.
ui::TextAttributes big() {
  ui::TextAttributes a;
  a.font = ui::Font::systemFontOfSize(20);
  ui::ParagraphStyle style;
  style.lineSpacing = 8;
  a.paragraphStyle = style;
  return a;
}

TEST(TextSystemTest, LineFragmentsCoverTheTextWithPaddedUsedRects) {
  auto storage = std::make_shared<ui::TextStorage>(
      ns::AttributedString("one two three four five six seven\nA\u00e9\U0001F600", big()));
  auto manager = std::make_shared<ui::LayoutManager>();
  auto container = std::make_shared<ui::TextContainer>(cg::Size{150, 1000});
  manager->addTextContainer(container);
  storage->addLayoutManager(manager);
  EXPECT_EQ(container->layoutManager(), manager);
  EXPECT_EQ(manager->textStorage(), storage);
  EXPECT_FALSE(manager->allowsNonContiguousLayout());
  EXPECT_EQ(manager->numberOfGlyphs(), storage->length()) << "one glyph per UTF-16 unit";
  ui::TextRange actual;
  // Character range 30 + 100 runs past the end, so it clamps to 30 + 8. The actual range reports
  // the same.
  EXPECT_EQ(manager->glyphRangeForCharacterRange({30, 100}, &actual),
            (ui::TextRange{30, storage->length() - 30}));
  EXPECT_EQ(actual, (ui::TextRange{30, storage->length() - 30}));

  std::vector<cg::Rect> rects, used;
  std::vector<ui::TextRange> ranges;
  manager->enumerateLineFragmentsForGlyphRange(
      {0, manager->numberOfGlyphs()},
      [&](const cg::Rect& rect, const cg::Rect& u, ui::TextContainer& c, ui::TextRange r, bool&) {
        EXPECT_EQ(&c, container.get());
        rects.push_back(rect);
        used.push_back(u);
        ranges.push_back(r);
      });
  ASSERT_GE(ranges.size(), 3u) << "the first paragraph wraps";
  std::size_t next = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    SCOPED_TRACE(i);
    // Each fragment starts where the previous one ended, so the fragments cover the text without
    // gaps or overlap.
    EXPECT_EQ(ranges[i].location, next);
    next += ranges[i].length;
    EXPECT_EQ(rects[i].origin.x, 0);
    EXPECT_EQ(rects[i].size.width, 150);
    EXPECT_EQ(used[i].origin.x, 0) << "left-aligned: glyphs start one padding in";
    EXPECT_LE(used[i].maxX(), 150);
    if (i > 0) {
      // Fragments touch vertically, so the 8-point line spacing sits inside each fragment rect.
      EXPECT_EQ(rects[i].origin.y, rects[i - 1].maxY()) << "line spacing included";
    }
  }
  EXPECT_EQ(next, storage->length());
  cg::Rect all = manager->usedRectForTextContainer(*container);
  EXPECT_EQ(all.origin, (cg::Point{0, 0}));
  EXPECT_EQ(all.maxY(), used.back().maxY());

  // A range inside the last line enumerates only it; stopping ends early.
  int seen = 0;
  manager->enumerateLineFragmentsForGlyphRange(
      {storage->length() - 1, 1},
      [&](const cg::Rect&, const cg::Rect& u, ui::TextContainer&, ui::TextRange, bool&) {
        ++seen;
        EXPECT_EQ(u, used.back());
      });
  EXPECT_EQ(seen, 1);
  seen = 0;
  manager->enumerateLineFragmentsForGlyphRange(
      {0, storage->length()}, [&](const cg::Rect&, const cg::Rect&, ui::TextContainer&,
                                  ui::TextRange, bool& stop) { stop = ++seen == 2; });
  EXPECT_EQ(seen, 2);

  // Changes to the storage or the container lay the text out again.
  container->setSize({1000, 1000});
  // A 1000-point width wraps the first paragraph less, so the used height shrinks.
  EXPECT_LT(manager->usedRectForTextContainer(*container).height(), all.height());
  storage->setAttributedString({});
  // With empty text, the used rect is exactly zero.
  EXPECT_EQ(manager->usedRectForTextContainer(*container), cg::Rect::zero());
}

TEST(TextSystemTest, TextViewDrawsBackgroundsOfTheWholeTextAtTheContainerOriginFirst) {
  class Recorder : public ui::LayoutManager {
   public:
    // Logs the range and origin, then fills a red 100 by 30 box. If glyphs show over it, glyphs
    // were drawn after backgrounds.
    void drawBackgroundForGlyphRange(ui::TextRange range, cg::Point origin) override {
      calls.push_back("background " + std::to_string(range.location) + "+" +
                      std::to_string(range.length) + " at " + std::to_string(int(origin.x)) + "," +
                      std::to_string(int(origin.y)));
      // A red box the glyphs are drawn over.
      auto c = ui::GraphicsGetCurrentContext();
      c->setFillColor(ui::Color::redColor());
      c->fillRect(cg::Rect::make(origin.x, origin.y, 100, 30));
    }
    void drawGlyphsForGlyphRange(ui::TextRange range, cg::Point origin) override {
      calls.push_back("glyphs");
      ui::LayoutManager::drawGlyphsForGlyphRange(range, origin);
    }
    std::vector<std::string> calls;
  };
  Stage s;
  auto storage = std::make_shared<ui::TextStorage>();
  auto manager = std::make_shared<Recorder>();
  // Starts with zero size. The text view sets the width.
  auto container = std::make_shared<ui::TextContainer>(cg::Size{});
  manager->addTextContainer(container);
  storage->addLayoutManager(manager);
  auto view = std::make_shared<ui::TextView>(cg::Rect{{0, 0}, {200, 100}}, container);
  s.root->view()->addSubview(view);
  EXPECT_EQ(view->textStorage(), storage);
  view->setTextContainerInset({8, 8, 8, 8});
  view->setFont(ui::Font::systemFontOfSize(20));
  view->setText("WWWW");
  // 200 minus insets of 8 on each side gives 184.
  EXPECT_EQ(container->size().width, 184) << "the container tracks the view's width";
  auto image = ui::Renderer::imageOfView(*view, 1);
  // Backgrounds cover all 4 characters at the inset origin (8, 8), and come before the glyphs.
  EXPECT_EQ(manager->calls, (std::vector<std::string>{"background 0+4 at 8,8", "glyphs"}));
  bool dark = false;
  // Scans the box's row y 20 for dark glyph pixels drawn over the red.
  for (int x = 13; x < 60; ++x) dark |= image->CGImage()->pixelAt(x, 20).r < 100;
  EXPECT_TRUE(dark) << "glyphs over the background";
  // Point (100, 20) lies in the red box, which spans x 8 to 108 and y 8 to 38.
  EXPECT_EQ(image->CGImage()->pixelAt(100, 20), (cg::Pixel{255, 0, 0, 255}));
}

class ChangeLog : public ui::TextViewDelegate {
 public:
  // Records each proposed replacement and notes whether composition was in progress. Refuses only
  // the text "no".
  bool textView(ui::TextView& view, ui::TextRange range, const std::string& text) override {
    auto marked = view.markedTextRange();
    asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + " " +
                    text + (marked ? " (composing)" : ""));
    return text != "no";
  }
  void textViewDidChange(ui::TextView& view) override {
    changed.push_back(view.text() + (view.markedTextRange() ? " (composing)" : ""));
  }
  std::vector<std::string> asked, changed;
};

TEST(TextSystemTest, InputMethodComposesAsksTheDelegateAndCommits) {
  Stage s;
  auto view = std::make_shared<ui::TextView>(cg::Rect{{0, 0}, {200, 100}});
  auto log = std::make_shared<ChangeLog>();
  view->setTextViewDelegate(log);
  s.root->view()->addSubview(view);
  ASSERT_TRUE(view->becomeFirstResponder());
  view->setText("ab");
  EXPECT_TRUE(log->asked.empty()) << "setting the text asks nothing";
  auto& keyboard = ui::Keyboard::shared();
  ASSERT_TRUE(keyboard.compose("n"));
  ASSERT_TRUE(keyboard.compose("ni"));
  // "n" then "ni" replace the marked text each time, so the marked range ends as 2 + 2.
  ASSERT_TRUE(view->markedTextRange());
  EXPECT_EQ(*view->markedTextRange(), (ui::TextRange{2, 2}));
  auto start = view->positionFromPosition({view->markedTextRange()->location}, 0);
  ASSERT_TRUE(start);
  EXPECT_EQ(view->offsetFromPosition(view->beginningOfDocument(), *start), 2);
  // Moving one position past the end of the document fails.
  EXPECT_FALSE(view->positionFromPosition(view->endOfDocument(), 1));
  ASSERT_TRUE(keyboard.commit(std::string("\u4f60")));
  EXPECT_EQ(view->text(), "ab\u4f60");
  EXPECT_FALSE(view->markedTextRange());
  // The first question comes before any marked text exists. Later ones replace the marked range,
  // including the commit.
  EXPECT_EQ(log->asked,
            (std::vector<std::string>{"2+0 n", "2+1 ni (composing)", "2+2 \u4f60 (composing)"}));
  EXPECT_EQ(log->changed,
            (std::vector<std::string>{"abn (composing)", "abni (composing)", "ab\u4f60"}));
  // A refused composition leaves the text; a paste is one change and lands on the pasteboard.
  log->asked.clear();
  // The delegate refuses "no", so the text stays and no marked range starts.
  ASSERT_TRUE(keyboard.compose("no"));
  EXPECT_EQ(view->text(), "ab\u4f60");
  EXPECT_FALSE(view->markedTextRange());
  ASSERT_TRUE(keyboard.paste("xyz"));
  EXPECT_EQ(view->text(), "ab\u4f60xyz");
  // The paste is one replacement at the caret, 3 + 0.
  EXPECT_EQ(log->asked, (std::vector<std::string>{"3+0 no", "3+0 xyz"}));
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "xyz");
  // Committing as composed keeps the marked text.
  ASSERT_TRUE(keyboard.compose("\U0001F600"));
  // Committing with nullopt commits the marked text as composed.
  ASSERT_TRUE(keyboard.commit(std::nullopt));
  EXPECT_EQ(view->text(), "ab\u4f60xyz\U0001F600");
  EXPECT_EQ(view->textInputMode().primaryLanguage, "en-US");
  keyboard.setPrimaryLanguage("zh-Hans");
  EXPECT_EQ(view->textInputMode().primaryLanguage, "zh-Hans");
  // The keyboard is shared across the process, so the language is set back to en-US.
  keyboard.setPrimaryLanguage("en-US");
}

TEST(TextSystemTest, AttributedTextKeepsTypingAttributesForNewText) {
  Stage s;
  auto view = std::make_shared<ui::TextView>(cg::Rect{{0, 0}, {200, 100}});
  s.root->view()->addSubview(view);
  view->setFont(ui::Font::systemFontOfSize(35));
  // Empties the text, so typed characters take only the typing attributes.
  view->setAttributedText({});
  view->setTypingAttributes(big());
  ASSERT_TRUE(view->becomeFirstResponder());
  ASSERT_TRUE(s.driver.typeText("hi"));
  // Typed text takes big() rather than the 35-point font set earlier.
  EXPECT_EQ(view->attributedText().attributesAtIndex(1), big());
  view->setTextColor(ui::Color::whiteColor());
  auto a = view->attributedText().attributesAtIndex(0);
  EXPECT_EQ(a.foregroundColor, ui::Color::whiteColor());
  EXPECT_EQ(a.paragraphStyle->lineSpacing, 8) << "colour changes keep the paragraph style";
  view->setTextAlignment(ui::TextAlignment::Center);
  EXPECT_EQ(view->textAlignment(), ui::TextAlignment::Center);
  // Changing alignment kept the line spacing in the typing attributes.
  EXPECT_EQ(view->typingAttributes().paragraphStyle->lineSpacing, 8);
}

}  // namespace
