#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"

// The status of an answer to a page callback.
enum SLXCommandStatus : int {
  SLXCommandStatusNoResult = 0,
  SLXCommandStatusOK = 1,
  SLXCommandStatusError = 2,
};

// One answer to a page callback: a status, an optional message (text, number, object, array or
// an error object {"code", "message"}) and whether the callback stays open for more answers.
// Serialised by toJSONString() as {"status": S, "message": M, "keepCallback": K}, the message
// left out when there is none. Built on one thread, then handed over; not shared.
class SLXPluginResult {
 public:
  static std::shared_ptr<SLXPluginResult> resultWithStatus(SLXCommandStatus status);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsDictionary(
      SLXCommandStatus status, Json dictionary);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsArray(SLXCommandStatus status,
                                                                          Json array);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsInt(SLXCommandStatus status,
                                                                        long value);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsDouble(SLXCommandStatus status,
                                                                           double value);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsBool(SLXCommandStatus status,
                                                                         bool value);
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageAsString(SLXCommandStatus status,
                                                                           std::string text);
  // The error object {"code": code, "message": text}.
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageToErrorObject_withMessage(
      SLXCommandStatus status, long code, std::string message);
  // The error object {"code": code, "message": the runtime's generic text for the code}.
  static std::shared_ptr<SLXPluginResult> resultWithStatus_messageToErrorObject(
      SLXCommandStatus status, long code);

  SLXPluginResult(SLXCommandStatus status, Json message);

  SLXCommandStatus status() const { return status_; }
  // Null when there is no message.
  const Json& message() const { return message_; }
  bool keepCallback() const { return keepCallback_; }
  void setKeepCallback(bool keep) { keepCallback_ = keep; }

  Json toJSON() const&;
  // The same, taking the message along instead of copying it (a large body stays single).
  Json toJSON() &&;
  std::string toJSONString() const;

 private:
  SLXCommandStatus status_;
  Json message_;
  bool keepCallback_ = false;
};
