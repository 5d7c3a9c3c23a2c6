#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

// One line of a page script, parsed. A line is one JSON object; its command is the first of
// these keys it has:
//   {"exec": FEATURE, "action": OP, "args": [...], "page": ID?}      asynchronous page call
//   {"execSync": FEATURE, "action": OP, "args": [...], "page": ID?}  synchronous page call
//   {"wait": "callback", "callback": CBID, "page": ID?, "timeout": S?}  until CBID is answered
//   {"wait": "callback", "callback": CBID, "final": true, ...}       until an answer closes CBID
//                                                                    (one not kept for more)
//   {"wait": "idle", "timeout": S?}                                  until nothing is left to run
//   {"advance": S}                                                   lets S seconds pass
//   {"tap": TEXT} or {"tap": [X, Y]}                                 a tap on a control or point
//   {"type": TEXT}                                                   typing into the focus
//   {"screenshot": PATH}                                             the app's window as PNG
//   {"dump": true}                                                   the view tree
//   {"event": NAME, ...}                                             a system event (below)
// Events: "background", "foreground", "resignActive", "becomeActive", "memoryWarning",
// "terminate", "openURL" {"url", "options"?}, "rotate" {"orientation": "portrait" |
// "portraitUpsideDown" | "landscapeLeft" | "landscapeRight"} (how the device is held; the
// interface follows when the app allows it), "localNotification"
// {"notification"?: {"alertBody", "alertTitle", "userInfo"}}, "remoteNotification" {"payload",
// "fetch"?: bool}, "deviceToken" {"token": hex}, "registerFailed" {"code"?, "message"?},
// "shortcut" {"type", "title"?, "userInfo"?}, "userActivity" {"activityType", "webpageURL"?,
// "userInfo"?}.
// Blank lines and lines starting with "#" or "//" are comments. Plain value.
struct SLXPageCommand {
  enum class Kind {
    Comment,
    Exec,
    ExecSync,
    WaitCallback,
    WaitIdle,
    Advance,
    TapText,
    TapPoint,
    Type,
    Screenshot,
    Dump,
    Event,
  };

  Kind kind = Kind::Comment;
  std::optional<std::string> page;
  std::string feature;
  std::string action;
  Json args = Json::array();
  std::string callbackId;
  std::optional<double> timeout;
  // Waits for an answer that does not keep the callback.
  bool final = false;
  double seconds = 0;
  // Tap text, typed text, screenshot path or event name.
  std::string text;
  double x = 0;
  double y = 0;
  // The whole line, for the fields of an event.
  Json line;

  // The command, or an error text saying what is wrong with the line.
  static std::optional<SLXPageCommand> parse(const std::string& text, std::string& error);
};
