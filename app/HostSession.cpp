#include "app/HostSession.h"

#include "app/OutputWriter.h"

#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/EditingResources.h"
#include "app/HostProfileKeys.h"
#include "app/HostVideoEditor.h"
#include "app/Registration.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/avfoundation/AudioOutput.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/URLSession.h"
#include "platform/identity/TrackingManager.h"
#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationMain.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "runtime/bridge/AudioDevice.h"
#include "runtime/bridge/CameraDevice.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/DeviceInputs.h"
#include "runtime/bridge/NotificationDevice.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/core/BackgroundWork.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WebEngine.h"
#include "runtime/kit/WorkFolder.h"

namespace omvi::host {

using omvi::bridge::AudioDevice;
using omvi::bridge::CameraDevice;
using omvi::bridge::DeviceInputs;
using omvi::bridge::NotificationDevice;
using omvi::bridge::PageBridge;

namespace fs = std::filesystem;

namespace {

// The exit status of a run that could play nothing (its options, data folder, script, device
// profile or launch options cannot be used).
constexpr int kCannotRun = 2;

// How long the app may take to launch and load its first page, on the script's clock.
constexpr auto kLaunchLimit = std::chrono::seconds(30);
// How long the work still running at exit has to end once cancelled.
constexpr auto kEndLimit = std::chrono::seconds(10);

std::optional<att::TrackingAuthorizationStatus> trackingNamed(const std::string& name) {
  using att::TrackingAuthorizationStatus;
  if (name == "notDetermined") return TrackingAuthorizationStatus::NotDetermined;
  if (name == "restricted") return TrackingAuthorizationStatus::Restricted;
  if (name == "denied") return TrackingAuthorizationStatus::Denied;
  if (name == "authorized") return TrackingAuthorizationStatus::Authorized;
  return std::nullopt;
}

// The profile's "streamApp": the app runs as a streamed app once it has started.
bool streamApp = false;

// Why a file could not be opened, after a failed open.
std::string openFailure() { return errno ? std::strerror(errno) : "it cannot be opened"; }

// Where and why a file is not JSON: "line L, column C: ...".
std::string parseFailure(const Json::parse_error& e) {
  // The parser's text is "[json.exception.parse_error.N] parse error at line L, column C: ...".
  std::string reason = e.what();
  if (auto at = reason.find(" at line "); at != std::string::npos) reason = reason.substr(at + 4);
  return reason;
}

// Reads the JSON file open in `in` into `into`; what is wrong with it when it cannot.
std::optional<std::string> readJsonFile(std::ifstream& in, Json& into) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    into = ns::json::parse(text);
  } catch (const ns::json::NumberOverflow& e) {
    return e.description();
  } catch (const Json::parse_error& e) {
    return "not JSON: " + parseFailure(e);
  } catch (const Json::exception& e) {
    std::string reason = e.what();
    if (auto end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
    return "not JSON: " + reason;
  }
  return std::nullopt;
}

bool applyDeviceProfile(const std::string& path) {
  // Every error names the file.
  auto fail = [&path](const std::string& what) {
    spdlog::error("device profile {}: {}", path, what);
    return false;
  };
  errno = 0;
  std::ifstream in(path);
  if (!in) return fail("cannot be read: " + openFailure());
  Json json;
  if (auto problem = readJsonFile(in, json)) return fail(*problem);
  if (!json.is_object()) return fail("not a JSON object");
  if (auto unknown = HostProfileKeys::unknownKey(json)) return fail(*unknown);
  if (auto bad = HostProfileKeys::badScreenValue(json)) return fail(*bad);
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(json));
  if (auto trusted = json.find("trustedCertificates"); trusted != json.end()) {
    std::vector<std::string> paths;
    if (trusted->is_array()) {
      for (const auto& path : *trusted) {
        if (path.is_string()) paths.push_back(path.get<std::string>());
      }
    }
    if (!trusted->is_array() || paths.size() != trusted->size()) {
      return fail("\"trustedCertificates\": " + trusted->dump() +
                  " is not a list of PEM file paths");
    }
    if (const auto unreadable = ns::URLSession::shared().setTrustedCertificates(paths);
        !unreadable.empty()) {
      return fail("\"trustedCertificates\": cannot read the certificate " + unreadable.front());
    }
  }
  if (auto permissions = json.find("permissions");
      permissions != json.end() && permissions->is_object()) {
    if (auto tracking = permissions->find("tracking"); tracking != permissions->end()) {
      auto status =
          tracking->is_string() ? trackingNamed(tracking->get<std::string>()) : std::nullopt;
      if (!status) {
        return fail(
            omvi::bridge::notOneOf("\"permissions\": \"tracking\"", *tracking,
                                   {"notDetermined", "restricted", "denied", "authorized"}));
      }
      att::TrackingManager::setTrackingAuthorizationStatus(*status);
    }
  }
  const fs::path folder = fs::absolute(path).parent_path();
  if (auto applied = ph::LibrarySimulation::shared().applyProfile(json, folder); !applied) {
    return fail(applied.error().localizedDescription());
  }
  if (auto music = json.find("musicLibrary"); music != json.end()) {
    if (auto set = mp::MediaLibrary::shared().setEntriesFromJson(*music, folder); !set) {
      return fail(set.error().localizedDescription());
    }
  }
  if (auto network = json.find("network"); network != json.end()) {
    auto type = network->is_string() ? SLXCore::NetInfo::typeNamed(network->get<std::string>())
                                     : std::nullopt;
    if (!type)
      return fail(omvi::bridge::notOneOf("\"network\"", *network, {"none", "wifi", "cellular"}));
    SLXCore::netInfo().setNetType(*type);
  }
  auto refused = [&](const ns::Result<void>& applied) {
    return !applied && !fail(applied.error().localizedDescription());
  };
  if (refused(CameraDevice::applyProfile(json, folder))) return false;
  if (refused(AudioDevice::applyProfile(json))) return false;
  if (refused(NotificationDevice::applyProfile(json))) return false;
  if (auto stream = json.find("streamApp"); stream != json.end()) {
    if (!stream->is_boolean()) {
      return fail("\"streamApp\": " + stream->dump() + " is not true or false");
    }
    streamApp = stream->get<bool>();
  }
  if (auto marks = json.find("coachMarks"); marks != json.end()) {
    if (*marks != "once" && *marks != "seen") {
      return fail(omvi::bridge::notOneOf("\"coachMarks\"", *marks, {"once", "seen"}));
    }
    // Every coach mark counts as seen already: none shows, and none is counted down.
    if (*marks == "seen") MZTipsGuideManager::manager()->setEnable(false);
  }
  return !refused(DeviceInputs::applyProfile(json));
}

// The keys of a local notification in launch options (ui::LocalNotification::fromJson's).
const std::vector<std::string> kLocalNotificationKeys = {"alertTitle", "alertBody", "category",
                                                         "userInfo"};

// What is wrong with launch options, naming the key and what it may be; nothing when they serve.
std::optional<std::string> launchOptionsProblem(const Json& options) {
  if (!options.is_object()) return "not a JSON object";
  const std::vector<std::string> keys = {ui::kApplicationLaunchOptionsRemoteNotificationKey,
                                         ui::kApplicationLaunchOptionsLocalNotificationKey};
  for (const auto& [key, value] : options.items()) {
    const std::string quotedKey = Json(key).dump();
    if (key == ui::kApplicationLaunchOptionsRemoteNotificationKey) {
      if (!value.is_object() && !value.is_string()) {
        return quotedKey + ": " + value.dump() + " is not a push message (an object or a text)";
      }
    } else if (key == ui::kApplicationLaunchOptionsLocalNotificationKey) {
      const std::string what =
          "a local notification {\"alertTitle\", \"alertBody\", "
          "\"category\": TEXT, \"userInfo\": ANY}";
      if (!value.is_object()) return quotedKey + ": " + value.dump() + " is not " + what;
      for (const auto& [field, content] : value.items()) {
        if (std::find(kLocalNotificationKeys.begin(), kLocalNotificationKeys.end(), field) ==
            kLocalNotificationKeys.end()) {
          return "unknown key " + quotedKey + " " + Json(field).dump() +
                 omvi::bridge::nearestHint(field, kLocalNotificationKeys,
                                           "; the nearest known key is ");
        }
        if (field != "userInfo" && !content.is_string()) {
          return quotedKey + " " + Json(field).dump() + ": " + content.dump() + " is not a text";
        }
      }
    } else {
      return "unknown key " + quotedKey +
             omvi::bridge::nearestHint(key, keys, "; the nearest known key is ") +
             " (launch options take " + omvi::bridge::eitherOf(keys) + ")";
    }
  }
  return std::nullopt;
}

bool applyLaunchOptions(const std::string& path) {
  errno = 0;
  std::ifstream in(path);
  if (!in) {
    spdlog::error("cannot read the launch options {}: {}", path, openFailure());
    return false;
  }
  Json options;
  std::optional<std::string> problem = readJsonFile(in, options);
  if (!problem) problem = launchOptionsProblem(options);
  if (problem) {
    spdlog::error("launch options {}: {}", path, *problem);
    return false;
  }
  ui::setApplicationLaunchOptions(options);
  return true;
}

}  // namespace

HostSession::HostSession() = default;
HostSession::~HostSession() {
  if (!ownsDataDirectory_) return;
  std::error_code ec;
  fs::remove_all(dataDirectory_, ec);
}

std::optional<std::string> HostSession::unusableDataFolder(const fs::path& folder) {
  std::error_code ec;
  const auto status = fs::status(folder, ec);
  if (fs::exists(status) && !fs::is_directory(status)) return "it is not a folder";
  fs::create_directories(folder, ec);
  if (ec) return "it cannot be made (" + ec.message() + ")";
  // Written once, not asked about: permissions say nothing on a read-only mount, or to root.
  std::string probe = (folder / ".hostapp-write-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return "it cannot be written (" + std::string(std::strerror(errno)) + ")";
  const char byte = 0;
  const bool written = ::write(fd, &byte, 1) == 1;
  const int writeError = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!written) return "it cannot be written (" + std::string(std::strerror(writeError)) + ")";
  return std::nullopt;
}

namespace {

// Names, for each option the command line did not take, the option it may misspell. False when
// something else was not taken either: the library's own message says what.
bool tellNearestOptions(const CLI::App& cli) {
  const std::vector<std::string> extras = cli.remaining();
  if (extras.empty() || !std::ranges::all_of(extras, [](const std::string& extra) {
        return extra.starts_with("--");
      }))
    return false;
  std::vector<std::string> known;
  for (const CLI::Option* option : cli.get_options()) {
    for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
  }
  for (const std::string& extra : extras) {
    const std::string name = extra.substr(0, extra.find('='));
    const std::string nearest = omvi::core::nearestWord(name, known);
    std::cerr << "unknown option " << name << (nearest.empty() ? "" : "; the nearest is " + nearest)
              << "\n";
  }
  return true;
}

}  // namespace

std::optional<int> HostSession::setUp(int argc, char** argv) {
  base::initLog();
  // Whatever still ends the process by an exception, the answers already made go out first.
  static const std::terminate_handler ending = std::set_terminate([] {
    std::cout.flush();
    std::fflush(nullptr);
    if (ending) ending();
    std::abort();
  });

  CLI::App cli{"Runs the app headless and plays a page script (one JSON command per line)."};
  std::string devicePath;
  bool manualClock = false;
  cli.add_option("--data", dataDirectory_, "Folder that keeps the app's sandbox");
  cli.add_flag("--manual-clock", manualClock,
               "Time passes only when the script says (\"advance\", waits), not with the wall "
               "clock");
  cli.add_option("--device", devicePath, "Device profile (JSON)");
  std::string launchOptionsPath;
  cli.add_option("--launch-options", launchOptionsPath,
                 "Launch options (JSON), as when a tapped notification starts the app");
  cli.add_option("script", scriptPath_, "Page script; standard input without one");
  bool verbose = false;
  cli.add_flag("--verbose", verbose,
               "Also the services' progress notes on standard error, not only warnings and errors");
  cli.footer(
      "Exit status:\n"
      "  0  every line played\n"
      "  1  a line failed (the output names it), or the app did not start\n"
      "  2  nothing could be played: a wrong option, or a data folder, script, device profile or\n"
      "     launch options that cannot be used (standard error says why)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is a parse "error" of status 0; every other one is a wrong option. An unknown option
    // is told with its nearest name alone: the library's generic lines would bury it.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return cli.exit(e);
    if (!tellNearestOptions(cli)) cli.exit(e);
    return kCannotRun;
  }
  spdlog::set_level(verbose ? spdlog::level::info : spdlog::level::warn);

  if (dataDirectory_.empty()) {
    std::string pattern = (fs::temp_directory_path() / "hostapp-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      spdlog::error("cannot make a data folder in {}: {}", fs::temp_directory_path().string(),
                    std::strerror(errno));
      return kCannotRun;
    }
    dataDirectory_ = pattern;
    ownsDataDirectory_ = true;
  }
  if (auto why = unusableDataFolder(dataDirectory_)) {
    spdlog::error("cannot use {} as the data folder: {}", dataDirectory_, *why);
    return kCannotRun;
  }
  base::ProcessState::setHomeDirectory(fs::absolute(dataDirectory_));
  // What a killed run left half-done is finished or undone before any page runs.
  omvi::kit::WorkFolder::reclaim();
  if (manualClock) {
    base::Clock::useManual();
  } else {
    base::Clock::useReal();
  }

  if (!scriptPath_.empty()) {
    errno = 0;
    scriptFile_.open(scriptPath_);
    if (!scriptFile_) {
      spdlog::error("cannot read the script {}: {}", scriptPath_, openFailure());
      return kCannotRun;
    }
    script_ = &scriptFile_;
  } else {
    script_ = &std::cin;
  }

  app::registerClasses();
  // The texts are small; the images are drawn when an editor first looks for them.
  const fs::path appBundle = ns::Bundle::mainBundle()->bundlePath();
  app::installEditingTexts(appBundle);
  VexlorEditing::setMediaEditingBundleInstaller(
      [appBundle] { app::installEditingImages(appBundle); });
  if (!devicePath.empty() && !applyDeviceProfile(devicePath)) return kCannotRun;
  if (!launchOptionsPath.empty() && !applyLaunchOptions(launchOptionsPath)) return kCannotRun;

  // The answers of synchronous calls in a row go out together; the bridge says when to send.
  output_ = std::make_unique<OutputWriter>();
  bridge_ = PageBridge::create([this](const std::string& line) { output_->write(line); },
                               [](const std::string& line) { spdlog::warn("{}", line); });
  bridge_->setOutputFlush([this] { output_->flush(); });
  bridge_->setLargeOutput([this](std::string head, std::string body) {
    output_->writeLarge(std::move(head), std::move(body));
  });
  bridge_->setOutputDrain([this] { output_->drain(); });
  bridge_->setVideoEditorDriver(&HostVideoEditor::play);
  dispatch::MainQueue::shared()->async([this] { play(); });
  return std::nullopt;
}

void HostSession::play() {
  auto& main = *dispatch::MainQueue::shared();
  bool launched = dispatch::MainLoopDriver::pumpUntil(
      [] {
        auto core = SLXCore::Instance();
        auto app = core ? core->appManager()->activeApp() : nullptr;
        auto frame = app ? app->mainFrame() : nullptr;
        return frame && !frame->webEngine()->isLoading();
      },
      std::chrono::duration_cast<base::Clock::Duration>(kLaunchLimit),
      PageBridge::wallLimit(std::chrono::duration<double>(kLaunchLimit).count()));
  if (!launched) {
    spdlog::error("the app did not start");
    failures_ = 1;
  } else {
    if (streamApp) SLXCore::Instance()->appManager()->activeApp()->setStreamApp(true);
    failures_ = bridge_->run(*script_);
  }
  if (SLXCore::Instance()) ui::Application::sharedApplication()->terminate();
  // Work still waiting for what only the end would give it (a decode waiting for memory) gives
  // up now, so the runner's queue below drains at once rather than decode every picture queued.
  base::ProcessState::beginEnd();
  dispatch::MainLoopDriver::drain();
  // The runner's last lines (the log's files) are written before the statics they use end.
  omvi::core::waitForBackgroundWork();
  dispatch::MainLoopDriver::drain();
  // The speaker's file is complete up to the end of the run.
  av::AudioOutput::shared()->close();
  main.quit();
}

int HostSession::finish(int applicationResult) const {
  const int status = failures_ > 0 ? 1 : applicationResult;
  if (output_) output_->drain();
  // Work still running is cancelled and its threads joined before main returns: nothing a
  // worker uses may be destroyed under it. A thread that would not end in time keeps the
  // process's statics: the process then ends without destroying them.
  if (!base::ProcessState::end(kEndLimit)) {
    spdlog::warn("work still running at exit; ending without cleaning up");
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace omvi::host
