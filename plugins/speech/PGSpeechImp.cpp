#include "plugins/speech/PGSpeechImp.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/objc/ClassBuilder.h"
#include "runtime/core/PGPluginParamHelper.h"

namespace {

// A text's leading integer, as the device reads a number out of a text ("12abc" is 12, "x" 0).
long integerOfText(const std::string& text) {
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno == ERANGE) value = value < 0 ? LONG_MIN : LONG_MAX;
  return value;
}

// A text's truth, as the device reads it: true when it starts (after spaces, a sign and zeros)
// with Y, y, T, t or a digit 1 to 9.
bool truthOfText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<long> integerOption(const Json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  if (it->is_string()) return integerOfText(it->get<std::string>());
  if (it->is_number()) return PGPluginParamHelper::getIntValue(*it, 0);
  return std::nullopt;
}

std::optional<bool> boolOption(const Json& options, const char* key, bool textAllowed) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  if (textAllowed && it->is_string()) return truthOfText(it->get<std::string>());
  if (it->is_number() || it->is_boolean()) return PGPluginParamHelper::getBoolValue(*it, false);
  return std::nullopt;
}

}  // namespace

void PGSpeechImp::registerClass() {
  objc::ClassBuilder<PGSpeechImp>("PGSpeechImp").registerClass();
}

PGSpeechImp::PGSpeechImp() = default;

void PGSpeechImp::resetOptions() {
  engine_ = "iFly";
  service_.reset();
  timeout_ = 10000;
  lang_ = "zh-cn";
  recognizeContinue_ = false;
  nbest_ = 1;
  userInterface_ = true;
  punctuation_ = true;
}

void PGSpeechImp::parseOptions(const Json& options) {
  if (!options.is_object()) return;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "engine")) engine_ = *v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "service")) service_ = *v;
  if (auto v = integerOption(options, "timeout")) timeout_ = *v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "lang")) lang_ = *v;
  if (auto v = boolOption(options, "continue", false)) recognizeContinue_ = *v;
  if (auto v = integerOption(options, "nbest")) nbest_ = *v;
  if (auto v = boolOption(options, "userInterface", true)) userInterface_ = *v;
  if (auto v = boolOption(options, "punctuation", true)) punctuation_ = *v;
}
