/*
 * Keeps the option handling shared by speech engines. resetOptions restores the same defaults as
 * the member initialisers, while parseOptions overlays the page's values on whatever is current.
 * An engine that wants a fresh set therefore calls resetOptions before parseOptions.
 */
#include "plugins/speech/PGSpeechImp.h"

#include "platform/objc/ClassBuilder.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PGPluginParamHelper.h"

namespace {

// Booleans are refused, so true does not become 1. Every other value goes through deviceInteger,
// which can answer nothing and then leaves the option as it was.
std::optional<long> integerOption(const Json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  if (it->is_boolean()) return std::nullopt;
  return omvi::core::Argument::deviceInteger<long>(*it);
}

// Text is read only where textAllowed is set ("userInterface", "punctuation"); "continue" takes
// only numbers and booleans. Those two types go through getBoolValue with false as its default.
std::optional<bool> boolOption(const Json& options, const char* key, bool textAllowed) {
  auto it = options.find(key);
  if (it == options.end()) return std::nullopt;
  if (textAllowed && it->is_string())
    return omvi::core::Argument::truthOfText(it->get<std::string>());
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
  // service has no default value: reset makes it absent.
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
  // Each key is read on its own; a missing or wrongly typed key leaves the current value, which is
  // not necessarily the default.
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "engine")) engine_ = *v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "service")) service_ = *v;
  if (auto v = integerOption(options, "timeout")) timeout_ = *v;
  if (auto v = PGPluginParamHelper::getStringValueInDict(options, "lang")) lang_ = *v;
  if (auto v = boolOption(options, "continue", false)) recognizeContinue_ = *v;
  if (auto v = integerOption(options, "nbest")) nbest_ = *v;
  if (auto v = boolOption(options, "userInterface", true)) userInterface_ = *v;
  if (auto v = boolOption(options, "punctuation", true)) punctuation_ = *v;
}
