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
      [](const Json& line, PageCommand& command, std::string& error) {
        const Json& script = line["evalAnswer"];
        if (!script.is_string()) {
          error = "\"evalAnswer\" is the script's text";
          return false;
        }
        if (auto delay = line.find("delay"); delay != line.end() && !isSeconds(*delay)) {
          error = "\"delay\" is not a number of seconds";
          return false;
        }
        if (auto failure = line.find("error"); failure != line.end() && !failure->is_string()) {
          error = "\"error\" is text";
          return false;
        }
        command.text = script.get<std::string>();
        return true;
      },
      [](PageBridge& bridge, const PageCommand& command, std::string& error) {
        auto frame = bridge.pageOf(command, error);
        if (!frame) return false;
        const Json& line = command.line;
        omvi::core::WebEngine::ScriptAnswer answer;
        answer.value = line.value("value", Json());
        if (line.contains("error")) answer.error = line["error"].get<std::string>();
        answer.delay = line.value("delay", 0.0);
        frame->webEngine()->setScriptAnswer(command.text, std::move(answer));
        return true;
      }});

  table.add(CommandEntry{"navigate", CommandTable::kPages,
                         [](const Json& line, PageCommand& command, std::string& error) {
                           const Json& url = line["navigate"];
                           if (!url.is_string() || url.get<std::string>().empty()) {
                             error = "\"navigate\" needs a URL";
                             return false;
                           }
                           command.text = url.get<std::string>();
                           return true;
                         },
                         [](PageBridge& bridge, const PageCommand& command, std::string& error) {
                           auto frame = bridge.pageOf(command, error);
                           if (!frame) return false;
                           frame->webEngine()->navigate(command.text);
                           return true;
                         }});

  table.add(CommandEntry{"moduleAnswer", CommandTable::kPages,
                         [](const Json&, PageCommand& command, std::string& error) {
                           if (!command.page) {
                             error = "\"moduleAnswer\" needs the \"page\" it is for";
                             return false;
                           }
                           return true;
                         },
                         [](PageBridge& bridge, const PageCommand& command, std::string& error) {
                           auto frame = bridge.pageOf(command, error);
                           if (!frame) return false;
                           if (!frame->nviewInstanceId()) {
                             error = "page \"" + frame->frameID() + "\" is not rendered natively";
                             return false;
                           }
                           SLXCore::setNativeModuleAnswer(*frame->nviewInstanceId(),
                                                          command.line["moduleAnswer"]);
                           return true;
                         }});

  table.add(CommandEntry{
      "console", CommandTable::kUser,
      [](const Json& line, PageCommand& command, std::string& error) {
        const Json& console = line["console"];
        auto level = line.find("level");
        if (!console.is_string() || (level != line.end() && !level->is_string())) {
          error = "\"console\" and \"level\" are texts";
          return false;
        }
        command.text = console.get<std::string>();
        command.action = level != line.end() ? level->get<std::string>() : "LOG";
        return true;
      },
      [](PageBridge& bridge, const PageCommand& command, std::string& error) {
        auto frame = bridge.pageOf(command, error);
        if (!frame) return false;
        // As the page runtime does with console output: the log plug-in's debug console gets it.
        if (!omvi::core::PluginDispatcher::notify(
                *frame, "Log", "onMessage", Json{{"l", command.action}, {"m", command.text}})) {
          error = "the log plug-in takes no messages";
          return false;
        }
        return true;
      }});
}

}  // namespace omvi::bridge
