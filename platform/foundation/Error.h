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
// The path a file error is about; the description names its last component.
inline constexpr const char* kFilePathErrorKey = "NSFilePath";
// The error of the layer below, as {"domain", "code"}: for file errors the errno.
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// File error codes of the device's Cocoa domain.
inline constexpr long kFileNoSuchFileError = 4;
inline constexpr long kFileReadUnknownError = 256;
inline constexpr long kFileReadNoPermissionError = 257;
inline constexpr long kFileReadInvalidFileNameError = 258;
inline constexpr long kFileReadNoSuchFileError = 260;
inline constexpr long kFileReadTooLargeError = 263;
inline constexpr long kFileWriteUnknownError = 512;
inline constexpr long kFileWriteNoPermissionError = 513;
inline constexpr long kFileWriteInvalidFileNameError = 514;
inline constexpr long kFileWriteFileExistsError = 516;
inline constexpr long kFileWriteOutOfSpaceError = 640;
inline constexpr long kFileWriteVolumeReadOnlyError = 642;

}  // namespace ns
