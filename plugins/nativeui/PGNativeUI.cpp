/*
 * Implements the parts of the NativeUI plug-in that tie it to the runtime. They read an
 * operation's inputs and answer dialogs that could not be shown. They run the single picker sheet,
 * whose cancel, confirm and change callbacks are linked so that closing one ends the others. They
 * apply the interface style to the key window, and they register the Objective-C class that maps
 * each selector to a method. Teardown hands all view removal to the main queue, so the destructor
 * only clears delegates.
 */
#include "plugins/nativeui/PGNativeUI.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "plugins/nativeui/PGPopTraceInfo.h"
#include "plugins/nativeui/QNPGPickerView.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PageStream.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/PTDeviceOSInfo.h"

namespace {

// Sent with code -1 by both answerNotShown overloads.
constexpr const char* kNotShownMessage = "Operation failed: the dialog could not be shown";

}  // namespace

PGNativeUI::PGNativeUI() = default;

PGNativeUI::~PGNativeUI() {
  ns::NotificationCenter::defaultCenter().removeObserver(this);
  // The last holder may let go inside another object's destructor (a dialog being torn down),
  // where taking views off the screen would reach objects half destroyed: here only delegates
  // are cleared, and the pop-ups leave later from the main loop, unanswered.
  std::vector<std::function<void()>> later = releasePopUps();
  // The delegate is cleared at once so the waiting view cannot call back into this half-destroyed
  // object; its removal holds only a weak pointer, so a view that is already gone is skipped.
  if (m_pWaitingView) {
    m_pWaitingView->setDelegate({});
    later.push_back([waiting = std::weak_ptr<SLXUIWaitingView>(m_pWaitingView)] {
      if (auto view = waiting.lock()) view->removeFromSuperview();
    });
  }
  // The sheet is held weakly, so hideNow runs only if something else still keeps it alive when the
  // main loop gets to it.
  later.push_back([sheet = pickerView_] {
    if (auto view = sheet.lock()) view->hideNow();
  });
  // Steps run in one block in the order collected: released pop-ups first, then the waiting view,
  // then the picker sheet; nothing captured refers to this object, which no longer exists by then.
  dispatch::MainQueue::shared()->async([later = std::move(later)] {
    for (const auto& step : later) step();
  });
}

// No operation takes its callback at a top-level argument; inputsOf checks the ids inside argument
// 1 instead.
std::optional<std::size_t> PGNativeUI::callbackArgumentIndex(const std::string&) const {
  return std::nullopt;
}

bool PGNativeUI::isLegacy() const {
  return PTDeviceOSInfo::systemVersion() < PTDeviceOSInfo::kSystemVersion8AndLater;
}

// nullptr when the plug-in has no frame context yet or any more.
std::shared_ptr<ui::View> PGNativeUI::frameView() const {
  auto frame = JSFrameContext();
  return frame ? frame->view() : nullptr;
}

// shared_from_this needs the plug-in to be owned by a shared_ptr already; the cast turns the
// base-class pointer back into this type.
std::weak_ptr<PGNativeUI> PGNativeUI::weakSelf() {
  return std::static_pointer_cast<PGNativeUI>(shared_from_this());
}

// For args [null, ["msg", "cb1"]] with callbackAt 1, the array is returned and "cb1" is checked; a
// null or non-array argument gets a warning naming which case it was, and the call goes on with
// null inputs.
Json PGNativeUI::inputsOf(const PGMethod& command, std::optional<std::size_t> callbackAt) {
  const Json& inputs = command.argumentAt(1);
  if (!inputs.is_array()) {
    command.warnArgument(
        1, "inputs",
        std::string(inputs.is_null() ? "is missing" : "is not an array") +
            ": this operation takes its inputs as an array at argument 1, \"args\": [null, "
            "[...]]; the call goes on without them");
    return Json();
  }
  if (callbackAt) {
    command.checkCallback(omvi::core::Argument::element(inputs, *callbackAt), 1, *callbackAt);
  }
  return inputs;
}

void PGNativeUI::answerNotShown(const std::string& callbackId) {
  toErrorCallback(callbackId, -1, kNotShownMessage);
}

void PGNativeUI::answerNotShown(omvi::core::PageCallback reply) {
  toErrorCallback(std::move(reply), -1, kNotShownMessage);
}

void PGNativeUI::showPicker(const std::shared_ptr<PGMethod>& command) {
  using P = PGPluginParamHelper;
  const std::string cancelId = P::getStringValue(command->getArgumentAtIndex(1), "");
  const std::string confirmId = P::getStringValue(command->getArgumentAtIndex(2), "");
  const std::string changeId = P::getStringValue(command->getArgumentAtIndex(3), "");
  // The stored pointer is weak, so this blocks a second sheet only while the first is still held
  // elsewhere.
  if (pickerView_.lock()) {
    // One sheet at a time: each callback of this call hears that it was not shown.
    for (const std::string& id : {cancelId, confirmId, changeId}) answerNotShown(id);
    return;
  }
  // The sheet answers one of cancel and confirm, and closes the other with it.
  auto cancel = omvi::core::SplitReply(openReply(cancelId, "NativeUI.showPicker"));
  auto confirm = omvi::core::SplitReply(openReply(confirmId, "NativeUI.showPicker"));
  omvi::core::PageStream change(openReply(changeId, "NativeUI.showPicker"));
  // Each block captures the plug-in weakly, so an open sheet does not keep it alive; once it is
  // gone the blocks still close the other replies but answer nothing.
  auto sheet = std::make_shared<QNPGPickerView>();
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  // Closing the sheet ends its change listener too.
  sheet->cancelBlock = [weak, cancel, confirm, change] {
    // Dismissing confirm and closing change before cancel answers makes cancel the only reply this
    // sheet ever sends.
    confirm.dismiss();
    change.close();
    if (auto self = weak.lock()) self->toSucessCallback(cancel.take(), 0L);
  };
  sheet->confirmBlock = [weak, cancel, confirm, change](const Json& values) {
    cancel.dismiss();
    change.close();
    if (auto self = weak.lock()) self->toSucessCallback_withArray(confirm.take(), values);
  };
  sheet->changeBlock = [weak, change](const Json& values) {
    // Change events are dropped once the plug-in is gone, though the stream stays open until
    // cancel or confirm closes it.
    if (!weak.lock()) return;
    change.send(
        *SLXPluginResult::resultWithStatus_messageAsArray(omvi::core::CommandStatus::OK, values));
  };
  sheet->showWithData(command->getArgumentAtIndex(0));
  pickerView_ = sheet;
}

void PGNativeUI::updatePicker(const std::shared_ptr<PGMethod>& command) {
  // Does nothing when no sheet is alive.
  if (auto sheet = pickerView_.lock()) sheet->updateData(command->getArgumentAtIndex(0));
}

void PGNativeUI::setUiStyle(const std::shared_ptr<PGMethod>& command) {
  // Interface styles exist from system 13.
  try {
    // stoi reads the leading number, so "13.4" gives 13 and "12.1" gives 12, which returns; a
    // version it cannot parse also returns.
    if (std::stoi(ui::Device::currentDevice()->systemVersion()) < 13) return;
  } catch (...) {
    return;
  }
  auto text = PGPluginParamHelper::getStringValue(command->getArgumentAtIndex(0));
  // A non-string argument changes nothing.
  if (!text) return;
  std::string style = *text;
  // Lowercased so "Dark" or "LIGHT" still match the map keys.
  std::transform(style.begin(), style.end(), style.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  dispatch::MainQueue::shared()->async([style] {
    const Json map{{g_slx_string_dark, 2}, {g_slx_string_light, 1}};
    // "dark" maps to 2 and "light" to 1; any other text gives 0, which is cast to the interface
    // style and leaves the choice to the system.
    const long value = PGPluginParamHelper::getEnumValue(Json(style), map, 0);
    auto window = ui::Application::sharedApplication()->keyWindow();
    if (!window) return;
    window->setOverrideUserInterfaceStyle(static_cast<ui::UserInterfaceStyle>(value));
    // Asks the root controller to refresh the status bar so it follows the new style.
    if (auto root = window->rootViewController()) root->setNeedsStatusBarAppearanceUpdate();
  });
}

void PGNativeUI::registerClass() {
  using Self = PGNativeUI;
  // The four two-argument delegate selectors go through lambdas that pass the pop-up and button
  // index on to the matching member.
  objc::ClassBuilder<Self>("PGNativeUI")
      .superclass("PGPlugin")
      .method("actionSheet:", &Self::actionSheet)
      .method("_NativeObj_close:", &Self::_NativeObj_close)
      .method("alert:", &Self::alert)
      .method("confirm:", &Self::confirm)
      .method("prompt:", &Self::prompt)
      .method("pickDate:", &Self::pickDate)
      .method("pickTime:", &Self::pickTime)
      .method("setUiStyle:", &Self::setUiStyle)
      .method("toast:", &Self::toast)
      .method("closeToast:", &Self::closeToast)
      .method("showPicker:", &Self::showPicker)
      .method("updatePicker:", &Self::updatePicker)
      .method("WaitingView:", &Self::WaitingView)
      .method("WaitingView_setTitle:", &Self::WaitingView_setTitle)
      .method("WaitingView_close:", &Self::WaitingView_close)
      .method("closeWaiting:", &Self::closeWaiting)
      .method("previewImage:", &Self::previewImage)
      .method("showMenu:", &Self::showMenu)
      .method("hideMenu:", &Self::hideMenu)
      .method("isTitlebarVisible:", &Self::isTitlebarVisible)
      .method("setTitlebarVisible:", &Self::setTitlebarVisible)
      .method("getTitlebarHeight:", &Self::getTitlebarHeight)
      .method("closePreviewImage:", &Self::closePreviewImage)
      .method("actionSheet:clickedButtonAtIndex:",
              [](Self& self, objc::Id sheet, long index) {
                self.actionSheet_clickedButtonAtIndex(sheet, index);
              })
      .method("actionSheet:didDismissWithButtonIndex:",
              [](Self& self, objc::Id sheet, long index) {
                self.actionSheet_didDismissWithButtonIndex(sheet, index);
              })
      .method("alertView:didDismissWithButtonIndex:",
              [](Self& self, objc::Id alert, long index) {
                self.alertView_didDismissWithButtonIndex(alert, index);
              })
      .method("alertViewController:clickedButtonAtIndex:",
              [](Self& self, objc::Id controller, long index) {
                self.alertViewController_clickedButtonAtIndex(controller, index);
              })
      .registerClass();
}
