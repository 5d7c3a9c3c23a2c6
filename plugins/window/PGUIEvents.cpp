// Window events pages listen to, and the back key.
#include "plugins/window/PGUI.h"

#include <cmath>

#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/Strings.h"

// For example, "close" gives "handleWebviewEvent_close:".
std::string PGUI::handlerSelector(const std::string& eventName) {
  return "handleWebviewEvent_" + eventName + ":";
}

// Built once, on first call. eventNamed hands out pointers into this const static vector, and
// observers keep those pointers, so entries must stay put for the life of the program. Entries
// giving only a name and notification keys rely on WindowEvent's defaults for delivery and
// argument builder.
const std::vector<PGUI::WindowEvent>& PGUI::eventTable() {
  using N = const ns::Notification&;
  using W = const SLXCoreAppFrame&;
  static const std::vector<WindowEvent> table = {
      {g_slx_string_close, {SLXCoreAppFrameDidCloseNotificationKey}},
      {g_slx_string_loaded, {SLXCoreAppFrameDidLoadNotificationKey}},
      {g_slx_string_titleUpdate,
       {SLXCoreAppFrameTitleUpdaedNotificationKey},
       Delivery::Generic,
       [](W window, N) {
         // Title updates carry the window's document title under the title key.
         return Json{{g_slx_string_title, window.docTitle()}};
       }},
      {g_slx_string_loading, {SLXCoreAppFrameWillLoadNotificationKey}},
      {g_slx_string_failed, {SLXCoreAppFrameLoadFailedNotificationKey}},
      {g_slx_string_show, {SLXCoreAppFrameShowNotificationKey}},
      {g_slx_string_hide, {SLXCoreAppFrameHideNotificationKey}},
      {g_slx_string_popGesture,
       {SLXCoreAppFramePopGestureStartNotificationKey, SLXCoreAppFramePopGestureMoveNotificationKey,
        SLXCoreAppFramePopGestureEndNotificationKey},
       Delivery::Generic,
       [](W window, N note) {
         // One event name watches the start, move and end gesture notifications. Each carries the
         // notification's own info, or an empty object, plus the window's descriptor under
         // private_args.
         Json args = note.userInfo.is_object() ? note.userInfo : Json::object();
         args["private_args"] = window.descriptor();
         return args;
       }},
      {g_slx_string_maskClick, {SLXCoreAppFrameMaskClickNotificationKey}},
      {g_slx_string_recovery, {SLXCoreAppFrameRecoveryEventName}},
      {g_slx_string_slideBounce,
       {SLXCoreAppFrameSlideBounceNotificationKey},
       Delivery::Generic,
       [](W, N note) { return note.userInfo.is_object() ? note.userInfo : Json(); }},
      {g_slx_string_selectchanged, {H5CoreWebviewGroupSelectchanged}, Delivery::Selection},
      {g_slx_string_rendered, {SLXCoreAppFrameRenderedNotificationKey}},
      {g_slx_string_resize,
       {SLXCoreAppFrameResizeNotificationKey},
       Delivery::Generic,
       [](W window, N) {
         // The size reported is that of the web view, not of the window's outer view.
         const cg::Rect frame = window.webEngine()->webview()->frame();
         return Json{{g_slx_string_width, frame.size.width},
                     {g_slx_string_height, frame.size.height}};
       }},
      {g_slx_string_rendering, {SLXCoreAppFrameRenderingNotificationKey}},
      {g_slx_string_progresschange,
       {SLXCoreAppFrameProgressChangeNotificationKey},
       Delivery::Progress},
      {g_slx_string_pullToRefresh, {SLXCoreAppFrameRefreshTableHeaderEndNotificationKey}},
      {g_slx_string_searchInputChanged,
       {SLXCoreAppFrameTitleNViewSearchInputChangedNotificationKey},
       Delivery::SearchInput},
      {g_slx_string_searchInputConfirmed,
       {SLXCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey},
       Delivery::SearchInput},
      {g_slx_string_searchInputClicked,
       {SLXCoreAppFrameTitleNViewSearchInputClickedNotificationKey},
       Delivery::SearchInput},
      {g_slx_string_searchInputFocusChanged,
       {SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey},
       Delivery::SearchInput},
  };
  return table;
}

namespace {

// Does a linear search by exact name. A non-string name finds nothing, so the caller falls through
// to the key-event check.
const PGUI::WindowEvent* eventNamed(const Json& name) {
  if (!name.is_string()) return nullptr;
  for (const auto& event : PGUI::eventTable()) {
    if (event.name == name.get<std::string>()) return &event;
  }
  return nullptr;
}

// Only the back event counts as a key event; it is kept outside the notification table.
bool isKeyEvent(const Json& name) { return name == g_slx_string_back; }

}  // namespace

// The payload is [window id, [event name]]. Each add appends the id again, so duplicates are kept.
// Observers are registered only when an event name's list is first created, giving one observer
// set per name however many windows listen. The list stays in the map even after it empties, so a
// later add never registers a second set.
void PGUI::JSWindow_addEventListener(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& name = omvi::core::Argument::element(payload[1], 0);
  if (const WindowEvent* event = eventNamed(name)) {
    const auto id = omvi::core::Argument::text(payload[0]);
    if (!id) return;
    auto [list, created] = eventListeners_.try_emplace(event->name);
    list->second.push_back(*id);
    if (!created) return;
    // The observer holds a weak pointer, so it never keeps the plug-in alive. Once the plug-in is
    // gone, a notification does nothing.
    std::weak_ptr<PGUI> weak = std::static_pointer_cast<PGUI>(shared_from_this());
    for (const auto& notification : event->notifications) {
      observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
          notification,
          [weak, event](const ns::Notification& note) {
            if (auto self = weak.lock()) self->handleWebviewEvent(*event, note);
          },
          this));
    }
    return;
  }
  // The plug-in becomes a key delegate of the calling page. If the page has loaded, the back count
  // rises now; otherwise the rise waits for handleWebviewLoaded.
  if (isKeyEvent(name)) {
    auto page = JSFrameContext();
    if (!page) return;
    page->keyEventDelegate()->addDelegate(shared_from_this());
    if (page->isLoaded()) {
      keyEventCountsMade_ = true;
      ++keyEventCounts_[name.get<std::string>()];
    } else {
      addJsBackKeyHandleAfterLoad_ = true;
    }
  }
}

void PGUI::JSWindow_removeEventLisenter(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& name = omvi::core::Argument::element(payload[1], 0);
  if (!name.is_string()) return;
  // A back count of one or less is dropped entirely. Back events with a count return here without
  // touching the window lists.
  if (isKeyEvent(name)) {
    if (auto count = keyEventCounts_.find(name.get<std::string>());
        count != keyEventCounts_.end()) {
      if (count->second <= 1) keyEventCounts_.erase(count);
      return;
    }
  }
  auto list = eventListeners_.find(name.get<std::string>());
  const auto id = omvi::core::Argument::text(payload[0]);
  if (list == eventListeners_.end() || !id) return;
  // std::erase removes every copy of the id, so one remove undoes any number of duplicate adds.
  std::erase(list->second, *id);
}

void PGUI::sendEvent(const std::string& callbackId, const std::string& eventName,
                     const Json& args) {
  Json message = {{"evt", eventName}};
  // args is left out when it is null or an empty object. An empty array is still sent.
  if (!args.is_null() && !(args.is_object() && args.empty())) message["args"] = args;
  toSucessCallback_withJSON_keepCallback(callbackId, message, true);
}

// Listener ids are group ids for Selection delivery and window ids for the other routes. Each
// route finds the callback id in a different hash.
void PGUI::handleWebviewEvent(const WindowEvent& event, const ns::Notification& notification) {
  auto listeners = eventListeners_.find(event.name);
  auto page = JSFrameContext();
  auto app = appContext();
  if (listeners == eventListeners_.end() || !page || !app) return;
  // A copy: a page's answer may change the list.
  const std::vector<std::string> ids = listeners->second;
  switch (event.delivery) {
    // The group id comes from userInfo.id and the index from userInfo.page. The callback sits in
    // the calling page's hash under the group id, where createGroup stores it.
    case Delivery::Selection: {
      const Json& info = notification.userInfo;
      const Json group = info.is_object() ? info.value(g_slx_string_id, Json()) : Json();
      if (!group.is_string()) return;
      const Json index = info.value("page", Json());
      for (const auto& id : ids) {
        if (id != group.get<std::string>()) continue;
        auto callback = page->callBackHash().find(id);
        if (callback == page->callBackHash().end()) continue;
        sendEvent(callback->second, event.name, Json{{"selectIndex", index}});
      }
      return;
    }
    case Delivery::SearchInput: {
      // Here the notification object is a Json object, and NwindowId names the window that raised
      // the event.
      auto object = std::static_pointer_cast<Json>(notification.object);
      if (!object || !object->is_object()) return;
      const Json windowId = object->value("NwindowId", Json());
      auto window = windowId.is_string()
                        ? app->appWindow()->getFrameByID(windowId.get<std::string>())
                        : nullptr;
      if (!window) return;
      const bool focusEvent = event.name == g_slx_string_searchInputFocusChanged;
      // Focus is true only when the value is the string "true", so a JSON true gives false. Text
      // defaults to "".
      const Json args = focusEvent ? Json{{"focus", object->value("focus", Json()) == "true"}}
                                   : Json{{g_slx_string_text, object->value("text", Json(""))}};
      for (const auto& id : ids) {
        if (id != window->frameID()) continue;
        // The callback is looked up in the target window's hash under the calling page's frame id,
        // which is the key setcallbackid writes.
        auto callback = window->callBackHash().find(page->frameID());
        if (callback != window->callBackHash().end()) sendEvent(callback->second, event.name, args);
      }
      return;
    }
    case Delivery::Progress:
    case Delivery::Generic: {
      auto window = std::static_pointer_cast<SLXCoreAppFrame>(notification.object);
      // Only the windows of this page's own app.
      if (!window || window->appContext() != app) return;
      Json args;
      if (event.delivery == Delivery::Progress) {
        const Json progress = notification.userInfo.is_object()
                                  ? notification.userInfo.value("progress", Json())
                                  : Json();
        // Whole per cents stay whole: 0.42 arrives as 42.
        const double percent = progress.is_number() ? progress.get<double>() * 100 : 0;
        // Rounding to six decimals clears floating-point noise. For example, 0.29 times 100 is
        // 28.999999999999996, which rounds to 29. A missing or non-number progress gives 0.
        args = Json{{"progress", std::round(percent * 1e6) / 1e6}};
      } else if (event.args) {
        args = event.args(*window, notification);
      }
      for (const auto& id : ids) {
        if (id != window->frameID()) continue;
        auto callback = window->callBackHash().find(page->frameID());
        if (callback != window->callBackHash().end()) sendEvent(callback->second, event.name, args);
      }
      return;
    }
  }
}

bool PGUI::canHandleKeyEvent(const std::string& eventName) {
  auto count = keyEventCounts_.find(eventName);
  // A back-key add made before load already counts through the pending flag, before any count
  // exists.
  return (count != keyEventCounts_.end() && count->second > 0) || addJsBackKeyHandleAfterLoad_;
}

bool PGUI::handleKeyEvent(int keyType, const Json&) {
  // Back keys are handled only once a count has been made at least once; other key types always
  // pass through.
  if (!keyEventCountsMade_ || keyType != kKeyTypeBack) return false;
  if (!canHandleKeyEvent(g_slx_string_back)) return false;
  auto page = JSFrameContext();
  if (!page) return false;
  // The callback is found in the page's own hash under its own frame id, which is set when the
  // page calls setcallbackid on itself.
  auto callback = page->callBackHash().find(page->frameID());
  if (callback != page->callBackHash().end()) {
    sendEvent(callback->second, g_slx_string_back,
              Json{{"keyType", g_slx_string_backbutton}, {"keyCode", ""}});
  }
  // The key counts as handled even when no callback is found.
  return true;
}

void PGUI::handleWebviewLoaded() {
  // Each load resets the back count to zero, so adds made by an earlier document stop counting.
  if (auto count = keyEventCounts_.find(g_slx_string_back); count != keyEventCounts_.end()) {
    count->second = 0;
  }
  // An add that arrived before load now becomes a count of one, and the pending flag is cleared
  // either way.
  if (addJsBackKeyHandleAfterLoad_) {
    keyEventCountsMade_ = true;
    ++keyEventCounts_[g_slx_string_back];
  }
  addJsBackKeyHandleAfterLoad_ = false;
}

std::optional<int> PGUI::keyEventCount(const std::string& eventName) const {
  auto count = keyEventCounts_.find(eventName);
  // No entry gives nullopt, while a count reset by a load gives 0.
  return count == keyEventCounts_.end() ? std::nullopt : std::optional<int>(count->second);
}

void PGUI::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  PGPlugin::onAppFrameWillClose(frame);
}
