// The user's fingers and keyboard, and looking at the screen: tap, longPress, drag, pinch, rotate,
// touchDown, touchMove, touchUp, deleteBackward, type, paste, compose, commit, inputLanguage,
// find, dump, screenshot.

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Keyboard.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {
namespace {

// TEXT, [X, Y] or {"in": {"class" | "tag" | "text": V, "index": N?}, "at": [FX, FY]?}.
bool isTarget(const Json& target) {
  if (target.is_string()) return !target.get<std::string>().empty();
  if (target.is_array())
    return target.size() == 2 && target[0].is_number() && target[1].is_number();
  if (!target.is_object()) return false;
  auto in = target.find("in");
  if (in == target.end() || !in->is_object()) return false;
  auto index = in->find("index");
  if (index != in->end() && !index->is_number_unsigned()) return false;
  if (in->size() != (index == in->end() ? 1u : 2u)) return false;
  bool known = false;
  for (const auto& [key, value] : in->items()) {
    known = known || ((key == "class" || key == "text") && value.is_string()) ||
            (key == "tag" && value.is_number_integer());
  }
  if (!known) return false;
  if (auto at = target.find("at"); at != target.end()) {
    return at->is_array() && at->size() == 2 && (*at)[0].is_number() && (*at)[1].is_number();
  }
  return target.size() == 1;
}

constexpr const char* kTargetText =
    "a TARGET is a text, [x, y] or {\"in\": {\"class\" | \"tag\" | \"text\": v, \"index\": n}, "
    "\"at\": [fx, fy]}";

// The fingers put down by touchDown lines, by their number in the script; one driver keeps the
// window they touch.
struct Touches {
  std::shared_ptr<ui::Driver> driver = std::make_shared<ui::Driver>();
  std::vector<int> fingers;
};

ns::Result<cg::Point> targetPoint(const Json& target) {
  ui::Driver driver;
  if (target.is_array()) return cg::Point{target[0].get<double>(), target[1].get<double>()};
  std::shared_ptr<ui::View> view;
  cg::Point at{0.5, 0.5};
  std::string what;
  if (target.is_string()) {
    what = target.get<std::string>();
    view = driver.findByText(what);
    if (!view) view = driver.findByAccessibilityLabel(what);
  } else {
    // Read through the object itself: a binding to items() would outlive its proxy.
    const Json& in = target["in"];
    const auto found = in.find("index") == in.begin() ? std::next(in.begin()) : in.begin();
    const std::string key = found.key();
    const Json& value = found.value();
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
      if (n >= views.size()) {
        return lineError("\"index\" " + std::to_string(n) + " is past the " +
                         std::to_string(views.size()) + " views on the screen with " + what);
      }
      view = views[n];
    } else if (!views.empty()) {
      view = views.front();
    }
    if (auto fractions = target.find("at"); fractions != target.end()) {
      at = {(*fractions)[0].get<double>(), (*fractions)[1].get<double>()};
    }
  }
  if (!view) return lineError("nothing on the screen matches " + what);
  cg::Rect r = ui::Driver::screenFrameOf(*view);
  return cg::Point{r.minX() + at.x * r.width(), r.minY() + at.y * r.height()};
}

ns::Result<void> targetPoints(const PageCommand& command, std::vector<cg::Point>& points) {
  for (const auto& target : command.targets) {
    auto point = targetPoint(target);
    if (!point) return point.error();
    points.push_back(*point);
  }
  return {};
}

// A gesture on the command's TARGETs through the bridge's touch driver.
CommandEntry::Play touch(
    std::function<bool(ui::Driver&, const std::vector<cg::Point>&, const PageCommand&)> act) {
  return [act](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
    std::vector<cg::Point> points;
    OMVI_TRY(targetPoints(command, points));
    if (act(*bridge.state<Touches>().driver, points, command)) return {};
    return lineError("nothing on the screen to touch there");
  };
}

// One TARGET under `word`; `more` reads the rest of the line.
CommandEntry::Parse oneTarget(const char* word, CommandEntry::Parse more) {
  return [word, more](const Json& line, PageCommand& command) -> ns::Result<void> {
    const Json& target = line[word];
    if (!isTarget(target)) {
      return lineError(std::string("\"") + word + "\": " + kTargetText);
    }
    command.targets.push_back(target);
    return more(line, command);
  };
}

// The numbers of fingers down, as the driver knows them.
ns::Result<void> fingerIds(PageBridge& bridge, const PageCommand& command, std::vector<int>& ids) {
  const auto& fingers = bridge.state<Touches>().fingers;
  for (int n : command.touches) {
    if (n >= static_cast<int>(fingers.size()) || fingers[n] < 0) {
      return lineError("no finger " + std::to_string(n) + " is down");
    }
    ids.push_back(fingers[n]);
  }
  return {};
}

void addGestures(CommandTable& table) {
  table.add(CommandEntry{
      "tap", CommandTable::kUser,
      [](const Json& line, PageCommand& command) -> ns::Result<void> {
        const Json& tap = line["tap"];
        if (tap.is_string() && !tap.get<std::string>().empty()) {
          command.text = tap.get<std::string>();
          return {};
        }
        if (tap.is_array() && tap.size() == 2 && tap[0].is_number() && tap[1].is_number()) {
          command.x = tap[0].get<double>();
          command.y = tap[1].get<double>();
          return {};
        }
        if (!isTarget(tap)) {
          return lineError(std::string("\"tap\": ") + kTargetText);
        }
        command.targets.push_back(tap);
        return {};
      },
      [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
        if (!command.targets.empty()) {
          return touch([](ui::Driver& driver, const std::vector<cg::Point>& points,
                          const PageCommand&) { return driver.tapAt(points.front()); })(bridge,
                                                                                        command);
        }
        if (!command.text.empty()) {
          if (ui::Driver().tap(command.text)) return {};
          return lineError("nothing on the screen shows \"" + command.text + "\"");
        }
        if (ui::Driver().tapAt({command.x, command.y})) return {};
        return lineError("nothing on the screen to tap at (" + std::to_string(command.x) + ", " +
                         std::to_string(command.y) + ")");
      }});

  table.add(CommandEntry{"longPress", CommandTable::kUser,
                         oneTarget("longPress",
                                   [](const Json& line, PageCommand& command) -> ns::Result<void> {
                                     return readSeconds(line, 1.0, command.seconds);
                                   }),
                         touch([](ui::Driver& driver, const std::vector<cg::Point>& points,
                                  const PageCommand& command) {
                           return driver.longPressAt(points.front(), command.seconds);
                         })});

  table.add(CommandEntry{"pinch", CommandTable::kUser,
                         oneTarget("pinch",
                                   [](const Json& line, PageCommand& command) -> ns::Result<void> {
                                     OMVI_TRY(readNumber(line, "from", command.from));
                                     OMVI_TRY(readNumber(line, "to", command.to));
                                     OMVI_TRY(readSeconds(line, 0.3, command.seconds));
                                     if (command.from <= 0 || command.to <= 0) {
                                       return lineError("pinch distances are above 0");
                                     }
                                     return {};
                                   }),
                         touch([](ui::Driver& driver, const std::vector<cg::Point>& points,
                                  const PageCommand& command) {
                           return driver.pinch(points.front(), command.from, command.to,
                                               command.seconds);
                         })});

  table.add(CommandEntry{"rotate", CommandTable::kUser,
                         oneTarget("rotate",
                                   [](const Json& line, PageCommand& command) -> ns::Result<void> {
                                     OMVI_TRY(readNumber(line, "radius", command.radius));
                                     OMVI_TRY(readNumber(line, "radians", command.radians));
                                     OMVI_TRY(readSeconds(line, 0.3, command.seconds));
                                     if (command.radius <= 0) {
                                       return lineError("\"radius\" is above 0");
                                     }
                                     return {};
                                   }),
                         touch([](ui::Driver& driver, const std::vector<cg::Point>& points,
                                  const PageCommand& command) {
                           return driver.rotate(points.front(), command.radius, command.radians,
                                                command.seconds);
                         })});

  table.add(CommandEntry{
      "drag", CommandTable::kUser,
      [](const Json& line, PageCommand& command) -> ns::Result<void> {
        const Json& drag = line["drag"];
        bool ok = drag.is_array() && drag.size() >= 2;
        for (const auto& target : ok ? drag : Json::array()) {
          if (!isTarget(target)) {
            ok = false;
            break;
          }
          command.targets.push_back(target);
          if (target.is_array()) {
            command.points.push_back({target[0].get<double>(), target[1].get<double>()});
          }
        }
        if (!ok) {
          return lineError(std::string("\"drag\" is a path of two TARGETs or more; ") +
                           kTargetText);
        }
        return readSeconds(line, 0.3, command.seconds);
      },
      [](PageBridge&, const PageCommand& command) -> ns::Result<void> {
        std::vector<cg::Point> path;
        OMVI_TRY(targetPoints(command, path));
        if (ui::Driver().drag(path, command.seconds)) return {};
        return lineError("nothing on the screen to touch where the drag starts");
      }});

  table.add(CommandEntry{"touchDown", CommandTable::kUser,
                         [](const Json& line, PageCommand& command) -> ns::Result<void> {
                           const Json& down = line["touchDown"];
                           bool ok = down.is_array() && !down.empty();
                           for (const auto& target : ok ? down : Json::array()) {
                             ok = ok && isTarget(target);
                             command.targets.push_back(target);
                           }
                           if (!ok) {
                             return lineError(std::string("\"touchDown\" is a list of TARGETs; ") +
                                              kTargetText);
                           }
                           return {};
                         },
                         [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                           std::vector<cg::Point> points;
                           OMVI_TRY(targetPoints(command, points));
                           Touches& touches = bridge.state<Touches>();
                           auto ids = touches.driver->touchDown(points);
                           touches.fingers.insert(touches.fingers.end(), ids.begin(), ids.end());
                           if (ids.empty())
                             return lineError("nothing on the screen to touch there");
                           return {};
                         }});

  table.add(CommandEntry{
      "touchMove", CommandTable::kUser,
      [](const Json& line, PageCommand& command) -> ns::Result<void> {
        const Json& move = line["touchMove"];
        bool ok = move.is_array() && !move.empty();
        for (const auto& entry : ok ? move : Json::array()) {
          ok = ok && entry.is_array() && entry.size() == 2 && entry[0].is_number_integer() &&
               entry[0].get<int>() >= 0 && isTarget(entry[1]);
          if (!ok) break;
          command.touches.push_back(entry[0].get<int>());
          command.targets.push_back(entry[1]);
        }
        if (!ok)
          return lineError("\"touchMove\" is a list of [N, TARGET] (N a finger of touchDown)");
        return {};
      },
      [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
        std::vector<cg::Point> points;
        std::vector<int> ids;
        OMVI_TRY(targetPoints(command, points));
        OMVI_TRY(fingerIds(bridge, command, ids));
        std::vector<std::pair<int, cg::Point>> moves;
        for (std::size_t i = 0; i < ids.size(); ++i) moves.push_back({ids[i], points[i]});
        bridge.state<Touches>().driver->touchMove(moves);
        return {};
      }});

  table.add(CommandEntry{"touchUp", CommandTable::kUser,
                         [](const Json& line, PageCommand& command) -> ns::Result<void> {
                           const Json& up = line["touchUp"];
                           bool ok = up.is_array() && !up.empty();
                           for (const auto& n : ok ? up : Json::array()) {
                             ok = ok && n.is_number_integer() && n.get<int>() >= 0;
                             if (!ok) break;
                             command.touches.push_back(n.get<int>());
                           }
                           if (!ok) return lineError("\"touchUp\" is a list of finger numbers");
                           return {};
                         },
                         [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                           std::vector<int> ids;
                           OMVI_TRY(fingerIds(bridge, command, ids));
                           Touches& touches = bridge.state<Touches>();
                           touches.driver->touchUp(ids);
                           for (int n : command.touches) touches.fingers[n] = -1;
                           // Numbering starts again once every finger is up.
                           if (std::all_of(touches.fingers.begin(), touches.fingers.end(),
                                           [](int id) { return id < 0; })) {
                             touches.fingers.clear();
                           }
                           return {};
                         }});
}

// A keyboard command whose line holds a text (`word`); `act` types it.
CommandEntry keyboardEntry(const char* word, bool needsText,
                           std::function<bool(ui::Keyboard&, const std::string&)> act) {
  return CommandEntry{
      word, CommandTable::kUser,
      [word, needsText](const Json& line, PageCommand& command) -> ns::Result<void> {
        const Json& text = line[word];
        if (!text.is_string() || (needsText && text.get<std::string>().empty())) {
          return lineError("\"" + std::string(word) + "\" is not text");
        }
        command.text = text.get<std::string>();
        return {};
      },
      [act](PageBridge&, const PageCommand& command) -> ns::Result<void> {
        if (act(ui::Keyboard::shared(), command.text)) return {};
        return lineError("nothing on the screen takes typed text");
      }};
}

void addKeyboard(CommandTable& table) {
  table.add(keyboardEntry("type", false, [](ui::Keyboard&, const std::string& text) {
    return ui::Driver().typeText(text);
  }));
  table.add(keyboardEntry("paste", false, [](ui::Keyboard& keyboard, const std::string& text) {
    return keyboard.paste(text);
  }));
  table.add(keyboardEntry("compose", false, [](ui::Keyboard& keyboard, const std::string& text) {
    return keyboard.compose(text);
  }));
  table.add(
      keyboardEntry("inputLanguage", true, [](ui::Keyboard& keyboard, const std::string& language) {
        keyboard.setPrimaryLanguage(language);
        return true;
      }));

  table.add(CommandEntry{"commit", CommandTable::kUser,
                         [](const Json& line, PageCommand& command) -> ns::Result<void> {
                           const Json& commit = line["commit"];
                           if (!commit.is_string() && commit != true) {
                             return lineError("\"commit\" is a text or true");
                           }
                           command.final = !commit.is_string();
                           if (commit.is_string()) command.text = commit.get<std::string>();
                           return {};
                         },
                         [](PageBridge&, const PageCommand& command) -> ns::Result<void> {
                           if (ui::Keyboard::shared().commit(
                                   command.final ? std::nullopt : std::optional(command.text))) {
                             return {};
                           }
                           return lineError("nothing on the screen takes typed text");
                         }});

  table.add(CommandEntry{"deleteBackward", CommandTable::kUser,
                         [](const Json& line, PageCommand& command) -> ns::Result<void> {
                           const Json& count = line["deleteBackward"];
                           if (!count.is_number_integer() || count.get<int>() < 1) {
                             return lineError("\"deleteBackward\" is a count of 1 or more");
                           }
                           command.count = count.get<int>();
                           return {};
                         },
                         [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                           if (bridge.state<Touches>().driver->deleteBackward(command.count))
                             return {};
                           return lineError("nothing on the screen takes typed text");
                         }});
}

void addScreen(CommandTable& table) {
  table.add(
      CommandEntry{"find", CommandTable::kUser,
                   [](const Json& line, PageCommand& command) -> ns::Result<void> {
                     const Json& find = line["find"];
                     if (!find.is_string() || find.get<std::string>().empty()) {
                       return lineError("\"find\" is a text or a class name");
                     }
                     command.text = find.get<std::string>();
                     return {};
                   },
                   [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                     Json found = Json::array();
                     for (const auto& view : ui::Driver().findInReadingOrder(command.text)) {
                       cg::Rect r = ui::Driver::screenFrameOf(*view);
                       found.push_back(Json::array({r.minX(), r.minY(), r.width(), r.height()}));
                     }
                     bridge.emit(Json{{"found", found}});
                     return {};
                   }});

  table.add(CommandEntry{"dump", CommandTable::kUser, nullptr,
                         [](PageBridge& bridge, const PageCommand&) -> ns::Result<void> {
                           Json lines = Json::array();
                           std::istringstream tree(ui::Driver().dumpViewTree());
                           for (std::string line; std::getline(tree, line);) lines.push_back(line);
                           bridge.emit(Json{{"viewTree", lines}});
                           return {};
                         }});

  table.add(CommandEntry{"screenshot", CommandTable::kUser,
                         [](const Json& line, PageCommand& command) -> ns::Result<void> {
                           const Json& shot = line["screenshot"];
                           if (!shot.is_string() || shot.get<std::string>().empty()) {
                             return lineError("\"screenshot\" needs a file path");
                           }
                           command.text = shot.get<std::string>();
                           return {};
                         },
                         [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                           const std::string& path = command.text;
                           auto image = ui::Driver().screenshot();
                           if (!image || !image->CGImage()) {
                             return lineError("nothing on the screen to take");
                           }
                           auto png = ui::ImagePNGRepresentation(*image);
                           if (!png) {
                             return lineError("the screenshot could not be encoded");
                           }
                           std::ofstream out(path, std::ios::binary | std::ios::trunc);
                           out.write(reinterpret_cast<const char*>(png->data()),
                                     static_cast<std::streamsize>(png->size()));
                           out.close();
                           if (!out) {
                             return lineError("cannot write \"" + path + "\"");
                           }
                           bridge.emit(Json{{"screenshot", path},
                                            {"width", image->CGImage()->width()},
                                            {"height", image->CGImage()->height()}});
                           return {};
                         }});
}

}  // namespace

void addUserCommands(CommandTable& table) {
  addGestures(table);
  addKeyboard(table);
  addScreen(table);
}

}  // namespace omvi::bridge
