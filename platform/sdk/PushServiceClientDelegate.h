/*
 * Callback interface for the push client, with one method per event. Each method has an empty
 * default body, so a subclass overrides only the events it handles.
 */
#pragma once

#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

namespace sdk {

// What the push-service client reports, on its own thread.
class PushServiceClientDelegate {
 public:
  virtual ~PushServiceClientDelegate() = default;

  virtual void pushServiceDidRegisterClient(const std::string& clientId) { (void)clientId; }
  // The ids come from the client's running message count, as "task-N" and "msg-N".
  virtual void pushServiceDidReceivePayloadData(const ns::Data& payload, const std::string& taskId,
                                                const std::string& msgId, bool offline,
                                                const std::string& appId) {
    (void)payload;
    (void)taskId;
    (void)msgId;
    (void)offline;
    (void)appId;
  }
  virtual void pushServiceDidOccurError(const ns::Error& error) { (void)error; }
};

}  // namespace sdk
