#pragma once

#include <memory>

#include "platform/foundation/Data.h"
#include "platform/uikit/ImageView.h"

// An image view that shows encoded image data, decoded off the main thread on the sticker
// queue at the view's size. Only the latest request shows: a decoding that finishes after a
// newer request (or a picture set with jr_setImage) is dropped, so a reused cell never shows
// its previous sticker. Main thread.
class JRDataImageView : public ui::ImageView {
 public:
  using ui::ImageView::ImageView;

  // nullptr clears the image; data that holds no image leaves it as it is.
  void jr_dataForImage(std::shared_ptr<const ns::Data> data);
  // Shows `image` at once, dropping decodings under way.
  void jr_setImage(std::shared_ptr<ui::Image> image);

 private:
  unsigned long generation_ = 0;
};
