#include "runtime/core/SLXPluginResult.h"

#include <algorithm>
#include <utility>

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
  out.reserve(prefix.size() + text.size() + text.size() / 8 + 48 + kLineRoom);
  out += "{\"status\":";
  out += std::to_string(static_cast<int>(omvi::core::CommandStatus::OK));
  out += ",\"message\":";
  auto plain = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
  };
  if (prefix.empty()) {
    ns::json::appendString(out, text);
  } else if (plain(prefix) && plain(text)) {
    // A data URL: nothing in it is escaped.
    out += '"';
    out += prefix;
    out += text;
    out += '"';
  } else {
    std::string whole(prefix);
    whole += text;
    ns::json::appendString(out, whole);
  }
  out += ",\"keepCallback\":false}";
  // Room for the head and tail of the line it is printed in, so that they cost no copy.
  if (out.capacity() - out.size() < kLineRoom) out.reserve(out.size() + kLineRoom);
  return out;
}

std::string SLXPluginResult::toJSONString() const {
  // Text from pages may hold broken UTF-8; replace it rather than throw.
  return toJSON().dump(-1, ' ', false, Json::error_handler_t::replace);
}
