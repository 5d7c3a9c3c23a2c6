/*
 * Keeps one stack of drawing contexts per thread, each entry marked as either an image context or
 * a pushed context, plus a process-wide screen scale used when a caller passes a scale of 0. The
 * image-context calls act on the top entry only when it is an image context, and the push/pop
 * calls only when it is not. As a result, neither pairing can pop an entry the other one pushed.
 */
#include "platform/graphics/ImageContext.h"

#include <atomic>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/graphics/UIImage.h"

namespace ui {
namespace {

struct Entry {
  std::shared_ptr<cg::Context> context;
  bool imageContext;
};

std::atomic<double> gScreenScale{1.0};

void registerContextReset();

// Makes sure the reset hook is registered, whichever thread calls first, before handing out this
// thread's stack.
std::vector<Entry>& stack() {
  registerContextReset();
  thread_local std::vector<Entry> entries;
  return entries;
}

void registerContextReset() {
  // The static initialiser runs once per process, so the hook is added a single time however many
  // threads get here.
  static const bool registered = [] {
    // Tests reset on the thread that runs them, so that thread's stack is the one to drop.
    base::ProcessState::addResetHook("ui.ImageContext", [] {
      gScreenScale = 1.0;
      stack().clear();
    });
    return true;
  }();
  (void)registered;
}

}  // namespace

double mainScreenScale() { return gScreenScale; }

void setMainScreenScale(double scale) {
  registerContextReset();
  // A scale of zero or below is ignored, and the previous value is kept.
  if (scale > 0) gScreenScale = scale;
}

void GraphicsBeginImageContextWithOptions(cg::Size size, bool opaque, double scale) {
  auto context =
      cg::Context::createImageContext(size, opaque, scale > 0 ? scale : mainScreenScale());
  // When no context can be created, nothing is pushed, so a following end call pops nothing
  // either.
  if (context) stack().push_back({std::move(context), true});
}

void GraphicsBeginImageContext(cg::Size size) {
  GraphicsBeginImageContextWithOptions(size, false, 1);
}

std::shared_ptr<Image> GraphicsGetImageFromCurrentImageContext() {
  if (stack().empty() || !stack().back().imageContext) return nullptr;
  const auto& context = stack().back().context;
  return Image::imageWithCGImage(context->makeImage(), context->scale());
}

void GraphicsEndImageContext() {
  if (!stack().empty() && stack().back().imageContext) stack().pop_back();
}

std::shared_ptr<cg::Context> GraphicsGetCurrentContext() {
  return stack().empty() ? nullptr : stack().back().context;
}

void GraphicsPushContext(std::shared_ptr<cg::Context> context) {
  if (context) stack().push_back({std::move(context), false});
}

void GraphicsPopContext() {
  if (!stack().empty() && !stack().back().imageContext) stack().pop_back();
}

}  // namespace ui
