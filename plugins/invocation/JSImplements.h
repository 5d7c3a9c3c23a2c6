#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/objc/Imp.h"
#include "platform/objc/Object.h"

class PGInvocation;

// The native counterpart of a page object that implements a protocol: native code calls it like
// any delegate, and every method a page implemented forwards the call, its arguments made typed
// values, to the page callback of this object. The methods are added to the "JSImplements" class
// itself, so every instance answers every selector any page implemented. Holds its plug-in
// weakly: a call after the plug-in is gone is dropped. Thread-safe; forwarded events are delivered
// on the calling thread.
class JSImplements : public objc::Object {
 public:
  JSImplements() = default;
  JSImplements(std::string callbackID, std::weak_ptr<PGInvocation> bridge);
  ~JSImplements() override;

  std::shared_ptr<PGInvocation> bridge() const;
  void setBridge(std::weak_ptr<PGInvocation> bridge);
  std::string callbackID() const;
  void setCallbackID(std::string callbackID);

  // The one implementation of every added method: walks the arguments by the method's type
  // encoding and delivers {"method", "arguments"} to the receiver's callback.
  static objc::Imp forwardingHandler();

 private:
  mutable base::Mutex mutex_;
  std::weak_ptr<PGInvocation> bridge_ GUARDED_BY(mutex_);
  std::string callbackID_ GUARDED_BY(mutex_);
};
