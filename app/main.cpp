// hostapp: the application's entry point, run inside a simulated device that plays a page
// script.
#include "app/HostPlugins.h"
#include "app/HostSession.h"
#include "runtime/core/SLXArguments.h"

int main(int argc, char** argv) {
  _omviArgc = argc;
  _omviArgv = argv;
  HostSession host;
  if (auto exitStatus = host.setUp(argc, argv)) return *exitStatus;
  registerHostPlugins();
  const int result = HostSession::applicationMain(argc, argv, "AppDelegate");
  return host.finish(result);
}
