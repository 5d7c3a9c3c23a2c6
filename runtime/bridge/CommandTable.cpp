/*
 * Registry of command words and event names. standard() builds one table the first time it is
 * called by running every registering part, and later calls return that same table. Lookups return
 * pointers into the maps, valid as long as the table lives.
 */
#include "runtime/bridge/CommandTable.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "platform/foundation/Json.h"
#include "runtime/bridge/PageBridge.h"

namespace omvi::bridge {

const CommandTable& CommandTable::standard() {
  // The static local is initialized exactly once, even with concurrent first calls. Registering a
  // word a second time would trip the assert in add.
  static const CommandTable table = [] {
    CommandTable made;
    PageBridge::addCommands(made);
    addPageCommands(made);
    addUserCommands(made);
    addApplicationEvents(made);
    addWindowCommands(made);
    addCameraCommands(made);
    addAudioCommands(made);
    addNotificationCommands(made);
    addDeviceInputCommands(made);
    addLibraryCommands(made);
    addVideoEditorCommands(made);
    return made;
  }();
  return table;
}

void CommandTable::add(CommandEntry entry) {
  const std::string word = entry.word;
  // The word is copied before the entry is moved into the map. A duplicate keeps the first entry
  // and asserts only in builds where assert is active.
  [[maybe_unused]] bool added = commands_.emplace(word, std::move(entry)).second;
  assert(added && "a command word is registered once");
}

void CommandTable::add(std::initializer_list<CommandEntry> entries) {
  for (const CommandEntry& entry : entries) add(entry);
}

void CommandTable::addEvent(EventEntry entry) {
  const std::string name = entry.name;
  [[maybe_unused]] bool added = events_.emplace(name, std::move(entry)).second;
  assert(added && "an event name is registered once");
}

void CommandTable::addEvents(std::initializer_list<EventEntry> entries) {
  for (const EventEntry& entry : entries) addEvent(entry);
}

const CommandEntry* CommandTable::commandOf(const Json& line) const {
  const CommandEntry* best = nullptr;
  // The line keeps its keys in the order written: the first of a rank stays.
  for (const auto& [key, value] : line.items()) {
    auto it = commands_.find(key);
    // The strict < keeps the first key written among equal ranks; a line whose keys are words of
    // ranks 3 and 2 is read by the rank 2 entry.
    if (it != commands_.end() && (!best || it->second.rank < best->rank)) best = &it->second;
  }
  return best;
}

const CommandEntry* CommandTable::command(const std::string& word) const {
  auto it = commands_.find(word);
  return it == commands_.end() ? nullptr : &it->second;
}

const EventEntry* CommandTable::event(const std::string& name) const {
  auto it = events_.find(name);
  return it == events_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::words() const {
  std::vector<std::string> out;
  for (const auto& [word, entry] : commands_) out.push_back(word);
  // commands_ is unordered, so the words are sorted here.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> CommandTable::events() const {
  std::vector<std::string> out;
  // events_ is a std::map, so the names already come out sorted.
  for (const auto& [name, entry] : events_) out.push_back(name);
  return out;
}

}  // namespace omvi::bridge
