#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ns {

// Decodes text that arrives in pieces (UTF-8 or GB18030) into UTF-8, in linear time: what was
// decoded stays, a character split across pieces waits for its end. Once a byte sequence is not
// valid in the encoding the whole text is undecodable for good. One thread at a time.
class TextDecoder {
 public:
  enum class Encoding { UTF8, GB18030 };

  explicit TextDecoder(Encoding encoding);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  void append(std::string_view bytes);
  // Room for about this many bytes of text, so a body of known length grows without copies.
  void reserve(std::size_t bytes);

  // Every byte so far decodes, with no character left open: the bytes as a whole are text.
  bool isComplete() const { return valid_ && pending_.empty(); }
  bool isInvalid() const { return !valid_; }
  // The text of the bytes so far, without an open character at the end.
  const std::string& text() const { return text_; }
  // Gives the text up to the caller; the decoder keeps only whether it was complete.
  std::string takeText() { return std::move(text_); }

 private:
  void appendUtf8(std::string_view bytes);
  void appendGb18030(std::string_view bytes);

  Encoding encoding_;
  bool valid_ = true;
  std::string text_;
  std::string pending_;  // the start of a character not complete yet
  struct Converter;
  std::unique_ptr<Converter> converter_;
};

}  // namespace ns
