#include "platform/uikit/ApplicationDelegate.h"

namespace ui {

void ApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    Application& application, const Json& userInfo,
    std::function<void(BackgroundFetchResult)> completionHandler) {
  application_didReceiveRemoteNotification(application, userInfo);
  if (completionHandler) completionHandler(BackgroundFetchResult::NoData);
}

}  // namespace ui
