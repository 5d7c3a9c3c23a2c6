/*
 * Turns one line of a script into an SLXPageCommand, or into an error message with no command.
 * parse trims the line and returns a default command for blank lines and for lines starting with
 * "#" or "//". Otherwise it checks bracket depth, parses the JSON, requires an object, and reads
 * the shared "page" and "timeout" fields. It then picks the kind from the first known key, in a
 * fixed order, and fills only that kind's fields. The helpers above parse check targets, events
 * and "videoEditor" requests, and turn parser failures into a column and a reason.
 */
#include "runtime/bridge/SLXPageCommand.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// True for an empty string as well. Only space, tab, CR and LF count as blank.
bool isBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Trims the same four characters from both ends. For example, "  {}\n" becomes "{}", and an
// all-blank text becomes empty.
std::string stripped(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Where the parser stopped, as a column of the line as written (characters, from 1), and why.
std::string notJson(const std::string& text, const std::string& body, const Json::parse_error& e) {
  // The parser's byte position is counted inside the trimmed body, so the leading blanks of the
  // raw line are added back. The position is capped at the body's length so it cannot run past the
  // text.
  const std::size_t offset =
      text.find_first_not_of(" \t\r\n") + std::min<std::size_t>(e.byte, body.size());
  std::size_t column = 0;
  // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte
  // letter moves the column by one.
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  // The parser's text reads "[json.exception.parse_error.N] parse error at line L, column C:
  // REASON"; the line is ours to count.
  std::string reason = e.what();
  // Keeps only what follows the first ": " after "column ". If either marker is missing, the
  // parser's full message is kept.
  if (auto at = reason.find("column "); at != std::string::npos) {
    if (auto colon = reason.find(": ", at); colon != std::string::npos) {
      reason = reason.substr(colon + 2);
    }
  }
  // Clamped to 1 so that a failure at the very start still reads as column 1.
  return "not JSON at column " + std::to_string(std::max<std::size_t>(column, 1)) + ": " + reason;
}

bool isSeconds(const Json& value) {
  // Finite and 0 or more. Integers pass too, since is_number covers them.
  return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// TEXT, [X, Y] or {"in": {"class" | "tag" | "text": V}, "at": [FX, FY]?}.
bool isTarget(const Json& target) {
  // An empty text is not a target.
  if (target.is_string()) return !target.get<std::string>().empty();
  if (target.is_array()) return target.size() == 2 && target[0].is_number() && target[1].is_number();
  if (!target.is_object()) return false;
  auto in = target.find("in");
  // "in" must hold exactly one entry, so {"in": {"class": "A", "text": "B"}} is rejected.
  if (in == target.end() || !in->is_object() || in->size() != 1) return false;
  // This is the single entry, since its size was checked to be 1.
  auto [key, value] = *in->items().begin();
  bool known = ((key == "class" || key == "text") && value.is_string()) ||
               (key == "tag" && value.is_number_integer());
  if (!known) return false;
  // When "at" is present, the result rests only on "at" being a pair of numbers.
  if (auto at = target.find("at"); at != target.end()) {
    return at->is_array() && at->size() == 2 && (*at)[0].is_number() && (*at)[1].is_number();
  }
  // Without "at", nothing besides "in" may appear in the object.
  return target.size() == 1;
}

constexpr const char* kTargetText =
    "a TARGET is a text, [x, y] or {\"in\": {\"class\" | \"tag\" | \"text\": v}, \"at\": [fx, fy]}";

const std::set<std::string>& eventNames() {
  // Built once, on the first call. Events listed here but not handled below, such as "background",
  // pass with no field checks.
  static const std::set<std::string> names = {
      "background",        "foreground",         "resignActive",     "becomeActive",
      "memoryWarning",     "terminate",          "openURL",          "rotate",
      "localNotification", "remoteNotification", "deviceToken",      "registerFailed",
      "shortcut",          "userActivity",       "microphone",       "audioOutput",
      "permission",        "audioInterruption",  "audioRouteChange", "remoteCommand",
      "nowPlaying",        "pushPayload",        "notificationTap",  "acceleration",
      "proximity",         "pickDocuments",      "network",          "back"};
  return names;
}

// Checks the fields that an event needs. On failure it sets `error` and returns false, and the
// first failing rule wins.
bool checkEvent(const Json& line, const std::string& name, std::string& error) {
  if (!eventNames().count(name)) {
    error = "unknown event \"" + name + "\"";
    return false;
  }
  // Sets the error and returns false when `key` is missing or is not text. An empty text passes.
  auto requireString = [&](const char* key) {
    auto it = line.find(key);
    if (it == line.end() || !it->is_string()) {
      error = "event \"" + name + "\" needs a text \"" + key + "\"";
      return false;
    }
    return true;
  };
  if (name == "openURL") return requireString("url");
  if (name == "rotate") {
    if (!requireString("orientation")) return false;
    static const std::set<std::string> orientations = {"portrait", "portraitUpsideDown",
                                                       "landscapeLeft", "landscapeRight"};
    // Safe to read as text here, since requireString just checked it.
    if (!orientations.count(line["orientation"].get<std::string>())) {
      error = "unknown orientation \"" + line["orientation"].get<std::string>() + "\"";
      return false;
    }
    return true;
  }
  if (name == "deviceToken") {
    if (!requireString("token")) return false;
    const std::string token = line["token"].get<std::string>();
    // Needs an even length of hex digits. For example, "0aF3" passes, while "abc" fails on its odd
    // length.
    if (token.size() % 2 != 0 ||
        token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      error = "a device token is hexadecimal text";
      return false;
    }
    return true;
  }
  if (name == "microphone") {
    // If "file" is present it decides alone: "tone" and "silence" are then not looked at.
    if (line.contains("file")) return requireString("file");
    if (auto tone = line.find("tone"); tone != line.end()) {
      if (!tone->is_number() || tone->get<double>() < 0) {
        error = "\"tone\" is a frequency in Hz";
        return false;
      }
      // The amplitude is optional, but if given it must lie in [0, 1].
      if (auto amplitude = line.find("amplitude");
          amplitude != line.end() && (!amplitude->is_number() || amplitude->get<double>() < 0 ||
                                      amplitude->get<double>() > 1)) {
        error = "\"amplitude\" is a number from 0 to 1";
        return false;
      }
      return true;
    }
    // Checked only when there is neither "file" nor "tone".
    if (line.value("silence", false)) return true;
    error = "event \"microphone\" needs a \"file\", a \"tone\" or \"silence\"";
    return false;
  }
  if (name == "audioOutput") return requireString("file");
  if (name == "permission") {
    static const std::set<std::string> states = {"authorized", "denied", "notDetermined",
                                                 "restricted"};
    bool named = false;
    // Each service present must have a known state. "provisional" is allowed for "notifications"
    // alone, and at least one service must appear.
    for (const char* service : {"microphone", "camera", "notifications"}) {
      auto status = line.find(service);
      if (status == line.end()) continue;
      named = true;
      // Comparing with a non-text value gives false, so the is_string check below still reports
      // it.
      const bool provisional = std::string(service) == "notifications" && *status == "provisional";
      if (!status->is_string() || (!states.count(status->get<std::string>()) && !provisional)) {
        error = std::string("unknown ") + service + " permission";
        return false;
      }
    }
    if (!named) {
      error = "event \"permission\" names no service it knows";
      return false;
    }
    return true;
  }
  if (name == "pushPayload") {
    auto payload = line.find("payload");
    if (payload == line.end() || !(payload->is_string() || payload->is_object())) {
      error = "event \"pushPayload\" needs a \"payload\": a text or an object";
      return false;
    }
    if (auto offline = line.find("offline"); offline != line.end() && !offline->is_boolean()) {
      error = "\"offline\" is true or false";
      return false;
    }
    return true;
  }
  // "identifier" is optional, but it must be text when present.
  if (name == "notificationTap" && line.contains("identifier")) return requireString("identifier");
  if (name == "audioInterruption") {
    if (!requireString("type")) return false;
    if (line["type"] != "began" && line["type"] != "ended") {
      error = "an interruption \"type\" is \"began\" or \"ended\"";
      return false;
    }
    return true;
  }
  if (name == "audioRouteChange") {
    static const std::set<std::string> reasons = {
        "unknown", "newDeviceAvailable", "oldDeviceUnavailable", "categoryChange", "override"};
    if (!requireString("reason")) return false;
    if (!reasons.count(line["reason"].get<std::string>())) {
      error = "unknown route change reason";
      return false;
    }
    return true;
  }
  if (name == "remoteCommand") {
    static const std::set<std::string> commands = {"play", "pause", "nextTrack", "previousTrack",
                                                   "togglePlayPause"};
    if (!requireString("command")) return false;
    if (!commands.count(line["command"].get<std::string>())) {
      error = "unknown remote command";
      return false;
    }
    return true;
  }
  // A missing "near" becomes null here, which is not a boolean, so it is reported.
  if (name == "proximity" && !line.value("near", Json()).is_boolean()) {
    error = "event \"proximity\" needs \"near\": true or false";
    return false;
  }
  if (name == "acceleration") {
    // Each axis is optional. This branch does not return, so a valid line falls through to the
    // final true.
    for (const char* axis : {"x", "y", "z"}) {
      if (line.contains(axis) && !line[axis].is_number()) {
        error = std::string("\"") + axis + "\" is an acceleration in g";
        return false;
      }
    }
  }
  // Unless "cancel" is exactly true, "urls" must be an array. Its entries are not checked.
  if (name == "pickDocuments" && line.value("cancel", Json()) != Json(true)) {
    auto urls = line.find("urls");
    if (urls == line.end() || !urls->is_array()) {
      error = "event \"pickDocuments\" needs \"urls\": [paths or URLs] or \"cancel\": true";
      return false;
    }
  }
  if (name == "shortcut") return requireString("type");
  if (name == "network") {
    if (!requireString("type")) return false;
    static const std::set<std::string> types = {"none", "wifi", "cellular"};
    if (!types.count(line["type"].get<std::string>())) {
      error = "a network \"type\" is \"none\", \"wifi\" or \"cellular\"";
      return false;
    }
    return true;
  }
  if (name == "userActivity") return requireString("activityType");
  // The payload may be of any JSON type, but it must be present.
  if (name == "remoteNotification" && !line.contains("payload")) {
    error = "event \"remoteNotification\" needs a \"payload\"";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// What is wrong with a "videoEditor" request; empty when nothing is.
std::string videoEditorError(const Json& request) {
  // Returns the first problem found, checked in the order the fields are read below.
  if (!request.is_object()) return "\"videoEditor\" is an object";
  auto text = [&](const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->is_string() && !it->get<std::string>().empty();
  };
  if (!text("callback")) return "\"videoEditor\" needs a \"callback\" id";
  auto src = request.find("src");
  // The source may be given as an object whose "answer" is text, in place of a path string.
  bool answer = src != request.end() && src->is_object() && src->contains("answer") &&
                src->at("answer").is_string();
  if (!text("src") && !answer) {
    return "\"videoEditor\" needs a \"src\": a path, a file URL or {\"answer\": CBID}";
  }
  if (!text("dst")) return "\"videoEditor\" needs a \"dst\" path";
  for (const char* key : {"operationType", "defaultOperationType"}) {
    auto it = request.find(key);
    // Parsed integers of 0 or more are stored as unsigned, so 3 passes, while -1 and 2.5 fail.
    if (it != request.end() && !it->is_number_unsigned()) {
      return "\"" + std::string(key) + "\" is a whole number of 0 or more";
    }
  }
  auto min = request.find("minClippingDuration");
  // Any number is accepted, negatives included.
  if (min != request.end() && !min->is_number()) return "\"minClippingDuration\" is seconds";
  auto attrs = request.find("attrs");
  if (attrs != request.end() && !attrs->is_object()) return "\"attrs\" is an object";
  return {};
}

// Whether the brackets of a JSON text, strings skipped, nest deeper than `limit`.
bool nestsDeeperThan(const std::string& text, int limit) {
  // Counts open brackets outside strings. For example, with limit 2, "[[[1]]]" reaches depth 3 and
  // returns true.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

// On success, the command's kind and the fields for that kind are set. On failure, `error` holds a
// message and nothing is returned.
std::optional<SLXPageCommand> SLXPageCommand::parse(const std::string& text, std::string& error) {
  SLXPageCommand command;
  const std::string body = stripped(text);
  // Blank and comment lines return a default command and leave `error` untouched.
  if (isBlank(body) || body.starts_with("#") || body.starts_with("//")) return command;
  // A line that nests too deep is turned down before parsing, with its own message.
  if (nestsDeeperThan(body, kMaxNestingDepth)) {
    error = "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels";
    return std::nullopt;
  }
  Json line;
  try {
    line = Json::parse(body);
  } catch (const Json::parse_error& e) {
    // The raw text is passed so that the column counts the line's leading blanks.
    error = notJson(text, body, e);
    return std::nullopt;
  }
  if (!line.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  // The whole object is kept. Fields that are checked but not copied, such as evalAnswer's
  // "delay", windowEvent's "userInfo" and event fields, stay reachable through it.
  command.line = line;
  // A null "page" counts as absent.
  if (auto page = line.find("page"); page != line.end() && !page->is_null()) {
    if (!page->is_string()) {
      error = "\"page\" is not text";
      return std::nullopt;
    }
    command.page = page->get<std::string>();
  }
  if (auto timeout = line.find("timeout"); timeout != line.end()) {
    if (!isSeconds(*timeout)) {
      error = "\"timeout\" is not a number of seconds";
      return std::nullopt;
    }
    command.timeout = timeout->get<double>();
  }

  // "exec" is tried before "execSync". If both appear, the first that is present decides, and the
  // loop returns at once.
  for (const char* key : {"exec", "execSync"}) {
    auto it = line.find(key);
    if (it == line.end()) continue;
    if (!it->is_string() || it->get<std::string>().empty()) {
      error = std::string("\"") + key + "\" needs a feature name";
      return std::nullopt;
    }
    auto action = line.find("action");
    if (action == line.end() || !action->is_string() || action->get<std::string>().empty()) {
      error = "a page call needs an \"action\"";
      return std::nullopt;
    }
    command.kind = std::string(key) == "exec" ? Kind::Exec : Kind::ExecSync;
    command.feature = it->get<std::string>();
    command.action = action->get<std::string>();
    // A null "args" counts as absent.
    if (auto args = line.find("args"); args != line.end() && !args->is_null()) {
      if (!args->is_array()) {
        error = "\"args\" is not an array";
        return std::nullopt;
      }
      command.args = *args;
    }
    if (auto thread = line.find("thread"); thread != line.end()) {
      // A non-text value is never equal to either name, so it is reported here.
      if (*thread != "script" && *thread != "main") {
        error = "\"thread\" is \"script\" or \"main\"";
        return std::nullopt;
      }
      if (*thread == "script" && command.kind != Kind::ExecSync) {
        error = "only a synchronous call runs on the script thread";
        return std::nullopt;
      }
      // Stays at its default unless "thread" is given. "main" sets it to false.
      command.scriptThread = *thread == "script";
    }
    return command;
  }

  // Keys are tried in a fixed order, and the first one found decides the kind. For example,
  // {"tap": "OK", "type": "x"} becomes TapText.
  if (auto wait = line.find("wait"); wait != line.end()) {
    if (*wait == "idle") {
      command.kind = Kind::WaitIdle;
      return command;
    }
    if (*wait == "callback") {
      auto callback = line.find("callback");
      if (callback == line.end() || !callback->is_string()) {
        error = "waiting for a callback needs its \"callback\" id";
        return std::nullopt;
      }
      command.kind = Kind::WaitCallback;
      command.callbackId = callback->get<std::string>();
      // "final" is optional. When it is missing, the field keeps its default.
      if (auto final = line.find("final"); final != line.end()) {
        if (!final->is_boolean()) {
          error = "\"final\" is true or false";
          return std::nullopt;
        }
        command.final = final->get<bool>();
      }
      return command;
    }
    error = "\"wait\" is \"callback\" or \"idle\"";
    return std::nullopt;
  }

  if (auto advance = line.find("advance"); advance != line.end()) {
    if (!isSeconds(*advance)) {
      error = "\"advance\" is not a number of seconds";
      return std::nullopt;
    }
    command.kind = Kind::Advance;
    command.seconds = advance->get<double>();
    return command;
  }

  if (auto script = line.find("evalAnswer"); script != line.end()) {
    if (!script->is_string()) {
      error = "\"evalAnswer\" is the script's text";
      return std::nullopt;
    }
    // "delay" and "error" are only checked here. Their values remain in `line`.
    if (auto delay = line.find("delay"); delay != line.end() && !isSeconds(*delay)) {
      error = "\"delay\" is not a number of seconds";
      return std::nullopt;
    }
    if (auto failure = line.find("error"); failure != line.end() && !failure->is_string()) {
      error = "\"error\" is text";
      return std::nullopt;
    }
    command.kind = Kind::EvalAnswer;
    // The script may be empty text.
    command.text = script->get<std::string>();
    return command;
  }

  if (auto url = line.find("navigate"); url != line.end()) {
    if (!url->is_string() || url->get<std::string>().empty()) {
      error = "\"navigate\" needs a URL";
      return std::nullopt;
    }
    command.kind = Kind::Navigate;
    command.text = url->get<std::string>();
    return command;
  }

  // The value of "moduleAnswer" is not checked, only that the key exists and that a page was
  // given.
  if (line.contains("moduleAnswer")) {
    if (!command.page) {
      error = "\"moduleAnswer\" needs the \"page\" it is for";
      return std::nullopt;
    }
    command.kind = Kind::ModuleAnswer;
    return command;
  }

  if (auto windowEvent = line.find("windowEvent"); windowEvent != line.end()) {
    auto userInfo = line.find("userInfo");
    if (!windowEvent->is_string() || (userInfo != line.end() && !userInfo->is_object())) {
      error = "\"windowEvent\" is a text and \"userInfo\" an object";
      return std::nullopt;
    }
    command.kind = Kind::WindowEvent;
    command.text = windowEvent->get<std::string>();
    return command;
  }

  // Before the user's commands: an event's fields may share their names ("type").
  if (auto event = line.find("event"); event != line.end()) {
    if (!event->is_string()) {
      error = "\"event\" is not text";
      return std::nullopt;
    }
    command.kind = Kind::Event;
    command.text = event->get<std::string>();
    if (!checkEvent(line, command.text, error)) return std::nullopt;
    return command;
  }

  // How long a gesture takes: "seconds", else the default.
  auto readSeconds = [&](double fallback) {
    // The fallback is set first, so a missing "seconds" leaves it in place. For example, a drag
    // without "seconds" lasts 0.3.
    command.seconds = fallback;
    if (auto seconds = line.find("seconds"); seconds != line.end()) {
      if (!isSeconds(*seconds)) {
        error = "\"seconds\" is not a number of seconds";
        return false;
      }
      command.seconds = seconds->get<double>();
    }
    return true;
  };
  // Unlike "seconds", these numbers are required, and they may be negative.
  auto readNumber = [&](const char* key, double& into) {
    auto it = line.find(key);
    if (it == line.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
      error = std::string("\"") + key + "\" is a number";
      return false;
    }
    into = it->get<double>();
    return true;
  };

  if (auto tap = line.find("tap"); tap != line.end()) {
    // A text tap gets its own kind. An empty text drops through to isTarget, which rejects it.
    if (tap->is_string() && !tap->get<std::string>().empty()) {
      command.kind = Kind::TapText;
      command.text = tap->get<std::string>();
      return command;
    }
    if (tap->is_array() && tap->size() == 2 && (*tap)[0].is_number() && (*tap)[1].is_number()) {
      command.kind = Kind::TapPoint;
      command.x = (*tap)[0].get<double>();
      command.y = (*tap)[1].get<double>();
      return command;
    }
    if (!isTarget(*tap)) {
      error = std::string("\"tap\": ") + kTargetText;
      return std::nullopt;
    }
    command.kind = Kind::Tap;
    // Only object targets reach this point, since texts and [x, y] pairs returned above.
    command.targets.push_back(*tap);
    return command;
  }

  if (auto drag = line.find("drag"); drag != line.end()) {
    // A drag path needs at least two targets.
    bool ok = drag->is_array() && drag->size() >= 2;
    for (const auto& target : ok ? *drag : Json::array()) {
      if (!isTarget(target)) {
        ok = false;
        break;
      }
      command.targets.push_back(target);
      // Only [x, y] entries add a point, so points can be fewer than targets. For example,
      // [[0,0],"OK",[10,10]] gives 3 targets and 2 points.
      if (target.is_array()) command.points.push_back({target[0].get<double>(), target[1].get<double>()});
    }
    if (!ok) {
      error = std::string("\"drag\" is a path of two TARGETs or more; ") + kTargetText;
      return std::nullopt;
    }
    if (!readSeconds(0.3)) return std::nullopt;
    command.kind = Kind::Drag;
    return command;
  }

  // Only the first of these keys that is found is used. "rotate" as an event is already handled
  // above by the "event" branch.
  for (const char* key : {"longPress", "pinch", "rotate"}) {
    auto it = line.find(key);
    if (it == line.end()) continue;
    if (!isTarget(*it)) {
      error = std::string("\"") + key + "\": " + kTargetText;
      return std::nullopt;
    }
    command.targets.push_back(*it);
    std::string name = key;
    if (name == "longPress") {
      if (!readSeconds(1.0)) return std::nullopt;
      command.kind = Kind::LongPress;
    } else if (name == "pinch") {
      // "from" is read first and "to" second, so the error names the first one missing.
      if (!readNumber("from", command.from) || !readNumber("to", command.to) || !readSeconds(0.3)) {
        return std::nullopt;
      }
      // Both distances must be above 0. readNumber already ruled out non-finite values.
      if (command.from <= 0 || command.to <= 0) {
        error = "pinch distances are above 0";
        return std::nullopt;
      }
      command.kind = Kind::Pinch;
    } else {
      if (!readNumber("radius", command.radius) || !readNumber("radians", command.radians) ||
          !readSeconds(0.3)) {
        return std::nullopt;
      }
      // Radians may be any finite number, but the radius must be positive.
      if (command.radius <= 0) {
        error = "\"radius\" is above 0";
        return std::nullopt;
      }
      command.kind = Kind::Rotate;
    }
    return command;
  }

  if (auto down = line.find("touchDown"); down != line.end()) {
    bool ok = down->is_array() && !down->empty();
    for (const auto& target : ok ? *down : Json::array()) {
      // Targets are pushed even after a failure, but a failure returns with no command.
      ok = ok && isTarget(target);
      command.targets.push_back(target);
    }
    if (!ok) {
      error = std::string("\"touchDown\" is a list of TARGETs; ") + kTargetText;
      return std::nullopt;
    }
    command.kind = Kind::TouchDown;
    return command;
  }

  if (auto move = line.find("touchMove"); move != line.end()) {
    bool ok = move->is_array() && !move->empty();
    for (const auto& entry : ok ? *move : Json::array()) {
      // Each entry is [finger, target], with the finger an integer of 0 or more. The loop stops at
      // the first bad entry.
      ok = ok && entry.is_array() && entry.size() == 2 && entry[0].is_number_integer() &&
           entry[0].get<int>() >= 0 && isTarget(entry[1]);
      if (!ok) break;
      command.touches.push_back(entry[0].get<int>());
      command.targets.push_back(entry[1]);
    }
    if (!ok) {
      error = "\"touchMove\" is a list of [N, TARGET] (N a finger of touchDown)";
      return std::nullopt;
    }
    command.kind = Kind::TouchMove;
    return command;
  }

  if (auto up = line.find("touchUp"); up != line.end()) {
    bool ok = up->is_array() && !up->empty();
    for (const auto& n : ok ? *up : Json::array()) {
      // Integers of 0 or more. An empty list is refused above.
      ok = ok && n.is_number_integer() && n.get<int>() >= 0;
      if (!ok) break;
      command.touches.push_back(n.get<int>());
    }
    if (!ok) {
      error = "\"touchUp\" is a list of finger numbers";
      return std::nullopt;
    }
    command.kind = Kind::TouchUp;
    return command;
  }

  if (auto remove = line.find("deleteBackward"); remove != line.end()) {
    // Must be an integer of at least 1.
    if (!remove->is_number_integer() || remove->get<int>() < 1) {
      error = "\"deleteBackward\" is a count of 1 or more";
      return std::nullopt;
    }
    command.count = remove->get<int>();
    command.kind = Kind::DeleteBackward;
    return command;
  }

  if (auto find = line.find("find"); find != line.end()) {
    if (!find->is_string() || find->get<std::string>().empty()) {
      error = "\"find\" is a text or a class name";
      return std::nullopt;
    }
    command.kind = Kind::Find;
    command.text = find->get<std::string>();
    return command;
  }

  if (auto library = line.find("library"); library != line.end()) {
    // A non-text value becomes "", which fails the checks below with the "list" or "limit" error.
    const std::string what = library->is_string() ? library->get<std::string>() : "";
    if (what == "limit") {
      auto visible = line.find("visible");
      bool ok = visible != line.end() && visible->is_array();
      // Every name must be text. They are collected in order into `names`.
      for (const auto& name : ok ? *visible : Json::array()) {
        if (!name.is_string()) {
          ok = false;
          break;
        }
        command.names.push_back(name.get<std::string>());
      }
      if (!ok) {
        error = "\"limit\" needs \"visible\": a list of file names";
        return std::nullopt;
      }
    } else if (what != "list") {
      error = "\"library\" is \"list\" or \"limit\"";
      return std::nullopt;
    }
    command.kind = Kind::Library;
    command.text = what;
    return command;
  }

  if (auto console = line.find("console"); console != line.end()) {
    auto level = line.find("level");
    if (!console->is_string() || (level != line.end() && !level->is_string())) {
      error = "\"console\" and \"level\" are texts";
      return std::nullopt;
    }
    command.kind = Kind::Console;
    command.text = console->get<std::string>();
    // The level is kept in `action`, with "LOG" when none is given.
    command.action = level != line.end() ? level->get<std::string>() : "LOG";
    return command;
  }

  // The value of "camera" is not checked, only that the key exists.
  if (auto camera = line.find("camera"); camera != line.end()) {
    command.kind = Kind::Camera;
    return command;
  }

  if (line.contains("musicLibrary")) {
    command.kind = Kind::MusicLibrary;
    return command;
  }

  if (auto editor = line.find("videoEditor"); editor != line.end()) {
    // An empty message means the request passed every check.
    error = videoEditorError(*editor);
    if (!error.empty()) return std::nullopt;
    command.kind = Kind::VideoEditor;
    command.callbackId = editor->at("callback").get<std::string>();
    return command;
  }

  for (auto [key, kind] : {std::pair{"paste", Kind::Paste}, std::pair{"compose", Kind::Compose},
                           std::pair{"inputLanguage", Kind::InputLanguage}}) {
    auto it = line.find(key);
    if (it == line.end()) continue;
    // "paste" and "compose" may be empty text. "inputLanguage" may not.
    if (!it->is_string() || (kind == Kind::InputLanguage && it->get<std::string>().empty())) {
      error = "\"" + std::string(key) + "\" is not text";
      return std::nullopt;
    }
    command.kind = kind;
    command.text = it->get<std::string>();
    return command;
  }

  if (auto commit = line.find("commit"); commit != line.end()) {
    // Only text or true is allowed, so false is refused.
    if (!commit->is_string() && *commit != true) {
      error = "\"commit\" is a text or true";
      return std::nullopt;
    }
    command.kind = Kind::Commit;
    // `final` is true only when "commit" is true. A text commit stores the text instead.
    command.final = !commit->is_string();
    if (commit->is_string()) command.text = commit->get<std::string>();
    return command;
  }

  // Checked after "event", so an event's "type" field never reaches here. An empty text is
  // allowed.
  if (auto type = line.find("type"); type != line.end()) {
    if (!type->is_string()) {
      error = "\"type\" is not text";
      return std::nullopt;
    }
    command.kind = Kind::Type;
    command.text = type->get<std::string>();
    return command;
  }

  if (auto shot = line.find("screenshot"); shot != line.end()) {
    if (!shot->is_string() || shot->get<std::string>().empty()) {
      error = "\"screenshot\" needs a file path";
      return std::nullopt;
    }
    command.kind = Kind::Screenshot;
    command.text = shot->get<std::string>();
    return command;
  }

  // "dump" and "notifications" need only be present. Their values are not read.
  if (line.contains("dump")) {
    command.kind = Kind::Dump;
    return command;
  }

  if (line.contains("notifications")) {
    command.kind = Kind::Notifications;
    return command;
  }

  // Reached when the object holds none of the keys above, as with {} or {"page": "p"} alone.
  error = "no command in the line";
  return std::nullopt;
}
