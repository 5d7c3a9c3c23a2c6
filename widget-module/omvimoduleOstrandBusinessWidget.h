#pragma once

/* The widget module: the seven business-widget calls that the application's scripts make through
 * the plug-in-language runtime. On this platform none of them does any work: each answers a fixed
 * value, two of them a JSON text that tells the page why. Every call reads a replaceable operation
 * (a function and its reference-counted context), so that the runtime can put its own in place.
 *
 * Plain C: only UTF-8 text with a length and Booleans cross. The entry class that the runtime
 * reaches by name is listed under OMVI_CLASS_LIST_SYMBOL (platform/objc/ClassList.h). Everything
 * here may be used from any thread. */

#include <stdbool.h>
#include <stddef.h>

#include "platform/objc/ClassList.h"

#define OBW_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* "@(#)PROGRAM:omvimoduleOstrandBusinessWidget  PROJECT:KRX-1\n" and its NUL. */
OBW_EXPORT extern const unsigned char omvimoduleOstrandBusinessWidgetVersionString[];
OBW_EXPORT extern const double omvimoduleOstrandBusinessWidgetVersionNumber;

/* The captured state of an operation, reference counted by the two functions of whoever made it
 * (its first member in a larger structure). NULL is the empty context. */
typedef struct OBWContext {
  void (*retain)(struct OBWContext* context);
  void (*release)(struct OBWContext* context);
} OBWContext;

/* An operation that answers a Boolean. `argument` is the call's text for syncBusinessWidget and
 * NULL for the operations that take none, so that one function can serve all five. */
typedef struct OBWBoolOperation {
  bool (*function)(OBWContext* context, const OmviText* argument);
  OBWContext* context;
} OBWBoolOperation;

/* An operation that answers a text; the caller of the operation owns the text (OmviText). */
typedef struct OBWTextOperation {
  OmviText (*function)(OBWContext* context);
  OBWContext* context;
} OBWTextOperation;

/* The operations. get_ answers the one in force with its context retained: release it when done.
 * set_ puts another in place, retaining its context, and releases the one it replaces (once no
 * call is using it); it refuses, answering false, an operation without a function. A call that
 * has started keeps the operation it read. */
OBW_EXPORT OBWBoolOperation get_syncBusinessWidget(void);
OBW_EXPORT bool set_syncBusinessWidget(OBWBoolOperation operation);
OBW_EXPORT OBWTextOperation get_requestPinBusinessWidget(void);
OBW_EXPORT bool set_requestPinBusinessWidget(OBWTextOperation operation);
OBW_EXPORT OBWBoolOperation get_refreshBusinessWidget(void);
OBW_EXPORT bool set_refreshBusinessWidget(OBWBoolOperation operation);
OBW_EXPORT OBWTextOperation get_getBusinessWidgetStatus(void);
OBW_EXPORT bool set_getBusinessWidgetStatus(OBWTextOperation operation);
OBW_EXPORT OBWBoolOperation get_requestFloatingPermission(void);
OBW_EXPORT bool set_requestFloatingPermission(OBWBoolOperation operation);
OBW_EXPORT OBWBoolOperation get_stopBusinessLiveNotification(void);
OBW_EXPORT bool set_stopBusinessLiveNotification(OBWBoolOperation operation);
OBW_EXPORT OBWBoolOperation get_openPromotedNotificationSettings(void);
OBW_EXPORT bool set_openPromotedNotificationSettings(OBWBoolOperation operation);

/* The calls: each reads its operation once and calls it. A text answer belongs to the caller,
 * who calls its `release` when set. Defaults: false, text A for requestPinBusinessWidget and text
 * B for getBusinessWidgetStatus. `bytes` may be NULL when `length` is 0. */
OBW_EXPORT bool syncBusinessWidgetByJs(const char* bytes, size_t length);
OBW_EXPORT OmviText requestPinBusinessWidgetByJs(void);
OBW_EXPORT bool refreshBusinessWidgetByJs(void);
OBW_EXPORT OmviText getBusinessWidgetStatusByJs(void);
OBW_EXPORT bool requestFloatingPermissionByJs(void);
OBW_EXPORT bool stopBusinessLiveNotificationByJs(void);
OBW_EXPORT bool openPromotedNotificationSettingsByJs(void);

/* The entry class "KRXSDKModulesOstrandBusinessWidgetIndexSwift" and the unused "KRXOC". */
OBW_EXPORT extern const OmviClassList omviClassList;

#ifdef __cplusplus
}
#endif
