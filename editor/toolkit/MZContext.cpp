/*
 * Builds filter-engine contexts for each drawing backend, with colour management off in all of
 * them. contextWithType dispatches on the type and resolves Auto through suggestedContextType.
 * Each init stores the backend object next to the filter context and records the type. OpenGL ES
 * contexts made here without a caller's context share one lazily made sharegroup, which a process
 * reset drops.
 */
#include "editor/toolkit/MZContext.h"

#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/GLES.h"
#include "platform/coreimage/Metal.h"
#include "platform/coreimage/Renderers.h"
#include "platform/foundation/Exception.h"

namespace {

// Every OpenGL ES context made here shares one group.
std::shared_ptr<gles::Sharegroup> sharedSharegroup() {
  // The mutex guards the group, both between callers and against the reset hook.
  static base::Mutex mutex;
  static std::shared_ptr<gles::Sharegroup> group;
  static std::once_flag hook;
  std::call_once(hook, [] {
    base::ProcessState::addResetHook("MZContext.sharegroup", [] {
      base::MutexLock lock(mutex);
      group.reset();
    });
  });
  base::MutexLock lock(mutex);
  if (!group) {
    group = std::make_shared<gles::Sharegroup>();
    group->setDebugLabel("MZContext");
  }
  return group;
}

// Colour management off in every context.
ci::ContextOptions options(bool softwareRenderer) {
  return {.useSoftwareRenderer = softwareRenderer, .colorManagement = false};
}

}  // namespace

MZContextType MZContext::suggestedContextType() {
  // Metal is never suggested and is made only when asked for by type. OpenGL ES is tried first,
  // then Core Graphics.
  if (supportsType(MZContextTypeEAGL)) return MZContextTypeEAGL;
  if (supportsType(MZContextTypeCoreGraphics)) return MZContextTypeCoreGraphics;
  return MZContextTypeDefault;
}

bool MZContext::supportsType(long type) {
  ci::Renderers renderers = ci::availableRenderers();
  switch (type) {
    case MZContextTypeMetal:
      // Metal needs both the renderer and a system device.
      return renderers.metal && mtl::CreateSystemDefaultDevice() != nullptr;
    case MZContextTypeCoreGraphics:
      return renderers.cgContext;
    case MZContextTypeEAGL:
      return renderers.eagl;
    case MZContextTypeAuto:
    case MZContextTypeLargeImage:
    case MZContextTypeDefault:
      // These types need no renderer check.
      return true;
    default:
      return false;
  }
}

std::shared_ptr<MZContext> MZContext::contextWithType(long type, const MZContextOptions& options) {
  switch (type) {
    case MZContextTypeAuto:
      return contextWithType(suggestedContextType(), options);
    case MZContextTypeMetal: {
      // A device supplied in the options takes precedence over the system default.
      auto device = options.MTLDevice ? options.MTLDevice : mtl::CreateSystemDefaultDevice();
      if (!device) {
        throw ns::Exception("Metal Error", "Metal is available on iOS 8 and A7 chips. Or higher.");
      }
      return initWithMTLDevice(device);
    }
    case MZContextTypeCoreGraphics:
      // A Core Graphics context cannot be made without a target, so the target must come from the
      // options.
      if (!options.CGContext) {
        throw ns::Exception("MissingCGContext",
                            "MZContextTypeCoreGraphics needs to have a CGContext attached to the "
                            "MZContextOptionsCGContextKey in the options");
      }
      return initWithCGContextRef(options.CGContext);
    case MZContextTypeEAGL: {
      auto eagl = options.EAGLContext
                      ? options.EAGLContext
                      : gles::Context::create(gles::RenderingAPI::OpenGLES2, sharedSharegroup());
      return initWithEAGLContext(eagl);
    }
    case MZContextTypeLargeImage:
      return initWithLargeImage();
    case MZContextTypeDefault:
      // Default is not forced onto the software renderer, because it passes false.
      return initWithSoftwareRenderer(false);
    default:
      // An unknown type throws instead of falling back to a default.
      throw ns::Exception("InvalidContextType", "Invalid context type " + std::to_string(type));
  }
}

std::shared_ptr<MZContext> MZContext::initWithSoftwareRenderer(bool softwareRenderer) {
  // The constructor is private, so make_shared cannot reach it and the object is made with new
  // inside the member.
  std::shared_ptr<MZContext> context(new MZContext());
  context->CIContext_ = ci::Context::contextWithOptions(options(softwareRenderer));
  context->type_ = MZContextTypeDefault;
  return context;
}

std::shared_ptr<MZContext> MZContext::initWithCGContextRef(std::shared_ptr<cg::Context> cgContext) {
  std::shared_ptr<MZContext> context(new MZContext());
  context->CIContext_ = ci::Context::contextWithCGContext(cgContext, options(false));
  context->CGContext_ = std::move(cgContext);
  context->type_ = MZContextTypeCoreGraphics;
  return context;
}

std::shared_ptr<MZContext> MZContext::initWithEAGLContext(std::shared_ptr<gles::Context> eagl) {
  std::shared_ptr<MZContext> context(new MZContext());
  context->CIContext_ = ci::Context::contextWithEAGLContext(eagl, options(false));
  context->EAGLContext_ = std::move(eagl);
  context->type_ = MZContextTypeEAGL;
  return context;
}

std::shared_ptr<MZContext> MZContext::initWithMTLDevice(std::shared_ptr<mtl::Device> device) {
  std::shared_ptr<MZContext> context(new MZContext());
  context->CIContext_ = ci::Context::contextWithMTLDevice(device, options(false));
  context->MTLDevice_ = std::move(device);
  context->type_ = MZContextTypeMetal;
  return context;
}

std::shared_ptr<MZContext> MZContext::initWithLargeImage() {
  // LargeImage is a Default context with only its type label changed.
  auto context = initWithSoftwareRenderer(false);
  context->type_ = MZContextTypeLargeImage;
  return context;
}

MZContext::~MZContext() {
  // This clears the current OpenGL ES context, whichever context is current at the time.
  if (EAGLContext_) gles::Context::setCurrentContext(nullptr);
}
