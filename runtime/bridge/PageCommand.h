#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

namespace omvi::bridge {

// One line of a page script, parsed. A line is one JSON object naming one command of the command
// table (CommandTable.h), where each command registers how it reads and plays its line;
// docs/reference.md ("Page script commands") lists the commands, their lines and the events.
// Blank lines and lines starting with "#" or "//" are comments. Plain value.
struct PageCommand {
  // The command word of the line (CommandTable.h); empty for a comment.
  std::string word;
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

  // The command, or the failure saying what is wrong with the line.
  // Lines whose arrays and objects nest deeper than this are refused before they are parsed:
  // everything that copies or walks a value does so recursively.
  static constexpr int kMaxNestingDepth = 256;
  static ns::Result<PageCommand> parse(const std::string& text);
};

}  // namespace omvi::bridge
