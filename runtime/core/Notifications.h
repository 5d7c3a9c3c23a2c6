#pragma once

// Names of the notifications the runtime posts on ns::NotificationCenter::defaultCenter(). Each
// value is the name itself. What a notification carries is written next to it; `object` is the
// ns::Notification's object (a std::shared_ptr<void> holding the type named), `userInfo` its Json.

// System events handed to the engine (SLXCore::handleSysEvent).
// object: std::shared_ptr<objc::Object>, the local notification as the application received it.
inline constexpr const char* SLXCoreAppDidRevLocalNotificationKey =
    "SLXCoreAppDidRevLocalNotificationKey";
// object: std::shared_ptr<Json>, the remote payload; userInfo: the same payload.
inline constexpr const char* SLXCoreAppDidRevApnsKey = "SLXCoreAppDidRevApnsKey";
// object: std::shared_ptr<ns::Data>, the device token; userInfo: {"token": lower-case hex}.
inline constexpr const char* SLXCoreRevDeviceToken = "SLXCoreRevDeviceToken";
// object: std::shared_ptr<ns::Error>; userInfo: {"code", "message"}.
inline constexpr const char* SLXCoreRegRemoteNotificationsError =
    "SLXCoreRegRemoteNotificationsError";
// object: the push-action payload (std::shared_ptr<Json>); posted by the push plug-in.
inline constexpr const char* SLXCoreAppDidClickADNotificationKey =
    "SLXCoreAppDidClickADNotificationKey";

// Page frames. object: std::shared_ptr<SLXCoreAppFrame>, the frame concerned.
inline constexpr const char* SLXCoreAppFrameWillLoadNotificationKey =
    "SLXCoreAppFrameWillLoadNotificationKey";
inline constexpr const char* SLXCoreAppFrameDidLoadNotificationKey =
    "SLXCoreAppFrameDidLoadNotificationKey";
// userInfo: {"url": the URL that failed}.
inline constexpr const char* SLXCoreAppFrameLoadFailedNotificationKey =
    "SLXCoreAppFrameLoadFailedNotificationKey";
inline constexpr const char* SLXCoreAppFrameDidCloseNotificationKey =
    "SLXCoreAppFrameDidCloseNotificationKey";
inline constexpr const char* SLXCoreAppFrameShowNotificationKey =
    "SLXCoreAppFrameShowNotificationKey";
inline constexpr const char* SLXCoreAppFrameHideNotificationKey =
    "SLXCoreAppFrameHideNotificationKey";
// userInfo: {"width", "height"}: the web view's new size.
inline constexpr const char* SLXCoreAppFrameResizeNotificationKey =
    "SLXCoreAppFrameResizeNotificationKey";
// userInfo: {"title": the new title}.
inline constexpr const char* SLXCoreAppFrameTitleUpdaedNotificationKey =
    "SLXCoreAppFrameTitleUpdaedNotificationKey";
// userInfo: {"progress": 0 to 1}.
inline constexpr const char* SLXCoreAppFrameProgressChangeNotificationKey =
    "SLXCoreAppFrameProgressChangeNotificationKey";
inline constexpr const char* SLXCoreAppFrameRenderingNotificationKey =
    "SLXCoreAppFrameRenderingNotificationKey";
inline constexpr const char* SLXCoreAppFrameRenderedNotificationKey =
    "SLXCoreAppFrameRenderedNotificationKey";
inline constexpr const char* SLXCoreAppFrameSlideBounceNotificationKey =
    "SLXCoreAppFrameSlideBounceNotificationKey";
inline constexpr const char* SLXCoreAppFrameMaskClickNotificationKey =
    "SLXCoreAppFrameMaskClickNotificationKey";
inline constexpr const char* SLXCoreAppFramePopGestureStartNotificationKey =
    "SLXCoreAppFramePopGestureStartNotificationKey";
inline constexpr const char* SLXCoreAppFramePopGestureMoveNotificationKey =
    "SLXCoreAppFramePopGestureMoveNotificationKey";
inline constexpr const char* SLXCoreAppFramePopGestureEndNotificationKey =
    "SLXCoreAppFramePopGestureEndNotificationKey";
// userInfo: {"url": the URL the page is about to load}.
inline constexpr const char* SLXCoreAppFrameOverrideUrlLoadingNotificationKey =
    "SLXCoreAppFrameOverrideUrlLoadingNotificationKey";
inline constexpr const char* SLXCoreAppFrameRefreshTableHeaderEndNotificationKey =
    "SLXCoreAppFrameRefreshTableHeaderEndNotificationKey";
// The title bar's search input. object: std::shared_ptr<Json>, {"NwindowId": the window's id,
// "text": the input's text} or, for a focus change, {"NwindowId", "focus": "true" | "false"};
// userInfo: the same.
inline constexpr const char* SLXCoreAppFrameTitleNViewSearchInputChangedNotificationKey =
    "SLXCoreAppFrameTitleNViewSearchInputChangedNotificationKey";
inline constexpr const char* SLXCoreAppFrameTitleNViewSearchInputClickedNotificationKey =
    "SLXCoreAppFrameTitleNViewSearchInputClickedNotificationKey";
inline constexpr const char* SLXCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey =
    "SLXCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey";
inline constexpr const char* SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey =
    "SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey";
// A web-view group showed another member. object: std::shared_ptr<H5CoreWebviewGroup>; userInfo:
// {"id": the group's id, "page": the index shown}.
inline constexpr const char* H5CoreWebviewGroupSelectchanged = "H5CoreWebviewGroupSelectchanged";
// The event name a page hears when a crashed web view has been recovered.
inline constexpr const char* SLXCoreAppFrameRecoveryEventName = "recovery";
