// Response heads and bodies as a server may send them: header lines (status lines, folded and
// repeated fields, charsets) up to a blank line, then a body decoded in pieces. The pieces must
// decode to what the whole body decodes to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/HTTPURLResponse.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TextDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\n\n");
  std::string_view head = input.substr(0, split);
  std::string_view body =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 2);

  ns::HTTPHeaderBlock block;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    block.addLine(head.substr(0, end));
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  }
  ns::HTTPURLResponse response;
  response.statusCode = block.statusCode();
  response.headerFields = block.headerFields();
  (void)response.expectedContentLength();
  (void)response.MIMEType();
  (void)ns::HTTPURLResponse::localizedStringForStatusCode(response.statusCode);
  for (const auto& [name, value] : response.headerFields) {
    if (!ns::HTTPHeaderBlock::isValidFieldName(name)) __builtin_trap();
    (void)ns::HTTPHeaderBlock::usualName(name);
  }

  const auto charset = response.textEncodingName();
  const bool chinese = charset && (ns::str::equalsIgnoringCase(*charset, "gbk") ||
                                   ns::str::equalsIgnoringCase(*charset, "gb18030"));
  ns::TextDecoder decoder(chinese ? ns::TextDecoder::Encoding::GB18030
                                  : ns::TextDecoder::Encoding::UTF8);
  // Piece sizes come from the body's first byte.
  const std::size_t step = body.empty() ? 1 : 1 + static_cast<unsigned char>(body.front()) % 7;
  for (std::size_t at = 0; at < body.size(); at += step) decoder.append(body.substr(at, step));
  const auto whole = ns::str::decode(body, chinese ? "gb18030" : "utf-8");
  if (decoder.isComplete() != whole.has_value()) __builtin_trap();
  if (whole && decoder.text() != *whole) __builtin_trap();
  return 0;
}
