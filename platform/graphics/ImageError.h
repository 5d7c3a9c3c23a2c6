#pragma once

#include <string>

#include "platform/foundation/Error.h"

namespace cg {

// Errors of the image codecs: one domain, a code per kind of failure and a readable description.
inline constexpr const char* kImageErrorDomain = "com.omvi.graphics.image";

enum class ImageErrorCode : long {
  EmptyData = 1,
  UnknownFormat = 2,
  Malformed = 3,
  TooLarge = 4,
  FileUnreadable = 5,
  EncodeFailed = 6,
  Unsupported = 7,
  OutOfMemory = 8,
  // Not done: the app is ending.
  Cancelled = 9,
};

ns::Error makeImageError(ImageErrorCode code, const std::string& description);
void setImageError(ns::Error* out, ImageErrorCode code, const std::string& description);

}  // namespace cg
