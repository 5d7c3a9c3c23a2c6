#pragma once

#include "platform/foundation/Data.h"

namespace ns {
struct Error;
struct HTTPURLResponse;
}  // namespace ns

class PTNetConnection;

// Told by a PTNetConnection how its transfer goes, on the main queue: the response, the body in
// pieces, then finished or failed.
class PTNetConnectionDelegate {
 public:
  virtual ~PTNetConnectionDelegate() = default;

  virtual void netConnection(PTNetConnection& connection, const ns::HTTPURLResponse& response) = 0;
  virtual void netConnection(PTNetConnection& connection, const ns::Data& data) = 0;
  virtual void netConnectionFinished(PTNetConnection& connection) = 0;
  virtual void netConnection(PTNetConnection& connection, const ns::Error& error) = 0;
};
