/*
 * Holds one process-wide set of sticker display settings behind a lazily made shared instance,
 * with every field read and written under one mutex. shareInstance creates the instance on first
 * call. free drops it, so the next call starts again from the defaults. The holder struct is
 * allocated once and never deleted. On that first allocation it registers free as a process reset
 * hook.
 */
#include "editor/toolkit/JRConfigTool.h"

#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/graphics/UIImage.h"

namespace {

// Process-wide holder. Its mutex guards only the tool pointer; each tool's own fields sit under
// the tool's own mutex.
struct ConfigState {
  base::Mutex mutex;
  std::shared_ptr<JRConfigTool> tool;
};

ConfigState& configState() {
  // Heap-allocated and never deleted, so it still exists if free runs during shutdown. The lambda
  // runs once, so the reset hook is registered only once.
  static ConfigState* state = [] {
    auto* made = new ConfigState;
    base::ProcessState::addResetHook("JRConfigTool", [] { JRConfigTool::free(); });
    return made;
  }();
  return *state;
}

}  // namespace

std::shared_ptr<JRConfigTool> JRConfigTool::shareInstance() {
  auto& state = configState();
  base::MutexLock lock(state.mutex);
  // Concurrent first callers serialise on the mutex and all get the same instance. Callers that
  // still hold the old pointer after free keep that old instance alive.
  if (!state.tool) state.tool = std::make_shared<JRConfigTool>();
  return state.tool;
}

void JRConfigTool::free() {
  // Declared before the lock so that it is destroyed after the lock. The dropped tool is therefore
  // released with the mutex already unlocked.
  std::shared_ptr<JRConfigTool> dropped;
  auto& state = configState();
  base::MutexLock lock(state.mutex);
  dropped = std::move(state.tool);
}

JRConfigTool::JRConfigTool()
    : concurrentQueue_(dispatch::ConcurrentQueue::create("djr.ConfigTool.queue")) {}

ui::Color JRConfigTool::selectTitleColor() const {
  base::MutexLock lock(mutex_);
  // An unset colour reads as red here and white in normalTitleColor, so passing nullopt to the
  // setter restores the default.
  return selectTitleColor_.value_or(ui::Color::redColor());
}
void JRConfigTool::setSelectTitleColor(std::optional<ui::Color> color) {
  base::MutexLock lock(mutex_);
  selectTitleColor_ = color;
}
ui::Color JRConfigTool::normalTitleColor() const {
  base::MutexLock lock(mutex_);
  return normalTitleColor_.value_or(ui::Color::whiteColor());
}
void JRConfigTool::setNormalTitleColor(std::optional<ui::Color> color) {
  base::MutexLock lock(mutex_);
  normalTitleColor_ = color;
}
double JRConfigTool::itemMargin() const {
  base::MutexLock lock(mutex_);
  return itemMargin_;
}
void JRConfigTool::setItemMargin(double margin) {
  base::MutexLock lock(mutex_);
  itemMargin_ = margin;
}
std::shared_ptr<dispatch::ConcurrentQueue> JRConfigTool::concurrentQueue() const {
  base::MutexLock lock(mutex_);
  return concurrentQueue_;
}
void JRConfigTool::setConcurrentQueue(std::shared_ptr<dispatch::ConcurrentQueue> queue) {
  base::MutexLock lock(mutex_);
  concurrentQueue_ = std::move(queue);
}
std::shared_ptr<ui::Image> JRConfigTool::normalImage() const {
  base::MutexLock lock(mutex_);
  return normalImage_;
}
void JRConfigTool::setNormalImage(std::shared_ptr<ui::Image> image) {
  base::MutexLock lock(mutex_);
  normalImage_ = std::move(image);
}
std::shared_ptr<ui::Image> JRConfigTool::failureImage() const {
  base::MutexLock lock(mutex_);
  return failureImage_;
}
void JRConfigTool::setFailureImage(std::shared_ptr<ui::Image> image) {
  base::MutexLock lock(mutex_);
  failureImage_ = std::move(image);
}
cg::Size JRConfigTool::itemSize() const {
  base::MutexLock lock(mutex_);
  return itemSize_;
}
void JRConfigTool::setItemSize(const cg::Size& size) {
  base::MutexLock lock(mutex_);
  itemSize_ = size;
}
