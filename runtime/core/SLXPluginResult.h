#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"

namespace omvi::core {

// The status of an answer to a page callback.
enum class CommandStatus : int {
  NoResult = 0,
  OK = 1,
  Error = 2,
};

}  // namespace omvi::core

// One answer to a page callback: a status, an optional message (text, number, object, array or
// an error object {"code", "message"}) and whether the callback stays open for more answers.
// Serialised by toJSONString() as {"status": S, "message": M, "keepCallback": K}, the message
// left out when there is none. Built on one thread, then handed over; not shared.
class SLXPluginResult {
 public:
  static std::shared_ptr<SLXPluginResult> resultWithStatus(omvi::core::CommandStatus status);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsDictionary(
      omvi::core::CommandStatus status, Json dictionary);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsArray(
      omvi::core::CommandStatus status, Json array);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsInt(
      omvi::core::CommandStatus status, long value);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsDouble(
      omvi::core::CommandStatus status, double value);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsBool(
      omvi::core::CommandStatus status, bool value);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsString(
      omvi::core::CommandStatus status, std::string text);
  // The error object {"code": code, "message": text}.
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageToErrorObject_withMessage(
      omvi::core::CommandStatus status, long code, std::string message);
  // The error object {"code": code, "message": the runtime's generic text for the code}.
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageToErrorObject(
      omvi::core::CommandStatus status, long code);

  SLXPluginResult(omvi::core::CommandStatus status, Json message);

  omvi::core::CommandStatus status() const { return status_; }
  // Null when there is no message.
  const Json& message() const { return message_; }
  bool keepCallback() const { return keepCallback_; }
  void setKeepCallback(bool keep) { keepCallback_ = keep; }

  Json toJSON() const&;
  // The same, taking the message along instead of copying it (a large body stays single).
  Json toJSON() &&;
  std::string toJSONString() const;
  // toJSONString() of a last OK answer whose message is `text` with `prefix` before it, written
  // straight from the parts: for answers too large to build as a value first.
  static std::string okStringJSONText(std::string_view prefix, std::string_view text);

 private:
  omvi::core::CommandStatus status_;
  Json message_;
  bool keepCallback_ = false;
};
