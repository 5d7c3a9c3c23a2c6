#include "app/HostProfileKeys.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/foundation/Json.h"

namespace HostProfileKeys {

namespace {

// The screen and system (ui::DeviceProfile), then what hostapp and the simulated devices read.
constexpr std::initializer_list<const char*> kTopKeys = {"screen",
                                                         "idiom",
                                                         "systemName",
                                                         "systemVersion",
                                                         "model",
                                                         "name",
                                                         "interfaceStyle",
                                                         "orientation",
                                                         "safeAreaInsets",
                                                         "statusBarHeight",
                                                         "keyboardHeight",
                                                         "deviceType",
                                                         "trustedCertificates",
                                                         "permissions",
                                                         "permissionAnswers",
                                                         "photoLibrary",
                                                         "musicLibrary",
                                                         "network",
                                                         "camera",
                                                         "microphone",
                                                         "audioOutput",
                                                         "streamApp",
                                                         "sensors",
                                                         "cloudDrive",
                                                         "documentPicker"};

constexpr std::initializer_list<const char*> kServices = {
    "photos", "assetsLibrary", "camera", "microphone", "notifications", "tracking"};

std::size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // Case slips count as half a letter would, so "Camera" finds "camera" first.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool known(const std::string& key, std::initializer_list<const char*> keys) {
  return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

std::string unknown(const std::string& where, const std::string& key,
                    std::initializer_list<const char*> keys) {
  return "unknown key " + where + Json(key).dump() + "; the nearest known key is " +
         Json(nearest(key, keys)).dump();
}

}  // namespace

std::string nearest(const std::string& key, std::initializer_list<const char*> keys) {
  std::string best;
  std::size_t bestDistance = SIZE_MAX;
  for (const char* candidate : keys) {
    const std::size_t d = distance(key, candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best;
}

std::optional<std::string> unknownKey(const Json& profile) {
  for (const auto& [key, value] : profile.items()) {
    if (!known(key, kTopKeys)) return unknown("", key, kTopKeys);
  }
  for (const char* group : {"permissions", "permissionAnswers"}) {
    auto services = profile.find(group);
    if (services == profile.end() || !services->is_object()) continue;
    for (const auto& [key, value] : services->items()) {
      if (!known(key, kServices)) {
        return unknown(Json(group).dump() + " ", key, kServices);
      }
    }
  }
  return std::nullopt;
}

}  // namespace HostProfileKeys
