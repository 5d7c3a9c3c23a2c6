/*
 * Decodes a byte stream piece by piece into UTF-8, keeping text_ as the decoded prefix and
 * pending_ for a character still open at the end of the last piece. UTF-8 is checked where it lies
 * by validUtf8 and then copied; GB18030 goes through an ICU converter that holds open bytes
 * itself. The first invalid sequence clears valid_, after which append does nothing and text_
 * keeps what came before.
 */
#include "platform/foundation/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/foundation/HugePages.h"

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
  // A converter that cannot be opened makes the decoder invalid from the start, so append never
  // reaches it.
  if (U_FAILURE(status)) {
    valid_ = false;
    return;
  }
  // The stop callback makes an illegal sequence end conversion with a failure status instead of a
  // substitute character.
  ucnv_setToUCallBack(converter_->converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
}

TextDecoder::~TextDecoder() = default;

void TextDecoder::reserve(std::size_t bytes) {
  text_.reserve(bytes);
  adviseHugePages(text_.data(), text_.capacity());
}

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
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so they give
  // 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whole sequences only; runs of ASCII are skipped a word at a time, since bodies are mostly ASCII.
bool validUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight bytes copied into a word are all ASCII when none has its high bit set.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i];
    const int length = sequenceLength(c);
    if (length == 0 || i + static_cast<std::size_t>(length) > n) return false;
    if (length == 1) {
      ++i;
      continue;
    }
    // The second byte's range does the rest: E0 80 is overlong, ED A0 a surrogate, F4 90 above
    // U+10FFFF. s[i + 1] exists because length is at least 2 and fits.
    const unsigned char c1 = s[i + 1];
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F)) {
      return false;
    }
    for (int k = 1; k < length; ++k) {
      if (!isContinuation(s[i + static_cast<std::size_t>(k)])) return false;
    }
    i += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

void TextDecoder::appendUtf8(std::string_view bytes) {
  // A character left open by the last piece is completed from the start of this one, so the rest
  // is checked where it lies instead of being joined into a copy.
  if (!pending_.empty()) {
    const auto lead = static_cast<unsigned char>(pending_[0]);
    // pending_ holds a lead that needs more bytes than it has, so want is at least 1: E2 82 gives
    // want 1.
    const std::size_t want = static_cast<std::size_t>(sequenceLength(lead)) - pending_.size();
    const std::size_t take = std::min(want, bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    for (std::size_t k = 1; k < pending_.size(); ++k) {
      if (!isContinuation(static_cast<unsigned char>(pending_[k]))) {
        valid_ = false;
        return;
      }
    }
    if (take < want) return;
    if (!validUtf8(pending_)) {
      valid_ = false;
      return;
    }
    text_.append(pending_);
    pending_.clear();
  }
  // The last lead byte within the final three decides whether a character is still open.
  std::size_t cut = bytes.size();
  // Example: a piece ending F0 9F 98 passes two continuation bytes and finds F0 at back 3; its
  // length 4 exceeds 3, so those bytes wait in pending_. An ending with no open lead leaves cut at
  // the end, for validUtf8 to judge.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (isContinuation(c)) continue;
    const int length = sequenceLength(c);
    if (length > static_cast<int>(back)) cut = bytes.size() - back;
    break;
  }
  std::string_view whole = bytes.substr(0, cut);
  if (!validUtf8(whole)) {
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
    // With flush false, bytes of a character cut at the piece's end stay in the converter. A full
    // buffer reports overflow, and the loop goes on from where source stopped.
    ucnv_toUnicode(converter, &target, buffer + std::size(buffer), &source, end, nullptr, false,
                   &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) {
      valid_ = false;
      return;
    }
    int32_t length = 0;
    UErrorCode convert = U_ZERO_ERROR;
    // This call only measures and leaves an overflow status, so convert is reset before the write
    // into text_.
    u_strToUTF8(nullptr, 0, &length, buffer, static_cast<int32_t>(target - buffer), &convert);
    const std::size_t at = text_.size();
    text_.resize(at + static_cast<std::size_t>(length));
    convert = U_ZERO_ERROR;
    u_strToUTF8(text_.data() + at, length, nullptr, buffer, static_cast<int32_t>(target - buffer),
                &convert);
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t open = ucnv_toUCountPending(converter, &status);
  // pending_ takes only the count of bytes the converter holds, so isComplete sees a character
  // still open.
  pending_.assign(U_SUCCESS(status) && open > 0 ? static_cast<std::size_t>(open) : 0, '\0');
}

}  // namespace ns
