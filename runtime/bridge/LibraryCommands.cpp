// The photo and music libraries: library, musicLibrary.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/photos/LibrarySimulation.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace {

// Emits the simulated photo library's listing as one {"library": ...} output line; it reads
// nothing from the command.
ns::Result<void> playLibraryList(PageBridge& bridge, const PageCommand&) {
  bridge.emit(Json{{"library", ph::LibrarySimulation::shared().listing()}});
  return {};
}

// The file names the user lets the app see.
ns::Result<void> playLibraryLimit(PageBridge&, const PageCommand&,
                                  const std::vector<std::string>& visible) {
  // The line's result is whatever chooseLimited returns, so a refusal there fails the line.
  return ph::LibrarySimulation::shared().chooseLimited(visible);
}

// "library": "list", or "limit" with the "visible" file names.
ns::Result<PlayStep> parseLibrary(const Json& line, const PageCommand&) {
  const Json& library = line["library"];
  // A "library" value that is not text reads as empty, so it falls to the error below like any
  // other unknown word.
  const std::string what = library.is_string() ? library.get<std::string>() : "";
  if (what == "list") return PlayStep(playLibraryList);
  if (what != "limit") {
    return lineError("\"library\" is \"list\" or \"limit\"");
  }
  auto visible = line.find("visible");
  // ok starts true only for an array. Otherwise the loop runs over an empty array and ok stays
  // false. An empty "visible" array passes with no names. For ["a.jpg", 3], the loop stops at 3
  // and the line fails.
  bool ok = visible != line.end() && visible->is_array();
  std::vector<std::string> names;
  for (const auto& name : ok ? *visible : Json::array()) {
    ok = name.is_string();
    if (!ok) break;
    names.push_back(name.get<std::string>());
  }
  if (!ok) {
    return lineError("\"limit\" needs \"visible\": a list of file names");
  }
  return PlayStep(playLibraryLimit, std::move(names));
}

// The entries come from the line's own "musicLibrary" value, with the current directory as the
// base. If current_path fails, ec takes the error and an empty path is passed instead of an
// exception being thrown.
ns::Result<void> playMusicLibrary(PageBridge&, const PageCommand& command) {
  std::error_code ec;
  return mp::MediaLibrary::shared().setEntriesFromJson(command.line.at("musicLibrary"),
                                                       std::filesystem::current_path(ec));
}

}  // namespace

// Both are user commands. "library" is parsed into a step with its data, while "musicLibrary"
// plays the line as it stands.
void addLibraryCommands(CommandTable& table) {
  table.add({
      {"library", CommandTable::kUser, parseLibrary},
      {"musicLibrary", CommandTable::kUser, readsNothing<playMusicLibrary>},
  });
}

}  // namespace omvi::bridge
