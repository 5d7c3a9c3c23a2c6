// A window's child views, title bar and key events.
#include <algorithm>
#include <optional>
#include <tuple>

#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"
#include "runtime/core/H5CoreWebviewGroup.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/KeyEventDelegate.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PTParse.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNView.h"
#include "runtime/core/Strings.h"
#include "runtime/core/TitleNView.h"

namespace {

// The edge a child window docks at; none when its styles do not dock it.
std::optional<cg::RectEdge> dockEdge(const Json& styles) {
  // Only a style of "position": "dock" docks a window; without it the window is placed by its
  // other styles, and a non-object style gives no dock.
  if (!styles.is_object() || styles.value(g_slx_string_position, Json()) != "dock") {
    return std::nullopt;
  }
  const Json dock = styles.value(g_slx_string_dock, Json());
  if (dock == g_slx_string_bottom) return cg::RectEdge::MaxY;
  if (dock == g_slx_string_left) return cg::RectEdge::MinX;
  if (dock == g_slx_string_right) return cg::RectEdge::MaxX;
  // Any other dock value, including a missing or non-string one, docks at the top (MinY).
  return cg::RectEdge::MinY;
}

// The index a title-bar operation names: [window id, {"index": n, ...}].
std::optional<std::size_t> buttonIndex(const Json& payload) {
  // The payload must be an array of at least two items whose second is an object; anything else
  // names no button.
  if (!payload.is_array() || payload.size() < 2 || !payload[1].is_object()) return std::nullopt;
  const Json index = payload[1].value(g_slx_string_index, Json());
  // Only non-negative integers count: {"index": 2} gives 2, while {"index": -1} or {"index": "2"}
  // gives none, so the operation does nothing.
  if (!index.is_number_integer() || index.get<long>() < 0) return std::nullopt;
  return static_cast<std::size_t>(index.get<long>());
}

// Returns a static null when there is no second item, so a reference can be handed back in both
// cases.
const Json& second(const Json& payload) {
  static const Json null;
  return payload.is_array() && payload.size() >= 2 ? payload[1] : null;
}

}  // namespace

std::shared_ptr<ui::View> SLXCoreAppFrame::viewOfNView(const objc::Id& child) {
  // The kinds are tried in this order and the first match gives the view; any other object gives
  // nullptr, which appendNView refuses.
  if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(child)) return frame->view();
  if (auto group = std::dynamic_pointer_cast<H5CoreWebviewGroup>(child)) return group->view();
  if (auto view = std::dynamic_pointer_cast<SLXNView>(child)) return view->view();
  if (auto native = std::dynamic_pointer_cast<PGNativeView>(child)) return native->view();
  return nullptr;
}

bool SLXCoreAppFrame::appendNView(const objc::Id& child, const std::string& key) {
  auto view = viewOfNView(child);
  // A window never goes inside itself or one of its own children.
  if (!view || child.get() == this || view_->isDescendantOfView(view.get())) return false;
  // Any earlier entry for the same object goes first, so appending it again under a new key moves
  // it to the end (and to the end of the dock order) rather than listing it twice.
  std::erase_if(subNViews_, [&](const SubNView& each) { return each.object == child; });
  subNViews_.push_back(SubNView{key, child});
  // It is moved only when it is not already a subview here, so re-appending keeps its place in the
  // view stack.
  if (view->rawSuperview() != view_.get()) {
    view->removeFromSuperview();
    view_->addSubview(view);
  }
  if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(child)) {
    frame->setParent(frameID_);
    view->setHidden(false);
  }
  // For a docked window this places every child again, because the web view shrinks.
  layoutNView(child);
  return view->rawSuperview() != nullptr;
}

bool SLXCoreAppFrame::removedNViewById(const std::string& key) {
  // Finds the first child appended under `key`.
  auto it = std::find_if(subNViews_.begin(), subNViews_.end(),
                         [&](const SubNView& each) { return each.key == key; });
  if (it == subNViews_.end()) return false;
  return removedNView(it->object);
}

bool SLXCoreAppFrame::removedNView(const objc::Id& child) {
  // Held here: `child` may be the list's own entry.
  const objc::Id kept = child;
  auto it = std::find_if(subNViews_.begin(), subNViews_.end(),
                         [&](const SubNView& each) { return each.object == kept; });
  if (it == subNViews_.end()) return false;
  subNViews_.erase(it);
  // The view is taken out only while it is still a subview of this window, so a child that was
  // since moved elsewhere stays where it is.
  if (auto view = viewOfNView(kept); view && view->rawSuperview() == view_.get()) {
    view->removeFromSuperview();
  }
  if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(kept)) frame->setParent(std::nullopt);
  // A full layout gives any space a removed docked window held back to the web view, and may post
  // the resize notification.
  layoutChildren();
  return true;
}

void SLXCoreAppFrame::setNViewSuperView(const std::shared_ptr<SLXCoreAppFrame>& child,
                                        bool replace) {
  if (!child) return;
  const bool present = std::any_of(subNViews_.begin(), subNViews_.end(),
                                   [&](const SubNView& each) { return each.object == child; });
  // A missing child is appended, which places it; a present one is placed alone unless `replace`
  // asks for a full layout, which also follows an append.
  if (!present) {
    appendNView(child, child->frameID());
  } else if (!replace) {
    layoutNView(child);
  }
  if (replace) layoutChildren();
}

std::vector<objc::Id> SLXCoreAppFrame::allSubNViews() const {
  std::vector<objc::Id> out;
  // In the order they were appended.
  for (const auto& each : subNViews_) out.push_back(each.object);
  return out;
}

void SLXCoreAppFrame::layoutNView(const objc::Id& child) {
  const cg::Rect bounds = view_->bounds();
  if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(child)) {
    // A docked window moves the web view: everything is placed again.
    if (dockEdge(frame->styles())) {
      layoutChildren();
      return;
    }
    frame->layoutInWindow(bounds);
  } else if (auto group = std::dynamic_pointer_cast<H5CoreWebviewGroup>(child)) {
    // Groups are framed by their options in the window's full bounds, then arrange their own
    // members.
    group->view()->setFrame(rectForStyles(group->options(), bounds));
    group->layoutMembers();
  } else if (auto native = std::dynamic_pointer_cast<PGNativeView>(child)) {
    // Native views are marked with belongTo 3 and this window as parent on every layout.
    native->setBelongTo(3);
    native->setParent(frameID());
    native->layoutInBounds(bounds);
  }
}

void SLXCoreAppFrame::layoutChildren() {
  // The size before layout lets postResizeIfNeeded tell whether the web view really changed.
  const cg::Size before = webEngine_->webview()->frame().size;
  layoutContent();
  postResizeIfNeeded(before);
}

// The frame the last layoutContent gave the web view.
cg::Rect SLXCoreAppFrame::getContentRect() const { return webEngine_->webview()->frame(); }

void SLXCoreAppFrame::layoutContent() {
  cg::Rect content = view_->bounds();
  if (titleNView_) {
    titleNView_->layout(content.size.width);
    // The bar's height is capped at the view's height, so the content height never goes below
    // zero.
    const double bar = std::min(omvi::core::TitleNView::kHeight, content.size.height);
    content.origin.y += bar;
    content.size.height -= bar;
  }
  // Docked windows take their edges in the order they came.
  for (const auto& each : subNViews_) {
    auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(each.object);
    if (!frame) continue;
    const std::optional<cg::RectEdge> edge = dockEdge(frame->styles());
    if (!edge) continue;
    const bool vertical = *edge == cg::RectEdge::MinY || *edge == cg::RectEdge::MaxY;
    // Top and bottom docks measure against the remaining height, left and right against the
    // remaining width.
    const double extent = vertical ? content.size.height : content.size.width;
    const Json size =
        frame->styles().value(vertical ? g_slx_string_height : g_slx_string_width, Json());
    double length =
        size.is_null() ? frame->view()->frame().size.height : PT_Parse_GetMeasurement(size, extent);
    if (!vertical && size.is_null()) length = frame->view()->frame().size.width;
    cg::Rect place;
    // The window takes a slice of `length` from its edge and the rest stays content, so each later
    // dock shares only what earlier ones left.
    std::tie(place, content) = content.divide(length, *edge);
    // A window with preventLayout still takes its slice but is not moved.
    if (!frame->preventLayout()) frame->placeView(place);
  }
  // The web view gets whatever is left after the title bar and every dock.
  webEngine_->webview()->setFrame(content);
  for (const auto& each : subNViews_) {
    auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(each.object);
    // Docked windows are skipped here: layoutNView would only start a full layout again.
    if (frame && dockEdge(frame->styles())) continue;
    // The other children are placed in the window's full bounds, not in the content rectangle.
    layoutNView(each.object);
  }
}

void SLXCoreAppFrame::updateSubNViews(const Json& list) {
  if (!list.is_array()) return;
  for (const Json& entry : list) {
    if (!entry.is_object()) continue;
    const Json id = entry.value(g_slx_string_id, Json());
    const Json styles = entry.value(g_slx_string_styles, Json());
    // Entries without a string id or an object of styles are passed over.
    if (!id.is_string() || !styles.is_object()) continue;
    // Every child under that key is updated, not just the first; children that are neither windows
    // nor "UI" views are passed over.
    for (const auto& each : subNViews_) {
      if (each.key != id.get<std::string>()) continue;
      if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(each.object)) {
        frame->setStyles(styles);
        layoutNView(frame);
      } else if (auto view = std::dynamic_pointer_cast<SLXNView>(each.object)) {
        view->perform("setStyle", Json::array({styles}));
      }
    }
  }
}

// ---- title bar

void SLXCoreAppFrame::updateTitleNView() {
  const Json options = styles_.value("titleNView", Json());
  // The same bar keeps its state (badges, typed text).
  if (titleNView_ && titleNView_->options() == options) return;
  if (titleNView_) titleNView_->view()->removeFromSuperview();
  titleNView_.reset();
  // A non-object "titleNView" (null, absent, false) leaves no bar, and the layout that follows
  // returns its space to the content.
  if (options.is_object()) {
    titleNView_ = std::make_shared<omvi::core::TitleNView>(options, frameID_);
    view_->addSubview(titleNView_->view());
  }
  layoutChildren();
}

void SLXCoreAppFrame::setTitleNViewButtonStyle(const Json& payload) {
  auto index = buttonIndex(payload);
  if (titleNView_ && index) titleNView_->setButtonStyle(*index, payload[1]);
}

void SLXCoreAppFrame::setTitleNViewButtonBadge(const Json& payload) {
  auto index = buttonIndex(payload);
  if (!titleNView_ || !index) return;
  // A missing text gives an empty badge; a non-string text is shown as its JSON, so 3 shows "3".
  const Json text = payload[1].value(g_slx_string_text, Json(""));
  titleNView_->setButtonBadge(*index, text.is_string() ? text.get<std::string>() : text.dump());
}

void SLXCoreAppFrame::removeTitleNViewButtonBadge(const Json& payload) {
  auto index = buttonIndex(payload);
  if (titleNView_ && index) titleNView_->removeButtonBadge(*index);
}

void SLXCoreAppFrame::showTitleNViewButtonRedDot(const Json& payload) {
  auto index = buttonIndex(payload);
  if (titleNView_ && index) titleNView_->setButtonRedDot(*index, true);
}

void SLXCoreAppFrame::hideTitleNViewButtonRedDot(const Json& payload) {
  auto index = buttonIndex(payload);
  if (titleNView_ && index) titleNView_->setButtonRedDot(*index, false);
}

void SLXCoreAppFrame::setTitleNViewSearchInputFocus(const Json& payload) {
  const Json& focus = second(payload);
  if (!titleNView_) return;
  if (focus.is_boolean()) titleNView_->setSearchInputFocus(focus.get<bool>());
  // A string focuses only when it is exactly "true"; any other string, such as "false" or "yes",
  // unfocuses, and other types do nothing.
  if (focus.is_string()) titleNView_->setSearchInputFocus(focus == "true");
}

void SLXCoreAppFrame::setTitleNViewSearchInputText(const Json& payload) {
  const Json& text = second(payload);
  if (titleNView_ && text.is_string()) titleNView_->setSearchInputText(text.get<std::string>());
}

// The payload is not read; without a bar the text is empty.
std::string SLXCoreAppFrame::getTitleNViewSearchInputText(const Json&) const {
  return titleNView_ ? titleNView_->searchInputText() : std::string();
}

// ---- keys and loading

bool SLXCoreAppFrame::offerKeyEvent(int keyType, const Json& args) {
  for (const auto& delegate : keyEventDelegate_->each<omvi::core::KeyEventDelegate>()) {
    // The first delegate that takes the key stops the offer; later delegates are not asked.
    if (delegate->handleKeyEvent(keyType, args)) return true;
  }
  return false;
}

void SLXCoreAppFrame::setPendingLoad(std::string url, std::optional<std::string> baseURL) {
  // A newer pending load replaces an earlier one.
  pendingLoad_.emplace(std::move(url), std::move(baseURL));
}

void SLXCoreAppFrame::loadPendingIfNeeded() {
  if (!pendingLoad_) return;
  auto [url, base] = std::move(*pendingLoad_);
  // It is cleared before loading, so the URL loads once and later calls do nothing until
  // setPendingLoad is called again; no extra headers are sent.
  pendingLoad_.reset();
  loadPage(url, base, Json());
}
