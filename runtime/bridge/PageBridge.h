#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/Point.h"
#include "runtime/core/PageObserver.h"

class SLXCoreAppFrame;

namespace omvi::bridge {
class CommandTable;
struct PageCommand;

// Plays a page script (PageCommand.h) against the running app, the way hostapp drives it:
// page calls go through the runtime to the plug-ins; time, the user and the device are driven
// through the platform's stand-ins. Every result is one JSON object on the output, of one of the
// kinds of outputKinds() (docs/reference.md, "Output lines"). Diagnostics go to the diagnostic
// sink. A line that fails is reported and skipped. Main thread.
class PageBridge : public omvi::core::PageObserver,
                   public std::enable_shared_from_this<PageBridge> {
 public:
  using Sink = std::function<void(const std::string& line)>;
  using Duration = base::Clock::Duration;
  // How long a wait lasts unless its line says.
  static constexpr double kDefaultTimeoutSeconds = 10;
  // How long a call on the script thread may take, clock and wall time.
  static constexpr double kScriptThreadLimitSeconds = 60;
  // The wall-time limit of a wait of `clockSeconds` on the script's clock: the same time on the
  // real clock; on the manual clock only a guard against a hang, so that a loaded machine gives the
  // same answers as an idle one.
  static std::chrono::milliseconds wallLimit(double clockSeconds);
  // Callback ids whose answers a later line may still wait for.
  static constexpr std::size_t kMaxCallbacksRemembered = 4096;

  // The kinds of output lines, each named by the key that only its lines carry ("result" for the
  // answers, "line" for a line that failed, ...).
  static const std::vector<std::string>& outputKinds();

  // Made and listening to the pages.
  static std::shared_ptr<PageBridge> create(Sink output, Sink diagnostics);
  PageBridge(Sink output, Sink diagnostics);
  ~PageBridge();

  // Plays every line; answers the number of lines that failed. At the end the diagnostics list
  // the callbacks still open, each with the call that opened it (an entry point's sub-operation
  // too) or the line that played when a plug-in opened it later.
  int run(std::istream& script);
  // Plays one line (numbered from 1); false when it failed.
  bool runLine(const std::string& text, int lineNumber);
  int failures() const { return failures_; }

  // What plays a "videoEditor" line (the editor lives above the runtime); such lines fail
  // without one. It answers through `answer`, now or later.
  using VideoEditorDriver =
      std::function<ns::Result<void>(const Json& request, PageBridge& bridge)>;
  void setVideoEditorDriver(VideoEditorDriver driver) { videoEditor_ = std::move(driver); }
  // Sends on what the output holds in its buffer: after each line printed, but while synchronous
  // calls follow one another only before the bridge may wait (for the script, a callback, time)
  // and before a diagnostic. Without it every line is taken as sent.
  void setOutputFlush(std::function<void()> flush) { flushOutput_ = std::move(flush); }
  // Where lines of kLargeLineBytes or more go, by move, when set (they may be written on another
  // thread), in two parts: the line is `head` then `body`, so that a large answer is never moved
  // to put its head before it; and what makes sure every line is written, before a diagnostic.
  static constexpr std::size_t kLargeLineBytes = 1u << 20;
  using LargeOutput = std::function<void(std::string head, std::string body)>;
  void setLargeOutput(LargeOutput output) { largeOutput_ = std::move(output); }
  void setOutputDrain(std::function<void()> drain) { drainOutput_ = std::move(drain); }
  // Answers a callback that no page opened, as {"callback": CBID, "result": RESULT}; waits for
  // CBID see it as they see a page's answer.
  void answer(const std::string& callbackId, const Json& result);
  // The first of "files" in the latest answer printed for a callback id (a pick's); nothing
  // when that answer has none.
  std::optional<std::string> firstFileOfAnswer(const std::string& callbackId) const;

  // For the commands' play functions (CommandTable.h):
  // Prints one output line.
  void emit(const Json& line);
  // Tells a warning on the diagnostics, with the line being played.
  void warn(const std::string& warning);
  // The page a line names, else the launch page; fails with the reason when there is none.
  ns::Result<std::shared_ptr<SLXCoreAppFrame>> pageOf(const PageCommand& command);
  // What a family of commands keeps while the bridge lives (the fingers down, say), made on
  // first use.
  template <class State>
  State& state() {
    auto& slot = states_[std::type_index(typeid(State))];
    if (!slot) slot = std::make_shared<State>();
    return *static_cast<State*>(slot.get());
  }
  // Opens the video editor as its caller would, with `request` of a "videoEditor" line whose
  // answers go to `callbackId`.
  ns::Result<void> openVideoEditor(const Json& request, const std::string& callbackId);
  // A page call, as an "exec" or "execSync" line reads.
  struct Call {
    std::string feature;
    std::string action;
    Json args = Json::array();
    // Answered at once, the answer printed ("execSync").
    bool sync = false;
    // Made on the page's script thread.
    bool scriptThread = false;
  };
  ns::Result<void> exec(const PageCommand& command, const Call& call);
  // A wait for the answers to a callback id, as a "wait": "callback" line reads.
  struct CallbackWait {
    std::string callbackId;
    // Waits for an answer that does not keep the callback.
    bool final = false;
  };
  ns::Result<void> waitForCallback(const PageCommand& command, const CallbackWait& wait);
  // Registers the calls, waits and time (exec, execSync, wait, advance).
  static void addCommands(CommandTable& table);

  // omvi::core::PageObserver
  void pageDidEvaluateScript(SLXCoreAppFrame& frame, const std::string& script) override;
  void pageDidOpenCallback(SLXCoreAppFrame& frame, const std::string& callbackId) override;
  void pageDidDismissCallback(SLXCoreAppFrame& frame, const std::string& callbackId) override;
  void pageDidReceiveCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                              const Json& result) override;
  // Written straight into the output line.
  void pageDidReceiveWrittenCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                     bool keepCallback, std::size_t sizeHint,
                                     const std::function<void(std::string&)>& write) override;
  // An answer written away from the main thread: its text becomes the line, without a copy.
  void pageDidReceiveTextCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                  std::string resultText) override;
  // A fault of the plug-in: told on the diagnostics, the run fails, and a wait for it ends.
  void pageDidDropCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                           const std::string& call) override;
  // A fault of the plug-in too: told on the diagnostics, and the run fails.
  void pageDidAnswerTwice(SLXCoreAppFrame& frame, const std::string& callbackId,
                          const std::string& call) override;
  // Counted as an answer that keeps the callback: a wait for it ends, and the end does not list
  // it as never answered.
  void pageDidDeliverToCallback(SLXCoreAppFrame& frame, const std::string& callbackId) override;
  // Told on the diagnostics with the line being played.
  void pageCallDidWarn(const std::string& warning) override;

 private:
  void settle();
  // What `work` answers, or, when it throws, the failure saying so: no exception of a line ends
  // the app.
  static ns::Result<void> guarded(const std::function<ns::Result<void>()>& work);
  // Counts the failure of the line being played and tells it on the output (unless a call's
  // error line told it already) and the diagnostics.
  void failLine(const ns::Error& error);
  void flushOutput();
  // Prints one line, sent on at once unless a synchronous call's line holds the output.
  void print(const std::string& line);
  // Tells `text` on the diagnostics.
  void diagnose(const std::string& text);
  void count(const std::string& callbackId, const Json& result);

  Sink output_;
  // The line of written answers, kept while its callback is: a growing answer (a download's text
  // so far) is written into memory already touched instead of a fresh block each time.
  std::string writtenLine_;
  // The line of other answers, kept between them.
  std::string answerLine_;
  std::function<void()> flushOutput_;
  LargeOutput largeOutput_;
  std::function<void()> drainOutput_;
  // A synchronous call's line is playing: what it prints waits in the output's buffer.
  std::atomic<bool> holdOutput_{false};
  Sink diagnostics_;
  int failures_ = 0;
  // The line's failure was answered on the output already.
  bool reported_ = false;
  // Per callback id: answers since the last call that named it, those that closed it, and the
  // first file of the latest answer. The latest kMaxCallbacksRemembered ids are kept, in the
  // order they were first answered.
  struct Answers {
    int answers = 0;
    int finals = 0;
    std::optional<std::string> firstFile;
  };
  Answers& answersOf(const std::string& callbackId);
  // An answer's count without its JSON: one that names no files.
  Answers& countAnswer(const std::string& callbackId, bool keepCallback);
  std::map<std::string, Answers> callbacks_;
  std::deque<std::string> callbackOrder_;
  // Every text a call line or a video editor line passed: the callback ids a wait may name. The
  // latest kMaxCallbacksRemembered are kept, as for answers.
  std::unordered_set<std::string> named_;
  // The texts in `named_`, oldest first (an element stays where it is while the set grows).
  std::deque<const std::string*> namedOrder_;
  void rememberNamed(const std::string& text);
  // Every text in `value`.
  void rememberNamedIn(const Json& value);
  // Callbacks asynchronous calls opened and not yet closed, with the calls that opened them
  // ("Zip.compress, line 4"), oldest first: calls in flight under one id end one by one.
  std::map<std::string, std::deque<std::string>> openedBy_;
  // One call under `callbackId` ended: the oldest one, or the oldest made by `call`.
  void endOpenCall(const std::string& callbackId, const std::string& call = {});
  // Callbacks whose reply a plug-in dropped unanswered, with the operation that dropped it, until
  // a call opens them again.
  std::map<std::string, std::string> droppedBy_;
  // The asynchronous call the line being played makes, while it settles.
  std::string currentCall_;
  // A synchronous call is being made.
  bool inSyncCall_ = false;
  int lineNumber_ = 0;
  VideoEditorDriver videoEditor_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace omvi::bridge
