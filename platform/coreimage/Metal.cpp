/*
 * Backs textures with bitmaps; committing a buffer presents its drawables.
 */
#include "platform/coreimage/Metal.h"

#include "platform/coreimage/Renderers.h"
#include "platform/graphics/Context.h"

namespace mtl {

int Texture::width() const { return bitmap_ ? bitmap_->width() : 0; }
int Texture::height() const { return bitmap_ ? bitmap_->height() : 0; }

void CommandBuffer::commit() {
  // A second commit does nothing; the drawables are presented in the order queued, then released.
  if (committed_) return;
  committed_ = true;
  for (auto& drawable : drawables_) drawable->present();
  drawables_.clear();
}

std::shared_ptr<Device> CreateSystemDefaultDevice() {
  // Checked on every call, so switching Metal off hides even the device already made.
  if (!ci::availableRenderers().metal) return nullptr;
  static std::shared_ptr<Device> device = std::make_shared<Device>("CPU stand-in");
  return device;
}

}  // namespace mtl
