#pragma once

#include <memory>

#include "platform/graphics/Size.h"

namespace ui {
class Image;
}

namespace mp {

// The cover image of what plays, for the now-playing display (the device's
// MPMediaItemArtwork). Immutable; any thread.
class MediaItemArtwork {
 public:
  explicit MediaItemArtwork(std::shared_ptr<ui::Image> image);

  // The image at its own size.
  std::shared_ptr<ui::Image> image() const { return image_; }
  cg::Size bounds() const;

 private:
  std::shared_ptr<ui::Image> image_;
};

}  // namespace mp
