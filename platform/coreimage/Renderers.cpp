#include "platform/coreimage/Renderers.h"

#include <atomic>
#include <mutex>

#include "platform/base/ProcessState.h"

namespace ci {
namespace {

std::mutex g_mutex;
Renderers g_renderers;

}  // namespace

Renderers availableRenderers() {
  static std::once_flag hook;
  std::call_once(hook, [] {
    base::ProcessState::addResetHook("ci.renderers", [] { setAvailableRenderers({}); });
  });
  std::lock_guard lock(g_mutex);
  return g_renderers;
}

void setAvailableRenderers(Renderers renderers) {
  std::lock_guard lock(g_mutex);
  g_renderers = renderers;
}

}  // namespace ci
