#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Mutex.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objc/Object.h"
#include "platform/objc/String.h"
#include "runtime/core/PGPlugin.h"

namespace objc {
class Invocation;
class Selector;
}  // namespace objc

class PGMethod;

// The plug-in behind the "Invocation" feature: pages look into native classes, create native
// objects and keep them in a table under string keys, call their methods and their classes'
// methods with typed arguments, read and write their properties, implement native protocols in
// script and hand script callbacks to native code as blocks. Everything goes through the object
// registry; only the classes registered there can be reached.
//
// Values cross as typed JSON values: {"type":"object","className":C,"value":K} (an object stored
// under key K), {"type":"basic","value":V}, {"type":"struct","value":K} (a PGStruct) and, in
// block events, {"type":"base","value":V}. Keys are "native_1", "native_2", ... from one
// process-wide counter, unless the page chose the key.
//
// Every operation answers synchronously, on the thread the runtime calls on (the main thread).
// Protocol methods implemented in script and blocks made from callbacks send their events on the
// thread that calls them; the object table is locked for them.
class PGInvocation : public PGPlugin {
 public:
  // The script text of a synchronous answer; nil answers nothing.
  using Answer = std::shared_ptr<objc::String>;

  PGInvocation();
  ~PGInvocation() override;

  // Only implements names a callback (fourth); the other operations answer synchronously.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  // Every operation may make, call or release views: all run on the main thread.
  bool runsOnMainThread(const std::string& operation) const override;

  // Page operations. C++ reserves names with two leading underscores, so "__exec" is exec() and
  // likewise for the others; the operation names themselves are unchanged.
  Answer import(const std::shared_ptr<PGMethod>& command);
  Answer inheritList(const std::shared_ptr<PGMethod>& command);
  Answer invoke(const std::shared_ptr<PGMethod>& command);
  Answer execStatic(const std::shared_ptr<PGMethod>& command);
  Answer newObject(const std::shared_ptr<PGMethod>& command);
  Answer Instance(const std::shared_ptr<PGMethod>& command);
  Answer exec(const std::shared_ptr<PGMethod>& command);
  Answer omviGetAttribute(const std::shared_ptr<PGMethod>& command);
  Answer omviSetAttribute(const std::shared_ptr<PGMethod>& command);
  Answer implements(const std::shared_ptr<PGMethod>& command);
  Answer currentWebview(const std::shared_ptr<PGMethod>& command);
  Answer getWebviewById(const std::shared_ptr<PGMethod>& command);
  Answer release(const std::shared_ptr<PGMethod>& command);
  Answer execCFunction(const std::shared_ptr<PGMethod>& command);
  Answer loadDylib(const std::shared_ptr<PGMethod>& command);
  void setAttribute(const std::shared_ptr<PGMethod>& command);
  void getAttribute(const std::shared_ptr<PGMethod>& command);

  // Stores an object under `key`, or under a new key when there is none; a second store under a
  // key replaces the first. Nothing (no key) when the gate refuses or the object is nil.
  std::optional<std::string> trackObject(const objc::Id& object,
                                         std::optional<std::string> key = std::nullopt);
  // Records the web engine of a frame under its key, for the frame-close clean-up.
  void trackFrameObject(const objc::Id& object, const std::string& key);
  // The object stored under `key`, nullptr when none.
  objc::Id objectForKey(const std::string& key) const;

  // {"type":"object","className": the reported class name,"value": a new key}; nothing when the
  // object is nil or cannot be stored.
  std::optional<Json> toJsObjectType(const objc::Id& object);
  // {"type":"basic","value": value}.
  static Json toJsBaseType(const Json& value);
  // The class name pages see: class-cluster names mapped to their public class.
  static std::string reportedClassName(const std::string& className);
  static std::string classNameOf(const objc::Id& object);

  // Whether the calling page may use the bridge: always, unless the app is a stream app and the
  // page was not loaded from a file.
  bool frameCanInvocate() const;

  // The plug-in class and its operations, in the object registry.
  static void registerClass();

 private:
  // The steps of a method call on a stored object (Answer text is JSON). A selector the object
  // has no method for answers the bridge's error, warned on the call's argument 1, which names a
  // selector or (`argumentName` "property") a property.
  std::string objectExec(const PGMethod& command, std::string_view argumentName, const Json& key,
                         const Json& selectorName, const Json& arguments);
  std::string classCall(const PGMethod& command, const Json& className, const Json& selectorName,
                        const Json& arguments);
  // Converts the typed values into the invocation's arguments from index 2.
  void setArguments(const Json& arguments, objc::Invocation& invocation);
  Json returnValueOf(const objc::Invocation& invocation);
  objc::Id makeBlock(const std::string& type, const std::string& callbackId);
  void doFrameClose(const ns::Notification& notification);

  mutable std::atomic<bool> lastGate_{true};
  mutable base::Mutex mutex_;
  std::map<std::string, objc::Id> objTable_ GUARDED_BY(mutex_);
  std::map<std::string, objc::Id> fastFrameIndexs_ GUARDED_BY(mutex_);
  bool observerFrameClose_ = false;
  ns::NotificationCenter::Token frameCloseToken_;
};
