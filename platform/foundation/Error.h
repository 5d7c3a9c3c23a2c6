#pragma once

#include <memory>
#include <string>

#include "platform/foundation/JsonFwd.h"

namespace ns {

// An error value as the device reports it: a domain, a code and user info. Plain value type; the
// user info is shared between copies and never changes, so this header needs no JSON.
struct Error {
  std::string domain;
  long code = 0;

  Error();
  Error(std::string domain, long code);
  Error(std::string domain, long code, Json userInfo);

  // An object; empty when none was given.
  const Json& userInfo() const;
  // The "NSLocalizedDescription" entry when there is one, else a text made from domain and code.
  std::string localizedDescription() const;
  // The full description the device prints for an error in a log line:
  // Error Domain=D Code=N "text" UserInfo={...}.
  std::string description() const;

  bool operator==(const Error& other) const;

 private:
  std::shared_ptr<const Json> userInfo_;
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
