/*
 * Turns audio lines of page scripts and the device profile's audio fields into settings on the
 * shared platform objects: the microphone, the audio output, the audio session, the remote command
 * center and the now-playing center. addAudioCommands registers six events, each pairing a check
 * of the line's fields with a play function that acts on those singletons. applyProfile reads the
 * profile's keys in a fixed order: the microphone file, then the output file, then "permissions"
 * and "permissionAnswers". It stops at the first value it cannot use, and settings made before
 * that point stay applied.
 */
#include "runtime/bridge/AudioDevice.h"

#include <map>
#include <set>

#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/foundation/Json.h"
#include "platform/mediaplayer/NowPlayingInfoCenter.h"
#include "platform/mediaplayer/RemoteCommandCenter.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace {

// "denied" and "restricted" both become Denied, so a profile's "restricted" microphone acts as
// denied; any other word gives nullopt, which every caller reports as an error.
std::optional<av::AudioSessionRecordPermission> permissionNamed(const std::string& name) {
  if (name == "authorized") return av::AudioSessionRecordPermission::Granted;
  if (name == "denied" || name == "restricted") return av::AudioSessionRecordPermission::Denied;
  if (name == "notDetermined") return av::AudioSessionRecordPermission::Undetermined;
  return std::nullopt;
}

std::optional<av::AudioSessionRouteChangeReason> reasonNamed(const std::string& name) {
  // Built once on first call. Its five words match the set that audioOneOf checks for
  // "audioRouteChange" in addAudioCommands, so the two lists must stay in step.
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

// The switch covers the four statuses; the return after it maps any other value to
// "commandFailed".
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

// "file" wins over "tone". With neither, the microphone goes silent; checkMicrophone lets such a
// line through only when "silence" is true, so this function does not reread it. A tone without
// "amplitude" plays at 0.5.
ns::Result<void> playMicrophone(PageBridge&, const PageCommand& command) {
  const Json& line = command.line;
  auto microphone = av::Microphone::shared();
  if (line.contains("file")) {
    const std::string file = line["file"].get<std::string>();
    // checkMicrophone does not call whyUnheard, so the file is tested here when the event plays;
    // on failure the microphone keeps its previous source.
    if (auto why = av::Microphone::whyUnheard(file)) {
      return lineError("the microphone cannot hear \"" + file + "\": " + *why);
    }
    microphone->useFile(file);
  } else if (line.contains("tone")) {
    microphone->useTone(line["tone"].get<double>(), line.value("amplitude", 0.5));
  } else {
    microphone->useSilence();
  }
  return {};
}

ns::Result<void> playAudioOutput(PageBridge&, const PageCommand& command) {
  ns::Error failure;
  // setFile reports its failure through `failure`, whose localized description ends the error
  // text.
  if (!av::AudioOutput::shared()->setFile(command.line["file"].get<std::string>(), &failure)) {
    return lineError("cannot write the speaker's sound: " + failure.localizedDescription());
  }
  return {};
}

ns::Result<void> playAudioInterruption(PageBridge&, const PageCommand& command) {
  // Only "began" gives Began; any other type, which after the check means "ended", gives Ended.
  av::AudioSession::sharedInstance()->simulateInterruption(
      command.line.value("type", std::string()) == "began"
          ? av::AudioSessionInterruptionType::Began
          : av::AudioSessionInterruptionType::Ended);
  return {};
}

ns::Result<void> playAudioRouteChange(PageBridge&, const PageCommand& command) {
  // A missing "reason" becomes an empty word, which reasonNamed rejects.
  auto reason = reasonNamed(command.line.value("reason", std::string()));
  if (!reason) {
    return lineError("unknown route change reason");
  }
  av::AudioSession::sharedInstance()->simulateRouteChange(*reason);
  return {};
}

ns::Result<void> playRemoteCommand(PageBridge& bridge, const PageCommand& command) {
  // commandNamed yields null for a name the center does not know, which is reported as an unknown
  // command.
  auto* remote = mp::RemoteCommandCenter::sharedCommandCenter()->commandNamed(
      command.line.value("command", std::string()));
  if (!remote) {
    return lineError("unknown remote command");
  }
  Json answers = Json::array();
  // Each status that send returns becomes its name, in order; a send answering Success then
  // CommandFailed emits {"event": "remoteCommand", "answer": ["success", "commandFailed"]}.
  for (auto status : remote->send()) answers.push_back(statusName(status));
  bridge.emit(Json{{"event", "remoteCommand"}, {"answer", answers}});
  return {};
}

ns::Result<void> playNowPlaying(PageBridge& bridge, const PageCommand&) {
  auto info = mp::NowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
  // With no now-playing info set, the page receives "nowPlaying" with a default Json value instead
  // of an object.
  bridge.emit(Json{{"nowPlaying", info ? info->toJson() : Json()}});
  return {};
}

// Tries "file", then "tone", then "silence", the same order playMicrophone uses, so a line with
// both file and tone is judged only on its file. A tone must be a non-negative number and an
// optional amplitude a number from 0 to 1; {"tone": 440, "amplitude": 1.5} fails on the amplitude.
ns::Result<void> checkMicrophone(const Json& line) {
  if (line.contains("file")) return requireText(line, "file", "microphone");
  if (auto tone = line.find("tone"); tone != line.end()) {
    if (!tone->is_number() || tone->get<double>() < 0) {
      return lineError("\"tone\" is a frequency in Hz");
    }
    if (auto amplitude = line.find("amplitude");
        amplitude != line.end() &&
        (!amplitude->is_number() || amplitude->get<double>() < 0 || amplitude->get<double>() > 1)) {
      return lineError("\"amplitude\" is a number from 0 to 1");
    }
    return {};
  }
  if (line.value("silence", false)) return {};
  return lineError("event \"microphone\" needs a \"file\", a \"tone\" or \"silence\"");
}

// The line's text `key`.
EventEntry::Check audioText(const char* event, const char* key) {
  // `event` and `key` are captured as pointers, so the text they point to must outlive the check;
  // the callers pass string literals.
  return [=](const Json& line) -> ns::Result<void> { return requireText(line, key, event); };
}

// The line's text `key` is one of `known`, else `unknown`.
EventEntry::Check audioOneOf(const char* event, const char* key, std::set<std::string> known,
                             std::string unknown) {
  // `known` and `unknown` are copied into the closure, so the check keeps its own word list.
  return [=](const Json& line) -> ns::Result<void> {
    OMVI_TRY(requireText(line, key, event));
    const std::string value = line[key].get<std::string>();
    if (known.count(value)) return {};
    // An unknown word gets the `unknown` text followed by nearestHint's text for the value against
    // the known words.
    return lineError(unknown + nearestHint(value, {known.begin(), known.end()}));
  };
}

}  // namespace

// Handles only the "microphone" field and sets the session's record permission directly, unlike
// applyProfile's "permissionAnswers", which sets an answer.
ns::Result<void> AudioDevice::playPermission(const Json& line) {
  auto permission = permissionNamed(line.value("microphone", std::string()));
  if (!permission) {
    return lineError("unknown microphone permission");
  }
  av::AudioSession::sharedInstance()->setRecordPermission(*permission);
  return {};
}

void addAudioCommands(CommandTable& table) {
  // "nowPlaying" has no fields to check, so its check is empty. A name registered twice trips
  // addEvent's assert.
  table.addEvents({
      {"microphone", checkMicrophone, playMicrophone},
      {"audioOutput", audioText("audioOutput", "file"), playAudioOutput},
      {"audioInterruption",
       audioOneOf("audioInterruption", "type", {"began", "ended"},
                  "an interruption \"type\" is \"began\" or \"ended\""),
       playAudioInterruption},
      {"audioRouteChange",
       audioOneOf(
           "audioRouteChange", "reason",
           {"unknown", "newDeviceAvailable", "oldDeviceUnavailable", "categoryChange", "override"},
           "unknown route change reason"),
       playAudioRouteChange},
      {"remoteCommand",
       audioOneOf("remoteCommand", "command",
                  {"play", "pause", "nextTrack", "previousTrack", "togglePlayPause"},
                  "unknown remote command"),
       playRemoteCommand},
      {"nowPlaying", nullptr, playNowPlaying},
  });
}

// Applies the microphone, then the output, then the two permission groups; an error returns at
// once and leaves the earlier settings in place.
ns::Result<void> AudioDevice::applyProfile(const Json& profile) {
  if (auto microphone = profile.find("microphone"); microphone != profile.end()) {
    if (!microphone->is_string()) {
      return lineError("\"microphone\" is the file the microphone hears");
    }
    const std::string file = microphone->get<std::string>();
    if (auto why = av::Microphone::whyUnheard(file)) {
      return lineError("the microphone cannot hear \"" + file + "\": " + *why);
    }
    av::Microphone::shared()->useFile(file);
  }
  if (auto output = profile.find("audioOutput"); output != profile.end()) {
    ns::Error failure;
    // A non-string value and a failed setFile give the same message, and the failure's description
    // is not included.
    if (!output->is_string() ||
        !av::AudioOutput::shared()->setFile(output->get<std::string>(), &failure)) {
      return lineError("\"audioOutput\" is a WAV file the speaker's sound goes to");
    }
  }
  auto session = av::AudioSession::sharedInstance();
  // A group that is missing or not an object, or that has no "microphone", is skipped without
  // error.
  for (const char* key : {"permissions", "permissionAnswers"}) {
    auto group = profile.find(key);
    if (group == profile.end() || !group->is_object()) continue;
    auto microphone = group->find("microphone");
    if (microphone == group->end()) continue;
    auto permission =
        microphone->is_string() ? permissionNamed(microphone->get<std::string>()) : std::nullopt;
    if (!permission) {
      // For {"permissions": {"microphone": "yes"}} this gives "permissions": "microphone": "yes"
      // is not "notDetermined", "restricted", "denied" or "authorized".
      return lineError(notOneOf(Json(key).dump() + ": \"microphone\"", *microphone,
                                {"notDetermined", "restricted", "denied", "authorized"}));
    }
    if (std::string(key) == "permissions") {
      session->setRecordPermission(*permission);
    } else {
      // Only Granted (from "authorized") answers true; "denied", "restricted" and "notDetermined"
      // all answer false.
      session->setRecordPermissionAnswer(*permission == av::AudioSessionRecordPermission::Granted);
    }
  }
  return {};
}

}  // namespace omvi::bridge
