#include "runtime/bridge/AudioDevice.h"

#include <map>
#include <set>

#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/foundation/Json.h"
#include "platform/mediaplayer/NowPlayingInfoCenter.h"
#include "platform/mediaplayer/RemoteCommandCenter.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace {

std::optional<av::AudioSessionRecordPermission> permissionNamed(const std::string& name) {
  if (name == "authorized") return av::AudioSessionRecordPermission::Granted;
  if (name == "denied" || name == "restricted") return av::AudioSessionRecordPermission::Denied;
  if (name == "notDetermined") return av::AudioSessionRecordPermission::Undetermined;
  return std::nullopt;
}

std::optional<av::AudioSessionRouteChangeReason> reasonNamed(const std::string& name) {
  static const std::map<std::string, av::AudioSessionRouteChangeReason> kReasons = {
      {"unknown", av::AudioSessionRouteChangeReason::Unknown},
      {"newDeviceAvailable", av::AudioSessionRouteChangeReason::NewDeviceAvailable},
      {"oldDeviceUnavailable", av::AudioSessionRouteChangeReason::OldDeviceUnavailable},
      {"categoryChange", av::AudioSessionRouteChangeReason::CategoryChange},
      {"override", av::AudioSessionRouteChangeReason::Override},
  };
  auto it = kReasons.find(name);
  if (it == kReasons.end()) return std::nullopt;
  return it->second;
}

const char* statusName(mp::RemoteCommandHandlerStatus status) {
  switch (status) {
    case mp::RemoteCommandHandlerStatus::Success:
      return "success";
    case mp::RemoteCommandHandlerStatus::NoSuchContent:
      return "noSuchContent";
    case mp::RemoteCommandHandlerStatus::NoActionableNowPlayingItem:
      return "noActionableNowPlayingItem";
    case mp::RemoteCommandHandlerStatus::CommandFailed:
      return "commandFailed";
  }
  return "commandFailed";
}

}  // namespace

namespace {

// Plays the audio event `name`; `printed` receives a line to print when it answers something.
bool playEvent(const std::string& name, const Json& line, std::optional<Json>& printed,
               std::string& error) {
  auto session = av::AudioSession::sharedInstance();
  if (name == "microphone") {
    auto microphone = av::Microphone::shared();
    if (line.contains("file")) {
      microphone->useFile(line["file"].get<std::string>());
    } else if (line.contains("tone")) {
      microphone->useTone(line["tone"].get<double>(), line.value("amplitude", 0.5));
    } else {
      microphone->useSilence();
    }
    return true;
  }
  if (name == "audioOutput") {
    ns::Error failure;
    if (!av::AudioOutput::shared()->setFile(line["file"].get<std::string>(), &failure)) {
      error = "cannot write the speaker's sound: " + failure.localizedDescription();
      return false;
    }
    return true;
  }
  if (name == "audioInterruption") {
    session->simulateInterruption(line.value("type", std::string()) == "began"
                                      ? av::AudioSessionInterruptionType::Began
                                      : av::AudioSessionInterruptionType::Ended);
    return true;
  }
  if (name == "audioRouteChange") {
    auto reason = reasonNamed(line.value("reason", std::string()));
    if (!reason) {
      error = "unknown route change reason";
      return false;
    }
    session->simulateRouteChange(*reason);
    return true;
  }
  if (name == "remoteCommand") {
    auto* command = mp::RemoteCommandCenter::sharedCommandCenter()->commandNamed(
        line.value("command", std::string()));
    if (!command) {
      error = "unknown remote command";
      return false;
    }
    Json answers = Json::array();
    for (auto status : command->send()) answers.push_back(statusName(status));
    printed = Json{{"event", name}, {"answer", answers}};
    return true;
  }
  if (name == "nowPlaying") {
    auto info = mp::NowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    printed = Json{{"nowPlaying", info ? info->toJson() : Json()}};
    return true;
  }
  error = "unknown event \"" + name + "\"";
  return false;
}

bool checkMicrophone(const Json& line, std::string& error) {
  if (line.contains("file")) return requireText(line, "file", "microphone", error);
  if (auto tone = line.find("tone"); tone != line.end()) {
    if (!tone->is_number() || tone->get<double>() < 0) {
      error = "\"tone\" is a frequency in Hz";
      return false;
    }
    if (auto amplitude = line.find("amplitude");
        amplitude != line.end() &&
        (!amplitude->is_number() || amplitude->get<double>() < 0 || amplitude->get<double>() > 1)) {
      error = "\"amplitude\" is a number from 0 to 1";
      return false;
    }
    return true;
  }
  if (line.value("silence", false)) return true;
  error = "event \"microphone\" needs a \"file\", a \"tone\" or \"silence\"";
  return false;
}

// The line's text `key` is one of `known`, else `unknown`.
EventEntry::Check oneOf(const char* event, const char* key, std::set<std::string> known,
                        std::string unknown) {
  return [=](const Json& line, std::string& error) {
    if (!requireText(line, key, event, error)) return false;
    if (known.count(line[key].get<std::string>())) return true;
    error = unknown;
    return false;
  };
}

}  // namespace

bool AudioDevice::playPermission(const Json& line, std::string& error) {
  auto permission = permissionNamed(line.value("microphone", std::string()));
  if (!permission) {
    error = "unknown microphone permission";
    return false;
  }
  av::AudioSession::sharedInstance()->setRecordPermission(*permission);
  return true;
}

void addAudioCommands(CommandTable& table) {
  auto play = [](PageBridge& bridge, const PageCommand& command, std::string& error) {
    std::optional<Json> printed;
    if (!playEvent(command.text, command.line, printed, error)) return false;
    if (printed) bridge.emit(*printed);
    return true;
  };
  table.addEvent({"microphone", checkMicrophone, play});
  table.addEvent({"audioOutput",
                  [](const Json& line, std::string& error) {
                    return requireText(line, "file", "audioOutput", error);
                  },
                  play});
  table.addEvent({"audioInterruption",
                  oneOf("audioInterruption", "type", {"began", "ended"},
                        "an interruption \"type\" is \"began\" or \"ended\""),
                  play});
  table.addEvent({"audioRouteChange",
                  oneOf("audioRouteChange", "reason",
                        {"unknown", "newDeviceAvailable", "oldDeviceUnavailable", "categoryChange",
                         "override"},
                        "unknown route change reason"),
                  play});
  table.addEvent({"remoteCommand",
                  oneOf("remoteCommand", "command",
                        {"play", "pause", "nextTrack", "previousTrack", "togglePlayPause"},
                        "unknown remote command"),
                  play});
  table.addEvent({"nowPlaying", nullptr, play});
}

bool AudioDevice::applyProfile(const Json& profile, std::string& error) {
  if (auto microphone = profile.find("microphone"); microphone != profile.end()) {
    if (!microphone->is_string()) {
      error = "\"microphone\" is the file the microphone hears";
      return false;
    }
    av::Microphone::shared()->useFile(microphone->get<std::string>());
  }
  if (auto output = profile.find("audioOutput"); output != profile.end()) {
    ns::Error failure;
    if (!output->is_string() ||
        !av::AudioOutput::shared()->setFile(output->get<std::string>(), &failure)) {
      error = "\"audioOutput\" is a WAV file the speaker's sound goes to";
      return false;
    }
  }
  auto session = av::AudioSession::sharedInstance();
  for (const char* key : {"permissions", "permissionAnswers"}) {
    auto group = profile.find(key);
    if (group == profile.end() || !group->is_object()) continue;
    auto microphone = group->find("microphone");
    if (microphone == group->end()) continue;
    auto permission =
        microphone->is_string() ? permissionNamed(microphone->get<std::string>()) : std::nullopt;
    if (!permission) {
      error = std::string("unknown microphone permission in \"") + key + "\"";
      return false;
    }
    if (std::string(key) == "permissions") {
      session->setRecordPermission(*permission);
    } else {
      session->setRecordPermissionAnswer(*permission == av::AudioSessionRecordPermission::Granted);
    }
  }
  return true;
}

}  // namespace omvi::bridge
