#pragma once

#include <string>
#include <vector>

namespace ns {

// The user's language settings: the device's preferred languages, most preferred first, as
// language tags ("zh-Hans-CN", "en"). Set by the device profile or a test; "en" by default.
// Thread-safe.
class Locale {
 public:
  static std::vector<std::string> preferredLanguages();
  static void setPreferredLanguages(std::vector<std::string> languages);
};

}  // namespace ns
