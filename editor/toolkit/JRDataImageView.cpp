/*
 * Decodes image data on the shared sticker queue and applies the result on the main queue, guarded
 * by a generation counter. Every request and every direct image set bumps the counter. A decode
 * whose captured number no longer matches is dropped.
 */
#include "editor/toolkit/JRDataImageView.h"

#include "editor/toolkit/CompressDecodedImage.h"
#include "editor/toolkit/JRConfigTool.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

void JRDataImageView::jr_setImage(std::shared_ptr<ui::Image> image) {
  // Bumping here invalidates decodes still running.
  ++generation_;
  setImage(std::move(image));
}

void JRDataImageView::jr_dataForImage(std::shared_ptr<const ns::Data> data) {
  if (!data) {
    jr_setImage(nullptr);
    return;
  }
  auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(*data));
  // Data with no image returns before the bump, so an earlier decode may still land.
  if (!source || source->count() == 0) return;
  // Size and mode are read here on the main thread, because the decode runs on another queue.
  const cg::Size size = frame().size;
  const auto mode = static_cast<unsigned long>(contentMode());
  std::weak_ptr<JRDataImageView> weak =
      std::static_pointer_cast<JRDataImageView>(shared_from_this());
  // Example: a request takes 1, a newer one takes 2; when the first decode finishes, 1 ≠ 2 and it
  // is dropped.
  const unsigned long generation = ++generation_;
  JRConfigTool::shareInstance()->concurrentQueue()->async([weak, data, size, mode, generation] {
    auto image = CompressDecodedImage::dataDecodedImageWithSize(*data, size, mode);
    dispatch::MainQueue::shared()->async([weak, image, generation] {
      auto view = weak.lock();
      if (view && view->generation_ == generation) view->setImage(image);
    });
  });
}
