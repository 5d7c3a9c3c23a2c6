// hostapp: the application's entry point, run inside a simulated device that plays a page
// script.
#include <malloc.h>

#include "app/HostPlugins.h"
#include "app/HostSession.h"
#include "app/WeakFrameworks.h"
#include "platform/uikit/ApplicationMain.h"
#include "runtime/core/Arguments.h"

int main(int argc, char** argv) {
  // Pictures come and go in buffers of megabytes: from 4 MiB up each is mapped on its own and
  // given back to the system when freed. Left to adjust itself, the allocator raises this bound to
  // 32 MiB after the first large free, and the arenas of the workers then keep every buffer below
  // it once freed, a floor that never comes down.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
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
