/*
 * Registers the classes, makes the application from the named principal class or as a plain
 * Application, installs it as the shared one, launches it with the delegate class name and the
 * stored options, then runs the main queue. setApplicationLaunchOptions has to run before this to
 * affect a launch.
 */
#include "platform/uikit/ApplicationMain.h"

#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Registration.h"

namespace ui {

namespace {

// A function-local static made on first use; only setApplicationLaunchOptions replaces it, and
// every later ApplicationMain reads the same object.
Json& launchOptions() {
  static Json options = Json::object();
  return options;
}

}  // namespace

void setApplicationLaunchOptions(const Json& options) {
  // Anything but an object, such as an array or null, is stored as an empty object, so the launch
  // always gets an object.
  launchOptions() = options.is_object() ? options : Json::object();
}

int ApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName) {
  (void)argc;
  (void)argv;
  registerClasses();
  std::shared_ptr<Application> application;
  if (principalClassName) {
    if (objc::Class* cls = objc::getClass(*principalClassName)) {
      // A class that exists but whose instance is not an Application casts to null and takes the
      // error path below.
      application = std::dynamic_pointer_cast<Application>(cls->alloc());
    }
    if (!application) {
      base::log(base::LogLevel::kError,
                "ApplicationMain: no application class " + *principalClassName);
      return 1;
    }
  } else {
    application = std::make_shared<Application>();
  }
  // Installed before the delegate check, so it stays the shared application even when that check
  // returns 1.
  Application::setSharedApplication(application);
  if (!objc::getClass(delegateClassName)) {
    base::log(base::LogLevel::kError, "ApplicationMain: no delegate class " + delegateClassName);
    return 1;
  }
  if (!application->launch(delegateClassName, launchOptions())) {
    // The delegate declined the launch; the device keeps running regardless.
    base::log(base::LogLevel::kWarning,
              "ApplicationMain: " + delegateClassName + " declined the launch");
  }
  // Blocks until the main queue stops; only then is 0 returned.
  dispatch::MainQueue::shared()->run();
  return 0;
}

}  // namespace ui
