// What a page evaluates, follows and writes to its console: evalAnswer, navigate, moduleAnswer,
// console.

#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"
#include "runtime/core/PluginDispatcher.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WebEngine.h"

namespace omvi::bridge {

void addPageCommands(CommandTable& table) {
  table.add(CommandEntry{
      "evalAnswer", CommandTable::kPages,
      [](const Json& line, PageCommand& command) -> ns::Result<void> {
        const Json& script = line["evalAnswer"];
        if (!script.is_string()) {
          return lineError("\"evalAnswer\" is the script's text");
        }
        if (auto delay = line.find("delay"); delay != line.end() && !isSeconds(*delay)) {
          return lineError("\"delay\" is not a number of seconds");
        }
        if (auto failure = line.find("error"); failure != line.end() && !failure->is_string()) {
          return lineError("\"error\" is text");
        }
        command.text = script.get<std::string>();
        return {};
      },
      [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
        OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
        const Json& line = command.line;
        omvi::core::WebEngine::ScriptAnswer answer;
        answer.value = line.value("value", Json());
        if (line.contains("error")) answer.error = line["error"].get<std::string>();
        answer.delay = line.value("delay", 0.0);
        frame->webEngine()->setScriptAnswer(command.text, std::move(answer));
        return {};
      }});

  table.add(CommandEntry{"navigate", CommandTable::kPages,
                         [](const Json& line, PageCommand& command) -> ns::Result<void> {
                           const Json& url = line["navigate"];
                           if (!url.is_string() || url.get<std::string>().empty()) {
                             return lineError("\"navigate\" needs a URL");
                           }
                           command.text = url.get<std::string>();
                           return {};
                         },
                         [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
                           OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
                           frame->webEngine()->navigate(command.text);
                           return {};
                         }});

  table.add(CommandEntry{
      "moduleAnswer", CommandTable::kPages,
      [](const Json&, PageCommand& command) -> ns::Result<void> {
        if (!command.page) {
          return lineError("\"moduleAnswer\" needs the \"page\" it is for");
        }
        return {};
      },
      [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
        OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
        if (!frame->nviewInstanceId()) {
          return lineError("page \"" + frame->frameID() + "\" is not rendered natively");
        }
        SLXCore::setNativeModuleAnswer(*frame->nviewInstanceId(), command.line["moduleAnswer"]);
        return {};
      }});

  table.add(CommandEntry{
      "console", CommandTable::kUser,
      [](const Json& line, PageCommand& command) -> ns::Result<void> {
        const Json& console = line["console"];
        auto level = line.find("level");
        if (!console.is_string() || (level != line.end() && !level->is_string())) {
          return lineError("\"console\" and \"level\" are texts");
        }
        command.text = console.get<std::string>();
        command.action = level != line.end() ? level->get<std::string>() : "LOG";
        return {};
      },
      [](PageBridge& bridge, const PageCommand& command) -> ns::Result<void> {
        OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
        // As the page runtime does with console output: the log plug-in's debug console gets it.
        if (!omvi::core::PluginDispatcher::notify(
                *frame, "Log", "onMessage", Json{{"l", command.action}, {"m", command.text}})) {
          return lineError("the log plug-in takes no messages");
        }
        return {};
      }});
}

}  // namespace omvi::bridge
