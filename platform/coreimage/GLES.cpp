/*
 * Creates OpenGL ES contexts only when the filter engine offers that renderer, and keeps each
 * thread's current context in a thread-local slot.
 */
#include "platform/coreimage/GLES.h"

#include "platform/coreimage/Renderers.h"

namespace gles {
namespace {

thread_local std::shared_ptr<Context> t_current;

}  // namespace

std::shared_ptr<Context> Context::create(RenderingAPI api, std::shared_ptr<Sharegroup> sharegroup) {
  if (!ci::availableRenderers().eagl) return nullptr;
  // Only create calls the constructor, and it gives a context made without a sharegroup a new one
  // of its own, so sharegroup() is never null.
  if (!sharegroup) sharegroup = std::make_shared<Sharegroup>();
  return std::shared_ptr<Context>(new Context(api, std::move(sharegroup)));
}

std::shared_ptr<Context> Context::currentContext() { return t_current; }

bool Context::setCurrentContext(std::shared_ptr<Context> context) {
  // The slot holds a reference, which keeps the context alive until this thread replaces it. The
  // call always returns true.
  t_current = std::move(context);
  return true;
}

}  // namespace gles
