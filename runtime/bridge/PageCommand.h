#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "runtime/bridge/PlayStep.h"

namespace omvi::bridge {

// One line of a page script, parsed. A line is one JSON object naming one command of the command
// table (CommandTable.h), where each command registers how it reads its line; reading it gives the
// step the line plays, with what that command needs from the line. docs/reference.md ("Page
// script commands") lists the commands, their lines and the events. Blank lines and lines
// starting with "#" or "//" are comments. Plain value.
struct PageCommand {
  // The command word of the line (CommandTable.h); empty for a comment.
  std::string word;
  std::optional<std::string> page;
  std::optional<double> timeout;
  // The whole line, for the fields of an event.
  Json line;
  // What the line plays, with the data its command read from it; nothing for a comment.
  PlayStep step;

  // The command, or the failure saying what is wrong with the line.
  // Lines whose arrays and objects nest deeper than this are refused before they are parsed:
  // everything that copies or walks a value does so recursively.
  static constexpr int kMaxNestingDepth = 256;
  static ns::Result<PageCommand> parse(const std::string& text);
};

}  // namespace omvi::bridge
