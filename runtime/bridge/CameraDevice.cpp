/*
 * Applies the device profile's camera settings and a script's camera lines to the shared
 * CameraSimulation and to CaptureDevice's authorization. fileNamed checks that every photo or
 * video path names a regular file and makes it absolute. Profile paths resolve against a given
 * base directory, and command paths against the process's working directory. Setting any video
 * file also installs CameraRecording's writer as the simulation's recording writer. applyProfile
 * stops at the first unusable value and leaves earlier changes in place; addCameraCommands
 * registers "camera" as a user-rank command.
 */
#include "runtime/bridge/CameraDevice.h"

#include <optional>
#include <system_error>

#include "platform/avfoundation/CameraRecording.h"
#include "platform/avfoundation/CaptureDevice.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/CameraSimulation.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace fs = std::filesystem;

namespace {

// Keeps "restricted" as its own status, unlike the audio permission, and returns nullopt for a
// non-string or an unknown word.
std::optional<av::AuthorizationStatus> cameraStatusNamed(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& name = value.get_ref<const std::string&>();
  if (name == "notDetermined") return av::AuthorizationStatus::NotDetermined;
  if (name == "restricted") return av::AuthorizationStatus::Restricted;
  if (name == "denied") return av::AuthorizationStatus::Denied;
  if (name == "authorized") return av::AuthorizationStatus::Authorized;
  return std::nullopt;
}

// A readable file named by `value`, taken against `base` when relative.
ns::Result<fs::path> fileNamed(const Json& value, const fs::path& base, const char* key) {
  // A non-string and an empty string are rejected alike.
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
    return lineError(std::string("camera \"") + key + "\" is a file path");
  }
  fs::path file = value.get<std::string>();
  // A relative "clips/a.mov" with base "/profiles" becomes "/profiles/clips/a.mov".
  if (file.is_relative()) file = base / file;
  std::error_code ec;
  // The error_code form keeps filesystem errors from throwing; a directory, or a path that cannot
  // be examined, is reported as a missing file.
  if (!fs::is_regular_file(file, ec)) {
    return lineError("camera " + std::string(key) + " file " + file.string() + " does not exist");
  }
  return fs::absolute(file, ec);
}

// A camera given a clip records from it for as long as a recording runs.
void recordFromClips() {
  // Called after each video file is set, so recording goes through the clip writer once any clip
  // is given.
  ui::CameraSimulation::shared().setRecordingWriter(&av::CameraRecording::write);
}

// The photo is applied before the video, so a bad video leaves an already-set photo in place.
ns::Result<void> applyFiles(const Json& files, ui::CameraSimulation::Device device,
                            const fs::path& base) {
  auto& camera = ui::CameraSimulation::shared();
  if (auto photo = files.find("photo"); photo != files.end()) {
    auto file = fileNamed(*photo, base, "photo");
    if (!file) return file.error();
    camera.setPhotoFile(device, *file);
  }
  if (auto video = files.find("video"); video != files.end()) {
    auto file = fileNamed(*video, base, "video");
    if (!file) return file.error();
    camera.setVideoFile(device, *file);
    recordFromClips();
  }
  return {};
}

}  // namespace

// Reads "available", then the rear files, then "front"; the first bad value returns and keeps what
// was set before it.
ns::Result<void> CameraDevice::applyProfile(const Json& profile, const fs::path& baseDirectory) {
  auto& camera = ui::CameraSimulation::shared();
  if (auto settings = profile.find("camera"); settings != profile.end()) {
    if (!settings->is_object()) {
      return lineError("\"camera\" is an object");
    }
    if (auto available = settings->find("available"); available != settings->end()) {
      if (!available->is_boolean()) {
        return lineError("camera \"available\" is true or false");
      }
      camera.setAvailable(available->get<bool>());
    }
    // The rear camera's "photo" and "video" are read from the "camera" object itself, beside
    // "available" and "front".
    OMVI_TRY(applyFiles(*settings, ui::CameraSimulation::Device::Rear, baseDirectory));
    if (auto front = settings->find("front"); front != settings->end()) {
      // A boolean "front" only sets the front camera's availability, and an object only sets its
      // files.
      if (front->is_boolean()) {
        camera.setFrontAvailable(front->get<bool>());
      } else if (!front->is_object()) {
        return lineError("camera \"front\" is true, false or {\"photo\", \"video\"}");
      } else {
        OMVI_TRY(applyFiles(*front, ui::CameraSimulation::Device::Front, baseDirectory));
      }
    }
  }
  // A group that is missing or not an object, or that has no "camera", is skipped without error.
  for (const char* key : {"permissions", "permissionAnswers"}) {
    auto section = profile.find(key);
    if (section == profile.end() || !section->is_object()) continue;
    auto value = section->find("camera");
    if (value == section->end()) continue;
    auto status = cameraStatusNamed(*value);
    if (!status) {
      return lineError(notOneOf(Json(key).dump() + ": \"camera\"", *value,
                                {"notDetermined", "restricted", "denied", "authorized"}));
    }
    if (std::string(key) == "permissions") {
      av::CaptureDevice::setAuthorizationStatus(*status);
    } else {
      // Only "authorized" answers true; "denied", "restricted" and "notDetermined" answer false.
      av::CaptureDevice::setAuthorizationAnswer(*status == av::AuthorizationStatus::Authorized);
    }
  }
  return {};
}

// Needs at least one of "photo" and "video". It sets the files for the next capture, photo first,
// so a bad video leaves the next photo already set.
ns::Result<void> CameraDevice::playCommand(const Json& camera) {
  if (!camera.is_object() || (!camera.contains("photo") && !camera.contains("video"))) {
    return lineError("\"camera\" is {\"photo\": FILE} or {\"video\": FILE}");
  }
  std::error_code ec;
  // Relative paths in a script line resolve against the process's working directory.
  fs::path base = fs::current_path(ec);
  if (auto photo = camera.find("photo"); photo != camera.end()) {
    auto file = fileNamed(*photo, base, "photo");
    if (!file) return file.error();
    ui::CameraSimulation::shared().setNextPhotoFile(*file);
  }
  if (auto video = camera.find("video"); video != camera.end()) {
    auto file = fileNamed(*video, base, "video");
    if (!file) return file.error();
    ui::CameraSimulation::shared().setNextVideoFile(*file);
    recordFromClips();
  }
  return {};
}

ns::Result<void> CameraDevice::playPermission(const Json& line) {
  // A missing "camera" becomes a default Json value, which cameraStatusNamed rejects.
  auto status = cameraStatusNamed(line.value("camera", Json()));
  if (!status) {
    return lineError("unknown camera permission");
  }
  av::CaptureDevice::setAuthorizationStatus(*status);
  return {};
}

namespace {

ns::Result<void> playCamera(PageBridge&, const PageCommand& command) {
  // The entry is found by the "camera" word among the line's keys, so `at` finds the field.
  return CameraDevice::playCommand(command.line.at("camera"));
}

}  // namespace

void addCameraCommands(CommandTable& table) {
  // readsNothing suffices because playCommand reads the file fields from the line itself.
  table.add(CommandEntry{"camera", CommandTable::kUser, readsNothing<playCamera>});
}

}  // namespace omvi::bridge
