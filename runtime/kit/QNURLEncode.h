#pragma once

#include <string>

// The runtime's string category for URLs.
namespace QNURLEncode {

// Percent-encodes what a URL may not hold as it is (spaces, non-ASCII text, quotes, brackets),
// leaving the URL's own delimiters and existing escapes alone, so a URL written by a page loads
// as the page meant it.
std::string qn_URLEncode(const std::string& text);

}  // namespace QNURLEncode
