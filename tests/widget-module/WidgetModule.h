#pragma once

#include <atomic>
#include <string>

#include "widget-module/omvimoduleOstrandBusinessWidget.h"

namespace objc {
class LoadedImage;
}

namespace omvi::testing {

// The built widget module, opened once as hostapp opens it (its classes registered), with the
// addresses of its exports.
struct WidgetModule {
  static const WidgetModule& shared();

  const objc::LoadedImage* image = nullptr;

  decltype(&get_syncBusinessWidget) getSync = nullptr;
  decltype(&set_syncBusinessWidget) setSync = nullptr;
  decltype(&get_requestPinBusinessWidget) getRequestPin = nullptr;
  decltype(&set_requestPinBusinessWidget) setRequestPin = nullptr;
  decltype(&get_refreshBusinessWidget) getRefresh = nullptr;
  decltype(&set_refreshBusinessWidget) setRefresh = nullptr;

  decltype(&syncBusinessWidgetByJs) syncByJs = nullptr;
  decltype(&requestPinBusinessWidgetByJs) requestPinByJs = nullptr;
  decltype(&refreshBusinessWidgetByJs) refreshByJs = nullptr;
  decltype(&getBusinessWidgetStatusByJs) getStatusByJs = nullptr;
  decltype(&requestFloatingPermissionByJs) requestFloatingByJs = nullptr;
  decltype(&stopBusinessLiveNotificationByJs) stopLiveNotificationByJs = nullptr;
  decltype(&openPromotedNotificationSettingsByJs) openPromotedSettingsByJs = nullptr;
};

// The module's two fixed texts, as the page reads them.
inline constexpr char kPinText[] =
    "{\"code\":0,\"msg\":\"iOS 不允许 App "
    "一键添加桌面小组件，请在桌面长按后从小组件列表手动添加经营看板\"}";
inline constexpr char kStatusText[] = "{\"code\":0,\"msg\":\"iOS 暂不支持安卓实时看板\"}";

// The text of an answer, its bytes released as the receiver must.
std::string take(OmviText text);
// A text that owns a copy of `value`, as an operation answers with text it made.
OmviText ownedText(const std::string& value);

// A reference-counted operation context whose operation answers `answer` (in bytes it allocates
// for each call). Counts the contexts freed, so that a test sees when one goes.
struct CountedContext : OBWContext {
  CountedContext(std::string answer, std::atomic<int>& freed);
  virtual ~CountedContext() = default;

  static CountedContext* make(std::string answer, std::atomic<int>& freed) {
    return new CountedContext(std::move(answer), freed);
  }
  // A text operation on this context.
  OBWTextOperation textOperation();
  void releaseOwn() { this->release(this); }

  std::atomic<int> references{1};
  std::atomic<int>& freed;
  const std::string answer;
};

}  // namespace omvi::testing
