/*
 * Builds the bar's views from the options Json once, in the constructor: a bold centred title, one
 * button per entry of "buttons", and, with a "search" object, a rounded text field that hides the
 * title and covers its span. Buttons live in buttons_ as Items. Each Item's badge label and
 * red-dot view are made on first request and placed against the button's frame by placeMarks, so
 * layout places them again whenever it moves the buttons. Each editing event of the search field
 * posts a notification to the default center with a payload naming the window. The destructor
 * detaches those actions and removes the bar's view.
 */
#include "runtime/core/TitleNView.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/UIColorCSS.h"

namespace {

constexpr double kMargin = 8;
constexpr double kBadgeSize = 16;
constexpr double kRedDotSize = 8;

}  // namespace

omvi::core::TitleNView::TitleNView(const Json& options, std::string windowId)
    : options_(options),
      windowId_(std::move(windowId)),
      view_(std::make_shared<ui::View>()),
      title_(std::make_shared<ui::Label>()) {
  view_->setAccessibilityIdentifier("titleNView");
  view_->setBackgroundColor(UIColorCSS::colorWithCSS(
      PGPluginParamHelper::getStringValueInDict(options, "backgroundColor").value_or("#f7f7f7")));
  title_->setText(PGPluginParamHelper::getStringValueInDict(options, "title"));
  title_->setTextAlignment(ui::TextAlignment::Center);
  title_->setFont(ui::Font::boldSystemFontOfSize(17));
  view_->addSubview(title_);
  // Options that are not an object, or that lack an array under "buttons", give a bar without
  // buttons.
  const Json buttons = options.is_object() ? options.value("buttons", Json()) : Json();
  if (buttons.is_array()) {
    for (const Json& spec : buttons) {
      Item item;
      item.button = std::make_shared<ui::Button>();
      item.button->setTitle(PGPluginParamHelper::getStringValueInDict(spec, "text"),
                            ui::kControlStateNormal);
      item.button->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
      view_->addSubview(item.button);
      buttons_.push_back(std::move(item));
      // Runs once the item is in buttons_, since setButtonStyle rejects an index past the end; it
      // applies the spec's "color" over the black default and sets the same text again.
      setButtonStyle(buttons_.size() - 1, spec);
    }
  }
  const Json search = options.is_object() ? options.value("search", Json()) : Json();
  if (search.is_object()) {
    searchInput_ = std::make_shared<ui::TextField>();
    searchInput_->setPlaceholder(PGPluginParamHelper::getStringValueInDict(search, "placeholder"));
    searchInput_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    searchInput_->setBackgroundColor(ui::Color::whiteColor());
    // The search field takes the title's place, so the label stays but is hidden.
    title_->setHidden(true);
    view_->addSubview(searchInput_);
    // The bar lives as long as its input: the actions hold it weakly.
    auto text = [this] { return Json{{"NwindowId", windowId_}, {"text", searchInputText()}}; };
    auto focus = [this](bool on) {
      // Focus is sent as the strings "true" and "false", not as a Json boolean.
      return Json{{"NwindowId", windowId_}, {"focus", on ? "true" : "false"}};
    };
    searchInput_->addTarget(
        [this, text](ui::Control&) {
          post(SLXCoreAppFrameTitleNViewSearchInputChangedNotificationKey, text());
        },
        ui::kControlEventEditingChanged);
    searchInput_->addTarget(
        [this, text](ui::Control&) {
          post(SLXCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey, text());
        },
        ui::kControlEventEditingDidEndOnExit);
    searchInput_->addTarget(
        [this, text](ui::Control&) {
          post(SLXCoreAppFrameTitleNViewSearchInputClickedNotificationKey, text());
        },
        ui::kControlEventTouchDown);
    searchInput_->addTarget(
        [this, focus](ui::Control&) {
          post(SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey, focus(true));
        },
        ui::kControlEventEditingDidBegin);
    searchInput_->addTarget(
        [this, focus](ui::Control&) {
          post(SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey, focus(false));
        },
        ui::kControlEventEditingDidEnd);
  }
}

omvi::core::TitleNView::~TitleNView() {
  // Detaches every action first, because each one captures this, so none can run against a
  // destroyed bar.
  if (searchInput_) searchInput_->removeTargetsForControlEvents(searchInput_->allControlEvents());
  view_->removeFromSuperview();
}

void omvi::core::TitleNView::post(const char* name, const Json& object) const {
  // The payload goes to the default center twice, once as a shared Json copy and once by value.
  ns::NotificationCenter::defaultCenter().post(name, std::make_shared<Json>(object), object);
}

void omvi::core::TitleNView::layout(double width) {
  // The bar spans the full width at kHeight, and buttons fill from the right edge with the last
  // button outermost: at width 375 with two buttons, the last sits at x 315 and the first at 255.
  view_->setFrame(cg::Rect{{0, 0}, {width, kHeight}});
  double right = width;
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    right -= kButtonWidth;
    it->button->setFrame(cg::Rect{{right, 0}, {kButtonWidth, kHeight}});
    placeMarks(*it);
  }
  const double left = kMargin;
  // The title and search span run from kMargin to kMargin short of the first button (255 − 8 − 8 =
  // 239 in that example), and clamp to zero when the buttons leave no room.
  const double middle = std::max(0.0, right - left - kMargin);
  title_->setFrame(cg::Rect{{left, 0}, {middle, kHeight}});
  // The search field keeps 6 points above and below, so it is 32 high.
  if (searchInput_) searchInput_->setFrame(cg::Rect{{left, 6}, {middle, kHeight - 12}});
}

void omvi::core::TitleNView::placeMarks(Item& item) {
  const cg::Rect frame = item.button->frame();
  if (item.badge) {
    // A badge is at least kBadgeSize wide and grows with its text plus 8: text 20 wide gives 28.
    // It is set 2 points in from the button's right edge and top.
    const double width = std::max(kBadgeSize, item.badge->sizeThatFits({}).width + 8);
    item.badge->setFrame(cg::Rect{{frame.maxX() - width - 2, 2}, {width, kBadgeSize}});
  }
  if (item.redDot) {
    // The dot sits 6 points in from the button's top right corner.
    item.redDot->setFrame(
        cg::Rect{{frame.maxX() - kRedDotSize - 6, 6}, {kRedDotSize, kRedDotSize}});
  }
}

bool omvi::core::TitleNView::setButtonStyle(std::size_t index, const Json& style) {
  if (index >= buttons_.size()) return false;
  auto& button = buttons_[index].button;
  // Only the keys present change the button; a missing "text" or "color" keeps what it had.
  if (auto text = PGPluginParamHelper::getStringValueInDict(style, "text"))
    button->setTitle(*text, ui::kControlStateNormal);
  if (auto color = PGPluginParamHelper::getStringValueInDict(style, "color")) {
    button->setTitleColor(UIColorCSS::colorWithCSS(*color), ui::kControlStateNormal);
  }
  return true;
}

bool omvi::core::TitleNView::setButtonBadge(std::size_t index, const std::string& text) {
  if (index >= buttons_.size()) return false;
  Item& item = buttons_[index];
  // The badge label is made on first use and reused after that, so later calls only replace its
  // text; a corner radius of half its height rounds its ends.
  if (!item.badge) {
    item.badge = std::make_shared<ui::Label>();
    item.badge->setBackgroundColor(ui::Color::redColor());
    item.badge->setTextColor(ui::Color::whiteColor());
    item.badge->setFont(ui::Font::systemFontOfSize(11));
    item.badge->setTextAlignment(ui::TextAlignment::Center);
    item.badge->layer()->setCornerRadius(kBadgeSize / 2);
    item.badge->layer()->setMasksToBounds(true);
    view_->addSubview(item.badge);
  }
  item.badge->setText(text);
  // Placed against the button's current frame; a badge set before the first layout is placed again
  // by layout.
  placeMarks(item);
  return true;
}

bool omvi::core::TitleNView::removeButtonBadge(std::size_t index) {
  if (index >= buttons_.size()) return false;
  Item& item = buttons_[index];
  if (item.badge) item.badge->removeFromSuperview();
  // Returns true also when there was no badge to remove.
  item.badge.reset();
  return true;
}

bool omvi::core::TitleNView::setButtonRedDot(std::size_t index, bool shown) {
  if (index >= buttons_.size()) return false;
  Item& item = buttons_[index];
  // Hiding removes and frees the dot, so showing it again makes a new one.
  if (!shown) {
    if (item.redDot) item.redDot->removeFromSuperview();
    item.redDot.reset();
    return true;
  }
  if (!item.redDot) {
    item.redDot = std::make_shared<ui::View>();
    item.redDot->setBackgroundColor(ui::Color::redColor());
    item.redDot->setAccessibilityLabel("red dot");
    item.redDot->layer()->setCornerRadius(kRedDotSize / 2);
    view_->addSubview(item.redDot);
  }
  placeMarks(item);
  return true;
}

void omvi::core::TitleNView::setSearchInputFocus(bool focus) {
  if (!searchInput_) return;
  if (focus) {
    searchInput_->becomeFirstResponder();
  } else {
    searchInput_->resignFirstResponder();
  }
}

void omvi::core::TitleNView::setSearchInputText(const std::string& text) {
  if (searchInput_) searchInput_->setText(text);
}

std::string omvi::core::TitleNView::searchInputText() const {
  // Empty when the bar was built without "search".
  return searchInput_ ? searchInput_->text() : std::string();
}
