#pragma once

#include <string>
#include <string_view>

// The runtime's URL text helpers (a category of the device's string class).
namespace omvi::kit::URL {

// Percent-escapes what a URL may not hold (spaces, non-ASCII bytes, quotes, a "%" that starts no
// escape, ...) and keeps everything legal, valid "%XX" escapes included: "a b" and "a%20b" both
// give "a%20b".
std::string qn_URLEncode(std::string_view text);

}  // namespace omvi::kit::URL
