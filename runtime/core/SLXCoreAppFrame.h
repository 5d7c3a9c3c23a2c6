#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"
#include "runtime/core/WebEngine.h"

namespace ui {
class View;
}

class H5MultiDelegate;
class PGPlugin;
namespace omvi::core {
class CoreApp;
class PageObserver;
class TitleNView;
}  // namespace omvi::core

// One page of an app (a web-view window): its ids, the extras and options pages gave it, its
// web engine and view, the plug-in instances the page created (one per plug-in class), and the
// callbacks it is waiting for. Kinds the runtime assigns: `kind` 0 for the launch page, 1 for the
// app's direct page, 2 for other windows, 4 for a native-rendered page (with an
// `nviewInstanceId`); `belongTo` 1 for pages of the app window. Main thread, except the callback
// methods (toCallback, reopenCallbacks, isCallbackClosed), which any thread may call.
class SLXCoreAppFrame : public objc::Object, public omvi::core::WebEngineDelegate {
 public:
  static constexpr int kKindLaunch = 0;
  static constexpr int kKindDirectPage = 1;
  static constexpr int kKindNormal = 2;
  static constexpr int kKindNativeRendered = 4;
  static constexpr int kBelongToAppWindow = 1;

  // Made through omvi::core::CoreApp::createFrame.
  static std::shared_ptr<SLXCoreAppFrame> create(std::string frameID,
                                                 const std::shared_ptr<omvi::core::CoreApp>& app);
  SLXCoreAppFrame(std::string frameID, const std::shared_ptr<omvi::core::CoreApp>& app);
  ~SLXCoreAppFrame() override;

  // Ids: the uuid the runtime gave, and the name the page gave (none when absent).
  const std::string& frameID() const { return frameID_; }
  const std::optional<std::string>& viewName() const { return viewName_; }
  void setViewName(std::optional<std::string> name) { viewName_ = std::move(name); }

  // The extras of the page that opened it.
  const Json& userData() const { return userData_; }
  void setUserData(Json userData) { userData_ = std::move(userData); }
  // A listening page's frame id -> its callback id.
  std::map<std::string, std::string>& callBackHash() { return callBackHash_; }
  int belongTo() const { return belongTo_; }
  void setBelongTo(int value) { belongTo_ = value; }
  int kind() const { return kind_; }
  void setKind(int value) { kind_ = value; }
  const std::optional<std::string>& parent() const { return parent_; }
  void setParent(std::optional<std::string> id) { parent_ = std::move(id); }
  const std::optional<std::string>& opener() const { return opener_; }
  void setOpener(std::optional<std::string> id) { opener_ = std::move(id); }
  // The window's options are its styles.
  const Json& options() const { return styles_; }
  void setOptions(Json options) { setStyles(std::move(options)); }
  // Default animation duration, seconds.
  double duration() const { return duration_; }
  void setDuration(double seconds) { duration_ = seconds; }

  // The instance of a native-rendered page's module; none for web pages.
  const std::optional<std::string>& nviewInstanceId() const { return nviewInstanceId_; }
  void setNviewInstanceId(std::optional<std::string> id) { nviewInstanceId_ = std::move(id); }

  // Where the window sits and how it looks: "top", "left", "width", "height", "bottom",
  // "right", "margin" (CSS lengths), "opacity" and "background" (a CSS colour).
  const Json& styles() const { return styles_; }
  void setStyles(Json styles);
  // The window's current styles, as a page reads them back.
  Json bulidJSOption() const { return styles_; }
  // The page-facing form of the window: {"uuid", "id", "extras"}.
  Json descriptor() const;
  // Places the view in a window of `bounds` by the styles.
  void layoutInWindow(const cg::Rect& bounds);
  // The rectangle `styles` give a view inside `bounds`.
  static cg::Rect rectForStyles(const Json& styles, const cg::Rect& bounds);
  // Moves the view, animated over `duration`, to the rectangle its styles give in `bounds`.
  void NWindowShowSetOptionAnimationDestLayoutRect(const cg::Rect& bounds);

  // Child views: windows, web-view groups, "UI" views and native views shown inside this
  // window, by the key they were appended with. A child window's `parent` is this window. A
  // child window whose styles say "position": "dock" takes the edge its "dock" names ("top",
  // "bottom", "left" or "right"; "top" otherwise) from the web view, as tall (or wide) as its
  // styles say; other child windows and groups are placed by their styles; views keep their own
  // frames. Answers whether the child is now in the window.
  bool appendNView(const objc::Id& child, const std::string& key);
  // Takes the child out; false when there is no such child.
  bool removedNViewById(const std::string& key);
  bool removedNView(const objc::Id& child);
  // Puts a child window in (appending it when it is not a child yet); `replace` places every
  // child again, else only this one is placed.
  void setNViewSuperView(const std::shared_ptr<SLXCoreAppFrame>& child, bool replace);
  // Places the title bar, the docked children, the web view and the other children again.
  void layoutChildren();
  void layoutApplyOptions() { layoutChildren(); }
  void setNeedsLayout() { layoutChildren(); }
  void layoutNView(const objc::Id& child);
  std::vector<objc::Id> allSubNViews() const;
  // The view of a child object (window, group, "UI" view or native view); nullptr otherwise.
  static std::shared_ptr<ui::View> viewOfNView(const objc::Id& child);
  // How the page wants the soft keyboard handled for a while ({"mode", ...}; the page's).
  void setSoftinputTemporary(const Json& options) { softinputTemporary_ = options; }
  const Json& softinputTemporary() const { return softinputTemporary_; }
  // [{"id": child key, "styles": {...}}, ...]: new styles for child windows and groups, and
  // "setStyle" for "UI" views.
  void updateSubNViews(const Json& list);

  // The title bar the styles' "titleNView" asks for ({"title", "buttons": [{"text"}], "search":
  // {"placeholder"}}); nullptr without one. Its operations take [window id, {"index": n, ...}]
  // for buttons ("text" and "color" for the style, "text" for the badge) and [window id, text
  // or boolean] for the search input; a missing bar, button or input does nothing.
  const std::shared_ptr<omvi::core::TitleNView>& titleNView() const { return titleNView_; }
  void setTitleNViewButtonStyle(const Json& payload);
  void setTitleNViewButtonBadge(const Json& payload);
  void removeTitleNViewButtonBadge(const Json& payload);
  void showTitleNViewButtonRedDot(const Json& payload);
  void hideTitleNViewButtonRedDot(const Json& payload);
  void setTitleNViewSearchInputFocus(const Json& payload);
  void setTitleNViewSearchInputText(const Json& payload);
  std::string getTitleNViewSearchInputText(const Json& payload) const;

  // Those told of key events (omvi::core::KeyEventDelegate), such as the back key.
  const std::shared_ptr<H5MultiDelegate>& keyEventDelegate() const { return keyEventDelegate_; }
  // Offers the key to the delegates in order; whether one took it.
  bool offerKeyEvent(int keyType, const Json& args);

  // A window made without loading keeps its URL until it is first shown in a group.
  void setPendingLoad(std::string url, std::optional<std::string> baseURL);
  void loadPendingIfNeeded();
  // While set, the window keeps its place whatever its parent does.
  bool preventLayout() const { return preventLayout_; }
  void setPreventLayout(bool prevent) { preventLayout_ = prevent; }
  void setNeedsDisplay();

  std::shared_ptr<omvi::core::CoreApp> appContext() const { return app_.lock(); }
  const std::shared_ptr<omvi::core::WebEngine>& webEngine() const { return webEngine_; }
  // The page's view in the app window; the web view fills it.
  const std::shared_ptr<ui::View>& view() const { return view_; }

  bool isLoaded() const { return webEngine_->isLoaded(); }
  // The window's first load is under way.
  bool isFirstLoading() const { return webEngine_->isLoading() && !everLoaded_; }
  const std::string& docTitle() const { return webEngine_->title(); }
  bool isClosing() const { return closing_; }
  // The current page's URL, and its folder (ending with "/").
  std::string currenLocationHref() const { return webEngine_->URL(); }
  std::string baseURL() const;
  // Where the web view lies in the window's view: below a title bar, beside docked windows.
  cg::Rect getContentRect() const;

  // Content.
  void loadPage(const std::string& url, const std::optional<std::string>& baseURL,
                const Json& additionalHttpHeaders);
  void loadData(const std::string& data, const std::string& mimeType,
                const std::string& textEncodingName, const std::optional<std::string>& baseURL);
  void reload();
  // A fresh web view in place of the old one, nothing loaded.
  void rebulidWebViewWithOptions(const Json& options);
  // Style sheets and preload scripts: files are read through the sandbox policy, and a file a
  // page may not read is left out.
  void setCssText(const std::string& text) { cssText_ = text; }
  void setCssFile(const std::string& path);
  const std::string& cssText() const { return cssText_; }
  void appendPreloadJsFile(const std::string& path);
  void setPreloadJsFile(const std::string& path);
  // The URL override of the page's own navigations (omvi::core::WebEngine::setUrlOverride).
  void overrideUrlLoading(const Json& options) { webEngine_->setUrlOverride(options); }
  // Bounce of the web view's scrolling; the style is the page's.
  void setBounce(const Json& style);
  void resetBounce();
  // {"support": bool (default true)} turns pull to refresh on or off.
  void setPullToRefresh(const Json& options);
  void beginPullToRefresh(const Json& options);
  void endPullToRefresh(const Json& options);
  // A message from another page to this native-rendered page: handed to its module as a script.
  void fireNViewMessage(const Json& message, const std::shared_ptr<SLXCoreAppFrame>& from);
  void test(const Json& value) { (void)value; }
  void needTouchEvent() {}
  void evaluateJavaScript(const std::string& script,
                          omvi::core::WebEngine::Completion completion = nullptr);
  void evaluatingJavaScriptAndFetchCommand(const std::string& script);
  // The same for a script that hands a message to the page's listener under `callbackId`: page
  // observers count it as an answer that keeps that callback. Main thread.
  void evaluateForCallback(const std::string& callbackId, const std::string& script);

  // The page's instance of a plug-in class, made (initWithWebView, onCreate, and onAppStarted
  // when the app runs) on first use; nullptr when the class is unknown, not a plug-in, or its
  // initialiser refuses.
  std::shared_ptr<PGPlugin> getPluginInstance(const std::string& className);
  std::shared_ptr<PGPlugin> existingPluginInstance(const std::string& className) const;
  std::vector<std::shared_ptr<PGPlugin>> pluginInstances() const;

  // An answer to one of the page's callbacks, from any thread: delivered on the main thread, in
  // the order given. A callback answered without keep-callback is closed: later answers to it
  // are dropped (and logged) until a new call of the page names it again. Calls in flight under
  // one id each get their own answers: the id closes with the last answer of the last of them. Only
  // the latest kMaxClosedCallbacks closed ids are remembered, so a page's memory does not grow with
  // its calls. `result` is JSON text (parsed here, once) or the JSON itself.
  void toCallback(const std::string& callbackId, const std::string& result);
  void toCallback(const std::string& callbackId, Json result);
  // The same answer written as JSON text by `write` (which appends it to its argument), for
  // answers too large to build as a Json first: the observers get it written once, straight
  // into what they keep (omvi::core::PageObserver::pageDidReceiveWrittenCallback). `keepCallback`
  // is the answer's own; `sizeHint` about its length, or that of the longest answer still to come
  // on a kept callback, so that growing answers fit in what the first one reserved. Main thread;
  // `write` is called before this returns.
  void toCallbackWritten(const std::string& callbackId, bool keepCallback, std::size_t sizeHint,
                         const std::function<void(std::string&)>& write);
  // A last answer already written as JSON text, on any thread: large answers are escaped where
  // they were made, and the main thread only hands the text on.
  void toCallbackText(const std::string& callbackId, std::string resultText);
  // A call of the page names `callbackId` (PGMethod::callbackId): it may be answered again, one
  // more call is in flight under it, and the page observers hear it. Any thread.
  void openCallback(const std::string& callbackId);
  // A call under `callbackId` ends without a last answer (its reply was dismissed or dropped):
  // it no longer holds the id open. Any thread.
  void callbackCallEnded(const std::string& callbackId);
  // As callbackCallEnded, for a reply ended on purpose; the page observers hear it
  // (pageDidDismissCallback) on the main thread. Any thread.
  void dismissCallback(const std::string& callbackId);
  static constexpr std::size_t kMaxClosedCallbacks = 4096;
  bool isCallbackClosed(const std::string& callbackId) const;
  // A reply to `callbackId` (omvi::core::PageCallback) was dropped unanswered by the operation
  // `call`: logged, and the page observers hear it (pageDidDropCallback) on the main thread, unless
  // the page is closing or the callback was answered another way. Any thread.
  void dropCallback(const std::string& callbackId, const std::string& call);
  // Two halves of one split reply to `callbackId` (omvi::core::SplitReply) fired for the operation
  // `call`, so one of their answers is lost: logged, and the page observers hear it
  // (pageDidAnswerTwice) on the main thread, unless the page is closing. Any thread.
  void reportSecondAnswer(const std::string& callbackId, const std::string& call);

  // Closes the page: its plug-ins hear onAppFrameWillClose and onDestroy and are dropped, the view
  // leaves the app window, SLXCoreAppFrameDidCloseNotificationKey is posted. Once only.
  void close();

  // omvi::core::WebEngineDelegate
  void webEngineDidStartLoad(omvi::core::WebEngine& engine) override;
  void webEngineDidFinishLoad(omvi::core::WebEngine& engine) override;
  void webEngineDidFailLoad(omvi::core::WebEngine& engine, const ns::Error& error) override;
  void webEngineDidEvaluateScript(omvi::core::WebEngine& engine,
                                  const std::string& script) override;
  void webEngineDidChangeProgress(omvi::core::WebEngine& engine, double progress) override;
  void webEngineDidInterceptURL(omvi::core::WebEngine& engine, const std::string& url) override;
  void webEngineDidPullToRefresh(omvi::core::WebEngine& engine) override;

  // Options a streamed app's pages keep on the window for favourites and sharing; null when
  // none.
  const Json& mFavoriteOptions() const { return favoriteOptions_; }
  void setFavoriteOptions(Json options) { favoriteOptions_ = std::move(options); }
  const Json& mShareOptions() const { return shareOptions_; }
  void setShareOptions(Json options) { shareOptions_ = std::move(options); }

  // Whether the page's title bar grows by the status bar's height.
  bool isTitleNViewAppendStatusbarHeight() const { return titleNViewAppendsStatusbarHeight_; }
  void setTitleNViewAppendStatusbarHeight(bool appends) {
    titleNViewAppendsStatusbarHeight_ = appends;
  }

 private:
  using ReplyFaultHeard = void (omvi::core::PageObserver::*)(SLXCoreAppFrame&, const std::string&,
                                                             const std::string&);
  // Logs `call` + `what` and tells the page observers through `heard`, on the main thread,
  // unless the page is closing by then.
  void reportReplyFault(const std::string& callbackId, const std::string& call,
                        const std::string& what, ReplyFaultHeard heard);
  void deliverCallback(const std::string& callbackId, const Json& result);
  // Closes the callback unless `keep`; false when the answer must be dropped.
  bool admitAnswer(const std::string& callbackId, bool keep);
  void loadEnded();
  std::optional<std::string> readablePath(const std::string& path);
  std::shared_ptr<SLXCoreAppFrame> self();

  const std::string frameID_;
  std::optional<std::string> viewName_;
  Json userData_ = Json::object();
  std::map<std::string, std::string> callBackHash_;
  int belongTo_ = kBelongToAppWindow;
  int kind_ = kKindNormal;
  std::optional<std::string> parent_;
  std::optional<std::string> opener_;
  double duration_ = 0.3;
  std::weak_ptr<omvi::core::CoreApp> app_;
  std::shared_ptr<omvi::core::WebEngine> webEngine_;
  std::shared_ptr<ui::View> view_;
  // Kept in creation order, so hooks run in the order the page made its plug-ins.
  std::vector<std::pair<std::string, std::shared_ptr<PGPlugin>>> plugins_;
  // Calls may come from the page's script thread while answers arrive on the main thread.
  mutable base::Mutex callbacksMutex_;
  // Closed ids with the number of their closing; the order of closing, oldest first, with
  // those numbers, so an id closed again is not forgotten for its earlier closing.
  std::map<std::string, std::uint64_t> closedCallbacks_ GUARDED_BY(callbacksMutex_);
  std::deque<std::pair<std::string, std::uint64_t>> closingOrder_ GUARDED_BY(callbacksMutex_);
  std::uint64_t closings_ GUARDED_BY(callbacksMutex_) = 0;
  // Calls in flight under an id: opened and not yet answered to the end.
  std::map<std::string, std::size_t> openCalls_ GUARDED_BY(callbacksMutex_);
  bool closing_ = false;
  bool titleNViewAppendsStatusbarHeight_ = false;
  std::optional<std::string> nviewInstanceId_;
  Json styles_ = Json::object();
  bool preventLayout_ = false;
  bool everLoaded_ = false;
  std::string cssText_;
  struct SubNView {
    std::string key;
    objc::Id object;
  };
  void placeView(const cg::Rect& frame);
  // Places the title bar, children and web view without telling anyone.
  void layoutContent();
  // Posts the resize notification when the web view's size is no longer `before`.
  void postResizeIfNeeded(const cg::Size& before);
  void updateTitleNView();
  std::vector<SubNView> subNViews_;
  Json softinputTemporary_;
  std::shared_ptr<omvi::core::TitleNView> titleNView_;
  std::shared_ptr<H5MultiDelegate> keyEventDelegate_;
  std::optional<std::pair<std::string, std::optional<std::string>>> pendingLoad_;
  Json favoriteOptions_;
  Json shareOptions_;
};
