// The waiting view.
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "plugins/nativeui/PGNativeUI.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXPluginResult.h"

bool PGNativeUI::initWithWebView(const std::shared_ptr<SLXCoreAppFrame>& webView,
                                 const std::shared_ptr<omvi::core::CoreApp>& appContxt) {
  // If the base set-up fails, no close observer is added.
  if (!PGPlugin::initWithWebView(webView, appContxt)) return false;
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  // The observer captures a weak pointer, so a close notification after the plug-in is gone does
  // nothing. It is registered with this as the observer.
  ns::NotificationCenter::defaultCenter().addObserver(
      kCloseWaitingNotification,
      [weak](const ns::Notification&) {
        if (auto self = weak.lock()) self->closeWaitingView();
      },
      this);
  return true;
}

void PGNativeUI::WaitingView(const std::shared_ptr<PGMethod>& command) {
  // Only one waiting view at a time: a call while one is showing is ignored, and its callback is
  // never opened.
  if (m_pWaitingView) return;
  auto app = appContext();
  if (!app || !app->appWindow()) return;
  using P = PGPluginParamHelper;
  const Json args = inputsOf(*command, 2);
  const std::string title = P::getStringValue(P::getObjectAtIndex(0, args), "");
  const Json options = P::getObjectAtIndex(1, args);
  // A missing callback id becomes the empty string, and that is what gets opened.
  const std::string callbackId = P::getStringValue(P::getObjectAtIndex(2, args), "");
  openCallback(callbackId);
  // The key window is preferred as parent, with the app window's view as fallback.
  std::shared_ptr<ui::View> parent = ui::Application::sharedApplication()->keyWindow();
  if (!parent) parent = app->appWindow()->view();

  auto waiting = SLXUIWaitingView::initWithView(parent);
  waiting->setDelegate(std::static_pointer_cast<SLXUIWaitingViewDelegate>(
      std::static_pointer_cast<PGNativeUI>(shared_from_this())));
  waiting->setJSFrameContext(JSFrameContext());
  waiting->setAppContext(app);
  waiting->setWaitingOptions(options.is_object() ? options : Json::object());
  waiting->setDetailsLabelText(title);
  // The UUID comes from the command's raw argument 0, not from the parsed args.
  waiting->setUUID(P::getStringValue(command->getArgumentAtIndex(0), ""));
  waiting->setCallBackID(callbackId);
  parent->addSubview(waiting);
  waiting->show(true);
  // The view is recorded only after it is shown; the close paths act on this field.
  m_pWaitingView = waiting;
}

void PGNativeUI::WaitingView_setTitle(const std::shared_ptr<PGMethod>& command) {
  if (!m_pWaitingView) return;
  using P = PGPluginParamHelper;
  // The title is the first element of raw argument 1: ["Loading"] gives "Loading". A non-string
  // keeps the current title.
  if (auto title = P::getStringValue(P::getObjectAtIndex(0, command->getArgumentAtIndex(1)))) {
    m_pWaitingView->setDetailsLabelText(*title);
  }
}

void PGNativeUI::WaitingView_close(const std::shared_ptr<PGMethod>&) { closeWaitingView(); }

void PGNativeUI::closeWaiting(const std::shared_ptr<PGMethod>&) {
  // Goes through the notification, so every plug-in that registered in initWithWebView closes its
  // own waiting view, not just this one.
  ns::NotificationCenter::defaultCenter().post(kCloseWaitingNotification);
}

void PGNativeUI::hudWasHidden(SLXUIWaitingView& view) {
  // Only the current view counts; a hidden view that was already replaced is ignored.
  if (m_pWaitingView.get() == &view) closeWaitingView();
}

void PGNativeUI::closeWaitingView() {
  if (!m_pWaitingView) return;
  // The page's callback hears success with 0 before the view is torn down.
  toSucessCallback(m_pWaitingView->callBackID(), 0L);
  __WaitingView_close();
}

void PGNativeUI::__WaitingView_close() {
  if (!m_pWaitingView) return;
  // The field is emptied before the view is touched, so any re-entrant close sees no view.
  // Clearing the delegate keeps the removed view from calling hudWasHidden.
  auto waiting = std::move(m_pWaitingView);
  m_pWaitingView.reset();
  waiting->setDelegate({});
  waiting->removeFromSuperview();
}

void PGNativeUI::onNeedLayout() {
  if (!m_pWaitingView) return;
  auto app = appContext();
  if (!app || !app->appWindow()) return;
  // The waiting view is resized to the app window's current bounds.
  const cg::Rect bounds = app->appWindow()->view()->bounds();
  m_pWaitingView->setFrame(bounds);
  m_pWaitingView->autoLayout(bounds);
}
