#pragma once

#include <plist/plist.h>

#include <string_view>

namespace ns::detail {

// Parses XML or binary property-list bytes with libplist; nullptr when they are neither.
// Refuses binary lists whose strings hold a NUL: libplist aborts when such a string is read as a
// dictionary key, and archives and settings come from outside. Only for the property-list and
// archive readers (the libplist header stays out of public headers).
plist_t readPropertyList(std::string_view bytes);

}  // namespace ns::detail
