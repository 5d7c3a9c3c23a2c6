/*
 * Registers the recorder protocol's method descriptions under kName in the object registry. The
 * recorder module's class can then be checked against it by name. Only the first call builds
 * anything.
 */
#include "runtime/core/QNOmviRecordProtocol.h"

#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"

void QNOmviRecordProtocol::registerProtocol() {
  // An existing protocol under kName ends the call, so calling again adds no duplicate and changes
  // nothing.
  if (objc::getProtocol(kName)) return;
  objc::Protocol protocol(kName);
  protocol.addMethodDescription("getAuthorizationStatus", "@16@0:8", true, true)
      .addMethodDescription("requestPermission:", "v24@0:8@?16", true, true)
      .addMethodDescription("createWithUrl:settings:error:", "B40@0:8@16@24^@32", true, true)
      .addMethodDescription("prepareToStart", "B16@0:8", true, true)
      .addMethodDescription("start", "B16@0:8", true, true)
      .addMethodDescription("pause", "v16@0:8", true, true)
      .addMethodDescription("stop", "v16@0:8", true, true)
      .addMethodDescription("isRecording", "B16@0:8", true, true);
  objc::Registry::shared().registerProtocol(std::move(protocol));
}
