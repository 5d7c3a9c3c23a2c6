/*
 * Looks each key up in the main bundle's developer or user table, answering the key itself when no
 * translation exists.
 */
#include "runtime/core/QNLocalizable.h"

#include "platform/foundation/Bundle.h"

std::string QNLocalizable::devLocalizedStringForKey(const std::string& key) {
  return ns::Bundle::mainBundle()->localizedString(key, key, kDevTable);
}

std::string QNLocalizable::userLocalizedStringForKey(const std::string& key) {
  return ns::Bundle::mainBundle()->localizedString(key, key, kUserTable);
}
