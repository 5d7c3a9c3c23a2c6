/*
 * Builds a page call from what the page sent and reads its arguments for operations. The
 * constructor notes whether the page sent an array (or nothing), turns the arguments into an
 * array, and takes the callback id from them. The plain readers quietly give nothing for a wrong
 * kind; the named ones go through checked and also warn. Every warning is formatted by tell and
 * handed to each of SLXCore's page observers. takeCallback hands out the reply at most once across
 * threads.
 */
#include "runtime/core/PGMethod.h"

#include <utility>

#include "runtime/core/PageObserver.h"
#include "runtime/core/SLXCore.h"

namespace {

// An array stays as it is and null becomes []. Anything else is wrapped: {"url":"x"} becomes
// [{"url":"x"}].
Json asArray(Json arguments) {
  if (arguments.is_array()) return arguments;
  if (arguments.is_null()) return Json::array();
  Json array = Json::array();
  array.push_back(std::move(arguments));
  return array;
}

std::string callbackIdAt(const Json& arguments, std::optional<std::size_t> index) {
  // No index, an index past the end, or a non-text value all mean the call names no callback.
  if (!index || *index >= arguments.size() || !arguments[*index].is_string()) return {};
  return arguments[*index].get<std::string>();
}

// "an object", "a number"…: what a page value is, for warnings.
std::string kindOf(const Json& value) {
  if (value.is_object()) return "an object";
  if (value.is_array()) return "an array";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return "a number";
  return "null";
}

}  // namespace

// positional_ is declared before arguments_, so it tests the page's value before the move.
// callbackId_ is declared after, so it reads the normalised array. Reordering the fields breaks
// both.
PGMethod::PGMethod(std::string featureName, std::string functionName, Json arguments,
                   std::string htmlID, std::weak_ptr<SLXCoreAppFrame> frame,
                   std::optional<std::size_t> callbackIndex)
    : featureName_(std::move(featureName)),
      functionName_(std::move(functionName)),
      positional_(arguments.is_array() || arguments.is_null()),
      arguments_(asArray(std::move(arguments))),
      htmlID_(std::move(htmlID)),
      callbackId_(callbackIdAt(arguments_, callbackIndex)),
      frame_(std::move(frame)) {}

omvi::core::PageCallback PGMethod::takeCallback() {
  // The atomic exchange lets only the first of concurrent callers get an open reply. A call
  // without a callback id never marks it taken.
  if (callbackId_.empty() || callbackTaken_.exchange(true)) return {};
  return omvi::core::PageCallback(frame_, callbackId_, featureName_ + "." + functionName_);
}

Json PGMethod::getArgumentAtIndex(std::size_t index) const {
  return omvi::core::Argument::element(arguments_, index);
}

const Json& PGMethod::argumentAt(std::size_t index) const {
  return omvi::core::Argument::element(arguments_, index);
}

std::optional<std::string> PGMethod::textAt(std::size_t index) const {
  return omvi::core::Argument::text(getArgumentAtIndex(index));
}

std::optional<double> PGMethod::numberAt(std::size_t index) const {
  return omvi::core::Argument::number(getArgumentAtIndex(index));
}

Json PGMethod::objectAt(std::size_t index) const {
  return omvi::core::Argument::object(getArgumentAtIndex(index));
}

Json PGMethod::arrayAt(std::size_t index) const {
  return omvi::core::Argument::array(getArgumentAtIndex(index));
}

namespace {

// The argument a named reader reads: null when it is missing or null, or after warning that it
// is not of the kind `is` accepts.
template <class Is>
Json checked(const PGMethod& call, std::size_t index, std::string_view name, Is is,
             std::string_view expected) {
  // A missing or null argument passes untouched. A wrong kind is warned and read as null, so the
  // reader returns nothing.
  Json value = call.getArgumentAtIndex(index);
  if (value.is_null() || is(value)) return value;
  call.warnArgument(index, name, "is " + kindOf(value) + ", not " + std::string(expected));
  return Json();
}

}  // namespace

std::optional<std::string> PGMethod::textAt(std::size_t index, std::string_view name) const {
  return omvi::core::Argument::text(checked(
      *this, index, name, [](const Json& v) { return v.is_string(); }, "a string"));
}

std::optional<double> PGMethod::numberAt(std::size_t index, std::string_view name) const {
  const Json value = checked(
      *this, index, name, [](const Json& v) { return v.is_number() && !v.is_boolean(); },
      "a number");
  auto number = omvi::core::Argument::number(value);
  // checked did not warn for this value, so a value of number kind that Argument::number still
  // refuses gets its own warning here.
  if (value.is_number() && !number) warnArgument(index, name, "is not a finite number");
  return number;
}

Json PGMethod::objectAt(std::size_t index, std::string_view name) const {
  return checked(
      *this, index, name, [](const Json& v) { return v.is_object(); }, "an object");
}

Json PGMethod::arrayAt(std::size_t index, std::string_view name) const {
  return checked(
      *this, index, name, [](const Json& v) { return v.is_array(); }, "an array");
}

void PGMethod::warnNestedKeys(std::size_t index, std::string_view name, std::string_view nested,
                              std::span<const std::string_view> keys) const {
  const Json value = getArgumentAtIndex(index);
  if (!value.is_object()) return;
  // Only the first key found is warned. With nested "styles" and {"width":1}, the text ends: it
  // belongs in "styles": {"styles": {"width": ...}}.
  for (std::string_view key : keys) {
    if (!value.contains(std::string(key))) continue;
    const std::string quoted = "\"" + std::string(key) + "\"";
    warnArgument(index, name,
                 "has " + quoted + " at its top level, where it means nothing: it belongs in \"" +
                     std::string(nested) + "\": {\"" + std::string(nested) + "\": {" + quoted +
                     ": ...}}");
    return;
  }
}

void PGMethod::warnArgument(std::size_t index, std::string_view name,
                            std::string_view problem) const {
  tell(std::to_string(index), name, problem);
}

void PGMethod::warnElement(std::size_t index, std::size_t element, std::string_view name,
                           std::string_view problem) const {
  // For index 1 and element 2, the place reads "argument 1, element 2".
  tell(std::to_string(index) + ", element " + std::to_string(element), name, problem);
}

bool PGMethod::checkCallback(const Json& value, std::size_t index,
                             std::optional<std::size_t> element) const {
  // Only non-empty text passes. For example, 5 gives "is a number, not a string: the call is done,
  // but its answer goes nowhere".
  std::string problem;
  if (value.is_string()) {
    if (!value.get_ref<const std::string&>().empty()) return true;
    problem = "is empty";
  } else if (value.is_null()) {
    problem = "is missing";
  } else {
    problem = "is " + kindOf(value) + ", not a string";
  }
  problem += ": the call is done, but its answer goes nowhere";
  if (element) {
    warnElement(index, *element, "callback id", problem);
  } else {
    warnArgument(index, "callback id", problem);
  }
  return false;
}

void PGMethod::tell(const std::string& where, std::string_view name,
                    std::string_view problem) const {
  std::string text = featureName_ + "." + functionName_ + ": argument " + where + " (" +
                     std::string(name) + ") " + std::string(problem);
  // A lone object is, as a rule, options written where positions are expected: remind of them.
  if (!positional_ || (arguments_.size() == 1 && arguments_[0].is_object())) {
    text += "; the arguments are positional, in an array: \"args\": [ARG0, ARG1, ...]";
  }
  // With no observers, the warning goes nowhere.
  for (const auto& observer : SLXCore::pageObservers()) observer->pageCallDidWarn(text);
}
