/*
 * Builds a URL-domain error whose user info holds the description and the failing URL.
 */
#include "platform/foundation/URLError.h"

#include "platform/foundation/Json.h"

namespace ns {

Error urlError(long code, const std::string& description, const std::string& url) {
  return Error(kURLErrorDomain, code,
               Json{{kLocalizedDescriptionKey, description}, {kURLErrorFailingURLStringKey, url}});
}

}  // namespace ns
