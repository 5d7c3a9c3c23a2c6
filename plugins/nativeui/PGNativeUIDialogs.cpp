// Action sheets, alert, confirm and prompt dialogs, and the records of open pop-ups.
#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "plugins/nativeui/PGNativeUI.h"
#include "plugins/nativeui/PGPopTraceInfo.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/H5CoreAlertViewController.h"
#include "runtime/kit/QNCoreAlertManager.h"

namespace {

using P = PGPluginParamHelper;

constexpr const char* kActionSheetKind = "actionsheet";

// Sizes are compared first, so "destructive " never matches "destructive". Each byte goes through
// unsigned char before std::tolower, which keeps bytes above 127 from reaching it as negative
// values; "Destructive" and "DESTRUCTIVE" both match "destructive".
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string userText(const char* key) { return QNLocalizable::userLocalizedStringForKey(key); }

// The page's title list: text as it is, other values as their JSON.
std::vector<std::string> titlesOf(const Json& list) {
  // A value that is not an array gives an empty list, and callers replace an empty list with their
  // default buttons. Strings keep their text and anything else becomes its JSON text, so ["Yes",
  // 2] gives "Yes" and "2".
  std::vector<std::string> titles;
  if (!list.is_array()) return titles;
  for (const Json& item : list)
    titles.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return titles;
}

// Dismisses the controller without animation when it is still there.
std::function<void()> dismissLater(const std::shared_ptr<ui::ViewController>& controller) {
  // Only a weak pointer is captured, so a pending closure does not keep the controller alive; if
  // the controller is gone when the closure runs, it does nothing. The caller decides when the
  // closure runs.
  return [weak = std::weak_ptr<ui::ViewController>(controller)] {
    if (auto controller = weak.lock()) controller->dismissViewControllerAnimated(false, nullptr);
  };
}

// One page button for the action sheet; destructive is set when the item's style equals
// "destructive" in any letter case.
struct SheetButton {
  std::string title;
  bool destructive = false;
};

}  // namespace

// ---- Records ----

void PGNativeUI::addNativeObject(const objc::Id& object, const std::string& uuid,
                                 const std::string& callBackid, const std::string& type) {
  // Without an id the page has no way to close the pop-up later, so nothing is recorded; a
  // repeated id replaces the earlier record.
  if (uuid.empty()) return;
  m_NativeObjArray[uuid] = NativeObjRecord{object, callBackid, type};
}

// The record is keyed by the object's identity, so a second call for the same object replaces the
// first. Both pointer fields refer to the same object, and releasePopUps and the popover handler
// read actionSheet for every kind. buttonIndexs carries the destructive marks only for the legacy
// sheet.
void PGNativeUI::tarckObj(const objc::Id& object, std::int64_t type, const std::string& cbid,
                          std::vector<int> buttonIndexs) {
  auto info = PGPopTraceInfo::infoWithType(type, cbid);
  info->actionSheet = object;
  info->alertView = object;
  info->buttonIndexs = std::move(buttonIndexs);
  m_pPopTrace[PGPopTraceInfo::getObjectKey(object.get())] = std::move(info);
}

void PGNativeUI::removeTraceObj(const std::string& key) { m_pPopTrace.erase(key); }

// Removes the trace record and every id record that still points at this pop-up. Id records whose
// object has already gone lock to null and do not match a live pop-up.
void PGNativeUI::dropRecordsOf(const objc::Object* popUp) {
  removeTraceObj(PGPopTraceInfo::getObjectKey(popUp));
  std::erase_if(m_NativeObjArray,
                [popUp](const auto& entry) { return entry.second.natObj.lock().get() == popUp; });
}

// Delegates are detached at once, but dismissals are returned as closures for the caller to run
// later. A legacy prompt only loses its delegate and is not dismissed here. Id records and sheets
// held under other dialogs are cleared as well.
std::vector<std::function<void()>> PGNativeUI::releasePopUps() {
  std::vector<std::function<void()>> later;
  // std::exchange empties the trace map before the loop, so any callback that fires while pop-ups
  // are detached finds no record to answer.
  for (auto& [key, info] : std::exchange(m_pPopTrace, {})) {
    auto popUp = info->actionSheet.lock();
    if (!popUp) continue;
    switch (info->type) {
      case PGPopTraceInfo::kLegacyActionSheet:
        if (auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(popUp)) {
          // The delegate is cleared before the deferred dismissal, so the dismissal reports
          // nothing back to this plug-in.
          sheet->setDelegate(nullptr);
          later.push_back([weak = std::weak_ptr<ui::ActionSheet>(sheet)] {
            if (auto sheet = weak.lock()) sheet->dismissWithClickedButtonIndex(0, false);
          });
        }
        break;
      case PGPopTraceInfo::kAlignedConfirm:
        if (auto controller = std::dynamic_pointer_cast<H5CoreAlertViewController>(popUp)) {
          controller->setDelegate(nullptr);
          later.push_back(dismissLater(controller));
        }
        break;
      case PGPopTraceInfo::kActionSheetController:
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(popUp)) {
          later.push_back(dismissLater(controller));
        }
        break;
      case PGPopTraceInfo::kLegacyPrompt:
        if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(popUp))
          alert->setDelegate(nullptr);
        break;
      default:
        break;
    }
  }
  m_NativeObjArray.clear();
  // Sheets the page closed while another dialog covered them are still on screen, so they are
  // dismissed with the rest.
  for (auto& [key, closed] : std::exchange(closedUnderOthers_, {})) {
    if (auto sheet = closed.lock()) later.push_back(dismissLater(sheet));
  }
  return later;
}

// ---- Action sheets ----

void PGNativeUI::actionSheet(const std::shared_ptr<PGMethod>& command) {
  // Argument 0 holds the options, argument 1 the callback id and argument 2 the id the page uses
  // to close the sheet.
  const Json args = inputsOf(*command, 1);
  const Json options = P::getObjectAtIndex(0, args);
  const std::string cbid = P::getStringValue(P::getObjectAtIndex(1, args), "");
  const std::string objectId = P::getStringValue(P::getObjectAtIndex(2, args), "");
  openCallback(cbid);

  const auto title = P::getStringValueInDict(options, g_slx_string_title);
  auto cancel = P::getStringValueInDict(options, g_slx_string_cancel);
  // A cancel key with an empty string gets the localized "Cancel"; a missing key leaves no cancel
  // button at all.
  if (cancel && cancel->empty()) cancel = userText("Cancel");
  std::vector<SheetButton> buttons;
  for (const Json& item : P::getArrayValueInDict(options, "buttons", Json::array())) {
    auto buttonTitle = P::getStringValueInDict(item, g_slx_string_title);
    // Items without a title are skipped, so answers count only titled buttons: with [{title:"A"},
    // {style:"x"}, {title:"B"}], tapping B answers 2.
    if (!buttonTitle) continue;
    const auto style = P::getStringValueInDict(item, g_slx_string_style);
    buttons.push_back({*buttonTitle, style && equalsIgnoringCase(*style, "destructive")});
  }
  std::optional<cg::Rect> rect;
  const Json popover = P::getJSONValueInDict(options, g_slx_string_popover);
  if (popover.is_object()) {
    cg::Rect r{{P::getFloatValueInDict(popover, g_slx_string_left, 0),
                P::getFloatValueInDict(popover, g_slx_string_top, 0)},
               {P::getFloatValueInDict(popover, g_slx_string_width, 0),
                P::getFloatValueInDict(popover, g_slx_string_height, 0)}};
    // The page's rectangle is used only when both its width and height are positive; otherwise the
    // default anchor below applies.
    if (r.width() > 0 && r.height() > 0) rect = r;
  }

  if (isLegacy()) {
    auto sheet = std::make_shared<ui::ActionSheet>();
    sheet->setTitle(title);
    sheet->setDelegate(shared_from_this());
    // One mark per page button: 1 at the destructive button and 0 elsewhere.
    // actionSheet_clickedButtonAtIndex uses these marks to map sheet indexes back to page order.
    std::vector<int> buttonIndexs(buttons.size(), 0);
    // Only the first destructive button is styled as destructive and placed first; any later
    // destructive buttons are added as ordinary buttons. For page [A, D, B] with cancel C, the
    // sheet holds D=0, A=1, B=2, C=3 and the marks are [0,1,0].
    auto destructive = std::find_if(buttons.begin(), buttons.end(),
                                    [](const SheetButton& b) { return b.destructive; });
    if (destructive != buttons.end()) {
      sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(destructive->title));
      buttonIndexs[static_cast<std::size_t>(destructive - buttons.begin())] = 1;
    }
    for (auto it = buttons.begin(); it != buttons.end(); ++it) {
      if (it != destructive) sheet->addButtonWithTitle(it->title);
    }
    // Cancel is added last, so its sheet index follows every page button.
    if (cancel) sheet->setCancelButtonIndex(sheet->addButtonWithTitle(*cancel));
    sheet->showInView(frameView());
    tarckObj(sheet, PGPopTraceInfo::kLegacyActionSheet, cbid, std::move(buttonIndexs));
    addNativeObject(sheet, objectId, cbid, kActionSheetKind);
    return;
  }

  // Nothing to show is a dialog that cannot be shown: the page hears so rather than nothing.
  if (buttons.empty() && !cancel && !title) return answerNotShown(cbid);
  auto controller = ui::AlertController::alertControllerWithTitle(
      title, std::nullopt, ui::AlertControllerStyle::ActionSheet);
  const std::string key = PGPopTraceInfo::getObjectKey(controller.get());
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  // Cancel answers 0 and page buttons answer from 1 in page order; the destructive flag does not
  // reorder them in this path.
  auto handlerFor = [weak, cbid, key](long answer) {
    return [weak, cbid, key, answer](ui::AlertAction&) {
      auto self = weak.lock();
      // When the page has closed this sheet while it stays under another dialog, the page has
      // already been answered -1, so a tap now answers nothing.
      if (!self || self->closedUnderOthers_.count(key)) return;
      self->toSucessCallback(cbid, answer);
      self->removeTraceObj(key);
      self->afterDialogAnswered();
    };
  };
  if (cancel) {
    controller->addAction(
        ui::AlertAction::actionWithTitle(*cancel, ui::AlertActionStyle::Cancel, handlerFor(0)));
  }
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    controller->addAction(ui::AlertAction::actionWithTitle(
        buttons[i].title,
        buttons[i].destructive ? ui::AlertActionStyle::Destructive : ui::AlertActionStyle::Default,
        handlerFor(static_cast<long>(i) + 1)));
  }
  // A popover controller is returned only when the sheet is shown as a popover. It is anchored to
  // the frame view if that view is in a hierarchy, otherwise to the last frame of the app window,
  // and otherwise to the window's own view.
  if (auto popoverController = controller->popoverPresentationController()) {
    auto source = frameView();
    if (!source || !source->superview()) {
      auto app = appContext();
      auto window = app ? app->appWindow() : nullptr;
      source = nullptr;
      if (window && !window->frames().empty()) source = window->frames().back()->view();
      if (!source && window) source = window->view();
    }
    popoverController->setSourceView(source);
    if (rect) {
      popoverController->setSourceRect(*rect);
    } else if (source) {
      const cg::Rect b = source->bounds();
      // The default anchor is a 1×1 rectangle at the middle of the bottom edge; bounds of
      // (0,0,320,480) give (160,480,1,1).
      popoverController->setSourceRect({{b.midX(), b.maxY()}, {1, 1}});
    }
    popoverController->setPermittedArrowDirections(ui::kPopoverArrowDirectionAny);
    popoverController->setDelegate(std::static_pointer_cast<PGNativeUI>(shared_from_this()));
  }
  presentViewController(controller, true, nullptr);
  // When the presentation did not take place, the page is told so and no records are made for the
  // sheet.
  if (!controller->presentingViewController()) return answerNotShown(cbid);
  tarckObj(controller, PGPopTraceInfo::kActionSheetController, cbid);
  addNativeObject(controller, objectId, cbid, kActionSheetKind);
}

void PGNativeUI::actionSheet_clickedButtonAtIndex(const objc::Id& popUp, long buttonIndex) {
  auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(popUp);
  if (!sheet) return;
  // After this call the sheet sends no further delegate calls to this plug-in.
  sheet->setDelegate(nullptr);
  const std::string key = PGPopTraceInfo::getObjectKey(sheet.get());
  auto found = m_pPopTrace.find(key);
  if (found == m_pPopTrace.end()) return;
  auto info = found->second;
  // Only legacy-sheet records that carry a callback id are answered.
  if (info->JSCbID.empty() || info->type != PGPopTraceInfo::kLegacyActionSheet) return;
  long answer = 0;
  // The cancel index answers 0. An index that matches no button also leaves the answer at 0.
  if (buttonIndex != sheet->cancelButtonIndex()) {
    const auto& marks = info->buttonIndexs;
    const auto destructive = std::find(marks.begin(), marks.end(), 1);
    const bool hasDestructive = sheet->destructiveButtonIndex() >= 0 && destructive != marks.end();
    if (hasDestructive && buttonIndex == sheet->destructiveButtonIndex()) {
      answer = static_cast<long>(destructive - marks.begin()) + 1;
    } else {
      // The sheet's other buttons follow the page's order, the destructive one left out.
      long remaining = hasDestructive ? buttonIndex - 1 : buttonIndex;
      for (std::size_t page = 0; page < marks.size(); ++page) {
        if (marks[page] == 1 && hasDestructive) continue;
        if (remaining-- == 0) {
          answer = static_cast<long>(page) + 1;
          break;
        }
      }
    }
  }
  toSucessCallback(info->JSCbID, answer);
  removeTraceObj(key);
}

// Any index is accepted, so the records go on every dismissal.
void PGNativeUI::actionSheet_didDismissWithButtonIndex(const objc::Id& sheet, long) {
  if (sheet) dropRecordsOf(sheet.get());
}

void PGNativeUI::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController& popover) {
  // Returns straight after the match because dropRecordsOf erases from the map being walked. The
  // page is not answered when a popover is dismissed from outside.
  for (const auto& [key, info] : m_pPopTrace) {
    auto controller = std::dynamic_pointer_cast<ui::ViewController>(info->actionSheet.lock());
    if (controller && controller->popoverPresentationController().get() == &popover) {
      dropRecordsOf(controller.get());
      return;
    }
  }
}

// Argument 0 is the id given when the pop-up was opened. The record is erased before any
// dismissal, so a second close for the same id does nothing.
void PGNativeUI::_NativeObj_close(const std::shared_ptr<PGMethod>& command) {
  const auto objectId = P::getStringValue(command->getArgumentAtIndex(0));
  if (!objectId) return;
  auto found = m_NativeObjArray.find(*objectId);
  if (found == m_NativeObjArray.end()) return;
  const NativeObjRecord record = found->second;
  m_NativeObjArray.erase(found);
  auto popUp = record.natObj.lock();
  if (!popUp) return;
  if (auto sheet = std::dynamic_pointer_cast<ui::ActionSheet>(popUp)) {
    // The legacy sheet is dismissed with index -1 and an animation.
    sheet->dismissWithClickedButtonIndex(-1, true);
  } else if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(popUp)) {
    if (controller->presentedViewController()) {
      // Dismissed now, it would take the dialogs over it away unanswered.
      const std::string key = PGPopTraceInfo::getObjectKey(controller.get());
      // The trace record is removed so that the sheet's actions answer nothing. The sheet itself
      // stays on screen until dismissUncoveredClosedSheets or releasePopUps dismisses it.
      removeTraceObj(key);
      closedUnderOthers_[key] = controller;
    } else {
      controller->dismissViewControllerAnimated(true, nullptr);
    }
  }
  // Closing an action sheet answers its callback with -1.
  if (record.type == kActionSheetKind) toSucessCallback(record.cbid, -1L);
}

void PGNativeUI::afterDialogAnswered() {
  if (closedUnderOthers_.empty()) return;
  // After the answered dialog has finished leaving.
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  // Runs on a later main-queue turn, after the answered dialog has finished leaving, and does
  // nothing if the plug-in has gone by then.
  dispatch::MainQueue::shared()->async([weak] {
    if (auto self = weak.lock()) self->dismissUncoveredClosedSheets();
  });
}

void PGNativeUI::dismissUncoveredClosedSheets() {
  std::erase_if(closedUnderOthers_, [](const auto& entry) {
    auto sheet = entry.second.lock();
    // Sheets that are gone or no longer presented are dropped; sheets that are still covered stay
    // for the next answered dialog.
    if (!sheet || !sheet->presentingViewController()) return true;
    if (sheet->presentedViewController()) return false;
    sheet->dismissViewControllerAnimated(true, nullptr);
    return true;
  });
}

// ---- Alert, confirm, prompt ----

void PGNativeUI::alert(const std::shared_ptr<PGMethod>& command) {
  const Json args = inputsOf(*command, 1);
  const std::string message = P::getStringValue(P::getObjectAtIndex(0, args), "");
  const std::string cbid = P::getStringValue(P::getObjectAtIndex(1, args), "");
  // The same reply is taken once, either by the button handler or by answerNotShown when the
  // manager shows nothing.
  auto reply = omvi::core::SplitReply(openReply(cbid, "NativeUI.alert"));
  const std::string title = P::getStringValue(P::getObjectAtIndex(2, args), "");
  // The button title defaults to the localized "OK", and the answer is {"index": index}.
  const std::string button = P::getStringValue(P::getObjectAtIndex(3, args), userText("OK"));
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  const bool shown = QNCoreAlertManager::sharedManager().showAlertWithTitle(
      title, message, {button}, [weak, reply](long index) {
        if (auto self = weak.lock()) {
          self->toSucessCallback_withJSON(reply.take(), Json{{"index", index}});
          self->afterDialogAnswered();
        }
      });
  if (!shown) answerNotShown(reply.take());
}

void PGNativeUI::confirm(const std::shared_ptr<PGMethod>& command) {
  const Json args = inputsOf(*command, 1);
  const std::string message = P::getStringValue(P::getObjectAtIndex(0, args), "");
  const std::string cbid = P::getStringValue(P::getObjectAtIndex(1, args), "");
  const Json third = P::getObjectAtIndex(2, args);
  std::string title;
  Json buttonList;
  long align = H5CoreAlertViewController::kAlignCenter;
  // The third argument is either a title string, with the buttons as the fourth argument, or an
  // object with title, buttons and verticalAlign.
  if (third.is_string()) {
    title = third.get<std::string>();
    const Json fourth = P::getObjectAtIndex(3, args);
    if (fourth.is_array()) buttonList = fourth;
  } else if (third.is_object()) {
    title = P::getStringValueInDict(third, g_slx_string_title, "");
    buttonList = P::getArrayValueInDict(third, "buttons", Json());
    // center maps to 0, top to 1 and bottom to 2; a missing or unknown value gives 0.
    const Json map{{g_slx_string_center, 0}, {g_slx_string_top, 1}, {g_slx_string_bottom, 2}};
    const Json value = third.contains("verticalAlign") ? third["verticalAlign"] : Json();
    align = P::getEnumValue(value, map, 0);
  }
  std::vector<std::string> buttons = titlesOf(buttonList);
  // With no usable buttons, the defaults are "OK" and then "Cancel".
  if (buttons.empty()) buttons = {userText("OK"), userText("Cancel")};

  if (align == H5CoreAlertViewController::kAlignTop ||
      align == H5CoreAlertViewController::kAlignBottom) {
    // Its record keeps the callback id, and the dialog's delegate answers it from there.
    openCallback(cbid);
    auto controller =
        H5CoreAlertViewController::initWithTitle(title, message, buttons, static_cast<int>(align));
    controller->setDelegate(shared_from_this());
    if (!isLegacy())
      controller->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    presentViewController(controller, false, nullptr);
    // When the dialog is not presented, its delegate is detached so it never answers, and the page
    // is told it was not shown.
    if (!controller->presentingViewController()) {
      controller->setDelegate(nullptr);
      return answerNotShown(cbid);
    }
    tarckObj(controller, PGPopTraceInfo::kAlignedConfirm, cbid);
    return;
  }
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  auto reply = omvi::core::SplitReply(openReply(cbid, "NativeUI.confirm"));
  const bool shown = QNCoreAlertManager::sharedManager().showAlertWithTitle(
      title, message, buttons, [weak, reply](long index) {
        if (auto self = weak.lock()) {
          // This path answers with the bare index, not an object.
          self->toSucessCallback(reply.take(), index);
          self->afterDialogAnswered();
        }
      });
  if (!shown) answerNotShown(reply.take());
}

void PGNativeUI::alertViewController_clickedButtonAtIndex(const objc::Id& controller,
                                                          long buttonIndex) {
  answerDialog(controller, buttonIndex);
}

void PGNativeUI::alertView_didDismissWithButtonIndex(const objc::Id& alertView, long buttonIndex) {
  answerDialog(alertView, buttonIndex);
}

void PGNativeUI::answerDialog(const objc::Id& popUp, long buttonIndex) {
  if (!popUp) return;
  const std::string key = PGPopTraceInfo::getObjectKey(popUp.get());
  auto found = m_pPopTrace.find(key);
  if (found == m_pPopTrace.end()) return;
  auto info = found->second;
  // An aligned confirm is answered, then dismissed without animation; its delegate is cleared
  // first so the dismissal reports nothing back.
  if (info->type == PGPopTraceInfo::kAlignedConfirm) {
    auto controller = std::dynamic_pointer_cast<H5CoreAlertViewController>(popUp);
    if (!controller) return;
    controller->setDelegate(nullptr);
    toSucessCallback(info->JSCbID, buttonIndex);
    controller->dismissViewControllerAnimated(false, nullptr);
    afterDialogAnswered();
  } else if (info->type == PGPopTraceInfo::kLegacyPrompt) {
    auto alert = std::dynamic_pointer_cast<ui::AlertView>(popUp);
    if (!alert) return;
    auto field = alert->textFieldAtIndex(0);
    // The answer carries the text of the first field, or an empty string when there is no field.
    promptCallbck(info->JSCbID, buttonIndex, field ? field->text() : std::string());
  } else {
    // Other kinds return here without removing their record.
    return;
  }
  removeTraceObj(key);
}

void PGNativeUI::prompt(const std::shared_ptr<PGMethod>& command) {
  const Json args = inputsOf(*command, 1);
  const auto message = P::getStringValue(P::getObjectAtIndex(0, args));
  const std::string cbid = P::getStringValue(P::getObjectAtIndex(1, args), "");
  const auto title = P::getStringValue(P::getObjectAtIndex(2, args));
  const auto placeholder = P::getStringValue(P::getObjectAtIndex(3, args));
  // Argument 4 holds the button titles; the title, message and placeholder may be missing.
  const Json list = P::getObjectAtIndex(4, args);
  const std::vector<std::string> buttons = titlesOf(list);

  if (isLegacy()) {
    // Its record keeps the callback id, and the alert view's delegate answers it from there.
    openCallback(cbid);
    auto alert = std::make_shared<ui::AlertView>();
    alert->setTitle(title.value_or(""));
    alert->setMessage(message.value_or(""));
    alert->setDelegate(shared_from_this());
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    if (placeholder) alert->textFieldAtIndex(0)->setPlaceholder(placeholder);
    // Indexes are 0-based in page order here, unlike the action sheet's 1-based answers.
    if (!buttons.empty()) {
      for (const auto& button : buttons) alert->addButtonWithTitle(button);
    } else {
      alert->addButtonWithTitle(userText("OK"));
      alert->addButtonWithTitle(userText("Cancel"));
    }
    alert->show();
    tarckObj(alert, PGPopTraceInfo::kLegacyPrompt, cbid);
    return;
  }

  auto controller = ui::AlertController::alertControllerWithTitle(
      title.value_or(""), message.value_or(""), ui::AlertControllerStyle::Alert);
  controller->addTextFieldWithConfigurationHandler([&placeholder](ui::TextField& field) {
    if (placeholder) field.setPlaceholder(placeholder);
  });
  // The answer needs only the reply, so a prompt is answered even when the plug-in went away
  // before it; holding the plug-in would make the dialog's teardown the plug-in's.
  std::weak_ptr<PGNativeUI> weak = weakSelf();
  // The field is captured now, so its text is read at tap time.
  std::shared_ptr<ui::TextField> field =
      controller->textFields().empty() ? nullptr : controller->textFields().front();
  // One of the actions answers.
  auto reply = omvi::core::SplitReply(openReply(cbid, "NativeUI.prompt"));
  auto handlerFor = [weak, reply, field](long index) {
    return [weak, reply, field, index](ui::AlertAction&) {
      // The answer goes through the reply alone; only the follow-up dismissal of closed sheets
      // needs the plug-in.
      promptCallbck(reply.take(), index, field ? field->text() : std::string());
      if (auto self = weak.lock()) self->afterDialogAnswered();
    };
  };
  if (!buttons.empty()) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      controller->addAction(ui::AlertAction::actionWithTitle(
          buttons[i], ui::AlertActionStyle::Default, handlerFor(static_cast<long>(i))));
    }
  } else {
    controller->addAction(ui::AlertAction::actionWithTitle(
        userText("OK"), ui::AlertActionStyle::Default, handlerFor(0)));
    controller->addAction(ui::AlertAction::actionWithTitle(
        userText("Cancel"), ui::AlertActionStyle::Cancel, handlerFor(1)));
  }
  presentViewController(controller, true, nullptr);
  // When the prompt is not presented, the reply is taken here instead of by an action.
  if (!controller->presentingViewController()) answerNotShown(reply.take());
}

// Answers the legacy path through its callback id with {message: text, index}.
void PGNativeUI::promptCallbck(const std::string& cbid, long buttonIndex, const std::string& text) {
  toSucessCallback_withJSON(cbid, Json{{g_slx_string_message, text}, {"index", buttonIndex}});
}

// Answers through the reply object itself, so no plug-in instance is needed.
void PGNativeUI::promptCallbck(omvi::core::PageCallback reply, long buttonIndex,
                               const std::string& text) {
  std::move(reply).answer(*SLXPluginResult::resultWithStatus_messageAsDictionary(
      omvi::core::CommandStatus::OK, Json{{g_slx_string_message, text}, {"index", buttonIndex}}));
}
