#pragma once

// System events the application hands to the engine (SLXCore::handleSysEvent), with the object
// each carries in its std::any:
//   OpenURL                   Json array [URL text, options object]
//   LocalNotification         objc::Id, the notification
//   RemoteNotification        Json, the payload
//   RevDeviceToken            ns::Data, the token bytes
//   RegRemoteNotificationsError ns::Error
//   Rotation                  long, the new interface orientation
//   FullScreen                long, 1 for full screen, 0 for not
//   ShortcutItem              ui::ApplicationShortcutItem
//   ContinueUserActivity      objc::Id, the user activity
// The others carry nothing.
enum SLXSysEvent : int {
  SLXSysEventEnterBackground = 2,
  SLXSysEventEnterForeground = 3,
  SLXSysEventOpenURL = 5,
  SLXSysEventLocalNotification = 6,
  SLXSysEventRemoteNotification = 7,
  SLXSysEventRevDeviceToken = 8,
  SLXSysEventRegRemoteNotificationsError = 9,
  SLXSysEventReceiveMemoryWarning = 10,
  SLXSysEventRotation = 11,
  SLXSysEventFullScreen = 13,
  SLXSysEventShortcutItem = 14,
  SLXSysEventResignActive = 15,
  SLXSysEventBecomeActive = 16,
  SLXSysEventContinueUserActivity = 21,
};
