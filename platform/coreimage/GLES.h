#pragma once

#include <memory>
#include <string>

namespace cg {
class Context;
}

// The OpenGL ES context stand-in: no GPU; what a view binds for drawing is a CPU bitmap that the
// filter engine renders into.
namespace gles {

enum class RenderingAPI { OpenGLES1 = 1, OpenGLES2 = 2, OpenGLES3 = 3 };

// Objects shared between contexts. Any thread.
class Sharegroup {
 public:
  const std::string& debugLabel() const { return debugLabel_; }
  void setDebugLabel(std::string label) { debugLabel_ = std::move(label); }

 private:
  std::string debugLabel_;
};

// One thread at a time, like the device's.
class Context {
 public:
  // nullptr when the filter engine offers no OpenGL ES.
  static std::shared_ptr<Context> create(RenderingAPI api,
                                         std::shared_ptr<Sharegroup> sharegroup = nullptr);
  // The calling thread's current context.
  static std::shared_ptr<Context> currentContext();
  static bool setCurrentContext(std::shared_ptr<Context> context);

  RenderingAPI API() const { return api_; }
  const std::shared_ptr<Sharegroup>& sharegroup() const { return sharegroup_; }

  // The framebuffer drawing goes to (a view binds its drawable); nullptr when none is bound.
  const std::shared_ptr<cg::Context>& boundFramebuffer() const { return framebuffer_; }
  void bindFramebuffer(std::shared_ptr<cg::Context> framebuffer) {
    framebuffer_ = std::move(framebuffer);
  }

 private:
  Context(RenderingAPI api, std::shared_ptr<Sharegroup> sharegroup)
      : api_(api), sharegroup_(std::move(sharegroup)) {}

  RenderingAPI api_;
  std::shared_ptr<Sharegroup> sharegroup_;
  std::shared_ptr<cg::Context> framebuffer_;
};

}  // namespace gles
