#pragma once

#include "platform/foundation/Json.h"

// Device and Info.plist helpers of the picker. Any thread.
class QNKVCommonTools {
 public:
  static bool kv_isIPhoneX();
  // 44 on notched devices, else 20, whatever the real status bar is.
  static double kv_statusBarHeight();
  // The localized Info.plist when it has entries, else the plain one, else the main bundle's
  // "Info.plist" file read directly, else an empty dictionary.
  static Json kv_getInfoDictionary();
};
