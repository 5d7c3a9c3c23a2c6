#include "runtime/bridge/CameraDevice.h"

#include <optional>
#include <system_error>

#include "platform/avfoundation/CaptureDevice.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/CameraSimulation.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace fs = std::filesystem;

namespace {

std::optional<av::AuthorizationStatus> statusNamed(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& name = value.get_ref<const std::string&>();
  if (name == "notDetermined") return av::AuthorizationStatus::NotDetermined;
  if (name == "restricted") return av::AuthorizationStatus::Restricted;
  if (name == "denied") return av::AuthorizationStatus::Denied;
  if (name == "authorized") return av::AuthorizationStatus::Authorized;
  return std::nullopt;
}

// A readable file named by `value`, taken against `base` when relative.
std::optional<fs::path> fileNamed(const Json& value, const fs::path& base, const char* key,
                                  std::string& error) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
    error = std::string("camera \"") + key + "\" is a file path";
    return std::nullopt;
  }
  fs::path file = value.get<std::string>();
  if (file.is_relative()) file = base / file;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    error = "camera " + std::string(key) + " file " + file.string() + " does not exist";
    return std::nullopt;
  }
  return fs::absolute(file, ec);
}

bool applyFiles(const Json& files, ui::CameraSimulation::Device device, const fs::path& base,
                std::string& error) {
  auto& camera = ui::CameraSimulation::shared();
  if (auto photo = files.find("photo"); photo != files.end()) {
    auto file = fileNamed(*photo, base, "photo", error);
    if (!file) return false;
    camera.setPhotoFile(device, *file);
  }
  if (auto video = files.find("video"); video != files.end()) {
    auto file = fileNamed(*video, base, "video", error);
    if (!file) return false;
    camera.setVideoFile(device, *file);
  }
  return true;
}

}  // namespace

bool CameraDevice::applyProfile(const Json& profile, const fs::path& baseDirectory,
                                std::string& error) {
  auto& camera = ui::CameraSimulation::shared();
  if (auto settings = profile.find("camera"); settings != profile.end()) {
    if (!settings->is_object()) {
      error = "\"camera\" is an object";
      return false;
    }
    if (auto available = settings->find("available"); available != settings->end()) {
      if (!available->is_boolean()) {
        error = "camera \"available\" is true or false";
        return false;
      }
      camera.setAvailable(available->get<bool>());
    }
    if (!applyFiles(*settings, ui::CameraSimulation::Device::Rear, baseDirectory, error)) {
      return false;
    }
    if (auto front = settings->find("front"); front != settings->end()) {
      if (front->is_boolean()) {
        camera.setFrontAvailable(front->get<bool>());
      } else if (!front->is_object() ||
                 !applyFiles(*front, ui::CameraSimulation::Device::Front, baseDirectory, error)) {
        if (error.empty()) error = "camera \"front\" is true, false or {\"photo\", \"video\"}";
        return false;
      }
    }
  }
  for (const char* key : {"permissions", "permissionAnswers"}) {
    auto section = profile.find(key);
    if (section == profile.end() || !section->is_object()) continue;
    auto value = section->find("camera");
    if (value == section->end()) continue;
    auto status = statusNamed(*value);
    if (!status) {
      error = std::string("unknown camera permission in \"") + key + "\"";
      return false;
    }
    if (std::string(key) == "permissions") {
      av::CaptureDevice::setAuthorizationStatus(*status);
    } else {
      av::CaptureDevice::setAuthorizationAnswer(*status == av::AuthorizationStatus::Authorized);
    }
  }
  return true;
}

bool CameraDevice::playCommand(const Json& camera, std::string& error) {
  if (!camera.is_object() || (!camera.contains("photo") && !camera.contains("video"))) {
    error = "\"camera\" is {\"photo\": FILE} or {\"video\": FILE}";
    return false;
  }
  std::error_code ec;
  fs::path base = fs::current_path(ec);
  if (auto photo = camera.find("photo"); photo != camera.end()) {
    auto file = fileNamed(*photo, base, "photo", error);
    if (!file) return false;
    ui::CameraSimulation::shared().setNextPhotoFile(*file);
  }
  if (auto video = camera.find("video"); video != camera.end()) {
    auto file = fileNamed(*video, base, "video", error);
    if (!file) return false;
    ui::CameraSimulation::shared().setNextVideoFile(*file);
  }
  return true;
}

bool CameraDevice::playPermission(const Json& line, std::string& error) {
  auto status = statusNamed(line.value("camera", Json()));
  if (!status) {
    error = "unknown camera permission";
    return false;
  }
  av::CaptureDevice::setAuthorizationStatus(*status);
  return true;
}

void addCameraCommands(CommandTable& table) {
  table.add(CommandEntry{"camera", CommandTable::kUser, nullptr,
                         [](PageBridge&, const PageCommand& command, std::string& error) {
                           return CameraDevice::playCommand(command.line.at("camera"), error);
                         }});
}

}  // namespace omvi::bridge
