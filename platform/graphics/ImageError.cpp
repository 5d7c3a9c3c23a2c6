/*
 * Builds errors in the image domain whose code is the ImageErrorCode value and whose user info
 * holds the description under the localized-description key.
 */
#include "platform/graphics/ImageError.h"

#include "platform/foundation/Json.h"

namespace cg {

ns::Error makeImageError(ImageErrorCode code, const std::string& description) {
  return ns::Error(kImageErrorDomain, static_cast<long>(code),
                   Json{{ns::kLocalizedDescriptionKey, description}});
}

void setImageError(ns::Error* out, ImageErrorCode code, const std::string& description) {
  // With a null out pointer, the error is built nowhere and simply dropped.
  if (out) *out = makeImageError(code, description);
}

}  // namespace cg
