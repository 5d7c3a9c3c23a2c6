/*
 * Turns the page script's audio events and the device profile's audio keys into calls on the
 * shared simulated audio objects: the microphone, the speaker output, the audio session, the
 * remote command centre and the now-playing centre. The static functions keep no state of their
 * own. Every effect lives in those shared objects, so a later line or profile key overwrites an
 * earlier one. The helpers in the anonymous namespace map script names to platform enums, and an
 * unknown name makes the function return false with a reason in `error`.
 */
#include "runtime/bridge/SLXAudioDevice.h"

#include <map>

#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/foundation/Json.h"
#include "platform/mediaplayer/NowPlayingInfoCenter.h"
#include "platform/mediaplayer/RemoteCommandCenter.h"

namespace {

// Both "denied" and "restricted" give Denied, so the two cannot be told apart afterwards. Any
// other text gives nullopt, which callers report as an unknown permission.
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
  // An unknown name gives nullopt rather than Unknown, and so does a name with different
  // capitalisation such as "Override".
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
  // Reached only for a value outside the four named statuses, and it reads as a failure.
  return "commandFailed";
}

}  // namespace

bool SLXAudioDevice::handlesEvent(const std::string& name) {
  for (const char* known : {"microphone", "audioOutput", "permission", "audioInterruption",
                            "audioRouteChange", "remoteCommand", "nowPlaying"}) {
    if (name == known) return true;
  }
  return false;
}

bool SLXAudioDevice::playEvent(const std::string& name, const Json& line,
                               std::optional<Json>& printed, std::string& error) {
  auto session = av::AudioSession::sharedInstance();
  // A file wins over a tone, and with neither key the microphone hears silence. A tone without
  // "amplitude" plays at 0.5.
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
    // On failure the platform's description is appended, so the line's error says why the file
    // could not be written.
    if (!av::AudioOutput::shared()->setFile(line["file"].get<std::string>(), &failure)) {
      error = "cannot write the speaker's sound: " + failure.localizedDescription();
      return false;
    }
    return true;
  }
  if (name == "permission") {
    auto permission = permissionNamed(line.value("microphone", std::string()));
    if (!permission) {
      error = "unknown microphone permission";
      return false;
    }
    session->setRecordPermission(*permission);
    return true;
  }
  if (name == "audioInterruption") {
    // Only "began" starts an interruption. Any other value, or no "type" at all, ends one.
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
    // Each element that send returns becomes one status name, in order, so the answer has one
    // entry for each result, e.g. ["success","commandFailed"].
    for (auto status : command->send()) answers.push_back(statusName(status));
    printed = Json{{"event", name}, {"answer", answers}};
    return true;
  }
  if (name == "nowPlaying") {
    auto info = mp::NowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    // When no now-playing info is set, the line carries null under "nowPlaying".
    printed = Json{{"nowPlaying", info ? info->toJson() : Json()}};
    return true;
  }
  error = "unknown event \"" + name + "\"";
  return false;
}

bool SLXAudioDevice::applyProfile(const Json& profile, std::string& error) {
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
  // Both groups are read in this order. A group that is missing, is not an object or has no
  // "microphone" is skipped. A microphone value that is not a known name stops the profile with
  // false.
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
      // The answer is a yes or no. Only "authorized" gives true, so "denied", "restricted" and
      // "notDetermined" all answer false.
      session->setRecordPermissionAnswer(*permission == av::AudioSessionRecordPermission::Granted);
    }
  }
  return true;
}
