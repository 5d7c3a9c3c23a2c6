#include "runtime/core/SLXPluginResult.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/HugePages.h"
#include "platform/foundation/JsonText.h"

#include "runtime/core/PGPlugin.h"

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus(
    omvi::core::CommandStatus status) {
  return std::make_shared<SLXPluginResult>(status, Json());
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsDictionary(
    omvi::core::CommandStatus status, Json dictionary) {
  if (!dictionary.is_object()) dictionary = Json::object();
  return std::make_shared<SLXPluginResult>(status, std::move(dictionary));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsArray(
    omvi::core::CommandStatus status, Json array) {
  if (!array.is_array()) array = Json::array();
  return std::make_shared<SLXPluginResult>(status, std::move(array));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsInt(
    omvi::core::CommandStatus status, long value) {
  return std::make_shared<SLXPluginResult>(status, Json(value));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsDouble(
    omvi::core::CommandStatus status, double value) {
  return std::make_shared<SLXPluginResult>(status, Json(value));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsBool(
    omvi::core::CommandStatus status, bool value) {
  return std::make_shared<SLXPluginResult>(status, Json(value));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageAsString(
    omvi::core::CommandStatus status, std::string text) {
  return std::make_shared<SLXPluginResult>(status, Json(std::move(text)));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
    omvi::core::CommandStatus status, long code, std::string message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = std::move(message);
  return std::make_shared<SLXPluginResult>(status, std::move(error));
}

std::shared_ptr<SLXPluginResult> SLXPluginResult::resultWithStatus_messageToErrorObject(
    omvi::core::CommandStatus status, long code) {
  return resultWithStatus_messageToErrorObject_withMessage(status, code,
                                                           PGPlugin::genericErrorMessage(code));
}

SLXPluginResult::SLXPluginResult(omvi::core::CommandStatus status, Json message)
    : status_(status), message_(std::move(message)) {}

Json SLXPluginResult::toJSON() && {
  Json json = Json::object();
  // Room for all three first: growing would copy the message (its key is const, so not moved).
  json.get_ref<Json::object_t&>().reserve(3);
  json["status"] = static_cast<int>(status_);
  if (!message_.is_null()) json["message"] = std::move(message_);
  json["keepCallback"] = keepCallback_;
  return json;
}

Json SLXPluginResult::toJSON() const& {
  Json json = Json::object();
  json["status"] = static_cast<int>(status_);
  if (!message_.is_null()) json["message"] = message_;
  json["keepCallback"] = keepCallback_;
  return json;
}

namespace {
constexpr std::size_t kLineRoom = 256;
}  // namespace

std::string SLXPluginResult::okStringJSONText(std::string_view prefix, std::string_view text) {
  std::string out;
  out += "{\"status\":";
  out += std::to_string(static_cast<int>(omvi::core::CommandStatus::OK));
  out += ",\"message\":";
  constexpr std::string_view kTail = ",\"keepCallback\":false}";
  // Room for exactly what the message becomes (a text of controls grows sixfold, and growing by
  // steps would hold two large blocks at once), its tail, and the head and tail of the line it is
  // printed in, so that they cost no copy.
  const std::size_t room = kTail.size() + kLineRoom;
  const std::size_t start = out.size();
  out.reserve(start + ns::json::escapedSize(prefix) + ns::json::escapedSize(text) + 2 + room);
  // Written once from end to end: a fault per 2 MiB rather than per page.
  ns::adviseHugePages(out.data(), out.capacity());
  out.push_back('"');
  if (ns::json::appendEscaped(out, prefix) && ns::json::appendEscaped(out, text)) {
    out.push_back('"');
  } else {
    // Not UTF-8: the library's replacement rules, on the whole.
    out.resize(start);
    std::string whole(prefix);
    whole += text;
    ns::json::appendString(out, whole);
  }
  out += kTail;
  if (out.capacity() - out.size() < kLineRoom) out.reserve(out.size() + kLineRoom);
  return out;
}

std::string SLXPluginResult::toJSONString() const {
  // Text from pages may hold broken UTF-8; replace it rather than throw.
  return toJSON().dump(-1, ' ', false, Json::error_handler_t::replace);
}
