/*
 * Builds the failure every page-script line reports and reads the fields lines share. Each reader
 * checks one key and, on a bad value, returns a lineError whose reason names the key and what it
 * must be.
 */
#include "runtime/bridge/LineFields.h"

#include <cmath>

namespace omvi::bridge {

namespace {
// Every line failure uses this domain with code 0. Only the reason tells failures apart.
constexpr const char* kLineErrorDomain = "omvi.page-script";
}  // namespace

ns::Error lineError(const std::string& reason) {
  // The reason is stored as the localized description, which is what reasonOf reads back.
  return ns::Error(kLineErrorDomain, 0, Json{{ns::kLocalizedDescriptionKey, reason}});
}

std::string reasonOf(const ns::Error& error) { return error.localizedDescription(); }

bool isSeconds(const Json& value) {
  // Both bounds are inclusive. NaN fails both comparisons and infinity exceeds the limit, so both
  // are refused.
  return value.is_number() && value.get<double>() >= 0 && value.get<double>() <= kMaxLineSeconds;
}

std::string notSeconds(const char* key) {
  return std::string("\"") + key + "\" is not a number of seconds from 0 to 1000000000";
}

ns::Result<void> readSeconds(const Json& line, double fallback, double& into) {
  // into takes the fallback before anything is read, so it holds the fallback both when "seconds"
  // is absent and when it is refused. For example, {"seconds": -1} fails and leaves the fallback.
  into = fallback;
  if (auto seconds = line.find("seconds"); seconds != line.end()) {
    if (!isSeconds(*seconds)) {
      return lineError(notSeconds("seconds"));
    }
    into = seconds->get<double>();
  }
  return {};
}

ns::Result<void> readNumber(const Json& line, const char* key, double& into) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
    return lineError(std::string("\"") + key + "\" is a number");
  }
  into = it->get<double>();
  return {};
}

// Only checks that the key holds text; the value is not copied out. event appears only in the
// message.
ns::Result<void> requireText(const Json& line, const char* key, const std::string& event) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_string()) {
    return lineError("event \"" + event + "\" needs a text \"" + key + "\"");
  }
  return {};
}

}  // namespace omvi::bridge
