/*
 * Holds the process-wide renderer switches under a mutex.
 */
#include "platform/coreimage/Renderers.h"

#include <atomic>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"

namespace ci {
namespace {

base::Mutex g_mutex;
Renderers g_renderers;

}  // namespace

Renderers availableRenderers() {
  static std::once_flag hook;
  // The reset hook is registered on the first read, not by a set made before any read.
  std::call_once(hook, [] {
    base::ProcessState::addResetHook("ci.renderers", [] { setAvailableRenderers({}); });
  });
  base::MutexLock lock(g_mutex);
  return g_renderers;
}

void setAvailableRenderers(Renderers renderers) {
  base::MutexLock lock(g_mutex);
  g_renderers = renderers;
}

}  // namespace ci
