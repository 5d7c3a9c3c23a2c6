#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"

// One line of a page script, parsed. A line is one JSON object; its command is the first of
// these keys it has:
//   {"exec": FEATURE, "action": OP, "args": [...], "page": ID?}      asynchronous page call
//   {"execSync": FEATURE, "action": OP, "args": [...], "page": ID?}  synchronous page call
//     ... "thread": "script"                                         run on the page's script
//                                                                    thread, the main loop turning
//   {"wait": "callback", "callback": CBID, "page": ID?, "timeout": S?}  until CBID is answered
//   {"wait": "callback", "callback": CBID, "final": true, ...}       until an answer closes CBID
//                                                                    (one not kept for more)
//   {"wait": "idle", "timeout": S?}                                  until nothing is left to run
//   {"advance": S}                                                   lets S seconds pass
//   {"tap": TEXT} or {"tap": [X, Y]}                                 a tap on a control or point
//   {"drag": [[X, Y], [X, Y], ...], "seconds": S?}                   one finger along the points
//   {"find": TEXT_OR_CLASS}                                          where such views are on screen
//   {"type": TEXT}                                                   typing into the focus
//   {"screenshot": PATH}                                             the app's window as PNG
//   {"dump": true}                                                   the view tree
//   {"event": NAME, ...}                                             a system event (below)
//   {"library": "list"}                                              the photo library's items
//   {"library": "limit", "visible": [FILE NAMES]}                    the user's limited choice
//   {"camera": {"photo" | "video": FILE}}                             what the next capture sees
//   {"notifications": true}                                          pending and delivered ones
//   {"evalAnswer": SCRIPT, "page": ID?, "value": V}                  how the page answers that
//     (or "error": TEXT; "delay": S)                                 exact script from now on
//   {"navigate": URL, "page": ID?}                                   the page follows a link
//   {"moduleAnswer": V, "page": ID}                                  what a native-rendered
//                                                                    page's module answers
// Events: "background", "foreground", "resignActive", "becomeActive", "memoryWarning",
// "terminate", "openURL" {"url", "options"?}, "rotate" {"orientation": "portrait" |
// "portraitUpsideDown" | "landscapeLeft" | "landscapeRight"} (how the device is held; the
// interface follows when the app allows it), "localNotification"
// {"notification"?: {"alertBody", "alertTitle", "userInfo", "category"?}}, "remoteNotification"
// {"payload", "fetch"?: bool}, "deviceToken" {"token": hex}, "registerFailed" {"code"?,
// "message"?}, "shortcut" {"type", "title"?, "userInfo"?}, "userActivity" {"activityType",
// "webpageURL"?, "userInfo"?}; "microphone" {"file": PATH} | {"tone": HZ, "amplitude"?: 0..1} |
// {"silence": true} (what the microphone hears), "audioOutput" {"file": PATH} (where the speaker's
// sound is written, a WAV), "permission" {"microphone", "camera": "authorized" | "denied" |
// "restricted" | "notDetermined"; "notifications": those or "provisional"} (any of them; also
// answers a pending prompt), "audioInterruption" {"type": "began" | "ended"},
// "audioRouteChange"
// {"reason": "oldDeviceUnavailable" | "newDeviceAvailable" | "categoryChange" | "override" |
// "unknown"}, "remoteCommand" {"command": "play" | "pause" | "nextTrack" | "previousTrack" |
// "togglePlayPause"} (a press on the lock screen), "nowPlaying" (prints the now-playing
// information); "permission" also takes {"notifications": "authorized" | "denied" |
// "notDetermined" | "provisional"}; "pushPayload" {"payload": TEXT or OBJECT, "offline"?: bool}
// (a payload from the push service), "notificationTap" {"identifier"?: ID} (a tap on a delivered
// notification, the latest one without an identifier; legacy local ones too); "acceleration"
// {"x", "y", "z"} (what the accelerometer feels, in g; a missing axis is 0), "proximity" {"near":
// bool} (something comes near the proximity sensor or leaves it), "pickDocuments" {"urls": [PATH
// or URL, ...]} | {"cancel": true} (the user's choice in the document picker on screen; fails
// when none is shown, or for several documents in a picker that takes one; paths become
// percent-encoded file URLs, URLs pass as written), "network" {"type": "none" | "wifi" |
// "cellular"} (the device's connection).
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
    Drag,
    Find,
    Library,
    Camera,
    Notifications,
    EvalAnswer,
    Navigate,
    ModuleAnswer,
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
  // Tap text, typed text, screenshot path, event name, what to find or the library command.
  std::string text;
  double x = 0;
  double y = 0;
  // A drag's path, in screen points.
  std::vector<std::pair<double, double>> points;
  // The limited choice of a "library" "limit" line.
  std::vector<std::string> names;
  // An execSync line run on the page's script thread.
  bool scriptThread = false;
  // The whole line, for the fields of an event.
  Json line;

  // The command, or an error text saying what is wrong with the line.
  static std::optional<SLXPageCommand> parse(const std::string& text, std::string& error);
};
