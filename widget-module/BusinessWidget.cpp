// The business-widget operations: their fixed defaults, the slots that hold them, the accessors
// and the module-level calls.
#include "widget-module/OperationSlot.h"
#include "widget-module/omvimoduleOstrandBusinessWidget.h"

extern "C" {

// Holds seven replaceable widget operations, each preloaded with a default that does no work, and
// exposes them to C. Each slot is a constant-initialised OperationSlot. The get_/set_ pairs read
// or swap a slot, and the ...ByJs calls go through call(), which reads the slot once, runs the
// operation outside the lock and then drops the context reference the read took. The five Boolean
// slots share one default that answers false, and the two text slots answer fixed JSON texts with
// code 0.
constinit const unsigned char omvimoduleOstrandBusinessWidgetVersionString[] =
    "@(#)PROGRAM:omvimoduleOstrandBusinessWidget  PROJECT:KRX-1\n";
constinit const double omvimoduleOstrandBusinessWidgetVersionNumber = 1.0;

}  // extern "C"

namespace widget {
namespace {

constexpr char kPinAnswer[] =
    "{\"code\":0,\"msg\":\"iOS 不允许 App "
    "一键添加桌面小组件，请在桌面长按后从小组件列表手动添加经营看板\"}";
constexpr char kStatusAnswer[] = "{\"code\":0,\"msg\":\"iOS 暂不支持安卓实时看板\"}";

// The five Boolean defaults, whatever they are given.
bool answerNo(OBWContext*, const OmviText*) { return false; }

// sizeof counts the terminating NUL, so subtracting 1 gives the byte length without it. The text
// is static, so nothing is handed over to be freed.
OmviText answerPin(OBWContext*) { return {kPinAnswer, sizeof kPinAnswer - 1, nullptr}; }

OmviText answerStatus(OBWContext*) { return {kStatusAnswer, sizeof kStatusAnswer - 1, nullptr}; }

// Every default has a null context, so retain and release skip it. A slot keeps its default until
// a set_ call succeeds.
constinit OperationSlot<OBWBoolOperation> syncBusinessWidget{{answerNo, nullptr}};
constinit OperationSlot<OBWTextOperation> requestPinBusinessWidget{{answerPin, nullptr}};
constinit OperationSlot<OBWBoolOperation> refreshBusinessWidget{{answerNo, nullptr}};
constinit OperationSlot<OBWTextOperation> getBusinessWidgetStatus{{answerStatus, nullptr}};
constinit OperationSlot<OBWBoolOperation> requestFloatingPermission{{answerNo, nullptr}};
constinit OperationSlot<OBWBoolOperation> stopBusinessLiveNotification{{answerNo, nullptr}};
constinit OperationSlot<OBWBoolOperation> openPromotedNotificationSettings{{answerNo, nullptr}};

// read() retains the context before the lock is let go, so a concurrent replace cannot free it
// mid-call. The matching release comes only after the operation returns, and the answer is copied
// out before that release.
bool call(OperationSlot<OBWBoolOperation>& slot, const OmviText* argument) {
  const OBWBoolOperation operation = slot.read();
  const bool answer = operation.function(operation.context, argument);
  release(operation.context);
  return answer;
}

// The order is the same as in the Boolean form. The text answer goes back to the caller untouched,
// and any release it carries is the caller's to call.
OmviText call(OperationSlot<OBWTextOperation>& slot) {
  const OBWTextOperation operation = slot.read();
  const OmviText answer = operation.function(operation.context);
  release(operation.context);
  return answer;
}

}  // namespace
}  // namespace widget

extern "C" {

// Each getter hands back a retained context that the caller must release. Each setter answers
// false and changes nothing when the operation's function is null.
OBWBoolOperation get_syncBusinessWidget(void) { return widget::syncBusinessWidget.read(); }
bool set_syncBusinessWidget(OBWBoolOperation operation) {
  return widget::syncBusinessWidget.replace(operation);
}
OBWTextOperation get_requestPinBusinessWidget(void) {
  return widget::requestPinBusinessWidget.read();
}
bool set_requestPinBusinessWidget(OBWTextOperation operation) {
  return widget::requestPinBusinessWidget.replace(operation);
}
OBWBoolOperation get_refreshBusinessWidget(void) { return widget::refreshBusinessWidget.read(); }
bool set_refreshBusinessWidget(OBWBoolOperation operation) {
  return widget::refreshBusinessWidget.replace(operation);
}
OBWTextOperation get_getBusinessWidgetStatus(void) {
  return widget::getBusinessWidgetStatus.read();
}
bool set_getBusinessWidgetStatus(OBWTextOperation operation) {
  return widget::getBusinessWidgetStatus.replace(operation);
}
OBWBoolOperation get_requestFloatingPermission(void) {
  return widget::requestFloatingPermission.read();
}
bool set_requestFloatingPermission(OBWBoolOperation operation) {
  return widget::requestFloatingPermission.replace(operation);
}
OBWBoolOperation get_stopBusinessLiveNotification(void) {
  return widget::stopBusinessLiveNotification.read();
}
bool set_stopBusinessLiveNotification(OBWBoolOperation operation) {
  return widget::stopBusinessLiveNotification.replace(operation);
}
OBWBoolOperation get_openPromotedNotificationSettings(void) {
  return widget::openPromotedNotificationSettings.read();
}
bool set_openPromotedNotificationSettings(OBWBoolOperation operation) {
  return widget::openPromotedNotificationSettings.replace(operation);
}

// A null pointer becomes an empty text of length 0 whatever length was passed, so (NULL, 5)
// reaches the operation as ("", 0). The argument lives on this frame, so an operation must not
// keep its address past the call.
bool syncBusinessWidgetByJs(const char* bytes, size_t length) {
  const OmviText argument{bytes ? bytes : "", bytes ? length : 0, nullptr};
  return widget::call(widget::syncBusinessWidget, &argument);
}
OmviText requestPinBusinessWidgetByJs(void) {
  return widget::call(widget::requestPinBusinessWidget);
}
// Each remaining call reads its own slot afresh, so a set_ made between two calls takes effect on
// the second.
bool refreshBusinessWidgetByJs(void) {
  return widget::call(widget::refreshBusinessWidget, nullptr);
}
OmviText getBusinessWidgetStatusByJs(void) { return widget::call(widget::getBusinessWidgetStatus); }
bool requestFloatingPermissionByJs(void) {
  return widget::call(widget::requestFloatingPermission, nullptr);
}
bool stopBusinessLiveNotificationByJs(void) {
  return widget::call(widget::stopBusinessLiveNotification, nullptr);
}
bool openPromotedNotificationSettingsByJs(void) {
  return widget::call(widget::openPromotedNotificationSettings, nullptr);
}

}  // extern "C"
