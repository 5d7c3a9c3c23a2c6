/*
 * Default for the fetch form of a remote notification: passes the payload to the plain form, then
 * answers any handler with NoData.
 */
#include "platform/uikit/ApplicationDelegate.h"

namespace ui {

void ApplicationDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    Application& application, const Json& userInfo,
    ns::OnceFunction<void(BackgroundFetchResult)> completionHandler) {
  application_didReceiveRemoteNotification(application, userInfo);
  if (completionHandler) std::move(completionHandler)(BackgroundFetchResult::NoData);
}

}  // namespace ui
