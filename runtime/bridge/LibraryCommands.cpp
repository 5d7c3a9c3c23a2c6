// The photo and music libraries: library, musicLibrary.

#include <filesystem>
#include <system_error>

#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/photos/LibrarySimulation.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

void addLibraryCommands(CommandTable& table) {
  table.add(
      CommandEntry{"library", CommandTable::kUser,
                   [](const Json& line, PageCommand& command) -> ns::Result<void> {
                     const Json& library = line["library"];
                     const std::string what = library.is_string() ? library.get<std::string>() : "";
                     if (what == "limit") {
                       auto visible = line.find("visible");
                       bool ok = visible != line.end() && visible->is_array();
                       for (const auto& name : ok ? *visible : Json::array()) {
                         if (!name.is_string()) {
                           ok = false;
                           break;
                         }
                         command.names.push_back(name.get<std::string>());
                       }
                       if (!ok) {
                         return lineError("\"limit\" needs \"visible\": a list of file names");
                       }
                     } else if (what != "list") {
                       return lineError("\"library\" is \"list\" or \"limit\"");
                     }
                     command.text = what;
                     return {};
                   },
                   [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                     auto& simulation = ph::LibrarySimulation::shared();
                     if (command.text == "limit") return simulation.chooseLimited(command.names);
                     bridge.emit(Json{{"library", simulation.listing()}});
                     return {};
                   }});

  table.add(CommandEntry{"musicLibrary", CommandTable::kUser, nullptr,
                         [](PageBridge&, const PageCommand& command) -> ns::Result<void> {
                           std::error_code ec;
                           return mp::MediaLibrary::shared().setEntriesFromJson(
                               command.line.at("musicLibrary"), std::filesystem::current_path(ec));
                         }});
}

}  // namespace omvi::bridge
