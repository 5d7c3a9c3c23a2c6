// The user's fingers and keyboard, and looking at the screen: tap, longPress, drag, pinch, rotate,
// touchDown, touchMove, touchUp, deleteBackward, type, paste, compose, commit, inputLanguage,
// find, dump, screenshot.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/View.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/Gestures.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {
namespace {

// TEXT, [X, Y] or {"in": {"class" | "tag" | "text": V, "index": N?}, "at": [FX, FY]?}.
bool isTarget(const Json& target) {
  // An empty text names nothing and is refused here.
  if (target.is_string()) return !target.get<std::string>().empty();
  if (target.is_array())
    return target.size() == 2 && target[0].is_number() && target[1].is_number();
  if (!target.is_object()) return false;
  auto in = target.find("in");
  if (in == target.end() || !in->is_object()) return false;
  auto index = in->find("index");
  // "index" must be an unsigned integer, so -1 or 1.5 fail here.
  if (index != in->end() && !index->is_number_unsigned()) return false;
  // "in" holds exactly one selector, plus "index" when given: {"class": "A", "index": 1} passes
  // with size 2, while {"class": "A", "tag": 3} fails with size 2 and no index.
  if (in->size() != (index == in->end() ? 1u : 2u)) return false;
  bool known = false;
  // With the size check above there is one key besides "index", so this only asks whether that key
  // is a known selector of the right type: {"tag": "7"} fails, as a tag is an integer.
  for (const auto& [key, value] : in->items()) {
    known = known || ((key == "class" || key == "text") && value.is_string()) ||
            (key == "tag" && value.is_number_integer());
  }
  if (!known) return false;
  if (auto at = target.find("at"); at != target.end()) {
    return at->is_array() && at->size() == 2 && (*at)[0].is_number() && (*at)[1].is_number();
  }
  // Without "at", "in" must be the object's only key.
  return target.size() == 1;
}

// The error text shared by every parser that takes a TARGET.
constexpr const char* kTargetText =
    "a TARGET is a text, [x, y] or {\"in\": {\"class\" | \"tag\" | \"text\": v, \"index\": n}, "
    "\"at\": [fx, fy]}";

// The fingers put down by touchDown lines, by their number in the script; one driver keeps the
// window they touch.
struct Touches {
  // Kept in the bridge's state across lines, so fingers put down by one line are the ones a later
  // touchMove or touchUp line moves and lifts.
  std::shared_ptr<ui::Driver> driver = std::make_shared<ui::Driver>();
  // Indexed by the script's finger number; each entry is the driver's touch id, or -1 once that
  // finger is lifted.
  std::vector<int> fingers;
};

// The point a TARGET names on screen; `aimed`, when given, gets the view it names (none for a
// point).
ns::Result<cg::Point> targetPoint(const Json& target, std::shared_ptr<ui::View>* aimed = nullptr) {
  // A fresh driver for looking views up; touches themselves go through the bridge's kept driver.
  ui::Driver driver;
  // A point is returned as written, without a view, so `aimed` is left as it was.
  if (target.is_array()) return cg::Point{target[0].get<double>(), target[1].get<double>()};
  std::shared_ptr<ui::View> view;
  cg::Point at{0.5, 0.5};
  std::string what;
  if (target.is_string()) {
    what = target.get<std::string>();
    // A view showing the text is tried first, then one carrying it as accessibility label.
    view = driver.findByText(what);
    if (!view) view = driver.findByAccessibilityLabel(what);
  } else {
    // Read through the object itself: a binding to items() would outlive its proxy.
    const Json& in = target["in"];
    // isTarget let "in" hold one selector beside an optional "index", so the selector is the first
    // key unless "index" comes first, in which case it is the second.
    const auto found = in.find("index") == in.begin() ? std::next(in.begin()) : in.begin();
    const std::string key = found.key();
    const Json& value = found.value();
    // For the errors: a selector {"tag": 7} gives `tag 7`, {"class": "Cell"} gives `class "Cell"`.
    what = key + " " + value.dump();
    std::vector<std::shared_ptr<ui::View>> views;
    if (key == "class") {
      views = driver.findAllByClass(value.get<std::string>());
    } else if (key == "tag") {
      views = driver.findAllByTag(value.get<long>());
    } else {
      views = driver.findAllByText(value.get<std::string>());
    }
    if (auto index = in.find("index"); index != in.end()) {
      // Counted as "find" lists them.
      ui::Driver::sortInReadingOrder(views);
      const auto n = index->get<std::size_t>();
      // With "index": 3 and only 2 matching views the line fails, saying index 3 is past the 2
      // views.
      if (n >= views.size()) {
        return lineError("\"index\" " + std::to_string(n) + " is past the " +
                         std::to_string(views.size()) + " views on the screen with " + what);
      }
      view = views[n];
    } else if (!views.empty()) {
      // Without "index" the first match is taken in the order the driver returned them, unsorted.
      view = views.front();
    }
    if (auto fractions = target.find("at"); fractions != target.end()) {
      // Without "at", `at` stays {0.5, 0.5}, the view's centre.
      at = {(*fractions)[0].get<double>(), (*fractions)[1].get<double>()};
    }
  }
  if (!view) return lineError("nothing on the screen matches " + what);
  if (aimed) *aimed = view;
  cg::Rect r = ui::Driver::screenFrameOf(*view);
  // Fractions scale the view's screen frame: a frame at (100, 200) sized 80 by 40 with "at" [0.25,
  // 1] gives (120, 240).
  return cg::Point{r.minX() + at.x * r.width(), r.minY() + at.y * r.height()};
}

ns::Result<void> targetPoints(const Json& targets, std::vector<cg::Point>& points) {
  // Targets are resolved in order and the first one that fails ends the call; points found before
  // it stay in `points`.
  for (const auto& target : targets) {
    auto point = targetPoint(target);
    if (!point) return point.error();
    points.push_back(*point);
  }
  return {};
}

// How a gesture of the bridge's touch driver went.
ns::Result<void> touched(bool ok) {
  if (ok) return {};
  return lineError("nothing on the screen to touch there");
}

// The bridge's kept driver, the one whose fingers touchDown, touchMove and touchUp share.
ui::Driver& touchDriver(PageBridge& bridge) { return *bridge.state<Touches>().driver; }

// The one TARGET under the line's word.
ns::Result<Json> oneTarget(const Json& line, const std::string& word) {
  const Json& target = line[word];
  if (!isTarget(target)) {
    return lineError("\"" + word + "\": " + kTargetText);
  }
  return target;
}

// The numbers of fingers down, as the driver knows them.
ns::Result<void> fingerIds(PageBridge& bridge, const std::vector<int>& fingers,
                           std::vector<int>& ids) {
  const auto& down = bridge.state<Touches>().fingers;
  for (int n : fingers) {
    // A number past the list or an entry of -1 means that finger is not down: after two touchDown
    // targets and touchUp [0], a touchMove of finger 0 fails here.
    if (n >= static_cast<int>(down.size()) || down[n] < 0) {
      return lineError("no finger " + std::to_string(n) + " is down");
    }
    ids.push_back(down[n]);
  }
  return {};
}

// The first text shown inside `view`, itself included.
std::string textInside(const ui::View& view) {
  std::string text = ui::Driver::textOf(view);
  for (const auto& subview : view.subviews()) {
    // Depth first: the view's own text wins, then the first subview, searched all the way down,
    // that has any.
    if (!text.empty()) break;
    text = textInside(*subview);
  }
  return text;
}

// An editor's coach mark takes the next tap wherever it lands and gives it to nothing under it
// (docs/reference.md, "Coach marks"). A tap at `at` that one takes, unless aimed at the coach
// mark itself, is told with the line: else the script fails much later, waiting for what the
// tap should have done.
void warnOfCoachMark(PageBridge& bridge, const cg::Point& at, const ui::View* aimed) {
  ui::Driver driver;
  auto hit = driver.viewAt(at);
  // With nothing under the point no coach mark can take the tap.
  if (!hit) return;
  for (const auto& mark : driver.findAllByClass("MZTipsGuideView")) {
    // Only a coach mark that is the hit view or contains it takes this tap.
    if (hit != mark && !hit->isDescendantOfView(mark.get())) continue;
    // A tap aimed at the coach mark or inside it is how the mark is put away, so no warning is
    // given.
    if (aimed && (aimed == mark.get() || aimed->isDescendantOfView(mark.get()))) return;
    bridge.warn("tap: the coach mark " + ns::json::dump(Json(textInside(*mark))) +
                " covers the screen and takes this tap: nothing under it gets the tap (tap the "
                "coach mark's text to put it away, or play with the device profile's "
                "\"coachMarks\": \"seen\")");
    return;
  }
}

ns::Result<void> playTapText(PageBridge& bridge, const PageCommand&, const std::string& text) {
  ui::Driver driver;
  auto view = driver.findByText(text);
  if (!view) view = driver.findByAccessibilityLabel(text);
  // The warning is only looked for when the found view is in a window.
  if (view && view->rawWindow()) {
    warnOfCoachMark(bridge, ui::Driver::screenCenterOf(*view), view.get());
  }
  if (driver.tap(view)) return {};
  return lineError("nothing on the screen shows \"" + text + "\"");
}

ns::Result<void> playTapPoint(PageBridge& bridge, const PageCommand&, const cg::Point& at) {
  warnOfCoachMark(bridge, at, nullptr);
  // Taps by a fresh driver, not the bridge's touch driver that holds the touchDown fingers.
  if (ui::Driver().tapAt(at)) return {};
  return lineError("nothing on the screen to tap at (" + std::to_string(at.x) + ", " +
                   std::to_string(at.y) + ")");
}

ns::Result<void> playTapTarget(PageBridge& bridge, const PageCommand&, const Json& target) {
  std::shared_ptr<ui::View> aimed;
  OMVI_TRY_ASSIGN(cg::Point at, targetPoint(target, &aimed));
  warnOfCoachMark(bridge, at, aimed.get());
  // An object TARGET taps through the bridge's touch driver, unlike the text and point forms.
  return touched(touchDriver(bridge).tapAt(at));
}

// "tap": a text, a point or a TARGET.
ns::Result<PlayStep> parseTap(const Json& line, const PageCommand&) {
  const Json& tap = line["tap"];
  // Texts and points are sent to their own steps first; an empty text falls through to isTarget,
  // which refuses it.
  if (tap.is_string() && !tap.get<std::string>().empty()) {
    return PlayStep(playTapText, tap.get<std::string>());
  }
  if (tap.is_array() && tap.size() == 2 && tap[0].is_number() && tap[1].is_number()) {
    return PlayStep(playTapPoint, cg::Point{tap[0].get<double>(), tap[1].get<double>()});
  }
  if (!isTarget(tap)) {
    return lineError(std::string("\"tap\": ") + kTargetText);
  }
  return PlayStep(playTapTarget, tap);
}

ns::Result<void> playLongPress(PageBridge& bridge, const PageCommand&,
                               const Gestures::Press& press) {
  // The target is found on screen when the line plays, not when it is parsed.
  OMVI_TRY_ASSIGN(cg::Point at, targetPoint(press.target));
  return touched(touchDriver(bridge).longPressAt(at, press.seconds));
}

// "longPress": a TARGET, held for "seconds" (1 s).
ns::Result<PlayStep> parseLongPress(const Json& line, const PageCommand&) {
  OMVI_TRY_ASSIGN(Json target, oneTarget(line, "longPress"));
  Gestures::Press press{std::move(target)};
  // "seconds" defaults to 1 s when the line has none.
  OMVI_TRY(readSeconds(line, 1.0, press.seconds));
  return PlayStep(playLongPress, std::move(press));
}

ns::Result<void> playPinch(PageBridge& bridge, const PageCommand&, const Gestures::Pinch& pinch) {
  OMVI_TRY_ASSIGN(cg::Point at, targetPoint(pinch.target));
  return touched(touchDriver(bridge).pinch(at, pinch.from, pinch.to, pinch.seconds));
}

// "pinch": a TARGET, the distances "from" and "to", over "seconds" (0.3 s).
ns::Result<PlayStep> parsePinch(const Json& line, const PageCommand&) {
  OMVI_TRY_ASSIGN(Json target, oneTarget(line, "pinch"));
  Gestures::Pinch pinch{std::move(target)};
  OMVI_TRY(readNumber(line, "from", pinch.from));
  OMVI_TRY(readNumber(line, "to", pinch.to));
  OMVI_TRY(readSeconds(line, 0.3, pinch.seconds));
  // Both distances must be positive; equal ones are allowed.
  if (pinch.from <= 0 || pinch.to <= 0) {
    return lineError("pinch distances are above 0");
  }
  return PlayStep(playPinch, std::move(pinch));
}

ns::Result<void> playRotate(PageBridge& bridge, const PageCommand&, const Gestures::Turn& turn) {
  OMVI_TRY_ASSIGN(cg::Point at, targetPoint(turn.target));
  return touched(touchDriver(bridge).rotate(at, turn.radius, turn.radians, turn.seconds));
}

// "rotate": a TARGET, the fingers' "radius" and the "radians" turned, over "seconds" (0.3 s).
ns::Result<PlayStep> parseRotate(const Json& line, const PageCommand&) {
  OMVI_TRY_ASSIGN(Json target, oneTarget(line, "rotate"));
  Gestures::Turn turn{std::move(target)};
  OMVI_TRY(readNumber(line, "radius", turn.radius));
  OMVI_TRY(readNumber(line, "radians", turn.radians));
  OMVI_TRY(readSeconds(line, 0.3, turn.seconds));
  // Only the radius is checked; "radians" may be zero or of either sign.
  if (turn.radius <= 0) {
    return lineError("\"radius\" is above 0");
  }
  return PlayStep(playRotate, std::move(turn));
}

ns::Result<void> playDrag(PageBridge&, const PageCommand&, const Gestures::Path& path) {
  std::vector<cg::Point> points;
  // Every point of the path is found when the line plays, so texts follow where their views are by
  // then.
  OMVI_TRY(targetPoints(path.targets, points));
  // Drags through a fresh driver, apart from the fingers touchDown put down.
  if (ui::Driver().drag(points, path.seconds)) return {};
  return lineError("nothing on the screen to touch where the drag starts");
}

// "drag": a path of two TARGETs or more, over "seconds" (0.3 s).
ns::Result<PlayStep> parseDrag(const Json& line, const PageCommand&) {
  const Json& drag = line["drag"];
  const bool ok =
      drag.is_array() && drag.size() >= 2 && std::all_of(drag.begin(), drag.end(), isTarget);
  if (!ok) {
    return lineError(std::string("\"drag\" is a path of two TARGETs or more; ") + kTargetText);
  }
  Gestures::Path path{drag};
  OMVI_TRY(readSeconds(line, 0.3, path.seconds));
  return PlayStep(playDrag, std::move(path));
}

ns::Result<void> playTouchDown(PageBridge& bridge, const PageCommand&, const Json& targets) {
  std::vector<cg::Point> points;
  OMVI_TRY(targetPoints(targets, points));
  Touches& touches = bridge.state<Touches>();
  // New fingers are appended, so their numbers continue from those already down: two touchDown
  // lines of one target each give fingers 0 and 1.
  auto ids = touches.driver->touchDown(points);
  touches.fingers.insert(touches.fingers.end(), ids.begin(), ids.end());
  // No ids back from the driver means no finger landed, and the line fails.
  return touched(!ids.empty());
}

// "touchDown": a list of TARGETs, one finger on each.
ns::Result<PlayStep> parseTouchDown(const Json& line, const PageCommand&) {
  const Json& down = line["touchDown"];
  if (!down.is_array() || down.empty() || !std::all_of(down.begin(), down.end(), isTarget)) {
    return lineError(std::string("\"touchDown\" is a list of TARGETs; ") + kTargetText);
  }
  return PlayStep(playTouchDown, down);
}

ns::Result<void> playTouchMove(PageBridge& bridge, const PageCommand&,
                               const Gestures::FingerMoves& moves) {
  std::vector<cg::Point> points;
  std::vector<int> ids;
  OMVI_TRY(targetPoints(moves.targets, points));
  OMVI_TRY(fingerIds(bridge, moves.fingers, ids));
  std::vector<std::pair<int, cg::Point>> moved;
  // `ids` and `points` come from the same entries in the same order, so they pair up one to one.
  for (std::size_t i = 0; i < ids.size(); ++i) moved.push_back({ids[i], points[i]});
  touchDriver(bridge).touchMove(moved);
  return {};
}

// "touchMove": a list of [N, TARGET], N the number of a finger of touchDown.
ns::Result<PlayStep> parseTouchMove(const Json& line, const PageCommand&) {
  const Json& move = line["touchMove"];
  bool ok = move.is_array() && !move.empty();
  Gestures::FingerMoves moves;
  // When the top-level check already failed the loop runs over an empty array and `ok` stays
  // false.
  for (const auto& entry : ok ? move : Json::array()) {
    // Each entry is [N, TARGET] with N a non-negative integer; the first bad entry ends the loop.
    ok = entry.is_array() && entry.size() == 2 && entry[0].is_number_integer() &&
         entry[0].get<int>() >= 0 && isTarget(entry[1]);
    if (!ok) break;
    moves.fingers.push_back(entry[0].get<int>());
    moves.targets.push_back(entry[1]);
  }
  if (!ok) return lineError("\"touchMove\" is a list of [N, TARGET] (N a finger of touchDown)");
  return PlayStep(playTouchMove, std::move(moves));
}

ns::Result<void> playTouchUp(PageBridge& bridge, const PageCommand&,
                             const std::vector<int>& fingers) {
  std::vector<int> ids;
  OMVI_TRY(fingerIds(bridge, fingers, ids));
  Touches& touches = bridge.state<Touches>();
  touches.driver->touchUp(ids);
  // Lifted fingers become -1 rather than being erased, so the numbers of fingers still down stay
  // the same: lifting 1 of fingers 0, 1, 2 leaves 2 as finger 2.
  for (int n : fingers) touches.fingers[n] = -1;
  // Numbering starts again once every finger is up.
  if (std::all_of(touches.fingers.begin(), touches.fingers.end(), [](int id) { return id < 0; })) {
    // After touchDown of two targets, then touchUp [0] and touchUp [1], every entry is -1, the
    // list empties, and the next touchDown numbers from 0 again.
    touches.fingers.clear();
  }
  return {};
}

// "touchUp": a list of finger numbers.
ns::Result<PlayStep> parseTouchUp(const Json& line, const PageCommand&) {
  const Json& up = line["touchUp"];
  bool ok = up.is_array() && !up.empty();
  std::vector<int> fingers;
  for (const auto& n : ok ? up : Json::array()) {
    ok = n.is_number_integer() && n.get<int>() >= 0;
    if (!ok) break;
    fingers.push_back(n.get<int>());
  }
  if (!ok) return lineError("\"touchUp\" is a list of finger numbers");
  return PlayStep(playTouchUp, std::move(fingers));
}

// How typing into what has the keyboard went.
ns::Result<void> typed(bool ok) {
  if (ok) return {};
  return lineError("nothing on the screen takes typed text");
}

// The parse of a keyboard command whose line holds a text under its word, which `play` types;
// with `needsText` the text is not empty.
template <PlayStep::PlayWith<std::string> play, bool needsText = false>
ns::Result<PlayStep> parseKeyboardText(const Json& line, const PageCommand& command) {
  // `command.word` is the key the line was dispatched under, so one template serves type, paste,
  // compose and inputLanguage.
  const Json& text = line[command.word];
  // An empty text is accepted unless `needsText`, which only inputLanguage sets.
  if (!text.is_string() || (needsText && text.get<std::string>().empty())) {
    return lineError("\"" + command.word + "\" is not text");
  }
  return PlayStep(play, text.get<std::string>());
}

ns::Result<void> playType(PageBridge&, const PageCommand&, const std::string& text) {
  return typed(ui::Driver().typeText(text));
}

ns::Result<void> playPaste(PageBridge&, const PageCommand&, const std::string& text) {
  return typed(ui::Keyboard::shared().paste(text));
}

ns::Result<void> playCompose(PageBridge&, const PageCommand&, const std::string& text) {
  return typed(ui::Keyboard::shared().compose(text));
}

ns::Result<void> playInputLanguage(PageBridge&, const PageCommand&, const std::string& language) {
  // Setting the language cannot fail, so the step always succeeds.
  ui::Keyboard::shared().setPrimaryLanguage(language);
  return {};
}

// The text committed, or nothing to commit the text as composed.
ns::Result<void> playCommit(PageBridge&, const PageCommand&,
                            const std::optional<std::string>& text) {
  return typed(ui::Keyboard::shared().commit(text));
}

// "commit": a text, or true for the text as composed.
ns::Result<PlayStep> parseCommit(const Json& line, const PageCommand&) {
  const Json& commit = line["commit"];
  // Only a string or true is accepted; false, numbers and other values fail.
  if (!commit.is_string() && commit != true) {
    return lineError("\"commit\" is a text or true");
  }
  std::optional<std::string> text;
  // For true `text` stays empty, which commit takes as committing the text as composed.
  if (commit.is_string()) text = commit.get<std::string>();
  return PlayStep(playCommit, std::move(text));
}

ns::Result<void> playDeleteBackward(PageBridge& bridge, const PageCommand&, const int& count) {
  // Goes through the bridge's touch driver.
  return typed(touchDriver(bridge).deleteBackward(count));
}

// "deleteBackward": how many presses.
ns::Result<PlayStep> parseDeleteBackward(const Json& line, const PageCommand&) {
  const Json& count = line["deleteBackward"];
  // The count is an integer of 1 or more; 0 and negatives fail.
  if (!count.is_number_integer() || count.get<int>() < 1) {
    return lineError("\"deleteBackward\" is a count of 1 or more");
  }
  return PlayStep(playDeleteBackward, count.get<int>());
}

ns::Result<void> playFind(PageBridge& bridge, const PageCommand&, const std::string& what) {
  Json found = Json::array();
  // Views come in reading order, the same order an "index" counts in, each as [x, y, width,
  // height] in screen points.
  for (const auto& view : ui::Driver().findInReadingOrder(what)) {
    cg::Rect r = ui::Driver::screenFrameOf(*view);
    found.push_back(Json::array({r.minX(), r.minY(), r.width(), r.height()}));
  }
  // The answer is printed even when nothing matches, as {"found": []}.
  bridge.emit(Json{{"found", found}});
  return {};
}

// "find": a text or a class name.
ns::Result<PlayStep> parseFind(const Json& line, const PageCommand&) {
  const Json& find = line["find"];
  if (!find.is_string() || find.get<std::string>().empty()) {
    return lineError("\"find\" is a text or a class name");
  }
  return PlayStep(playFind, find.get<std::string>());
}

ns::Result<void> playDump(PageBridge& bridge, const PageCommand&) {
  Json lines = Json::array();
  std::istringstream tree(ui::Driver().dumpViewTree());
  // The dump is split at newlines so each line of the tree is one JSON string.
  for (std::string line; std::getline(tree, line);) lines.push_back(line);
  bridge.emit(Json{{"viewTree", lines}});
  return {};
}

ns::Result<void> playScreenshot(PageBridge& bridge, const PageCommand&, const std::string& path) {
  auto image = ui::Driver().screenshot();
  // A screenshot without an image or without its bitmap means nothing was on screen to take.
  if (!image || !image->CGImage()) {
    return lineError("nothing on the screen to take");
  }
  auto png = ui::ImagePNGRepresentation(*image);
  if (!png) {
    return lineError("the screenshot could not be encoded");
  }
  if (!ns::FileManager::writeData(*png, path, true).ok()) {
    return lineError("cannot write \"" + path + "\"");
  }
  // The printed width and height are those of the bitmap written to the file.
  bridge.emit(Json{{"screenshot", path},
                   {"width", image->CGImage()->width()},
                   {"height", image->CGImage()->height()}});
  return {};
}

// "screenshot": the file to write.
ns::Result<PlayStep> parseScreenshot(const Json& line, const PageCommand&) {
  const Json& shot = line["screenshot"];
  if (!shot.is_string() || shot.get<std::string>().empty()) {
    return lineError("\"screenshot\" needs a file path");
  }
  return PlayStep(playScreenshot, shot.get<std::string>());
}

}  // namespace

void addUserCommands(CommandTable& table) {
  // Every command here is registered under the same kUser group.
  constexpr int kUser = CommandTable::kUser;
  table.add({
      {"tap", kUser, parseTap},
      {"longPress", kUser, parseLongPress},
      {"pinch", kUser, parsePinch},
      {"rotate", kUser, parseRotate},
      {"drag", kUser, parseDrag},
      {"touchDown", kUser, parseTouchDown},
      {"touchMove", kUser, parseTouchMove},
      {"touchUp", kUser, parseTouchUp},
      {"type", kUser, parseKeyboardText<playType>},
      {"paste", kUser, parseKeyboardText<playPaste>},
      {"compose", kUser, parseKeyboardText<playCompose>},
      {"inputLanguage", kUser, parseKeyboardText<playInputLanguage, true>},
      {"commit", kUser, parseCommit},
      {"deleteBackward", kUser, parseDeleteBackward},
      {"find", kUser, parseFind},
      {"dump", kUser, readsNothing<playDump>},
      {"screenshot", kUser, parseScreenshot},
  });
}

}  // namespace omvi::bridge
