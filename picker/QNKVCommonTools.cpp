/*
 * Thin helpers: the notch check defers to the device info kit, the status bar height follows from
 * it, and the Info dictionary falls back step by step.
 */
#include "picker/QNKVCommonTools.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "runtime/kit/PTDeviceOSInfo.h"

bool QNKVCommonTools::kv_isIPhoneX() { return PTDeviceOSInfo::qn_isIPhoneX(); }

double QNKVCommonTools::kv_statusBarHeight() { return kv_isIPhoneX() ? 44 : 20; }

Json QNKVCommonTools::kv_getInfoDictionary() {
  auto main = ns::Bundle::mainBundle();
  Json localized = main->localizedInfoDictionary();
  if (localized.is_object() && !localized.empty()) return localized;
  const Json& info = main->infoDictionary();
  if (info.is_object() && !info.empty()) return info;
  if (auto path = main->pathForResource("Info", "plist")) {
    // A file that is missing, unreadable or not a dictionary falls through to the empty object.
    if (auto read = ns::PropertyList::readFile(*path); read && read->is_object()) return *read;
  }
  return Json::object();
}
