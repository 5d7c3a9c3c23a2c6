// hostapp: the application's entry point, run inside a simulated device that plays a page
// script.
#include "app/HostPlugins.h"
#include "app/HostSession.h"
#include "app/WeakFrameworks.h"
#include "platform/uikit/ApplicationMain.h"
#include "runtime/core/Arguments.h"

int main(int argc, char** argv) {
  _omviArgc = argc;
  _omviArgv = argv;
  omvi::host::HostSession host;
  if (auto exitStatus = host.setUp(argc, argv)) return *exitStatus;
  registerHostPlugins();
  loadWeakFrameworks();
  // The launch runs the main loop until the script has been played.
  const int result = ui::ApplicationMain(argc, argv, std::nullopt, "AppDelegate");
  return host.finish(result);
}
