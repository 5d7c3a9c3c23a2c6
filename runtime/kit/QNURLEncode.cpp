/*
 * Percent-encodes with the URL query set widened by #, %, [ and ], which pass unchanged; the set
 * is built once on first use.
 */
#include "runtime/kit/QNURLEncode.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Strings.h"

namespace QNURLEncode {

std::string qn_URLEncode(const std::string& text) {
  static const ns::CharacterSet allowed = ns::CharacterSet::urlQueryAllowed().adding("#%[]");
  return ns::str::addingPercentEncoding(text, allowed);
}

}  // namespace QNURLEncode
