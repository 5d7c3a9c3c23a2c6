#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"
#include "runtime/bridge/PlayStep.h"

namespace omvi::bridge {

// One command of page scripts: the word that names it in a line and how such a line is read.
// The bridge's parts and each simulated device register theirs, as plug-ins register their
// operations; a new command is one new entry, a parse function and the play functions its parse
// chooses from.
struct CommandEntry {
  // Checks the line and answers the step it plays, with the data the play function takes from
  // the line; fails with the reason. `command` holds the line's word, page and timeout already.
  using Parse = ns::Result<PlayStep> (*)(const Json& line, const PageCommand& command);

  std::string word;
  // A line may carry several command words (an event's fields share names with commands): the
  // entry of lowest rank reads it.
  int rank = 0;
  Parse parse = nullptr;
};

// The parse of a command that reads nothing from its line but its word: it plays `play`.
template <PlayStep::Play play>
ns::Result<PlayStep> readsNothing(const Json&, const PageCommand&) {
  return PlayStep(play);
}

// One system event of an {"event": NAME, ...} line.
struct EventEntry {
  // Checks the line's fields; fails with the reason. Empty for events without fields.
  using Check = std::function<ns::Result<void>(const Json& line)>;
  // Plays the event of the line `command`, once checked.
  using Play = std::function<ns::Result<void>(PageBridge& bridge, const PageCommand& command)>;

  std::string name;
  Check check;
  Play play;
};

// Every command and event a page script may name.
class CommandTable {
 public:
  // Ranks of the bridge's command families, in the order they read a line.
  static constexpr int kCalls = 0;
  static constexpr int kPages = 1;
  static constexpr int kEvents = 2;
  static constexpr int kUser = 3;

  // The bridge's own table, made once from every registering part.
  static const CommandTable& standard();

  void add(CommandEntry entry);
  // A family's table of commands.
  void add(std::initializer_list<CommandEntry> entries);
  void addEvent(EventEntry entry);
  void addEvents(std::initializer_list<EventEntry> entries);

  // The entry that reads `line`: of its keys that are command words, the one of lowest rank
  // (then the first written); nullptr when it has none.
  const CommandEntry* commandOf(const Json& line) const;
  const CommandEntry* command(const std::string& word) const;
  const EventEntry* event(const std::string& name) const;

  // The command words and event names, in alphabetical order.
  std::vector<std::string> words() const;
  std::vector<std::string> events() const;

 private:
  // Looked up for every key of every line.
  std::unordered_map<std::string, CommandEntry> commands_;
  std::map<std::string, EventEntry> events_;
};

// The registering parts, one a file (calls, waits and time: PageBridge::addCommands).
// What a page evaluates, follows and writes to its console (PageCommands.cpp).
void addPageCommands(CommandTable& table);
// The user's fingers and keyboard, and looking at the screen (UserCommands.cpp).
void addUserCommands(CommandTable& table);
// The "event" command and the application's own events (ApplicationEvents.cpp).
void addApplicationEvents(CommandTable& table);
void addWindowCommands(CommandTable& table);
void addCameraCommands(CommandTable& table);
void addAudioCommands(CommandTable& table);
void addNotificationCommands(CommandTable& table);
void addDeviceInputCommands(CommandTable& table);
// The photo and music libraries (LibraryCommands.cpp).
void addLibraryCommands(CommandTable& table);
// The video editor's caller (VideoEditorCaller.cpp).
void addVideoEditorCommands(CommandTable& table);

}  // namespace omvi::bridge
