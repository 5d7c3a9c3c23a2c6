/*
 * Builds pop-up records, and turns a pop-up's address alone into the text key it is filed under.
 */
#include "plugins/nativeui/PGPopTraceInfo.h"

#include <cstdio>
#include <utility>

std::shared_ptr<PGPopTraceInfo> PGPopTraceInfo::infoWithType(std::int64_t type, std::string cb) {
  auto info = std::make_shared<PGPopTraceInfo>();
  info->type = type;
  info->JSCbID = std::move(cb);
  return info;
}

std::string PGPopTraceInfo::getObjectKey(const objc::Object* object) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(object));
  return text;
}
