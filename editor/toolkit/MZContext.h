#pragma once

#include <memory>

namespace ci {
class Context;
}
namespace cg {
class Context;
}
namespace gles {
class Context;
}
namespace mtl {
class Device;
}

enum MZContextType : long {
  MZContextTypeAuto = 0,
  MZContextTypeMetal = 1,
  MZContextTypeCoreGraphics = 2,
  MZContextTypeEAGL = 3,
  MZContextTypeLargeImage = 4,
  MZContextTypeDefault = 5,
};

inline constexpr const char* MZContextOptionsCGContextKey = "CGContext";

// The options of contextWithType, one field per key ("CGContext", "EAGLContext", "MTLDevice").
struct MZContextOptions {
  std::shared_ptr<cg::Context> CGContext;
  std::shared_ptr<gles::Context> EAGLContext;
  std::shared_ptr<mtl::Device> MTLDevice;
};

// A filter-engine context bound to one way of drawing, with what that way needs. Made on any
// thread; used by one view or by the filters' shared rendering.
class MZContext {
 public:
  static MZContextType suggestedContextType();
  static bool supportsType(long type);
  // Throws ns::Exception ("Metal Error", "MissingCGContext", "InvalidContextType") for a context
  // that cannot be made.
  static std::shared_ptr<MZContext> contextWithType(long type,
                                                    const MZContextOptions& options = {});

  static std::shared_ptr<MZContext> initWithSoftwareRenderer(bool softwareRenderer);
  static std::shared_ptr<MZContext> initWithCGContextRef(std::shared_ptr<cg::Context> context);
  static std::shared_ptr<MZContext> initWithEAGLContext(std::shared_ptr<gles::Context> context);
  static std::shared_ptr<MZContext> initWithMTLDevice(std::shared_ptr<mtl::Device> device);
  static std::shared_ptr<MZContext> initWithLargeImage();

  ~MZContext();
  MZContext(const MZContext&) = delete;
  MZContext& operator=(const MZContext&) = delete;

  const std::shared_ptr<ci::Context>& CIContext() const { return CIContext_; }
  MZContextType type() const { return type_; }
  const std::shared_ptr<gles::Context>& EAGLContext() const { return EAGLContext_; }
  const std::shared_ptr<mtl::Device>& MTLDevice() const { return MTLDevice_; }
  cg::Context* CGContext() const { return CGContext_.get(); }

 private:
  MZContext() = default;

  std::shared_ptr<ci::Context> CIContext_;
  MZContextType type_ = MZContextTypeDefault;
  std::shared_ptr<gles::Context> EAGLContext_;
  std::shared_ptr<mtl::Device> MTLDevice_;
  std::shared_ptr<cg::Context> CGContext_;
};
