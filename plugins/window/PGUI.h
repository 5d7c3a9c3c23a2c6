#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Orientation.h"
#include "runtime/core/KeyEventDelegate.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXCoreAnimation.h"

class PGMethod;
class PGNativeView;
class SLXCoreAppFrame;
class SLXNView;

// The plug-in behind the page features "UI", "NWindow" and "WebviewGroup": windows (web-view
// pages) are created, shown, hidden, closed, loaded and scripted through the app's window
// manager. Pages call one of three dispatchers with [type, operation, payload]; for windows the
// payload is [window id, operation arguments]. Each dispatcher serves only its own table of
// page operations; anything else answers NO or nil, never an error. Main thread, except
// evalJSSync, which waits for the main thread from the page's script thread.
class PGUI : public PGPlugin, public SLXCoreAnimationDelegate, public omvi::core::KeyEventDelegate {
 public:
  // A window event pages listen to: its name, the notifications that raise it, and how it
  // reaches the page. The handler's selector is "handleWebviewEvent_" + name + ":".
  enum class Delivery { Generic, Progress, Selection, SearchInput };
  struct WindowEvent {
    std::string name;
    std::vector<std::string> notifications;
    Delivery delivery = Delivery::Generic;
    // The event's arguments from the window and the notification; none when empty or null.
    std::function<Json(const SLXCoreAppFrame& window, const ns::Notification& notification)> args{};
  };
  // Built once, when the class registers.
  static const std::vector<WindowEvent>& eventTable();
  static std::string handlerSelector(const std::string& eventName);

  static void registerClass();
  ~PGUI() override;

  // Asynchronous: YES when the operation (or the native view's operation) was sent.
  objc::Id execMethod(const std::shared_ptr<PGMethod>& command);
  // Synchronous: the operation's answer (script text); nil for an unknown one.
  objc::Id syncExecMethod(const std::shared_ptr<PGMethod>& command);
  // arguments[2] a page operation's whole selector, arguments[3] its argument.
  objc::Id NViewsyncExecMethod(const std::shared_ptr<PGMethod>& command);

  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  bool runsOnMainThread(const std::string& operation) const override;
  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;

  // omvi::core::KeyEventDelegate: the back key reaches the page when it listens to it.
  bool canHandleKeyEvent(const std::string& eventName) override;
  bool handleKeyEvent(int keyType, const Json& args) override;
  void handleWebviewLoaded() override;
  bool addJsBackKeyHandleAfterLoad() const { return addJsBackKeyHandleAfterLoad_; }
  // The listen count of a key event; none when there is none.
  std::optional<int> keyEventCount(const std::string& eventName) const;
  // Delivers one window event to this page.
  void handleWebviewEvent(const WindowEvent& event, const ns::Notification& notification);

  // SLXCoreAnimationDelegate
  void animationDidEnd(bool finished, const std::string& context) override;
  void webViewAnimationDidEnd(const std::string& webviewId, const std::string& viewUUID,
                              bool finished, const std::string& context) override;

  // The page-facing form of a window: {"uuid", "id", "extras"}.
  static Json warp(const std::string& uuid, const std::optional<std::string>& name,
                   const Json& extras);

  // A drag of the window manager ended with `action`: 2 shows the window, 3 hides it, 4 closes
  // it.
  void drag_view_doAction(const std::shared_ptr<SLXCoreAppFrame>& view, int action);

  // What getSafeAreaInsets reads, and its answer {"top", "left", "bottom", "right", "deviceTop",
  // "deviceLeft", "deviceBottom", "deviceRight"}: how far the web view reaches past the safe
  // area, and the device insets used.
  struct SafeAreaState {
    ui::InterfaceOrientation orientation = ui::InterfaceOrientation::Portrait;
    ui::EdgeInsets windowInsets;
    // iOS 11 or later.
    bool modernSystem = true;
    bool pad = false;
    bool appendsStatusbarHeight = false;
    cg::Rect screenBounds;
    // The web view in window coordinates.
    cg::Rect webFrame;
  };
  static Json safeAreaInsets(const SafeAreaState& state);

  using AsyncOperation = void (PGUI::*)(const Json& payload);
  using SyncOperation = std::optional<std::string> (PGUI::*)(const Json& payload);

 private:
  // Window creation.
  void JSWindow_NWindow(const Json& payload);
  void JSWindow_createView(const Json& payload);
  std::optional<std::string> getViewInstance(const std::string& type) const;
  // The capture view of show, hide and close options: extras["capture"]["__uuid__"].
  std::shared_ptr<PGNativeView> captureView(const Json& extras) const;
  std::shared_ptr<SLXCoreAppFrame> createWindow(const Json& payload, bool immediatelyLoad);
  // Display.
  void JSWindow_show(const Json& payload);
  void JSWindow_showBehind(const Json& payload);
  void JSWindow_hide(const Json& payload);
  void JSWindow_close(const Json& payload);
  void JSWindow_setVisible(const Json& payload);
  void JSWindow_setContentVisible(const Json& payload);
  void JSWindow_clear(const Json& payload);
  void JSWindow_startAnimation(const Json& payload);
  void JSWindow_drag(const Json& payload);
  std::optional<std::string> JSWindow_Sync_isVisible(const Json& payload);
  // Content and loading.
  void JSWindow_load(const Json& payload);
  void JSWindow_loadData(const Json& payload);
  void JSWindow_reload(const Json& payload);
  void JSWindow_stop(const Json& payload);
  void JSWindow_back(const Json& payload);
  void JSWindow_forward(const Json& payload);
  void JSWindow_canBack(const Json& payload);
  void JSWindow_canForward(const Json& payload);
  void JSWindow_evalJS(const Json& payload);
  std::optional<std::string> JSWindow_Sync_evalJSSync(const Json& payload);
  void JSWindow_setCssText(const Json& payload);
  void JSWindow_setCssFile(const Json& payload);
  void JSWindow_appendPreloadJsFile(const Json& payload);
  void JSWindow_setPreloadJsFile(const Json& payload);
  void JSWindow_overrideUrlLoading(const Json& payload);
  void JSWindow_overrideResourceRequest(const Json& payload);
  void JSWindow_setBounce(const Json& payload);
  void JSWindow_resetBounce(const Json& payload);
  void JSWindow_beginPullToRefresh(const Json& payload);
  void JSWindow_endPullToRefresh(const Json& payload);
  void JSWindow_setPullToRefresh(const Json& payload);
  void JSWindow_postMessageToOmviNView(const Json& payload);
  std::optional<std::string> JSWindow_Sync___callNativeModuleSync(const Json& payload);
  void JSWindow_checkRenderedContent(const Json& payload);
  void JSWindow_test(const Json& payload);
  std::optional<std::string> JSWindow_Sync_needTouchEvent(const Json& payload);
  // Queries and events.
  std::optional<std::string> JSWindow_Sync_getTopWebview(const Json& payload);
  std::optional<std::string> JSWindow_Sync_enumWindow(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getLaunchWebview(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getSecondWebview(const Json& payload);
  std::optional<std::string> JSWindow_Sync_currentWebview(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getSelfWindow(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getOption(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getUrl(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getTitle(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getDisplayWebview(const Json& payload);
  std::optional<std::string> JSWindow_Sync_findWindowByName(const Json& payload);
  std::optional<std::string> JSWindow_Sync_opener(const Json& payload);
  std::optional<std::string> JSWindow_Sync_opened(const Json& payload);
  std::optional<std::string> JSWindow_Sync_parent(const Json& payload);
  std::optional<std::string> JSWindow_Sync_children(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getSafeAreaInsets(const Json& payload);
  std::optional<std::string> JSWindow_Sync_isFullScreen(const Json& payload);
  void JSWindow_getMetrics(const Json& payload);
  void JSWindow_setFavoriteOptions(const Json& payload);
  void JSWindow_setShareOptions(const Json& payload);
  // Asynchronous by name, yet they answer: only NViewsyncExecMethod hands the answer back.
  std::optional<std::string> JSWindow_getFavoriteOptions(const Json& payload);
  std::optional<std::string> JSWindow_getShareOptions(const Json& payload);
  void JSWindow_setcallbackid(const Json& payload);
  void JSWindow_addEventListener(const Json& payload);
  void JSWindow_removeEventLisenter(const Json& payload);
  void sendEvent(const std::string& callbackId, const std::string& eventName, const Json& args);
  // Layout, child views and groups.
  void JSWindow_setOption(const Json& payload);
  void JSWindow_setSoftinputTemporary(const Json& payload);
  void JSWindow_updateSubNViews(const Json& payload);
  void JSWindow_append(const Json& payload);
  void JSWindow_remove(const Json& payload);
  void JSWindow_appendNativeView(const Json& payload);
  void JSWindow_removeNativeView(const Json& payload);
  void JSWindow_removeFromParent(const Json& payload);
  std::optional<std::string> JSWindow_findViewById(const Json& payload);
  void JSWindow_createGroup(const Json& payload);
  void JSWindow_setSelectIndex(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getSubNViews(const Json& payload);
  void removeChild(const Json& payload, std::size_t position);
  // The native view a feature's plug-in knows by `nativeId` ("__getNativeViewById:").
  std::shared_ptr<PGNativeView> nativeViewOfFeature(const Json& feature,
                                                    const std::string& nativeId) const;
  // Title bar. The button operations share one routine; codes: 1 badge, 2 remove badge, 3 show
  // red dot, 4 hide red dot, 5 style.
  void titleNViewButtonCom(const Json& payload, int action);
  void JSWindow_setTitleNViewButtonStyle(const Json& payload);
  void JSWindow_setTitleNViewButtonBadge(const Json& payload);
  void JSWindow_removeTitleNViewButtonBadge(const Json& payload);
  void JSWindow_showTitleNViewButtonRedDot(const Json& payload);
  void JSWindow_hideTitleNViewButtonRedDot(const Json& payload);
  void JSWindow_setTitleNViewSearchInputFocus(const Json& payload);
  void JSWindow_setTitleNViewSearchInputText(const Json& payload);
  std::optional<std::string> JSWindow_Sync_getTitleNViewSearchInputText(const Json& payload);

  static const std::map<std::string, AsyncOperation>& asyncOperations();
  static const std::map<std::string, SyncOperation>& syncOperations();
  // A synchronous sub-operation, on the main thread unless it waits for it itself; nothing for a
  // name that is none.
  std::optional<std::string> runSyncOperation(const std::string& name, const Json& payload);
  static const std::map<std::string, SyncOperation>& answeringAsyncOperations();
  std::optional<std::string> descriptorOf(const std::shared_ptr<SLXCoreAppFrame>& frame) const;
  // The window of a streamed app by getFrameByID; nullptr otherwise.
  std::shared_ptr<SLXCoreAppFrame> streamWindow(const Json& id) const;

  std::shared_ptr<SLXCoreAppFrame> window(const Json& id) const;
  std::shared_ptr<SLXCoreAppFrame> windowNamed(const Json& name) const;
  std::shared_ptr<SLXCoreAppFrame> targetPage(const Json& name) const;
  void animatedShow(const std::shared_ptr<SLXCoreAppFrame>& frame, const std::string& anitype,
                    double duration, const std::shared_ptr<SLXCoreAppFrame>& assign,
                    const std::string& callbackId);
  void hideOrClose(const Json& payload, bool close);
  void handleOverrideUrlLoading(const ns::Notification& notification);
  void JSWindowRefreshEnd(const ns::Notification& notification);
  std::weak_ptr<SLXCoreAnimationDelegate> asDelegate();

  std::map<std::string, std::shared_ptr<SLXNView>> m_pWindowAppendView;
  std::map<std::string, std::vector<std::string>> m_pRefeshCBTrack;
  std::map<std::string, std::string> overrideUrlListeners_;
  std::vector<ns::NotificationCenter::Token> observers_;
  // Event name -> the window ids listened to, once per listen.
  std::map<std::string, std::vector<std::string>> eventListeners_;
  std::map<std::string, int> keyEventCounts_;
  bool keyEventCountsMade_ = false;
  bool addJsBackKeyHandleAfterLoad_ = false;
  bool observesOverride_ = false;
  bool observesRefresh_ = false;
};
