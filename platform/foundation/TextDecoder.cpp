#include "platform/foundation/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include "platform/foundation/Strings.h"

namespace ns {

struct TextDecoder::Converter {
  UConverter* converter = nullptr;
  ~Converter() {
    if (converter) ucnv_close(converter);
  }
};

TextDecoder::TextDecoder(Encoding encoding) : encoding_(encoding) {
  if (encoding_ != Encoding::GB18030) return;
  converter_ = std::make_unique<Converter>();
  UErrorCode status = U_ZERO_ERROR;
  converter_->converter = ucnv_open("gb18030", &status);
  if (U_FAILURE(status)) {
    valid_ = false;
    return;
  }
  ucnv_setToUCallBack(converter_->converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
}

TextDecoder::~TextDecoder() = default;

void TextDecoder::append(std::string_view bytes) {
  if (!valid_ || bytes.empty()) return;
  if (encoding_ == Encoding::UTF8) {
    appendUtf8(bytes);
  } else {
    appendGb18030(bytes);
  }
}

namespace {

// Bytes a UTF-8 sequence has by its lead byte; 0 for a byte that cannot lead.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void TextDecoder::appendUtf8(std::string_view bytes) {
  std::string joined;
  if (!pending_.empty()) {
    joined = std::move(pending_);
    pending_.clear();
    joined.append(bytes);
    bytes = joined;
  }
  // The last lead byte within the final three decides whether a character is still open.
  std::size_t cut = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const int length = sequenceLength(c);
    if (length > static_cast<int>(back)) cut = bytes.size() - back;
    break;
  }
  std::string_view whole = bytes.substr(0, cut);
  if (!str::isValidUtf8(whole)) {
    valid_ = false;
    return;
  }
  text_.append(whole);
  pending_.assign(bytes.substr(cut));
}

void TextDecoder::appendGb18030(std::string_view bytes) {
  UConverter* converter = converter_->converter;
  const char* source = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  UChar buffer[8192];
  while (source < end) {
    UChar* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, buffer + std::size(buffer), &source, end, nullptr, false,
                   &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) {
      valid_ = false;
      return;
    }
    int32_t length = 0;
    UErrorCode convert = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &length, buffer, static_cast<int32_t>(target - buffer), &convert);
    const std::size_t at = text_.size();
    text_.resize(at + static_cast<std::size_t>(length));
    convert = U_ZERO_ERROR;
    u_strToUTF8(text_.data() + at, length, nullptr, buffer, static_cast<int32_t>(target - buffer),
                &convert);
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t open = ucnv_toUCountPending(converter, &status);
  pending_.assign(U_SUCCESS(status) && open > 0 ? static_cast<std::size_t>(open) : 0, '\0');
}

}  // namespace ns
