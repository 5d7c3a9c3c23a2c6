/*
 * Resolves a page call to a plug-in method and runs it. The feature name gives a class, the frame
 * makes or returns its instance on the main thread, and "<action>:" is invoked with a PGMethod
 * carrying the arguments and callback id. Failures before the invoke return an ExecResult with
 * dispatched false; a throw from the operation returns one with dispatched true. notify uses the
 * same lookup for runtime messages but reports only true or false.
 */
#include "runtime/core/PluginDispatcher.h"

#include <exception>
#include <memory>

#include "platform/dispatch/MainThread.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/objc/Class.h"
#include "platform/objc/Data.h"
#include "platform/objc/Invocation.h"
#include "platform/objc/Method.h"
#include "platform/objc/Number.h"
#include "platform/objc/Registry.h"
#include "platform/objc/String.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/NearestWord.h"
#include "runtime/core/OptionKeys.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace omvi::core {

namespace {

std::weak_ptr<SLXCoreAppFrame> frameOf(SLXCoreAppFrame& frame) {
  // Empty when the frame is not owned by a shared_ptr, since lock then yields null.
  return std::static_pointer_cast<SLXCoreAppFrame>(frame.weak_from_this().lock());
}

// Every error result is built here; dispatched says whether the operation itself was reached.
ExecResult failure(long code, std::string message, bool dispatched = false) {
  ExecResult result;
  result.dispatched = dispatched;
  result.errorCode = code;
  result.errorMessage = std::move(message);
  return result;
}

// Turns the return of a synchronous call into text: strings as they are, data bytes as raw text,
// numbers by their description, a BOOL through PGPlugin::resultWithBool; any other object or
// return type gives no text.
std::optional<std::string> textOfReturn(const objc::Invocation& invocation) {
  const objc::EncodedType& type = invocation.methodSignature().returnType();
  switch (type.code()) {
    case '@': {
      objc::Id value;
      invocation.getReturnValue(&value);
      if (auto text = std::dynamic_pointer_cast<objc::String>(value)) return text->value();
      if (auto data = std::dynamic_pointer_cast<objc::Data>(value)) {
        return std::string(data->bytes().begin(), data->bytes().end());
      }
      if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) {
        return number->description();
      }
      return std::nullopt;
    }
    case 'B': {
      bool value = false;
      invocation.getReturnValue(&value);
      return PGPlugin::resultWithBool(value);
    }
    default:
      return std::nullopt;
  }
}

// The operations pages may call on `plugin` of class `className`: its methods and those of its
// plug-in superclasses that take a call, by name.
std::vector<std::string> pageOperations(const PGPlugin& plugin, const std::string& className) {
  std::vector<std::string> out;
  for (const objc::Class* c = objc::getClass(className); c && c->name() != "PGPlugin";
       c = c->superclass()) {
    for (const auto& selector : c->instanceMethodNames()) {
      // Keeps selectors whose first colon is their last character, the one-argument shape: in
      // "getInfo:" the colon is at index 7 of 8, so it is kept as "getInfo"; "a:b:" is skipped.
      if (selector.find(':') + 1 != selector.size()) continue;
      std::string name = selector.substr(0, selector.size() - 1);
      if (plugin.isPageOperation(name)) out.push_back(std::move(name));
    }
  }
  return out;
}

}  // namespace

ExecResult PluginDispatcher::exec(SLXCoreAppFrame& frame, const std::string& feature,
                                  const std::string& action, const Json& arguments) {
  return call(frame, feature, action, arguments, false);
}

ExecResult PluginDispatcher::execSync(SLXCoreAppFrame& frame, const std::string& feature,
                                      const std::string& action, const Json& arguments) {
  return call(frame, feature, action, arguments, true);
}

bool PluginDispatcher::notify(SLXCoreAppFrame& frame, const std::string& feature,
                              const std::string& name, const Json& message) {
  auto app = frame.appContext();
  if (!app || frame.isClosing()) return false;
  auto className = app->featureList()->classNameForFeature(feature);
  if (!className) return false;
  std::shared_ptr<PGPlugin> plugin;
  try {
    plugin = frame.getPluginInstance(*className);
  } catch (...) {
    return false;
  }
  if (!plugin) return false;
  auto invocation = objc::Invocation::make(plugin, objc::Selector(name + ":"));
  // Only a method of three arguments whose index-2 argument is an object can take the boxed
  // message.
  if (!invocation || invocation->methodSignature().numberOfArguments() != 3 ||
      !invocation->methodSignature().argumentType(2).isObject()) {
    return false;
  }
  objc::Id boxed = ns::boxJson(message);
  invocation->setArgument(&boxed, 2);
  // A throw from the plug-in becomes false, not a crash.
  try {
    invocation->invoke();
  } catch (...) {
    return false;
  }
  return true;
}

ExecResult PluginDispatcher::call(SLXCoreAppFrame& frame, const std::string& feature,
                                  const std::string& action, const Json& arguments, bool sync) {
  auto app = frame.appContext();
  if (!app || frame.isClosing()) return failure(kOperationFailed, "the page is closed");
  auto className = app->featureList()->classNameForFeature(feature);
  if (!className) {
    ExecResult notFound = failure(kFeatureNotFound, "feature \"" + feature + "\" not found");
    std::vector<std::string> features;
    for (const auto& [name, plugInClass] : app->featureList()->featureClasses()) {
      features.push_back(name);
    }
    // Offers the closest known feature name as a suggestion for a misspelt one.
    notFound.nearestName = nearestWord(feature, features);
    return notFound;
  }
  std::shared_ptr<PGPlugin> plugin;
  std::optional<std::string> startFailure;
  // Plug-ins are made where pages live, whichever thread the call came on.
  dispatch::syncOnMain([&] {
    // Exceptions are caught inside the block and carried out as text, so none leaves the
    // main-thread hop.
    try {
      plugin = frame.getPluginInstance(*className);
    } catch (const std::exception& e) {
      startFailure = e.what();
    } catch (...) {
      startFailure = "unknown exception";
    }
  });
  if (startFailure) {
    return failure(kOperationFailed,
                   "plug-in " + *className + " failed to start: " + *startFailure);
  }
  if (!plugin) {
    return failure(kFeatureNotFound,
                   "feature \"" + feature + "\" has no plug-in class " + *className);
  }
  const objc::Selector selector(action + ":");
  // An empty action yields no invocation, so it falls to the not-found result below.
  auto invocation = action.empty() ? nullptr : objc::Invocation::make(plugin, selector);
  const bool takesCall = invocation && invocation->methodSignature().numberOfArguments() == 3 &&
                         invocation->methodSignature().argumentType(2).isObject() &&
                         plugin->isPageOperation(action);
  if (!takesCall) {
    ExecResult notFound = failure(kOperationNotFound, "operation \"" + action + "\" of feature \"" +
                                                          feature + "\" not found");
    // Suggestions come from the class chain's one-argument methods that isPageOperation accepts.
    notFound.nearestName = nearestWord(action, pageOperations(*plugin, *className));
    return notFound;
  }
  const auto callbackIndex = plugin->callbackArgumentIndex(action);
  auto call = std::make_shared<PGMethod>(feature, action, arguments, frame.frameID(),
                                         frameOf(frame), callbackIndex);
  // A call without a usable callback id is done all the same and answered nowhere: say so.
  if (callbackIndex) call->checkCallback(call->argumentAt(*callbackIndex), *callbackIndex);
  OptionKeys::check(*call, *className);
  // The callback is opened before the operation runs, so any answer given during the invoke
  // follows the open.
  frame.openCallback(call->callbackId());
  // setArgument is passed the address of this local, which stays in scope through the invoke.
  objc::Id method = call;
  invocation->setArgument(&method, 2);
  std::optional<std::string> callFailure;
  auto invoke = [&] {
    try {
      invocation->invoke();
    } catch (const std::exception& e) {
      callFailure = "operation \"" + action + "\" failed: " + e.what();
    } catch (...) {
      callFailure = "operation \"" + action + "\" failed";
    }
  };
  // Views live on the main thread: an operation that touches them goes there, whichever thread
  // the page called from.
  if (!dispatch::isMainThread() && plugin->runsOnMainThread(action)) {
    // Reached only off the main thread; on it, the operation runs inline below.
    dispatch::syncOnMain(invoke);
  } else {
    invoke();
  }
  // dispatched stays true: the operation was reached before it threw.
  if (callFailure) return failure(kOperationFailed, *callFailure, true);
  ExecResult result;
  result.dispatched = true;
  // Only execSync reads the return value; exec leaves syncText empty.
  if (sync) result.syncText = textOfReturn(*invocation);
  return result;
}

}  // namespace omvi::core
