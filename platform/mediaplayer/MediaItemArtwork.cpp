/*
 * Gives the artwork's bounds as its image's size, or a default size for a null image.
 */
#include "platform/mediaplayer/MediaItemArtwork.h"

#include "platform/graphics/UIImage.h"

namespace mp {

MediaItemArtwork::MediaItemArtwork(std::shared_ptr<ui::Image> image) : image_(std::move(image)) {}

cg::Size MediaItemArtwork::bounds() const { return image_ ? image_->size() : cg::Size{}; }

}  // namespace mp
