#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/objc/Object.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"
#include "runtime/kit/PGNativeImageSliderView.h"
#include "runtime/kit/SLXUIDateTimePickerViewController.h"
#include "runtime/kit/SLXUIWaitingView.h"

class PGMethod;
class PGPopTraceInfo;
class QNPGPickerView;
class H5PUIToast;
class QNSANavMenuStore;
class SLXAppWindow;

namespace ui {
class View;
class ViewController;
}  // namespace ui

// The "NativeUI" feature: native pop-ups over the app window. Dialogs and action sheets take the
// legacy system views on devices of OS class below 3 and alert controllers otherwise; every
// answer goes to the callback that asked for it, through the records of open pop-ups. Releasing
// the plug-in takes its pop-ups away without answering. Main thread.
class PGNativeUI : public PGPlugin,
                   public SLXUIDateTimePickerViewControllerDelegate,
                   public SLXUIWaitingViewDelegate,
                   public QNSlidrImageItemDelegate,
                   public ui::PopoverPresentationControllerDelegate {
 public:
  // Every operation shows, changes or reads views: called from the page's script thread, it
  // runs on the main thread.
  bool runsOnMainThread(const std::string&) const override { return true; }
  // Posted by closeWaiting: every plug-in closes and answers its waiting view.
  static constexpr const char* kCloseWaitingNotification = "PGUICloseWaitingNotificationKey";

  static void registerClass();

  PGNativeUI();
  ~PGNativeUI() override;

  bool initWithWebView(const std::shared_ptr<SLXCoreAppFrame>& webView,
                       const std::shared_ptr<omvi::core::CoreApp>& appContxt) override;
  void onNeedLayout() override;

  // Callback ids travel inside argument 1.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  // 1: [options, callback id, object id]: later the button number (0 cancel, 1..n page buttons).
  void actionSheet(const std::shared_ptr<PGMethod>& command);
  // 0: object id: dismisses that sheet and answers -1 to its callback.
  void _NativeObj_close(const std::shared_ptr<PGMethod>& command);
  // 1: [message, callback id, title, button title]: later {"index": n}.
  void alert(const std::shared_ptr<PGMethod>& command);
  // 1: [message, callback id, title or options, buttons]: later the button number.
  void confirm(const std::shared_ptr<PGMethod>& command);
  // 1: [message, callback id, title, placeholder, buttons]: later {"message": text, "index": n}.
  void prompt(const std::shared_ptr<PGMethod>& command);

  // 0: request id; 1: [callback id, options]: later the date as "yyyy/MM/dd HH:mm:ss", or -2.
  void pickDate(const std::shared_ptr<PGMethod>& command);
  void pickTime(const std::shared_ptr<PGMethod>& command);
  void didSelectDate(SLXUIDateTimePickerViewController& picker, ns::Date date) override;
  void didCancleSelect(SLXUIDateTimePickerViewController& picker) override;

  // 0: "dark", "light" or anything else for the system's: the key window's interface style.
  void setUiStyle(const std::shared_ptr<PGMethod>& command);

  // 1: [message, options]: a toast over the key window (the app window before there is one).
  void toast(const std::shared_ptr<PGMethod>& command);
  void closeToast(const std::shared_ptr<PGMethod>& command);

  // 0: picker data; 1: cancel, 2: confirm, 3: change callback ids. Ignored while a sheet is open.
  void showPicker(const std::shared_ptr<PGMethod>& command);
  // 0: picker data for the open sheet.
  void updatePicker(const std::shared_ptr<PGMethod>& command);

  // 0: waiting-view id; 1: [title, options, callback id]: later 0 when it closes. Ignored while
  // this page has one.
  void WaitingView(const std::shared_ptr<PGMethod>& command);
  // 1: [title].
  void WaitingView_setTitle(const std::shared_ptr<PGMethod>& command);
  // Answers 0 to the waiting view's callback and closes it.
  void WaitingView_close(const std::shared_ptr<PGMethod>& command);
  // Closes, and answers, the waiting views of every page.
  void closeWaiting(const std::shared_ptr<PGMethod>& command);
  void hudWasHidden(SLXUIWaitingView& view) override;

  // 1: [images (a path or URL, or an array of them), options {"current", "background", "loop",
  // "indicator": "number" | "none" | dots}, long-press callback id]: a full-screen preview.
  void previewImage(const std::shared_ptr<PGMethod>& command);
  void closePreviewImage(const std::shared_ptr<PGMethod>& command);
  // {"index", "url", "path"} to the long-press callback, kept.
  void longPressForIndex(long index, const std::string& url, const std::string& path) override;

  // 1: [menu style {"title", "badge", "__omvi__onclickCallbackId"}, item styles [{"title", "icon",
  // "checked"}], item callback id]: the app window's menu; a tap on an item answers {"index"}, on
  // the title {}, both kept.
  void showMenu(const std::shared_ptr<PGMethod>& command);
  void hideMenu(const std::shared_ptr<PGMethod>& command);
  // The app window's title bar: visible, shown or hidden (1: [visible = true]), its height.
  objc::Id isTitlebarVisible(const std::shared_ptr<PGMethod>& command);
  void setTitlebarVisible(const std::shared_ptr<PGMethod>& command);
  objc::Id getTitlebarHeight(const std::shared_ptr<PGMethod>& command);

  // Delegate answers of the pop-ups.
  void actionSheet_clickedButtonAtIndex(const objc::Id& sheet, long buttonIndex);
  void alertView_didDismissWithButtonIndex(const objc::Id& alertView, long buttonIndex);
  // A sheet gone without a click (a tap outside its popover): its records are dropped.
  void actionSheet_didDismissWithButtonIndex(const objc::Id& sheet, long buttonIndex);
  void popoverPresentationControllerDidDismissPopover(
      ui::PopoverPresentationController& popover) override;
  void alertViewController_clickedButtonAtIndex(const objc::Id& controller, long buttonIndex);

  // How many pop-ups are recorded, for checks.
  std::size_t openPopUpCount() const { return m_pPopTrace.size(); }

 private:
  struct NativeObjRecord {
    std::weak_ptr<objc::Object> natObj;
    std::string cbid;
    std::string type;
  };

  bool isLegacy() const;
  std::shared_ptr<ui::View> frameView() const;
  std::weak_ptr<PGNativeUI> weakSelf();
  // The inputs the operation takes as an array at argument 1 (null when there is none). Warns
  // when there is no array, and when the callback id at `callbackAt` in it is not usable.
  static Json inputsOf(const PGMethod& command, std::optional<std::size_t> callbackAt);
  // A dialog that could not be shown: its callback hears so at once.
  void answerNotShown(const std::string& callbackId);
  void answerNotShown(omvi::core::PageCallback reply);

  void addNativeObject(const objc::Id& object, const std::string& uuid,
                       const std::string& callBackid, const std::string& type);
  void tarckObj(const objc::Id& object, std::int64_t type, const std::string& cbid,
                std::vector<int> buttonIndexs = {});
  void removeTraceObj(const std::string& key);
  void dropRecordsOf(const objc::Object* popUp);
  void promptCallbck(const std::string& cbid, long buttonIndex, const std::string& text);
  static void promptCallbck(omvi::core::PageCallback reply, long buttonIndex,
                            const std::string& text);
  void answerDialog(const objc::Id& popUp, long buttonIndex);
  // Forgets every pop-up and clears their delegates; what takes them off the screen is handed
  // back, to run later from the main loop.
  std::vector<std::function<void()>> releasePopUps();
  // Once a dialog has been answered: the sheets closed by id while it covered them leave.
  void afterDialogAnswered();
  void dismissUncoveredClosedSheets();

  // The pick's anchor: the frame view's centre, 1 x 1, replaced by the options' popover.
  cg::Rect anchorRect(const Json& options) const;
  // Records the request and makes its picker; nullptr when it cannot be recorded.
  std::shared_ptr<SLXUIDateTimePickerViewController> startPick(
      const std::shared_ptr<PGMethod>& command, const Json& options);
  // Shows a date or time pick; one that cannot be shown answers its request at once.
  void showPick(SLXUIDateTimePickerViewController& picker, const Json& options);

  std::shared_ptr<SLXAppWindow> appWindow() const;
  std::shared_ptr<QNSANavMenuStore> menuStoreWithStyle(const Json& style,
                                                       const Json& itemStyles) const;
  void closeWaitingView();
  // Takes the waiting view away without answering.
  void __WaitingView_close();

  std::map<std::string, std::string> m_pDatePickDic;
  std::shared_ptr<SLXUIWaitingView> m_pWaitingView;
  std::map<std::string, std::string> m_previewImgDic;
  std::weak_ptr<PGNativeImageSliderView> imageSliderView_;
  std::weak_ptr<H5PUIToast> curToast_;
  std::weak_ptr<QNPGPickerView> pickerView_;
  std::map<std::string, NativeObjRecord> m_NativeObjArray;
  std::map<std::string, std::shared_ptr<PGPopTraceInfo>> m_pPopTrace;
  // Sheets closed by id while other dialogs covered them (dismissing one would take those away
  // unanswered), by their pop-up keys: they answer no more and leave once uncovered.
  std::map<std::string, std::weak_ptr<ui::ViewController>> closedUnderOthers_;
};
