// The lab's text bar: shown as the editors show it, answered at OK or cancel.
#include <memory>

#include "editor/toolkit/MZTextBar.h"
#include "editor/toolkit/TextLayoutData.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/TextContainer.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "runtime/core/PGMethod.h"
#include "tests/editor/video/lab/ToolkitLab.h"

namespace {

// An absent colour becomes JSON null; a present one becomes four components in red, green, blue,
// alpha order.
Json colorJson(const std::optional<ui::Color>& c) {
  if (!c) return nullptr;
  return Json::array({c->red(), c->green(), c->blue(), c->alpha()});
}

// Written as [x, y, width, height], the form every rect in the answer takes.
Json rectJson(const cg::Rect& r) {
  return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

// Keeps the callback until the user finishes or cancels, then answers once and takes the bar
// away as the editors do.
class TextBarSession : public MZTextBarDelegate {
 public:
  using Answer = std::function<void(const Json&)>;
  explicit TextBarSession(Answer answer) : answer_(std::move(answer)) {}

  void mz_textBarController_didFinishText(MZTextBar& bar,
                                          const std::optional<MZText>& text) override {
    close(bar, "finish", text);
  }
  void mz_textBarControllerDidCancel(MZTextBar& bar) override {
    close(bar, "cancel", std::nullopt);
  }
  // Each limit event adds one to limits, which the answer reports as limitEvents.
  void mz_textBarControllerDidReachMaximumLimit(MZTextBar&) override { ++limits; }

  int limits = 0;
  // Raised by the colour slider's pick-end block that showTextBar installs, and reported as
  // colorEvents.
  int colors = 0;

 private:
  // Runs for both finish and cancel. The layout data comes from the finished text when it carries
  // some, otherwise from the layout manager, so a cancel always reports the manager's data.
  void close(MZTextBar& bar, const char* event, const std::optional<MZText>& text) {
    if (!answer_) return;
    auto textView = bar.mz_textView();
    auto manager = bar.layoutManager();
    omvi::editor::TextLayoutData data =
        text && text->layoutData ? *text->layoutData : manager->layoutData();
    Json lines = Json::array(), inWindow = Json::array();
    // Line rects are in text-container coordinates. Adding the text view's inset moves them into
    // the view, and converting to nullptr then gives window coordinates. Example: inset left 8,
    // top 4 turns a rect at (10, 20) into (18, 24) before the conversion.
    cg::Point origin{textView->textContainerInset().left, textView->textContainerInset().top};
    for (const auto& r : data.lineUsedRects.value_or(std::vector<cg::Rect>{})) {
      lines.push_back(rectJson(r));
      cg::Rect local = r;
      local.origin = {r.origin.x + origin.x, r.origin.y + origin.y};
      inWindow.push_back(rectJson(textView->convertRectToView(local, nullptr)));
    }
    // A missing container size is reported as [0, 0].
    cg::Size container = data.textContainerSize.value_or(cg::Size{});
    // True only when both views exist and the magnifier's direct superview is the window itself.
    auto magnifier = bar.mz_colorSlider()->magnifierView();
    auto window = bar.window();
    Json result = {
        {"event", event},
        {"text", text ? Json(text->attributedText.string()) : Json(nullptr)},
        {"utf16Length", textView->attributedText().length()},
        {"textColor", colorJson(textView->textColor())},
        {"layoutData",
         {{"type", data.type.value_or(0)},
          {"radius", data.radius.value_or(0)},
          {"color", colorJson(data.color)},
          {"lineRects", lines},
          {"containerSize", Json::array({container.width, container.height})}}},
        {"usedRect", text ? rectJson(text->usedRect) : Json(nullptr)},
        {"lineRectsInWindow", inWindow},
        {"limitEvents", limits},
        {"colorEvents", colors},
        {"magnifierInWindow", magnifier && window && magnifier->superview() == window},
    };
    // The callback is moved out and cleared before any further step. A later finish or cancel then
    // finds answer_ empty and returns at the first line, so each session answers at most once.
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    bar.resignFirstResponder();
    // With no superview the height is 0, so the bar slides to y = 0 instead of below the screen.
    double height = bar.superview() ? bar.superview()->bounds().height() : 0;
    // Weakly: the bar's own animations hold these blocks.
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(bar.shared_from_this());
    ui::View::animateWithDuration(
        0.25, 0, ui::kViewAnimationOptionCurveLinear,
        [weak, height] {
          if (auto b = weak.lock()) b->setFrame({{0, height}, b->frame().size});
        },
        [weak](bool) {
          if (auto b = weak.lock()) b->removeFromSuperview();
        });
    // The result was built before resignFirstResponder, so it reflects the bar as the user left
    // it.
    answer(result);
  }

  Answer answer_;
};

}  // namespace

// args[0] is the callback id, or an empty string when it is missing or not a string. args[1] is
// the options object, or an empty object otherwise.
void omvi::testing::ToolkitLab::showTextBar(const std::shared_ptr<PGMethod>& command) {
  const Json& args = command->arguments();
  std::string callbackId =
      args.is_array() && !args.empty() && args[0].is_string() ? args[0].get<std::string>() : "";
  Json options =
      args.is_array() && args.size() > 1 && args[1].is_object() ? args[1] : Json::object();
  auto index = options.find("colorIndex");
  if (index != options.end() && (!index->is_number_integer() || index->get<long>() < 0)) {
    return refuse(callbackId, "\"colorIndex\" is a whole number from 0");
  }
  auto controller = presentedController();
  cg::Rect bounds = controller->view()->bounds();
  std::weak_ptr<omvi::testing::ToolkitLab> weak =
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this());
  // The answer goes through a weak lab pointer, so it is dropped if the lab is gone.
  auto session = std::make_shared<TextBarSession>([weak, callbackId](const Json& result) {
    if (auto lab = weak.lock()) lab->answer(callbackId, result);
  });
  auto bar = MZTextBar::create(
      cg::Rect::make(0, bounds.height(), bounds.width(), bounds.height()), [](MZTextBar& b) {
        b.oKButtonTitleColorNormal =
            ui::Color::colorWithRed(26 / 255.0, 173 / 255.0, 25 / 255.0, 1);
        b.cancelButtonTitleColorNormal = ui::Color::colorWithWhite(0.8, 1);
        b.oKButtonTitle = "OK";
        b.cancelButtonTitle = "Cancel";
        b.customTopbarHeight = 64;
        b.naviHeight = 44;
      });
  bar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                           ui::kViewAutoresizingFlexibleHeight);
  bar->setShowText(std::nullopt);
  bar->delegate = session;
  bar->setTextSliderColorAtIndex(index != options.end() ? index->get<std::size_t>() : 0);
  // Held weakly so the slider's block does not keep the session alive.
  std::weak_ptr<TextBarSession> counting = session;
  bar->mz_colorSlider()->pickColorEndBlock = [counting](const ui::Color&) {
    if (auto s = counting.lock()) ++s->colors;
  };
  // Assigning here replaces any session an earlier call stored.
  textBarSession_ = session;
  controller->view()->addSubview(bar);
  bar->becomeFirstResponder();
  std::weak_ptr<MZTextBar> shown = bar;
  ui::View::animateWithDuration(0.25, [shown] {
    if (auto b = shown.lock()) b->setFrame({{0, 0}, b->frame().size});
  });
}
