#include "app/HostSession.h"

#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/EditingResources.h"
#include "app/HostProfileKeys.h"
#include "app/HostVideoEditor.h"
#include "app/Registration.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/avfoundation/AudioOutput.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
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
#include "runtime/bridge/DeviceInputs.h"
#include "runtime/bridge/NotificationDevice.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WebEngine.h"
#include "runtime/kit/WorkFolder.h"

using omvi::bridge::AudioDevice;
using omvi::bridge::CameraDevice;
using omvi::bridge::DeviceInputs;
using omvi::bridge::NotificationDevice;
using omvi::bridge::PageBridge;

namespace fs = std::filesystem;

namespace {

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

bool applyDeviceProfile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    spdlog::error("cannot read the device profile {}", path);
    return false;
  }
  Json json = Json::parse(in, nullptr, false);
  if (!json.is_object()) {
    spdlog::error("the device profile {} is not a JSON object", path);
    return false;
  }
  if (auto unknown = HostProfileKeys::unknownKey(json)) {
    spdlog::error("device profile {}: {}", path, *unknown);
    return false;
  }
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(json));
  if (auto trusted = json.find("trustedCertificates"); trusted != json.end()) {
    std::vector<std::string> paths;
    if (trusted->is_array()) {
      for (const auto& path : *trusted) {
        if (path.is_string()) paths.push_back(path.get<std::string>());
      }
    }
    if (!trusted->is_array() || paths.size() != trusted->size()) {
      spdlog::error("\"trustedCertificates\" is a list of PEM file paths");
      return false;
    }
    for (const auto& unreadable : ns::URLSession::shared().setTrustedCertificates(paths)) {
      spdlog::error("cannot read the certificate {}", unreadable);
      return false;
    }
  }
  if (auto permissions = json.find("permissions");
      permissions != json.end() && permissions->is_object()) {
    if (auto tracking = permissions->find("tracking");
        tracking != permissions->end() && tracking->is_string()) {
      auto status = trackingNamed(tracking->get<std::string>());
      if (!status) {
        spdlog::error("unknown tracking permission \"{}\"", tracking->get<std::string>());
        return false;
      }
      att::TrackingManager::setTrackingAuthorizationStatus(*status);
    }
  }
  if (auto applied =
          ph::LibrarySimulation::shared().applyProfile(json, fs::absolute(path).parent_path());
      !applied) {
    spdlog::error("{}", applied.error().localizedDescription());
    return false;
  }
  if (auto music = json.find("musicLibrary"); music != json.end()) {
    if (auto set =
            mp::MediaLibrary::shared().setEntriesFromJson(*music, fs::absolute(path).parent_path());
        !set) {
      spdlog::error("device profile {}: {}", path, set.error().localizedDescription());
      return false;
    }
  }
  if (auto network = json.find("network"); network != json.end()) {
    auto type = network->is_string() ? SLXCore::NetInfo::typeNamed(network->get<std::string>())
                                     : std::nullopt;
    if (!type) {
      spdlog::error("\"network\" is \"none\", \"wifi\" or \"cellular\"");
      return false;
    }
    SLXCore::netInfo().setNetType(*type);
  }
  auto refused = [&](const ns::Result<void>& applied) {
    if (!applied)
      spdlog::error("device profile {}: {}", path, applied.error().localizedDescription());
    return !applied;
  };
  if (refused(CameraDevice::applyProfile(json, fs::absolute(path).parent_path()))) return false;
  if (refused(AudioDevice::applyProfile(json))) return false;
  if (refused(NotificationDevice::applyProfile(json))) return false;
  if (auto stream = json.find("streamApp"); stream != json.end()) {
    if (!stream->is_boolean()) {
      spdlog::error("\"streamApp\" is true or false");
      return false;
    }
    streamApp = stream->get<bool>();
  }
  return !refused(DeviceInputs::applyProfile(json));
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

std::optional<int> HostSession::setUp(int argc, char** argv) {
  base::initLog();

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
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  spdlog::set_level(verbose ? spdlog::level::info : spdlog::level::warn);

  if (dataDirectory_.empty()) {
    std::string pattern = (fs::temp_directory_path() / "hostapp-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      spdlog::error("cannot make a data folder");
      return 2;
    }
    dataDirectory_ = pattern;
    ownsDataDirectory_ = true;
  }
  if (auto why = unusableDataFolder(dataDirectory_)) {
    spdlog::error("cannot use {} as the data folder: {}", dataDirectory_, *why);
    return 2;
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
    scriptFile_.open(scriptPath_);
    if (!scriptFile_) {
      spdlog::error("cannot read the script {}", scriptPath_);
      return 2;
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
  if (!devicePath.empty() && !applyDeviceProfile(devicePath)) return 2;
  if (!launchOptionsPath.empty()) {
    std::ifstream in(launchOptionsPath);
    Json options = in ? Json::parse(in, nullptr, false) : Json();
    if (!options.is_object()) {
      spdlog::error("the launch options {} are not a JSON object", launchOptionsPath);
      return 2;
    }
    ui::setApplicationLaunchOptions(options);
  }

  bridge_ =
      PageBridge::create([](const std::string& line) { std::cout << line << '\n'
                                                                 << std::flush; },
                         [](const std::string& line) { spdlog::warn("{}", line); });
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
  dispatch::MainLoopDriver::drain();
  // The speaker's file is complete up to the end of the run.
  av::AudioOutput::shared()->close();
  main.quit();
}

int HostSession::finish(int applicationResult) const {
  const int status = failures_ > 0 ? 1 : applicationResult;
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
