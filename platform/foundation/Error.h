#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace ns {

// An error value as the device reports it: a domain, a code and user info. Plain value type.
struct Error {
  std::string domain;
  long code = 0;
  Json userInfo = Json::object();

  Error() = default;
  Error(std::string domain, long code, Json userInfo = Json::object())
      : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}

  // The "NSLocalizedDescription" entry when there is one, else a text made from domain and code.
  std::string localizedDescription() const;

  bool operator==(const Error& other) const = default;
};

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

}  // namespace ns
