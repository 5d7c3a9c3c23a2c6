#include "runtime/bridge/LineFields.h"

#include <cmath>

namespace omvi::bridge {

bool isSeconds(const Json& value) {
  return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

bool readSeconds(const Json& line, double fallback, double& into, std::string& error) {
  into = fallback;
  if (auto seconds = line.find("seconds"); seconds != line.end()) {
    if (!isSeconds(*seconds)) {
      error = "\"seconds\" is not a number of seconds";
      return false;
    }
    into = seconds->get<double>();
  }
  return true;
}

bool readNumber(const Json& line, const char* key, double& into, std::string& error) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_number() || !std::isfinite(it->get<double>())) {
    error = std::string("\"") + key + "\" is a number";
    return false;
  }
  into = it->get<double>();
  return true;
}

bool requireText(const Json& line, const char* key, const std::string& event, std::string& error) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_string()) {
    error = "event \"" + event + "\" needs a text \"" + key + "\"";
    return false;
  }
  return true;
}

}  // namespace omvi::bridge
