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

namespace {

// How the page answers one script from now on.
struct EvalAnswer {
  // The script text the web engine matches, with the value, error and delay it answers for that
  // script.
  std::string script;
  omvi::core::WebEngine::ScriptAnswer answer;
};

ns::Result<void> playEvalAnswer(PageBridge& bridge, const PageCommand& command,
                                const EvalAnswer& answer) {
  // Fails the line with pageOf's reason when the line names no page and there is no launch page.
  OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
  frame->webEngine()->setScriptAnswer(answer.script, answer.answer);
  return {};
}

// "evalAnswer": the script, and its "value", "error" and "delay".
ns::Result<PlayStep> parseEvalAnswer(const Json& line, const PageCommand&) {
  const Json& script = line["evalAnswer"];
  if (!script.is_string()) {
    return lineError("\"evalAnswer\" is the script's text");
  }
  // Each optional field is checked before it is read, so the reads below cannot throw; a missing
  // "delay" gives 0 seconds.
  if (auto delay = line.find("delay"); delay != line.end() && !isSeconds(*delay)) {
    return lineError(notSeconds("delay"));
  }
  if (auto failure = line.find("error"); failure != line.end() && !failure->is_string()) {
    return lineError("\"error\" is text");
  }
  EvalAnswer answer{script.get<std::string>(), {}};
  // A line without "value" answers a null JSON value.
  answer.answer.value = line.value("value", Json());
  // The error stays unset when the line has no "error" key, so such a script answers with its
  // value.
  if (line.contains("error")) answer.answer.error = line["error"].get<std::string>();
  answer.answer.delay = line.value("delay", 0.0);
  return PlayStep(playEvalAnswer, std::move(answer));
}

ns::Result<void> playNavigate(PageBridge& bridge, const PageCommand& command,
                              const std::string& url) {
  OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
  frame->webEngine()->navigate(url);
  return {};
}

// "navigate": the URL.
ns::Result<PlayStep> parseNavigate(const Json& line, const PageCommand&) {
  const Json& url = line["navigate"];
  // An empty string is refused like a non-string, so navigate is never called with an empty URL.
  if (!url.is_string() || url.get<std::string>().empty()) {
    return lineError("\"navigate\" needs a URL");
  }
  return PlayStep(playNavigate, url.get<std::string>());
}

ns::Result<void> playModuleAnswer(PageBridge& bridge, const PageCommand& command) {
  OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
  // Only a page with a native instance id can take a module answer; any other page fails this line
  // by its frame id.
  if (!frame->nviewInstanceId()) {
    return lineError("page \"" + frame->frameID() + "\" is not rendered natively");
  }
  // The value is read from the whole line kept in the command, so the step itself carries no data;
  // any JSON value is passed on as it stands.
  SLXCore::setNativeModuleAnswer(*frame->nviewInstanceId(), command.line["moduleAnswer"]);
  return {};
}

// "moduleAnswer": the value, for the "page" it names.
ns::Result<PlayStep> parseModuleAnswer(const Json&, const PageCommand& command) {
  // Unlike the other page commands, this line cannot fall back to the launch page: it is refused
  // at parse time without "page".
  if (!command.page) {
    return lineError("\"moduleAnswer\" needs the \"page\" it is for");
  }
  return PlayStep(playModuleAnswer);
}

// A line of the page's console.
struct ConsoleMessage {
  std::string level;
  std::string text;
};

ns::Result<void> playConsole(PageBridge& bridge, const PageCommand& command,
                             const ConsoleMessage& message) {
  OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
  // As the page runtime does with console output: the log plug-in's debug console gets it.
  if (!omvi::core::PluginDispatcher::notify(*frame, "Log", "onMessage",
                                            Json{{"l", message.level}, {"m", message.text}})) {
    return lineError("the log plug-in takes no messages");
  }
  return {};
}

// "console": the text, and its "level" (LOG without one).
ns::Result<PlayStep> parseConsole(const Json& line, const PageCommand&) {
  const Json& console = line["console"];
  auto level = line.find("level");
  // Both fields must be strings when present; a line without "level" is sent at level "LOG".
  if (!console.is_string() || (level != line.end() && !level->is_string())) {
    return lineError("\"console\" and \"level\" are texts");
  }
  return PlayStep(playConsole,
                  ConsoleMessage{level != line.end() ? level->get<std::string>() : "LOG",
                                 console.get<std::string>()});
}

}  // namespace

void addPageCommands(CommandTable& table) {
  // Each command word is registered with its group and the function that reads its line; "console"
  // goes in the kUser group, the other three in kPages.
  table.add({
      {"evalAnswer", CommandTable::kPages, parseEvalAnswer},
      {"navigate", CommandTable::kPages, parseNavigate},
      {"moduleAnswer", CommandTable::kPages, parseModuleAnswer},
      {"console", CommandTable::kUser, parseConsole},
  });
}

}  // namespace omvi::bridge
