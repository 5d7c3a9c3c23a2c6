/*
 * Runs a page script against the simulated app and prints one JSON line for each result, error or
 * page event. run feeds each line to runLine. runLine parses the line into a SLXPageCommand,
 * counts the line as a failure if play fails, and then drains the main queue before the next line.
 * play dispatches the command by kind to a handler. As a page observer, the bridge also hears
 * evaluated scripts and callbacks that are opened and answered. It keeps bounded records of the
 * callback ids the script named, which call opened each id and how often each id was answered.
 * With these, a wait line can tell a slow answer from one that can never come.
 */
#include "runtime/bridge/SLXPageBridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <istream>
#include <set>
#include <sstream>
#include <utility>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/graphics/UIImage.h"
#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/String.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/LocalNotification.h"
#include "runtime/bridge/SLXAudioDevice.h"
#include "runtime/bridge/SLXCameraDevice.h"
#include "runtime/bridge/SLXDeviceInputs.h"
#include "runtime/bridge/SLXNotificationDevice.h"
#include "runtime/bridge/SLXPageCommand.h"
#include "runtime/bridge/SLXWindowEvents.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreApp.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXCoreAppManager.h"
#include "runtime/core/SLXPluginDispatcher.h"
#include "runtime/core/SLXWebEngine.h"

namespace {

// Serialises compactly with invalid UTF-8 replaced, so text from a page never makes dump throw.
std::string dumped(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Bytes of text in `json`: about the size of its serialisation when texts dominate.
std::size_t textBytes(const Json& json) {
  // Only string contents and object keys count; numbers, booleans, null and structure add nothing.
  // E.g. {"a":"xyz","b":[1,"q"]} counts 1 + 3 + 1 + 1 = 6.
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
// step by step nor moved again.
void appendDumped(std::string& line, const Json& json) {
  const std::size_t text = textBytes(json);
  // The reserved room is the line's current size plus the text bytes, a sixteenth of those bytes
  // and 4096. A 40-byte prefix with 160000 text bytes reserves 40 + 160000 + 10000 + 4096 = 174136
  // bytes.
  line.reserve(line.size() + text + text / 16 + 4096);
  // The serializer writes straight into `line` through an output adapter. It uses no indentation
  // and no ASCII escaping, and it replaces invalid UTF-8, matching dumped.
  nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char>(line), ' ',
                                                Json::error_handler_t::replace);
  serializer.dump(json, false, false, 0);
}

base::Clock::Duration seconds(double value) {
  // Converts seconds held in a double to the simulated clock's duration, truncated toward zero by
  // duration_cast.
  return std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(value));
}

std::chrono::milliseconds wallMillis(double value) {
  // Gives a wall-clock limit in whole milliseconds, truncated and then one added. 2.5 s gives 2501
  // ms and 0 gives 1 ms, so the limit is never zero.
  return std::chrono::milliseconds(static_cast<long long>(value * 1000) + 1);
}

ns::Data bytesOfHex(const std::string& hex) {
  ns::Data data;
  // Each two hex digits make one byte, so "0aff" gives {0x0a, 0xff}. A last digit without a
  // partner is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    data.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return data;
}

// Calls `name` for every string anywhere in `value`, going down through arrays and object values;
// object keys are not visited.
void namedTexts(const Json& value, const std::function<void(const std::string&)>& name) {
  if (value.is_string()) {
    name(value.get<std::string>());
  } else if (value.is_structured()) {
    for (const auto& item : value) namedTexts(item, name);
  }
}

ui::DeviceOrientation deviceOrientationNamed(const std::string& name) {
  if (name == "portraitUpsideDown") return ui::DeviceOrientation::PortraitUpsideDown;
  if (name == "landscapeLeft") return ui::DeviceOrientation::LandscapeLeft;
  if (name == "landscapeRight") return ui::DeviceOrientation::LandscapeRight;
  // Any other name, including "portrait" and misspellings, gives Portrait.
  return ui::DeviceOrientation::Portrait;
}

const char* fetchResultName(ui::BackgroundFetchResult result) {
  switch (result) {
    case ui::BackgroundFetchResult::NewData:
      return "newData";
    case ui::BackgroundFetchResult::NoData:
      return "noData";
    case ui::BackgroundFetchResult::Failed:
      return "failed";
  }
  return "failed";
}

}  // namespace

std::shared_ptr<SLXPageBridge> SLXPageBridge::create(Sink output, Sink diagnostics) {
  // Made through a shared_ptr so SLXCore can hold the bridge as a page observer. The destructor
  // removes it again.
  auto bridge = std::make_shared<SLXPageBridge>(std::move(output), std::move(diagnostics));
  SLXCore::addPageObserver(bridge);
  return bridge;
}

SLXPageBridge::SLXPageBridge(Sink output, Sink diagnostics)
    : output_(std::move(output)), diagnostics_(std::move(diagnostics)) {}

SLXPageBridge::~SLXPageBridge() { SLXCore::removePageObserver(this); }

int SLXPageBridge::run(std::istream& script) {
  std::string text;
  int lineNumber = 0;
  while (std::getline(script, text)) runLine(text, ++lineNumber);
  settle();
  std::string open;
  for (const auto& [id, call] : openedBy_) {
    auto it = callbacks_.find(id);
    const int answered = it == callbacks_.end() ? 0 : it->second.answers;
    open += (open.empty() ? "" : ", ") + dumped(Json(id)) + " (" + call +
            (answered ? ", kept open after " + std::to_string(answered) + " answers)"
                      : ", never answered)");
  }
  if (!open.empty() && diagnostics_) {
    diagnostics_("at the end of the script, callbacks still open: " + open);
  }
  // The result is the number of failed lines, 0 when every line passed.
  return failures_;
}

bool SLXPageBridge::runLine(const std::string& text, int lineNumber) {
  dispatch::assertMainThread();
  std::string error;
  // Cleared for each line, so the generic error line below is left out only when a handler printed
  // its own error line, as exec does.
  reported_ = false;
  lineNumber_ = lineNumber;
  currentCall_.clear();
  auto command = SLXPageCommand::parse(text, error);
  bool ok = command && play(*command, lineNumber, error);
  if (!ok) {
    ++failures_;
    if (!reported_) emit(Json{{"line", lineNumber}, {"error", error}});
    if (diagnostics_) diagnostics_("line " + std::to_string(lineNumber) + ": " + error);
  }
  // Drained even after a failure, so work that a failed line queued does not spill into the next
  // line.
  settle();
  currentCall_.clear();
  return ok;
}

void SLXPageBridge::settle() { dispatch::MainQueue::shared()->drain(); }

void SLXPageBridge::emit(const Json& line) {
  if (output_) output_(dumped(line));
}

bool SLXPageBridge::play(const SLXPageCommand& command, int, std::string& error) {
  using Kind = SLXPageCommand::Kind;
  auto& main = *dispatch::MainQueue::shared();
  // Only the two wait kinds use this; Advance takes its limit from the default instead.
  const double timeout = command.timeout.value_or(kDefaultTimeoutSeconds);
  switch (command.kind) {
    case Kind::Comment:
      return true;
    case Kind::Exec:
    case Kind::ExecSync:
      return exec(command, error);
    case Kind::WaitCallback: {
      const std::string id = command.callbackId;
      const bool final = command.final;
      // finals counts only answers without keepCallback, while answers counts every answer, so a
      // non-final wait is met by any answer.
      auto answers = [&](bool finals) {
        auto it = callbacks_.find(id);
        if (it == callbacks_.end()) return 0;
        return finals ? it->second.finals : it->second.answers;
      };
      // An id counts as known if an exec argument named it, an async call opened it, or it has
      // already been answered.
      if (!named_.count(id) && !openedBy_.count(id) && answers(false) == 0) {
        // Nothing can answer it: told at once, not after the wait as for a slow answer.
        error = "no call opened callback \"" + id + "\": no page call of this script passed it";
        return false;
      }
      // Looked up at each turn: answers to other ids may make room by forgetting old ones.
      bool done =
          main.pumpUntil([&] { return answers(final) > 0; }, seconds(timeout), wallMillis(timeout));
      if (!done) error = "no answer to callback \"" + id + "\" in time";
      return done;
    }
    case Kind::WaitIdle: {
      // No simulated time is added, and the time-out bounds only the wall clock.
      bool settled = main.advanceClock(base::Clock::Duration::zero(), wallMillis(timeout));
      if (!settled) error = "still busy after the time-out";
      return settled;
    }
    case Kind::Advance: {
      // The wall limit is the advanced seconds plus the default time-out, so advancing 30 s allows
      // 30 s plus the default of real time.
      bool settled = main.advanceClock(seconds(command.seconds),
                                       wallMillis(command.seconds + kDefaultTimeoutSeconds));
      if (!settled) error = "work did not settle while time passed";
      return settled;
    }
    case Kind::TapText:
      return tapText(command.text, error);
    case Kind::TapPoint:
      return tapPoint(command.x, command.y, error);
    case Kind::Type:
      return type(command.text, error);
    case Kind::Paste:
    case Kind::Compose:
    case Kind::Commit:
    case Kind::InputLanguage:
      return keyboard(command, error);
    case Kind::Screenshot:
      return screenshot(command.text, error);
    case Kind::Dump:
      return dump(error);
    case Kind::Event:
      return event(command, error);
    case Kind::Drag:
      return drag(command, error);
    case Kind::Find:
      return find(command.text, error);
    case Kind::Library:
      return library(command, error);
    case Kind::Tap:
    case Kind::LongPress:
    case Kind::Pinch:
    case Kind::Rotate:
    case Kind::TouchDown:
    case Kind::TouchMove:
    case Kind::TouchUp:
    case Kind::DeleteBackward:
      return gesture(command, error);
    case Kind::Console:
      return console(command, error);
    case Kind::Camera:
      return SLXCameraDevice::playCommand(command.line.at("camera"), error);
    case Kind::MusicLibrary: {
      std::error_code ec;
      // If current_path fails, it reports through ec instead of throwing.
      return mp::MediaLibrary::shared().setEntriesFromJson(
          command.line.at("musicLibrary"), std::filesystem::current_path(ec), error);
    }
    case Kind::Notifications:
      emit(SLXNotificationDevice::listing());
      return true;
    case Kind::EvalAnswer:
    case Kind::Navigate:
    case Kind::ModuleAnswer:
      return pageScript(command, error);
    case Kind::WindowEvent: {
      auto frame = pageOf(command, error);
      return frame && SLXWindowEvents::post(*frame, command.text,
                                            command.line.value("userInfo", Json()), error);
    }
    case Kind::VideoEditor:
      if (!videoEditor_) {
        error = "this run has no video editor";
        return false;
      }
      // The counts are cleared and the id is remembered before the editor runs. A later wait on
      // this id then waits for a fresh answer and is not refused as unknown.
      answersOf(command.callbackId) = {};
      rememberNamed(command.callbackId);
      return videoEditor_(command.line.at("videoEditor"), *this, error);
  }
  error = "unknown command";
  return false;
}

std::shared_ptr<SLXCoreAppFrame> SLXPageBridge::pageOf(const SLXPageCommand& command,
                                                       std::string& error) {
  auto core = SLXCore::Instance();
  // Without a core or an active app, the line fails.
  auto app = core ? core->appManager()->activeApp() : nullptr;
  if (!app) {
    error = "no app is running";
    return nullptr;
  }
  auto frame =
      command.page ? app->appWindow()->getFrameByIDWithOutClosing(*command.page) : app->mainFrame();
  // With no "page" given, the message names the empty text, as no page "".
  if (!frame) error = "no page \"" + command.page.value_or("") + "\"";
  return frame;
}

bool SLXPageBridge::console(const SLXPageCommand& command, std::string& error) {
  auto frame = pageOf(command, error);
  if (!frame) return false;
  // As the page runtime does with console output: the log plug-in's debug console gets it.
  if (!SLXPluginDispatcher::notify(*frame, "Log", "onMessage",
                                   Json{{"l", command.action}, {"m", command.text}})) {
    error = "the log plug-in takes no messages";
    return false;
  }
  return true;
}

bool SLXPageBridge::exec(const SLXPageCommand& command, std::string& error) {
  auto frame = pageOf(command, error);
  if (!frame) return false;

  const bool sync = command.kind == SLXPageCommand::Kind::ExecSync;
  // Every string in the arguments is remembered as a possible callback id, so a wait on an id
  // passed here is not refused before its answer arrives.
  namedTexts(command.args, [this](const std::string& text) { rememberNamed(text); });
  if (!sync) {
    // Only async calls are recorded as openers. pageDidOpenCallback stores this text for each id
    // opened while the line runs.
    currentCall_ = command.feature + "." + command.action + ", line " + std::to_string(lineNumber_);
  }
  SLXExecResult result;
  if (command.scriptThread) {
    // The page's script thread: the call may wait for the main loop, which keeps turning.
    struct Call {
      std::atomic<bool> done{false};
      SLXExecResult result;
    };
    // The state is shared with the worker, so if the wait below times out and returns, the worker
    // still writes into memory that is alive.
    auto call = std::make_shared<Call>();
    dispatch::globalQueue(dispatch::Priority::Default)->async([call, frame, command] {
      call->result =
          SLXPluginDispatcher::execSync(*frame, command.feature, command.action, command.args);
      call->done = true;
    });
    auto& main = *dispatch::MainQueue::shared();
    // The main queue keeps turning while it waits, so work that the call posts to the main thread
    // can run. The limit is kScriptThreadLimitSeconds of both simulated and wall time.
    if (!main.pumpUntil([&] { return call->done.load(); }, seconds(kScriptThreadLimitSeconds),
                        wallMillis(kScriptThreadLimitSeconds))) {
      error = "the call on the script thread did not end in time";
      return false;
    }
    result = call->result;
  } else {
    result =
        sync ? SLXPluginDispatcher::execSync(*frame, command.feature, command.action, command.args)
             : SLXPluginDispatcher::exec(*frame, command.feature, command.action, command.args);
  }
  if (result.errorCode) {
    emit(Json{{"page", frame->frameID()},
              {"exec", command.feature},
              {"action", command.action},
              {"error", {{"code", *result.errorCode}, {"message", result.errorMessage}}}});
    // The error line, with its code and message, is printed here, so runLine must not print a
    // second one.
    reported_ = true;
    error = command.feature + "." + command.action + ": " + result.errorMessage;
    return false;
  }
  if (sync) {
    // A sync call prints its text result, or null when it had none.
    emit(Json{{"page", frame->frameID()},
              {"sync", result.syncText ? Json(*result.syncText) : Json()}});
  }
  return true;
}

bool SLXPageBridge::event(const SLXPageCommand& command, std::string& error) {
  auto application = ui::Application::sharedApplication();
  const Json& line = command.line;
  const std::string& name = command.text;
  if (name == "background") {
    application->enterBackground();
  } else if (name == "foreground") {
    application->enterForeground();
  } else if (name == "resignActive") {
    application->resignActive();
  } else if (name == "becomeActive") {
    application->becomeActive();
  } else if (name == "memoryWarning") {
    application->receiveMemoryWarning();
  } else if (name == "terminate") {
    application->terminate();
  } else if (name == "openURL") {
    Json options = line.value("options", Json::object());
    bool answer = application->openURLFromOutside(line["url"].get<std::string>(), options);
    // The answer is the bool that openURLFromOutside returns, and options default to an empty
    // object.
    emit(Json{{"event", name}, {"answer", answer}});
  } else if (name == "rotate") {
    ui::Driver().rotateDevice(deviceOrientationNamed(line["orientation"].get<std::string>()));
  } else if (name == "localNotification") {
    application->receiveLocalNotification(
        ui::LocalNotification::fromJson(line.value("notification", Json::object())));
  } else if (name == "remoteNotification") {
    const bool fetch = line.value("fetch", false);
    std::function<void(ui::BackgroundFetchResult)> completion;
    // Without "fetch", the completion stays empty, so no answer line is printed.
    if (fetch) {
      completion = [this, name](ui::BackgroundFetchResult result) {
        emit(Json{{"event", name}, {"answer", fetchResultName(result)}});
      };
    }
    application->receiveRemoteNotification(line["payload"], completion);
  } else if (name == "deviceToken") {
    // The registration error is cleared first, so an error left by an earlier registerFailed line
    // does not stay set when registering.
    application->setRemoteNotificationRegistrationError(std::nullopt);
    application->setRemoteNotificationToken(bytesOfHex(line["token"].get<std::string>()));
    application->registerForRemoteNotifications();
  } else if (name == "registerFailed") {
    // The code and the message each take a default when the line gives none.
    application->setRemoteNotificationRegistrationError(
        ns::Error(ns::kCocoaErrorDomain, line.value("code", 3010L),
                  Json{{ns::kLocalizedDescriptionKey,
                        line.value("message", std::string("remote notifications are not "
                                                          "supported"))}}));
    application->registerForRemoteNotifications();
  } else if (name == "shortcut") {
    ui::ApplicationShortcutItem item{line["type"].get<std::string>(),
                                     line.value("title", std::string())};
    // The answer line is printed from the completion, not here.
    application->performShortcutItem(item, [this, name](bool answer) {
      emit(Json{{"event", name}, {"answer", answer}});
    });
  } else if (name == "userActivity") {
    Json activity = Json{{"activityType", line["activityType"]},
                         {"webpageURL", line.value("webpageURL", Json())},
                         {"userInfo", line.value("userInfo", Json::object())}};
    bool restored = false;
    // restored is printed as true only if the restoration handler runs before continueUserActivity
    // returns.
    bool answer = application->continueUserActivity(
        ns::boxJson(activity), [&restored](const std::vector<objc::Id>&) { restored = true; });
    emit(Json{{"event", name}, {"answer", answer}, {"restored", restored}});
  } else if (name == "permission") {
    // Each kind present is set in turn, and the first failure stops the line while the kinds
    // already set stay in place. The microphone's printed line is discarded.
    if (line.contains("camera") && !SLXCameraDevice::playPermission(line, error)) return false;
    if (line.contains("notifications") &&
        !SLXNotificationDevice::setPermission(line["notifications"], error)) {
      return false;
    }
    if (line.contains("microphone")) {
      std::optional<Json> printed;
      if (!SLXAudioDevice::playEvent(name, line, printed, error)) return false;
    }
  } else if (SLXNotificationDevice::handlesEvent(name)) {
    if (!SLXNotificationDevice::playEvent(name, line, error)) return false;
  } else if (name == "network") {
    SLXCore::netInfo().setNetType(*SLXCore::NetInfo::typeNamed(line["type"].get<std::string>()));
  } else if (SLXAudioDevice::handlesEvent(name)) {
    std::optional<Json> printed;
    if (!SLXAudioDevice::playEvent(name, line, printed, error)) return false;
    if (printed) emit(*printed);
  } else if (name == "back") {
    auto frame = pageOf(command, error);
    if (!frame) return false;
    // The line printed is exactly what SLXWindowEvents::back returns.
    emit(SLXWindowEvents::back(*frame));
  } else if (SLXDeviceInputs::handlesEvent(name)) {
    if (!SLXDeviceInputs::playEvent(name, line, error)) return false;
  } else {
    error = "unknown event \"" + name + "\"";
    return false;
  }
  return true;
}

bool SLXPageBridge::pageScript(const SLXPageCommand& command, std::string& error) {
  auto frame = pageOf(command, error);
  if (!frame) return false;
  const Json& line = command.line;
  switch (command.kind) {
    case SLXPageCommand::Kind::EvalAnswer: {
      SLXWebEngine::ScriptAnswer answer;
      answer.value = line.value("value", Json());
      if (line.contains("error")) answer.error = line["error"].get<std::string>();
      answer.delay = line.value("delay", 0.0);
      // Stored under the script text given on the line, with null value and zero delay when those
      // keys are absent.
      frame->webEngine()->setScriptAnswer(command.text, std::move(answer));
      return true;
    }
    case SLXPageCommand::Kind::Navigate:
      frame->webEngine()->navigate(command.text);
      return true;
    case SLXPageCommand::Kind::ModuleAnswer:
      // Only a natively rendered page has an instance id for the answer to go to.
      if (!frame->nviewInstanceId()) {
        error = "page \"" + frame->frameID() + "\" is not rendered natively";
        return false;
      }
      SLXCore::setNativeModuleAnswer(*frame->nviewInstanceId(), line["moduleAnswer"]);
      return true;
    default:
      error = "not a page command";
      return false;
  }
}

bool SLXPageBridge::screenshot(const std::string& path, std::string& error) {
  auto image = ui::Driver().screenshot();
  // An image without a CGImage counts as an empty screen.
  if (!image || !image->CGImage()) {
    error = "nothing on the screen to take";
    return false;
  }
  auto png = ui::ImagePNGRepresentation(*image);
  if (!png) {
    error = "the screenshot could not be encoded";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  out.close();
  // Checked after close, so a failure while flushing is caught as well as a failure to open or
  // write.
  if (!out) {
    error = "cannot write \"" + path + "\"";
    return false;
  }
  emit(Json{{"screenshot", path},
            {"width", image->CGImage()->width()},
            {"height", image->CGImage()->height()}});
  return true;
}

bool SLXPageBridge::tapText(const std::string& text, std::string& error) {
  if (ui::Driver().tap(text)) return true;
  error = "nothing on the screen shows \"" + text + "\"";
  return false;
}

bool SLXPageBridge::tapPoint(double x, double y, std::string& error) {
  if (ui::Driver().tapAt({x, y})) return true;
  error = "nothing on the screen to tap at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return false;
}

bool SLXPageBridge::type(const std::string& text, std::string& error) {
  if (ui::Driver().typeText(text)) return true;
  error = "nothing on the screen takes typed text";
  return false;
}

bool SLXPageBridge::keyboard(const SLXPageCommand& command, std::string& error) {
  using Kind = SLXPageCommand::Kind;
  ui::Keyboard& keyboard = ui::Keyboard::shared();
  bool done = true;
  switch (command.kind) {
    case Kind::Paste:
      done = keyboard.paste(command.text);
      break;
    case Kind::Compose:
      done = keyboard.compose(command.text);
      break;
    case Kind::Commit:
      // A final commit passes nullopt, and the line's text is ignored.
      done = keyboard.commit(command.final ? std::nullopt : std::optional(command.text));
      break;
    case Kind::InputLanguage:
      // Setting the language cannot fail, so done stays true.
      keyboard.setPrimaryLanguage(command.text);
      break;
    default:
      break;
  }
  if (!done) error = "nothing on the screen takes typed text";
  return done;
}

bool SLXPageBridge::dump(std::string&) {
  Json lines = Json::array();
  std::istringstream tree(ui::Driver().dumpViewTree());
  for (std::string line; std::getline(tree, line);) lines.push_back(line);
  emit(Json{{"viewTree", lines}});
  return true;
}

std::optional<cg::Point> SLXPageBridge::targetPoint(const Json& target, std::string& error) const {
  ui::Driver driver;
  // An array is a screen point [x, y] and is used as it is.
  if (target.is_array()) return cg::Point{target[0].get<double>(), target[1].get<double>()};
  std::shared_ptr<ui::View> view;
  cg::Point at{0.5, 0.5};
  std::string what;
  if (target.is_string()) {
    what = target.get<std::string>();
    view = driver.findByText(what);
    // A string matches visible text first, and matches the accessibility label only when no text
    // matches.
    if (!view) view = driver.findByAccessibilityLabel(what);
  } else {
    // Read through the object itself: a binding to items() would outlive its proxy.
    const Json& in = target["in"];
    // Only the first key of "in" is read. It is "class", "tag" (a number) or anything else, which
    // is taken as text.
    const std::string key = in.begin().key();
    const Json& value = in.begin().value();
    what = key + " " + value.dump();
    if (key == "class") {
      view = driver.findByClass(value.get<std::string>());
    } else if (key == "tag") {
      view = driver.findByTag(value.get<long>());
    } else {
      view = driver.findByText(value.get<std::string>());
    }
    if (auto fractions = target.find("at"); fractions != target.end()) {
      at = {(*fractions)[0].get<double>(), (*fractions)[1].get<double>()};
    }
  }
  if (!view) {
    error = "nothing on the screen matches " + what;
    return std::nullopt;
  }
  cg::Rect r = ui::Driver::screenFrameOf(*view);
  // The point is found from fractions of the view's screen frame. At {0.5, 0.5} of a frame at x
  // 10, y 20, 100 by 40, it is (60, 40).
  return cg::Point{r.minX() + at.x * r.width(), r.minY() + at.y * r.height()};
}

bool SLXPageBridge::gesture(const SLXPageCommand& command, std::string& error) {
  using Kind = SLXPageCommand::Kind;
  std::vector<cg::Point> points;
  // All targets are resolved before any touch, so one unmatched target fails the line with nothing
  // touched.
  for (const auto& target : command.targets) {
    auto point = targetPoint(target, error);
    if (!point) return false;
    points.push_back(*point);
  }
  // One driver is kept across lines, so fingers put down by one line can be moved and lifted by
  // later lines.
  if (!touchDriver_) touchDriver_ = std::make_shared<ui::Driver>();
  ui::Driver& driver = *touchDriver_;
  bool done = false;
  switch (command.kind) {
    case Kind::Tap:
      done = driver.tapAt(points.front());
      break;
    case Kind::LongPress:
      done = driver.longPressAt(points.front(), command.seconds);
      break;
    case Kind::Pinch:
      done = driver.pinch(points.front(), command.from, command.to, command.seconds);
      break;
    case Kind::Rotate:
      done = driver.rotate(points.front(), command.radius, command.radians, command.seconds);
      break;
    case Kind::TouchDown: {
      auto ids = driver.touchDown(points);
      // fingers_ maps the script's finger numbers, in the order the fingers went down, to the
      // driver's touch ids. A lifted finger keeps its slot as -1, so the numbers of the other
      // fingers stay stable.
      fingers_.insert(fingers_.end(), ids.begin(), ids.end());
      done = !ids.empty();
      break;
    }
    case Kind::TouchMove:
    case Kind::TouchUp: {
      std::vector<int> ids;
      for (int n : command.touches) {
        // A number past the end of the list, or the number of a lifted finger, fails the line
        // before any finger moves.
        if (n >= static_cast<int>(fingers_.size()) || fingers_[n] < 0) {
          error = "no finger " + std::to_string(n) + " is down";
          return false;
        }
        ids.push_back(fingers_[n]);
      }
      if (command.kind == Kind::TouchMove) {
        std::vector<std::pair<int, cg::Point>> moves;
        // The i-th listed finger moves to the i-th target point.
        for (std::size_t i = 0; i < ids.size(); ++i) moves.push_back({ids[i], points[i]});
        driver.touchMove(moves);
      } else {
        driver.touchUp(ids);
        for (int n : command.touches) fingers_[n] = -1;
        // Numbering starts again once every finger is up.
        if (std::all_of(fingers_.begin(), fingers_.end(), [](int id) { return id < 0; })) {
          fingers_.clear();
        }
      }
      // Moves and lifts return true whatever the driver does.
      return true;
    }
    case Kind::DeleteBackward:
      done = driver.deleteBackward(command.count);
      if (!done) error = "nothing on the screen takes typed text";
      return done;
    default:
      break;
  }
  if (!done) error = "nothing on the screen to touch there";
  return done;
}

bool SLXPageBridge::drag(const SLXPageCommand& command, std::string& error) {
  std::vector<cg::Point> path;
  for (const auto& target : command.targets) {
    auto point = targetPoint(target, error);
    if (!point) return false;
    path.push_back(*point);
  }
  if (ui::Driver().drag(path, command.seconds)) return true;
  error = "nothing on the screen to touch where the drag starts";
  return false;
}

bool SLXPageBridge::find(const std::string& textOrClass, std::string&) {
  Json found = Json::array();
  for (const auto& view : ui::Driver().findInReadingOrder(textOrClass)) {
    cg::Rect r = ui::Driver::screenFrameOf(*view);
    // Each match is printed in reading order as [x, y, width, height] of its screen frame; no
    // match prints an empty list.
    found.push_back(Json::array({r.minX(), r.minY(), r.width(), r.height()}));
  }
  emit(Json{{"found", found}});
  return true;
}

bool SLXPageBridge::library(const SLXPageCommand& command, std::string& error) {
  auto& simulation = ph::LibrarySimulation::shared();
  // Only "limit" changes the library; any other text prints the listing.
  if (command.text == "limit") return simulation.chooseLimited(command.names, error);
  emit(Json{{"library", simulation.listing()}});
  return true;
}

void SLXPageBridge::pageDidEvaluateScript(SLXCoreAppFrame& frame, const std::string& script) {
  emit(Json{{"page", frame.frameID()}, {"eval", script}});
}

void SLXPageBridge::pageDidOpenCallback(SLXCoreAppFrame&, const std::string& callbackId) {
  // An id gets an opener only if it is opened while an async exec line runs, including that line's
  // settling. A later open of the same id during such a line overwrites the opener.
  if (!currentCall_.empty()) openedBy_[callbackId] = currentCall_;
  // A callback id used again waits for its next answer.
  if (auto it = callbacks_.find(callbackId); it != callbacks_.end()) {
    it->second.answers = 0;
    it->second.finals = 0;
  }
}

void SLXPageBridge::pageDidReceiveCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                           const Json& result) {
  // Counted before printing, so the answer counts even when there is no output sink.
  count(callbackId, result);
  // The result is serialised once, straight into the line: answers can be large.
  if (output_) {
    // The head is built by hand so that the result, serialised last, is written only once into the
    // same string: {"page":…,"callback":…,"result":…}.
    std::string line = "{\"page\":" + dumped(Json(frame.frameID())) +
                       ",\"callback\":" + dumped(Json(callbackId)) + ",\"result\":";
    appendDumped(line, result);
    line.push_back('}');
    output_(line);
  }
}

void SLXPageBridge::answer(const std::string& callbackId, const Json& result) {
  count(callbackId, result);
  // Counted like a page's answer, but printed without a page.
  if (output_) output_(dumped(Json{{"callback", callbackId}, {"result", result}}));
}

std::optional<std::string> SLXPageBridge::firstFileOfAnswer(const std::string& callbackId) const {
  auto it = callbacks_.find(callbackId);
  if (it == callbacks_.end()) return std::nullopt;
  // nullopt both for an id that was never answered or has been forgotten and for one whose last
  // answer named no file.
  return it->second.firstFile;
}

void SLXPageBridge::count(const std::string& callbackId, const Json& result) {
  Answers& answers = answersOf(callbackId);
  ++answers.answers;
  // A result that is not an object, or has no true keepCallback, is final, and the id is no longer
  // open.
  if (!result.is_object() || !result.value("keepCallback", false)) {
    ++answers.finals;
    openedBy_.erase(callbackId);
  }
  // Only what a later line may name is kept: answers can be large.
  const Json* files = nullptr;
  if (result.is_object()) {
    auto message = result.find("message");
    if (message != result.end() && message->is_object()) {
      auto found = message->find("files");
      if (found != message->end()) files = &*found;
    }
  }
  // Each answer replaces the previous answer's file with the first string of message.files, or
  // with none.
  if (files && files->is_array() && !files->empty() && files->at(0).is_string()) {
    answers.firstFile = files->at(0).get<std::string>();
  } else {
    answers.firstFile.reset();
  }
}

void SLXPageBridge::rememberNamed(const std::string& text) {
  // A callback id is a short text; page data (a file's Base64, say) is not kept.
  constexpr std::size_t kLongestCallbackId = 256;
  // Ids longer than 256 bytes are ignored, and so are ids already known. A known id keeps its old
  // place in the order.
  if (text.size() > kLongestCallbackId || !named_.insert(text).second) return;
  namedOrder_.push_back(text);
  // Once more than kMaxCallbacksRemembered ids are known, the earliest named ones are dropped
  // first.
  while (named_.size() > kMaxCallbacksRemembered) {
    named_.erase(namedOrder_.front());
    namedOrder_.pop_front();
  }
}

SLXPageBridge::Answers& SLXPageBridge::answersOf(const std::string& callbackId) {
  // try_emplace adds zeroed counts only for a new id; an existing id keeps its counts.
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
