#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

namespace ui {
class View;
}

class H5CoreWebviewGroup;
class SLXCoreAppFrame;
class SLXCoreAnimationDelegate;
class PGNativeView;
namespace omvi::core {
class WindowDrag;
}  // namespace omvi::core
class PGPlugin;
class QNSANavMenuStore;
namespace omvi::core {
class NavMenuView;
}  // namespace omvi::core

// The window manager of one app: its pages by id, in the order opened, and the view that holds
// their views (the runtime puts it into the container view the shell hands the engine). Main
// thread.
class SLXAppWindow : public objc::Object {
 public:
  SLXAppWindow();
  ~SLXAppWindow() override;

  const std::shared_ptr<ui::View>& view() const { return view_; }

  // nullptr when no page has that id; the WithOutClosing form also skips a page being closed.
  std::shared_ptr<SLXCoreAppFrame> getFrameByID(const std::string& frameID) const;
  std::shared_ptr<SLXCoreAppFrame> getFrameByIDWithOutClosing(const std::string& frameID) const;
  // The first open page with that name.
  std::shared_ptr<SLXCoreAppFrame> getFrameByName(const std::string& name) const;
  const std::vector<std::shared_ptr<SLXCoreAppFrame>>& frames() const { return frames_; }
  const std::vector<std::shared_ptr<SLXCoreAppFrame>>& allFrames() const { return frames_; }
  // The windows on screen, in window order.
  std::vector<std::shared_ptr<SLXCoreAppFrame>> getDisplayFrames() const;
  // Descriptors of the open windows that the window `frameID` opened, in window order.
  Json getOpendFrameAllInfo(const std::string& frameID) const;
  // The open windows whose parent is the window `frameID`.
  std::vector<std::shared_ptr<SLXCoreAppFrame>> children(const std::string& frameID) const;

  // Adds the page on top of the others.
  void addFrame(const std::shared_ptr<SLXCoreAppFrame>& frame);
  // Keeps the page without putting it on screen (a window pages open, shown later).
  void registerFrame(const std::shared_ptr<SLXCoreAppFrame>& frame);
  void removeFrame(const SLXCoreAppFrame* frame);

  // Showing and hiding windows. Animation names are SLXCoreAnimation's; `duration` in seconds.
  // Show puts the window on top (just above `assignFrame`, or just below `behindFrame`, when
  // given) and posts SLXCoreAppFrameShowNotificationKey; the delegate hears the end with
  // `context`.
  void showFrame(const std::shared_ptr<SLXCoreAppFrame>& frame);
  void showFrame(const std::shared_ptr<SLXCoreAppFrame>& frame, const std::string& anitype,
                 double duration, const std::shared_ptr<SLXCoreAppFrame>& assignFrame,
                 const std::shared_ptr<SLXCoreAppFrame>& behindFrame,
                 std::weak_ptr<SLXCoreAnimationDelegate> delegate, const std::string& context);
  // YES while the window's first load runs: the delegate then hears the end (with `context`)
  // once the window has loaded (or failed to).
  bool delayShowFrame(const std::shared_ptr<SLXCoreAppFrame>& frame,
                      std::weak_ptr<SLXCoreAnimationDelegate> delegate, const std::string& context);
  // The window's first load ended: answers the shows that waited for it.
  void frameDidAppear(const SLXCoreAppFrame& frame);
  // Takes the window off the screen after the animation; posts SLXCoreAppFrameHideNotificationKey.
  void hideFrame(const std::shared_ptr<SLXCoreAppFrame>& frame, const std::string& anitype,
                 double duration);
  // Closes the window after the animation.
  void closeFrame(const std::shared_ptr<SLXCoreAppFrame>& frame, const std::string& anitype,
                  double duration);
  // Animates two windows at once, each by its options {"id": window id, "type": animation name,
  // "duration": milliseconds, "uuid": the view that stands for it (its id without one)}; the
  // delegate hears webViewAnimationDidEnd for each window as its animation ends. Options naming
  // no window are left out.
  void animationWithWebview(const Json& webviewOptions, const Json& followWebviewOptions,
                            std::weak_ptr<SLXCoreAnimationDelegate> delegate,
                            const std::string& context);
  void setFrameVisiable(const std::shared_ptr<SLXCoreAppFrame>& frame, bool visible);
  void removeFrameFromParent(const std::shared_ptr<SLXCoreAppFrame>& frame);
  // The window on top of the screen; nullptr when none shows.
  std::shared_ptr<SLXCoreAppFrame> getTopWebview() const;

  // Native views pages made, by their native id and their page's id. Kept until removed.
  void addNativeView(const std::shared_ptr<PGNativeView>& view);
  void removeNativeView(const PGNativeView* view);
  std::shared_ptr<PGNativeView> getNativeViewById(const std::string& nativeId) const;
  std::shared_ptr<PGNativeView> getNativeViewByJSId(const std::string& jsId) const;
  // Makes and keeps a native view (a drawing view, or a view type registered by name) with its
  // ids and styles; it shows once shown or appended to a window.
  std::shared_ptr<PGNativeView> createNativeViewById(const std::string& nativeId,
                                                     const std::optional<std::string>& jsId,
                                                     const Json& styles,
                                                     const std::optional<std::string>& viewType);
  // A title bar for the window `frameID` (`PGNativeNavigationbar`), heard by `jsContext`.
  std::shared_ptr<PGNativeView> createNavigationbarById(const std::string& nativeId,
                                                        const Json& styles,
                                                        const std::string& frameID,
                                                        const std::shared_ptr<PGPlugin>& jsContext);
  // Shows the view: one in no window goes on top of the app window (or just below `below`).
  void showNView(const std::shared_ptr<PGNativeView>& view);
  void showNView(const std::shared_ptr<PGNativeView>& view,
                 const std::shared_ptr<PGNativeView>& below);
  void hiddenNView(const std::shared_ptr<PGNativeView>& view);
  // Takes the view off the screen and out of its window, and forgets it.
  void closeNView(const std::shared_ptr<PGNativeView>& view);
  // Places a view shown over the windows by its styles.
  void layoutNView(const std::shared_ptr<PGNativeView>& view);

  // Lets the user drag `frame` sideways (WindowDrag.h); null options stop its drag. The end
  // of each drag is answered to `callbackId` in `triggerWebview` through `context`.
  void dragWebview(const std::shared_ptr<SLXCoreAppFrame>& frame, const Json& options,
                   const Json& bindWebview, const std::string& triggerWebview,
                   const std::optional<std::string>& callbackId,
                   const std::shared_ptr<PGPlugin>& context);

  // Web-view groups by id: made from their member windows (an existing id is replaced), shown
  // once appended to a window.
  std::shared_ptr<H5CoreWebviewGroup> createWebviewGroup(
      const Json& options, const std::string& groupID,
      std::vector<std::shared_ptr<SLXCoreAppFrame>> members);
  std::shared_ptr<H5CoreWebviewGroup> getWebviewGroupByID(const std::string& groupID) const;
  // Puts the group into the window as a child; nothing when either is missing.
  void appendWebviewGroup(const std::string& groupID, const std::string& webviewID);

  // The colour behind the status bar; nothing until one is set.
  void setStatusbarColor(const ui::Color& color) { statusbarColor_ = color; }
  const std::optional<ui::Color>& statusbarColor() const { return statusbarColor_; }

  // The app's own title bar over the pages, under the status bar; hidden at start
  // (SLXAppWindowBar.cpp).
  bool isBarHidden() const;
  void setBarVisble(bool visible);
  cg::Rect getBarRect() const;
  // The app's menu, dropped under the title bar: a tap on its title calls `clickBlock`, on an item
  // `doneBlock` with the item's index, anywhere else `dismissBlock`; each closes it. One at a time.
  void showMenu(const std::shared_ptr<QNSANavMenuStore>& store, std::function<void()> clickBlock,
                std::function<void(long)> doneBlock, std::function<void()> dismissBlock);
  void dismissMenu();
  void setShowMenuStore(std::shared_ptr<QNSANavMenuStore> store) { menuStore_ = std::move(store); }
  const std::shared_ptr<QNSANavMenuStore>& showMenuStore() const { return menuStore_; }

 private:
  // The title bar and the menu stay over the pages.
  void keepChromeOnTop();

  std::shared_ptr<ui::View> bar_;
  std::weak_ptr<omvi::core::NavMenuView> menu_;
  std::shared_ptr<QNSANavMenuStore> menuStore_;
  std::shared_ptr<ui::View> view_;
  std::vector<std::shared_ptr<SLXCoreAppFrame>> frames_;
  struct DelayedShow {
    std::string frameID;
    std::weak_ptr<SLXCoreAnimationDelegate> delegate;
    std::string context;
  };
  std::vector<DelayedShow> delayedShows_;
  std::vector<std::shared_ptr<PGNativeView>> nativeViews_;
  std::vector<std::shared_ptr<H5CoreWebviewGroup>> groups_;
  std::map<std::string, std::unique_ptr<omvi::core::WindowDrag>> drags_;
  std::optional<ui::Color> statusbarColor_;
};
