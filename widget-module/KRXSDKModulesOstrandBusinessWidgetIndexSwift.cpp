// The entry class the plug-in-language runtime reaches by name, and KRXOC, which nothing uses: a
// constant class list that the object registry reads when the library is opened. The class
// methods run the module-level calls.
#include "widget-module/omvimoduleOstrandBusinessWidget.h"

namespace {

// Publishes one entry class and a second, method-less class to the object registry through
// omviClassList, both with NSObject as superclass. The seven s_ functions adapt the registry's
// calling form to the module-level calls: each takes a result value and the argument array, runs
// the matching ...ByJs call and stores its answer in the boolean or text field of the result. The
// class-method table ties each selector and its type encoding to one adapter.
void s_syncBusinessWidgetByJs(OmviValue* result, const OmviValue* arguments) {
  result->boolean = syncBusinessWidgetByJs(arguments[0].text.bytes, arguments[0].text.length);
}
void s_requestPinBusinessWidgetByJs(OmviValue* result, const OmviValue*) {
  result->text = requestPinBusinessWidgetByJs();
}
void s_refreshBusinessWidgetByJs(OmviValue* result, const OmviValue*) {
  result->boolean = refreshBusinessWidgetByJs();
}
void s_getBusinessWidgetStatusByJs(OmviValue* result, const OmviValue*) {
  result->text = getBusinessWidgetStatusByJs();
}
void s_requestFloatingPermissionByJs(OmviValue* result, const OmviValue*) {
  result->boolean = requestFloatingPermissionByJs();
}
void s_stopBusinessLiveNotificationByJs(OmviValue* result, const OmviValue*) {
  result->boolean = stopBusinessLiveNotificationByJs();
}
void s_openPromotedNotificationSettingsByJs(OmviValue* result, const OmviValue*) {
  result->boolean = openPromotedNotificationSettingsByJs();
}

// init only calls the superclass's.
constexpr OmviMethod kIndexInstanceMethods[] = {
    {"init", "@16@0:8", nullptr},
};

// In these Objective-C type encodings, B or @ is the return type (Boolean or object), and @0:8 are
// self and the selector. The leading number is the frame size: 24 for the one selector with a
// trailing colon, whose object argument sits at offset 16 and reaches the adapter as arguments[0].
constexpr OmviMethod kIndexClassMethods[] = {
    {"s_syncBusinessWidgetByJs:", "B24@0:8@16", s_syncBusinessWidgetByJs},
    {"s_requestPinBusinessWidgetByJs", "@16@0:8", s_requestPinBusinessWidgetByJs},
    {"s_refreshBusinessWidgetByJs", "B16@0:8", s_refreshBusinessWidgetByJs},
    {"s_getBusinessWidgetStatusByJs", "@16@0:8", s_getBusinessWidgetStatusByJs},
    {"s_requestFloatingPermissionByJs", "B16@0:8", s_requestFloatingPermissionByJs},
    {"s_stopBusinessLiveNotificationByJs", "B16@0:8", s_stopBusinessLiveNotificationByJs},
    {"s_openPromotedNotificationSettingsByJs", "B16@0:8", s_openPromotedNotificationSettingsByJs},
};

// The sizeof ratios give 1 instance method and 7 class methods, so the counts follow the tables
// when entries are added.
constexpr OmviClass kClasses[] = {
    {"KRXSDKModulesOstrandBusinessWidgetIndexSwift", "NSObject",
     sizeof kIndexInstanceMethods / sizeof kIndexInstanceMethods[0], kIndexInstanceMethods,
     sizeof kIndexClassMethods / sizeof kIndexClassMethods[0], kIndexClassMethods},
    {"KRXOC", "NSObject", 0, nullptr, 0, nullptr},
};

}  // namespace

extern "C" constinit const OmviClassList omviClassList = {sizeof kClasses / sizeof kClasses[0],
                                                          kClasses};
