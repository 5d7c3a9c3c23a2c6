// The photo and music libraries: library, musicLibrary.

#include <filesystem>
#include <system_error>

#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/photos/LibrarySimulation.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

void addLibraryCommands(CommandTable& table) {
  table.add(CommandEntry{"library", CommandTable::kUser,
                         [](const Json& line, PageCommand& command, std::string& error) {
                           const Json& library = line["library"];
                           const std::string what =
                               library.is_string() ? library.get<std::string>() : "";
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
                               error = "\"limit\" needs \"visible\": a list of file names";
                               return false;
                             }
                           } else if (what != "list") {
                             error = "\"library\" is \"list\" or \"limit\"";
                             return false;
                           }
                           command.text = what;
                           return true;
                         },
                         [](PageBridge& bridge, const PageCommand& command, std::string& error) {
                           auto& simulation = ph::LibrarySimulation::shared();
                           if (command.text == "limit")
                             return simulation.chooseLimited(command.names, error);
                           bridge.emit(Json{{"library", simulation.listing()}});
                           return true;
                         }});

  table.add(CommandEntry{"musicLibrary", CommandTable::kUser, nullptr,
                         [](PageBridge&, const PageCommand& command, std::string& error) {
                           std::error_code ec;
                           return mp::MediaLibrary::shared().setEntriesFromJson(
                               command.line.at("musicLibrary"), std::filesystem::current_path(ec),
                               error);
                         }});
}

}  // namespace omvi::bridge
