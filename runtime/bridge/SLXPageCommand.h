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
//   {"tap": TARGET}                                                  a tap on a control or point
//   {"longPress": TARGET, "seconds": S?}                             a finger held (1 s)
//   {"drag": [TARGET, TARGET, ...], "seconds": S?}                   one finger along the points
//   {"pinch": TARGET, "from": D, "to": D, "seconds": S?}             two fingers, distance D to D
//   {"rotate": TARGET, "radius": R, "radians": A, "seconds": S?}     two fingers turning (A > 0:
//                                                                    clockwise on screen)
//   {"touchDown": [TARGET, ...]}                                     fingers put down, numbered 0,
//                                                                    1, ... in order while any is
//                                                                    down
//   {"touchMove": [[N, TARGET], ...]}                                those fingers moved
//   {"touchUp": [N, ...]}                                            and lifted
//   {"deleteBackward": N}                                            N presses of the delete key
//   {"find": TEXT_OR_CLASS}                                          where such views are on screen
//   {"type": TEXT}                                                   typing into the focus
//   {"paste": TEXT}                                                  pasting into the focus (one
//                                                                    change; left on the
//                                                                    pasteboard)
//   {"compose": TEXT}                                                an input method's marked text
//                                                                    at the end becomes TEXT
//   {"commit": TEXT | true}                                          it commits TEXT (true: as
//                                                                    composed)
//   {"inputLanguage": LANG}                                          the keyboard's primary
//                                                                    language ("en-US" at start)
//   {"screenshot": PATH}                                             the app's window as PNG
//   {"dump": true}                                                   the view tree
//   {"event": NAME, ...}                                             a system event (below)
//   {"library": "list"}                                              the photo library's items
//   {"library": "limit", "visible": [FILE NAMES]}                    the user's limited choice
//   {"console": TEXT, "level": LEVEL?, "page": ID?}                  the page writes TEXT to its
//                                                                    console (LEVEL "LOG" when
//                                                                    missing); the runtime hands
//                                                                    it to the log plug-in
//   {"camera": {"photo" | "video": FILE}}                             what the next capture sees
//   {"musicLibrary": [{"title": T, "file": FILE?}, ...]}             the songs of the device's
//                                                                    music library (without a
//                                                                    file: only in the cloud)
//   {"notifications": true}                                          pending and delivered ones
//   {"videoEditor": {"callback": CBID, "src": S, "dst": PATH, ...}}  opens the video editor as
//                                                                    its caller would (see
//                                                                    app/HostVideoEditor.h)
//   {"evalAnswer": SCRIPT, "page": ID?, "value": V}                  how the page answers that
//     (or "error": TEXT; "delay": S)                                 exact script from now on
//   {"navigate": URL, "page": ID?}                                   the page follows a link
//   {"moduleAnswer": V, "page": ID}                                  what a native-rendered
//                                                                    page's module answers
//   {"windowEvent": NAME, "page": ID?, "userInfo": {...}?}           the device's window event
//                                                                    on the page (NAME:
//                                                                    "popGestureStart" |
//                                                                    "popGestureMove" |
//                                                                    "popGestureEnd" |
//                                                                    "maskClick" | "recovery" |
//                                                                    "slideBounce")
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
// "cellular"} (the device's connection), "back" {"page"?: ID} (the back key while that page, the
// launch page without one, shows; prints {"event": "back", "answer": whether the page took it}).
// A TARGET is a text (the view showing it or carrying it as accessibility label), a point
// [X, Y] in screen points, or {"in": {"class" | "tag" | "text": V}, "at": [FX, FY]?}: the point
// at those fractions of that view's bounds (its centre without "at").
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
    Tap,
    LongPress,
    Pinch,
    Rotate,
    TouchDown,
    TouchMove,
    TouchUp,
    DeleteBackward,
    Console,
    Camera,
    MusicLibrary,
    Notifications,
    EvalAnswer,
    Navigate,
    ModuleAnswer,
    WindowEvent,
    Paste,
    Compose,
    Commit,
    InputLanguage,
    VideoEditor,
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
  // Tap text, typed, pasted, composed or committed text (`final` for a commit as composed), the
  // input language, screenshot path, event name, what to find, the library command or the
  // console text (its level in `action`).
  std::string text;
  double x = 0;
  double y = 0;
  // A drag's path, in screen points.
  std::vector<std::pair<double, double>> points;
  // The TARGETs of a gesture, as written (found on screen when the line plays); for touchMove
  // the moved fingers' numbers go into `touches`, one per target.
  Json targets = Json::array();
  std::vector<int> touches;
  // Pinch distances, rotation radius and angle, delete count.
  double from = 0;
  double to = 0;
  double radius = 0;
  double radians = 0;
  int count = 0;
  // The limited choice of a "library" "limit" line.
  std::vector<std::string> names;
  // An execSync line run on the page's script thread.
  bool scriptThread = false;
  // The whole line, for the fields of an event.
  Json line;

  // The command, or an error text saying what is wrong with the line.
  // Lines whose arrays and objects nest deeper than this are refused before they are parsed:
  // everything that copies or walks a value does so recursively.
  static constexpr int kMaxNestingDepth = 256;
  static std::optional<SLXPageCommand> parse(const std::string& text, std::string& error);
};
