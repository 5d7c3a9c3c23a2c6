#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/objc/Object.h"

// One open pop-up of the native UI plug-in and the callback its answer goes to. The pop-up is
// held weakly: a gone pop-up is never touched. Main thread.
class PGPopTraceInfo {
 public:
  // Kinds of pop-up.
  static constexpr std::int64_t kAlignedConfirm = 3;
  static constexpr std::int64_t kLegacyPrompt = 4;
  static constexpr std::int64_t kLegacyActionSheet = 5;
  static constexpr std::int64_t kActionSheetController = 6;

  static std::shared_ptr<PGPopTraceInfo> infoWithType(std::int64_t type, std::string cb);
  // The key a pop-up is recorded under: its address.
  static std::string getObjectKey(const objc::Object* object);

  std::int64_t type = 0;
  std::string JSCbID;
  std::weak_ptr<objc::Object> alertView;
  std::weak_ptr<objc::Object> actionSheet;
  // Legacy action sheets: per page button in page order, 1 for the one shown as destructive.
  std::vector<int> buttonIndexs;
};
