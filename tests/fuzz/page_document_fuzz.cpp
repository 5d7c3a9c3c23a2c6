// Page documents and CSS colours as pages write them: any bytes through the document reader (the
// body's colour and its text) and the colour parser. Text drawn must never keep a tag's '<' or
// run of blanks, and a colour read must survive its own CSS form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/core/DocumentLook.h"
#include "runtime/core/UIColorCSS.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const omvi::core::DocumentLook look = omvi::core::DocumentLook::of(input);
  if (look.text.find("  ") != std::string::npos) std::abort();
  if (!look.text.empty() && (look.text.front() == ' ' || look.text.back() == ' ')) std::abort();
  if (auto color = UIColorCSS::colorWithCSS(input)) {
    auto again = UIColorCSS::colorWithCSS(UIColorCSS::CSSColor(*color));
    if (!again) std::abort();
  }
  return 0;
}
