#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cg {
class Context;
}

// The Metal stand-in: no GPU; a texture is a CPU bitmap the filter engine renders into.
namespace mtl {

// A drawable's pixels. One thread at a time.
class Texture {
 public:
  explicit Texture(std::shared_ptr<cg::Context> bitmap) : bitmap_(std::move(bitmap)) {}
  int width() const;
  int height() const;
  const std::shared_ptr<cg::Context>& bitmap() const { return bitmap_; }

 private:
  std::shared_ptr<cg::Context> bitmap_;
};

// Something a command buffer shows once it is committed.
class Drawable {
 public:
  virtual ~Drawable() = default;
  virtual void present() = 0;
};

// Work committed in order; the CPU stand-in has done the work by the time it is encoded, so
// committing presents what was scheduled.
class CommandBuffer {
 public:
  void presentDrawable(std::shared_ptr<Drawable> drawable) {
    drawables_.push_back(std::move(drawable));
  }
  void commit();
  bool isCommitted() const { return committed_; }

 private:
  std::vector<std::shared_ptr<Drawable>> drawables_;
  bool committed_ = false;
};

class CommandQueue {
 public:
  std::shared_ptr<CommandBuffer> commandBuffer() { return std::make_shared<CommandBuffer>(); }
};

class Device {
 public:
  explicit Device(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::shared_ptr<CommandQueue> newCommandQueue() { return std::make_shared<CommandQueue>(); }

 private:
  std::string name_;
};

// The system's device; nullptr when the filter engine offers no Metal.
std::shared_ptr<Device> CreateSystemDefaultDevice();

}  // namespace mtl
