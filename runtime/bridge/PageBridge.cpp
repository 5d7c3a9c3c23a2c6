#include "runtime/bridge/PageBridge.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <istream>
#include <utility>

#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/HugePages.h"
#include "platform/foundation/JsonText.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageCommand.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/PluginDispatcher.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace omvi::bridge {

namespace {

// Bytes of text in `json`: about the size of its serialisation when texts dominate.
std::size_t textBytes(const Json& json) {
  if (json.is_string()) return json.get_ref<const std::string&>().size();
  std::size_t bytes = 0;
  if (json.is_object()) {
    for (auto it = json.begin(); it != json.end(); ++it) bytes += it.key().size() + textBytes(*it);
  } else if (json.is_array()) {
    for (const auto& value : json) bytes += textBytes(value);
  }
  return bytes;
}

// Serialises `json` after `line`'s text, into room made once: a large answer is neither grown
// step by step nor moved again, and its texts are written in runs rather than byte by byte. The
// margin is small: a fresh block of pages for every small answer costs more than the answer.
void appendDumped(std::string& line, const Json& json) {
  const std::size_t text = textBytes(json);
  line.reserve(line.size() + text + text / 16 + 256);
  ns::json::appendDump(line, json);
}

// The script line being played, for what the app logs meanwhile on any thread; 0 when none is.
std::atomic<int> playingLine{0};

std::string playingLinePrefix() {
  const int line = playingLine.load();
  return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

// Answers above this size do not keep their line's memory for the next one.
constexpr std::size_t kKeptAnswerLineBytes = std::size_t{1} << 20;

base::Clock::Duration seconds(double value) {
  return std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(value));
}

ns::Result<void> playCall(PageBridge& bridge, const PageCommand& command,
                          const PageBridge::Call& call) {
  return bridge.exec(command, call);
}

// "exec" and "execSync": FEATURE, "action", "args" and where a synchronous call runs.
ns::Result<PlayStep> parseCall(const Json& line, const PageCommand& command) {
  const std::string& word = command.word;
  const Json& feature = line[word];
  if (!feature.is_string() || feature.get_ref<const std::string&>().empty()) {
    return lineError("\"" + word + "\" needs a feature name");
  }
  auto action = line.find("action");
  if (action == line.end() || !action->is_string() ||
      action->get_ref<const std::string&>().empty()) {
    return lineError("a page call needs an \"action\"");
  }
  PageBridge::Call call{feature.get_ref<const std::string&>(),
                        action->get_ref<const std::string&>()};
  call.sync = word == "execSync";
  if (auto args = line.find("args"); args != line.end() && !args->is_null()) {
    if (!args->is_array()) {
      return lineError("\"args\" is not an array");
    }
    call.args = *args;
  }
  if (auto thread = line.find("thread"); thread != line.end()) {
    if (*thread != "script" && *thread != "main") {
      return lineError("\"thread\" is \"script\" or \"main\"");
    }
    if (*thread == "script" && !call.sync) {
      return lineError("only a synchronous call runs on the script thread");
    }
    call.scriptThread = *thread == "script";
  }
  return PlayStep(playCall, std::move(call));
}

ns::Result<void> playIdle(PageBridge&, const PageCommand& command) {
  const double timeout = command.timeout.value_or(PageBridge::kDefaultTimeoutSeconds);
  // The manual clock is the script's: moving it here would let a playing item or a recording
  // run on past the time the script chose, so what is due later comes with `advance`.
  bool settled =
      base::Clock::isManual()
          ? dispatch::MainLoopDriver::advanceClock(base::Clock::Duration::zero(),
                                                   PageBridge::wallLimit(timeout))
          : dispatch::MainLoopDriver::waitIdle(seconds(timeout), PageBridge::wallLimit(timeout));
  if (!settled) return lineError("still busy after the time-out");
  return {};
}

ns::Result<void> playWaitForCallback(PageBridge& bridge, const PageCommand& command,
                                     const PageBridge::CallbackWait& wait) {
  return bridge.waitForCallback(command, wait);
}

// "wait": "idle", or "callback" with its "callback" id and whether it waits for a "final" answer.
ns::Result<PlayStep> parseWait(const Json& line, const PageCommand&) {
  const Json& wait = line["wait"];
  if (wait == "idle") return PlayStep(playIdle);
  if (wait != "callback") {
    return lineError("\"wait\" is \"callback\" or \"idle\"");
  }
  auto callback = line.find("callback");
  if (callback == line.end() || !callback->is_string()) {
    return lineError("waiting for a callback needs its \"callback\" id");
  }
  PageBridge::CallbackWait answers{callback->get<std::string>()};
  if (auto final = line.find("final"); final != line.end()) {
    if (!final->is_boolean()) {
      return lineError("\"final\" is true or false");
    }
    answers.final = final->get<bool>();
  }
  return PlayStep(playWaitForCallback, std::move(answers));
}

ns::Result<void> playAdvance(PageBridge&, const PageCommand&, const double& by) {
  bool settled = dispatch::MainLoopDriver::advanceClock(
      seconds(by), PageBridge::wallLimit(by + PageBridge::kDefaultTimeoutSeconds));
  if (!settled) {
    return lineError("work did not settle while time passed");
  }
  return {};
}

// "advance": the seconds to let pass.
ns::Result<PlayStep> parseAdvance(const Json& line, const PageCommand&) {
  if (!isSeconds(line["advance"])) {
    return lineError(notSeconds("advance"));
  }
  return PlayStep(playAdvance, line["advance"].get<double>());
}

}  // namespace

std::chrono::milliseconds PageBridge::wallLimit(double clockSeconds) {
  if (base::Clock::isManual()) return dispatch::MainLoopDriver::kHangGuard;
  return std::chrono::milliseconds(static_cast<long long>(clockSeconds * 1000) + 1);
}

std::shared_ptr<PageBridge> PageBridge::create(Sink output, Sink diagnostics) {
  auto bridge = std::make_shared<PageBridge>(std::move(output), std::move(diagnostics));
  SLXCore::addPageObserver(bridge);
  return bridge;
}

PageBridge::PageBridge(Sink output, Sink diagnostics)
    : output_(std::move(output)), diagnostics_(std::move(diagnostics)) {
  base::setLogContext(&playingLinePrefix);
}

PageBridge::~PageBridge() {
  playingLine = 0;
  SLXCore::removePageObserver(this);
}

int PageBridge::run(std::istream& script) {
  std::string text;
  int lineNumber = 0;
  while (true) {
    // What was printed goes out before reading may wait for more of the script (a driver feeding
    // it line by line answers what it hears).
    if (script.rdbuf() && script.rdbuf()->in_avail() <= 0) flushOutput();
    if (!std::getline(script, text)) break;
    runLine(text, ++lineNumber);
  }
  // The work of the last line ends; a task that throws fails it, not the app.
  if (auto settled = guarded([&] {
        settle();
        return ns::Result<void>();
      });
      !settled) {
    reported_ = false;
    failLine(settled.error());
  }
  playingLine = 0;
  std::string open;
  for (const auto& [id, calls] : openedBy_) {
    auto it = callbacks_.find(id);
    const int answered = it == callbacks_.end() ? 0 : it->second.answers;
    for (const auto& call : calls) {
      open += (open.empty() ? "" : ", ") + ns::json::dump(Json(id)) + " (" + call +
              (answered ? ", kept open after " + std::to_string(answered) + " answers)"
                        : ", never answered)");
    }
  }
  if (!open.empty()) diagnose("at the end of the script, callbacks still open: " + open);
  flushOutput();
  return failures_;
}

bool PageBridge::runLine(const std::string& text, int lineNumber) {
  dispatch::assertMainThread();
  reported_ = false;
  lineNumber_ = lineNumber;
  playingLine = lineNumber;
  currentCall_.clear();
  const auto played = guarded([&] {
    auto command = PageCommand::parse(text);
    // A synchronous call on the main thread answers before anything else runs: what it and the
    // work it lets run print may stay in the output's buffer. Any other line may wait (and a
    // driver may act on what it hears meanwhile), so its lines go out as they are printed.
    const auto* call = command ? command->step.data<Call>() : nullptr;
    const bool quick = call && call->sync && !call->scriptThread;
    if (!quick) flushOutput();
    holdOutput_ = quick;
    return command ? command->step.play(*this, *command) : ns::Result<void>(command.error());
  });
  const bool ok = played.ok();
  if (!ok) failLine(played.error());
  // What the line started runs on; a task of it that throws fails the line too.
  const auto settled = guarded([&] {
    settle();
    return ns::Result<void>();
  });
  if (!settled) {
    reported_ = false;
    failLine(settled.error());
  }
  holdOutput_ = false;
  currentCall_.clear();
  return ok && settled.ok();
}

ns::Result<void> PageBridge::guarded(const std::function<ns::Result<void>()>& work) {
  try {
    return work();
  } catch (const Json::exception& e) {
    std::string reason = e.what();
    // The library's words without its prefix "[json.exception.KIND.N] ".
    if (auto end = reason.find("] "); reason.starts_with("[json.") && end != std::string::npos) {
      reason.erase(0, end + 2);
    }
    return lineError("stopped by an exception: " + reason);
  } catch (const std::exception& e) {
    return lineError(std::string("stopped by an exception: ") + e.what());
  } catch (...) {
    return lineError("stopped by an exception");
  }
}

void PageBridge::failLine(const ns::Error& error) {
  ++failures_;
  const std::string reason = reasonOf(error);
  if (!reported_) emit(Json{{"line", lineNumber_}, {"error", reason}});
  diagnose("line " + std::to_string(lineNumber_) + ": " + reason);
}

void PageBridge::settle() { dispatch::MainLoopDriver::drain(); }

void PageBridge::flushOutput() {
  if (flushOutput_) flushOutput_();
}

void PageBridge::print(const std::string& line) {
  output_(line);
  if (!holdOutput_) flushOutput();
}

void PageBridge::diagnose(const std::string& text) {
  if (!diagnostics_) return;
  // Read beside the output, a diagnostic comes after the lines printed before it.
  flushOutput();
  if (drainOutput_) drainOutput_();
  diagnostics_(text);
}

const std::vector<std::string>& PageBridge::outputKinds() {
  static const std::vector<std::string> kinds = {
      "result",     "sync",     "eval",  "exec",    "event",         "nowPlaying",
      "screenshot", "viewTree", "found", "library", "notifications", "line"};
  return kinds;
}

void PageBridge::emit(const Json& line) {
  assert(std::any_of(outputKinds().begin(), outputKinds().end(),
                     [&](const std::string& kind) { return line.contains(kind); }) &&
         "a new kind of output line joins outputKinds() and the reference");
  if (output_) print(ns::json::dump(line));
}

void PageBridge::addCommands(CommandTable& table) {
  table.add({
      {"exec", CommandTable::kCalls, parseCall},
      {"execSync", CommandTable::kCalls, parseCall},
      {"wait", CommandTable::kCalls, parseWait},
      {"advance", CommandTable::kCalls, parseAdvance},
  });
}

ns::Result<void> PageBridge::waitForCallback(const PageCommand& command, const CallbackWait& wait) {
  const double timeout = command.timeout.value_or(kDefaultTimeoutSeconds);
  const std::string& id = wait.callbackId;
  const bool final = wait.final;
  auto answers = [&](bool finals) {
    auto it = callbacks_.find(id);
    if (it == callbacks_.end()) return 0;
    return finals ? it->second.finals : it->second.answers;
  };
  if (!named_.count(id) && !openedBy_.count(id) && answers(false) == 0) {
    // Nothing can answer it: told at once, not after the wait as for a slow answer.
    return lineError("no call opened callback \"" + id +
                     "\": no page call of this script passed it");
  }
  // Looked up at each turn: answers to other ids may make room by forgetting old ones.
  bool done = dispatch::MainLoopDriver::pumpUntil(
      [&] { return answers(final) > 0 || droppedBy_.count(id); }, seconds(timeout),
      wallLimit(timeout));
  if (auto dropped = droppedBy_.find(id); dropped != droppedBy_.end() && answers(final) == 0) {
    return lineError("callback \"" + id + "\" will never be answered: the call that opened it (" +
                     dropped->second + ") dropped it");
  }
  if (!done) return lineError("no answer to callback \"" + id + "\" in time");
  return {};
}

ns::Result<void> PageBridge::openVideoEditor(const Json& request, const std::string& callbackId) {
  if (!videoEditor_) {
    return lineError("this run has no video editor");
  }
  answersOf(callbackId) = {};
  rememberNamed(callbackId);
  return videoEditor_(request, *this);
}

ns::Result<std::shared_ptr<SLXCoreAppFrame>> PageBridge::pageOf(const PageCommand& command) {
  auto core = SLXCore::Instance();
  auto app = core ? core->appManager()->activeApp() : nullptr;
  if (!app) {
    return lineError("no app is running");
  }
  auto frame =
      command.page ? app->appWindow()->getFrameByIDWithOutClosing(*command.page) : app->mainFrame();
  if (!frame) return lineError("no page \"" + command.page.value_or("") + "\"");
  return frame;
}

ns::Result<void> PageBridge::exec(const PageCommand& command, const Call& call) {
  OMVI_TRY_ASSIGN(auto frame, pageOf(command));

  const bool sync = call.sync;
  rememberNamedIn(call.args);
  if (!sync) {
    currentCall_ = call.feature + "." + call.action;
    // An entry point that takes a sub-operation by name (the audio feature's): the name says
    // which call opened a callback.
    if (call.action.ends_with("ExecMethod") && !call.args.empty() && call.args[0].is_string()) {
      currentCall_ += " " + call.args[0].get<std::string>();
    }
    currentCall_ += ", line " + std::to_string(lineNumber_);
  }
  omvi::core::ExecResult result;
  inSyncCall_ = sync;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inSyncCall_};
  if (call.scriptThread) {
    // The page's script thread: the call may wait for the main loop, which keeps turning.
    struct Running {
      std::atomic<bool> done{false};
      omvi::core::ExecResult result;
    };
    auto running = std::make_shared<Running>();
    dispatch::globalQueue(dispatch::Priority::Default)->async([running, frame, call] {
      running->result =
          omvi::core::PluginDispatcher::execSync(*frame, call.feature, call.action, call.args);
      running->done = true;
    });
    if (!dispatch::MainLoopDriver::pumpUntil([&] { return running->done.load(); },
                                             seconds(kScriptThreadLimitSeconds),
                                             wallLimit(kScriptThreadLimitSeconds))) {
      return lineError("the call on the script thread did not end in time");
    }
    result = running->result;
  } else {
    result =
        sync ? omvi::core::PluginDispatcher::execSync(*frame, call.feature, call.action, call.args)
             : omvi::core::PluginDispatcher::exec(*frame, call.feature, call.action, call.args);
  }
  if (result.errorCode) {
    emit(Json{{"page", frame->frameID()},
              {"exec", call.feature},
              {"action", call.action},
              {"error", {{"code", *result.errorCode}, {"message", result.errorMessage}}}});
    reported_ = true;
    std::string error = call.feature + "." + call.action + ": " + result.errorMessage;
    if (!result.nearestName.empty()) error += "; the nearest is " + Json(result.nearestName).dump();
    return lineError(error);
  }
  if (sync && output_) {
    // The line emit() would print, written straight into memory kept between answers.
    std::string& line = answerLine_;
    line.clear();
    line += "{\"page\":";
    ns::json::appendString(line, frame->frameID());
    line += ",\"sync\":";
    if (result.syncText) {
      ns::json::appendString(line, *result.syncText);
    } else {
      line += "null";
    }
    line.push_back('}');
    print(line);
    if (line.capacity() > kKeptAnswerLineBytes) std::string().swap(line);
  }
  return {};
}

void PageBridge::pageDidEvaluateScript(SLXCoreAppFrame& frame, const std::string& script) {
  emit(Json{{"page", frame.frameID()}, {"eval", script}});
}

void PageBridge::pageDidDismissCallback(SLXCoreAppFrame&, const std::string& callbackId) {
  endOpenCall(callbackId);
}

void PageBridge::pageDidOpenCallback(SLXCoreAppFrame&, const std::string& callbackId) {
  if (inSyncCall_) {
    // A synchronous call answers at once: it leaves nothing open.
  } else if (!currentCall_.empty()) {
    openedBy_[callbackId].push_back(currentCall_);
  } else {
    // A plug-in may open a callback after the call's line (a sheet shown once time passes).
    openedBy_[callbackId].push_back("opened while line " + std::to_string(lineNumber_) + " played");
  }
  droppedBy_.erase(callbackId);
  // A callback id used again waits for its next answer.
  if (auto it = callbacks_.find(callbackId); it != callbacks_.end()) {
    it->second.answers = 0;
    it->second.finals = 0;
  }
}

// `{"page":…,"callback":…,"result":` in `line`, emptied first; the result follows.
static void startAnswerLine(std::string& line, SLXCoreAppFrame& frame,
                            const std::string& callbackId) {
  line.clear();
  line += "{\"page\":";
  ns::json::appendString(line, frame.frameID());
  line += ",\"callback\":";
  ns::json::appendString(line, callbackId);
  line += ",\"result\":";
}

void PageBridge::pageDidReceiveCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                        const Json& result) {
  count(callbackId, result);
  // The result is serialised once, straight into the line: answers can be large. The line's
  // memory serves the next answer.
  if (output_) {
    std::string& line = answerLine_;
    startAnswerLine(line, frame, callbackId);
    appendDumped(line, result);
    line.push_back('}');
    print(line);
    if (line.capacity() > kKeptAnswerLineBytes) std::string().swap(line);
  }
}

void PageBridge::pageDidReceiveWrittenCallback(SLXCoreAppFrame& frame,
                                               const std::string& callbackId, bool keepCallback,
                                               std::size_t sizeHint,
                                               const std::function<void(std::string&)>& write) {
  countAnswer(callbackId, keepCallback).firstFile.reset();
  if (!output_) return;
  std::string& line = writtenLine_;
  startAnswerLine(line, frame, callbackId);
  if (line.capacity() < line.size() + sizeHint + 2) {
    line.reserve(line.size() + sizeHint + 2);
    ns::adviseHugePages(line.data(), line.capacity());
  }
  write(line);
  line.push_back('}');
  print(line);
  // A last answer gives the memory back.
  if (!keepCallback) std::string().swap(line);
}

void PageBridge::pageDidReceiveTextCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                            std::string resultText) {
  countAnswer(callbackId, false).firstFile.reset();
  if (!output_) return;
  std::string head;
  startAnswerLine(head, frame, callbackId);
  // The text was made with room for its tail.
  resultText.push_back('}');
  if (largeOutput_ && head.size() + resultText.size() >= kLargeLineBytes) {
    // Lines printed before it may still wait in the buffer. The head goes apart: putting it
    // before hundreds of megabytes would move them all on the main thread.
    flushOutput();
    largeOutput_(std::move(head), std::move(resultText));
    return;
  }
  resultText.insert(0, head);
  print(resultText);
}

void PageBridge::pageDidDropCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                     const std::string& call) {
  const std::string by = call.empty() ? "a call" : call;
  auto opened = openedBy_.find(callbackId);
  std::string dropper = by;
  if (opened != openedBy_.end()) {
    auto& calls = opened->second;
    auto made = std::find_if(calls.begin(), calls.end(), [&](const std::string& text) {
      return !call.empty() && text.rfind(call, 0) == 0;
    });
    dropper = made == calls.end() ? calls.front() : *made;
    endOpenCall(callbackId, call);
  }
  // A wait hears of the drop only when no other call under the id is left to answer it.
  if (!openedBy_.count(callbackId)) droppedBy_[callbackId] = dropper;
  ++failures_;
  diagnose("line " + std::to_string(lineNumber_) + ": error: page " + frame.frameID() + ": " + by +
           " dropped callback " + ns::json::dump(Json(callbackId)) +
           " unanswered: the page never hears back");
}

void PageBridge::pageDidAnswerTwice(SLXCoreAppFrame& frame, const std::string& callbackId,
                                    const std::string& call) {
  ++failures_;
  diagnose("line " + std::to_string(lineNumber_) + ": error: page " + frame.frameID() + ": " +
           (call.empty() ? "a call" : call) + " answered callback " +
           ns::json::dump(Json(callbackId)) + " twice: the second answer is lost");
}

void PageBridge::pageDidDeliverToCallback(SLXCoreAppFrame&, const std::string& callbackId) {
  countAnswer(callbackId, true).firstFile.reset();
}

void PageBridge::pageCallDidWarn(const std::string& warning) { warn(warning); }

void PageBridge::warn(const std::string& warning) {
  diagnose("line " + std::to_string(lineNumber_) + ": warning: " + warning);
}

void PageBridge::answer(const std::string& callbackId, const Json& result) {
  count(callbackId, result);
  if (output_) print(ns::json::dump(Json{{"callback", callbackId}, {"result", result}}));
}

std::optional<std::string> PageBridge::firstFileOfAnswer(const std::string& callbackId) const {
  auto it = callbacks_.find(callbackId);
  if (it == callbacks_.end()) return std::nullopt;
  return it->second.firstFile;
}

PageBridge::Answers& PageBridge::countAnswer(const std::string& callbackId, bool keepCallback) {
  Answers& answers = answersOf(callbackId);
  ++answers.answers;
  if (!keepCallback) {
    ++answers.finals;
    endOpenCall(callbackId);
  }
  return answers;
}

void PageBridge::endOpenCall(const std::string& callbackId, const std::string& call) {
  auto opened = openedBy_.find(callbackId);
  if (opened == openedBy_.end()) return;
  auto& calls = opened->second;
  auto made = std::find_if(calls.begin(), calls.end(), [&](const std::string& text) {
    return !call.empty() && text.rfind(call, 0) == 0;
  });
  calls.erase(made == calls.end() ? calls.begin() : made);
  if (calls.empty()) openedBy_.erase(opened);
}

void PageBridge::count(const std::string& callbackId, const Json& result) {
  Answers& answers =
      countAnswer(callbackId, result.is_object() && result.value("keepCallback", false));
  // Only what a later line may name is kept: answers can be large.
  const Json* files = nullptr;
  if (result.is_object()) {
    auto message = result.find("message");
    if (message != result.end() && message->is_object()) {
      auto found = message->find("files");
      if (found != message->end()) files = &*found;
    }
  }
  if (files && files->is_array() && !files->empty() && files->at(0).is_string()) {
    answers.firstFile = files->at(0).get<std::string>();
  } else {
    answers.firstFile.reset();
  }
}

void PageBridge::rememberNamed(const std::string& text) {
  // A callback id is a short text; page data (a file's Base64, say) is not kept.
  constexpr std::size_t kLongestCallbackId = 256;
  if (text.size() > kLongestCallbackId) return;
  if (named_.size() < kMaxCallbacksRemembered) {
    auto [it, added] = named_.insert(text);
    if (added) namedOrder_.push_back(&*it);
    return;
  }
  if (named_.count(text)) return;
  // Full: the oldest text's node takes the new one, its memory kept.
  auto node = named_.extract(named_.find(*namedOrder_.front()));
  namedOrder_.pop_front();
  node.value() = text;
  namedOrder_.push_back(&*named_.insert(std::move(node)).position);
}

void PageBridge::rememberNamedIn(const Json& value) {
  if (value.is_string()) {
    rememberNamed(value.get_ref<const std::string&>());
  } else if (value.is_structured()) {
    for (const auto& item : value) rememberNamedIn(item);
  }
}

PageBridge::Answers& PageBridge::answersOf(const std::string& callbackId) {
  auto [it, added] = callbacks_.try_emplace(callbackId);
  if (added) {
    callbackOrder_.push_back(callbackId);
    // The oldest ids are forgotten: a page making fresh ids keeps the bridge's memory flat.
    while (callbacks_.size() > kMaxCallbacksRemembered) {
      callbacks_.erase(callbackOrder_.front());
      callbackOrder_.pop_front();
    }
  }
  return it->second;
}

}  // namespace omvi::bridge
