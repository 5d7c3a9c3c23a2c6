/*
 * Builds the edit's derived results from the preview image, once, at construction. It makes a
 * poster scaled to fit a square of at most 160 points and encoded bytes: a GIF for a framed image,
 * a JPEG otherwise. Without a preview image, the poster and the data stay empty.
 */
#include "picker/MZPhotoEdit.h"

#include <algorithm>

#include "picker/MZBlurryBrush.h"
#include "picker/MZImageEncoding.h"
#include "platform/graphics/UIImage.h"

namespace {

constexpr double kPosterSide = 160;

}  // namespace

MZPhotoEdit::MZPhotoEdit(std::shared_ptr<ui::Image> editImage,
                         std::shared_ptr<ui::Image> previewImage, Durations durations,
                         EditData data)
    : editPreviewImage_(std::move(previewImage)), durations_(std::move(durations)) {
  if (const auto& p = editPreviewImage_) {
    namespace B = UIImage_MZBlurryBrush;
    cg::Size size = p->size();
    // The square side is the smallest of 160, the width and the height; for example, 120x90 gives
    // 90.
    double m = std::min({kPosterSide, size.width, size.height});
    cg::Size posterSize = B::MZME_scaleImageSizeBySize(size, {m, m}, true);
    const auto& frames = p->images();
    if (!frames.empty()) {
      editPosterImage_ = B::MZME_scaleToFitSize(frames.front(), posterSize);
      // Durations are used only when their count matches the frames; otherwise the image's own
      // duration is spread evenly, looping forever.
      editPreviewData_ = durations_ && durations_->size() == frames.size()
                             ? MZAnimatedGIFRepresentationWithDurations(p, *durations_, 0)
                             : MZAnimatedGIFRepresentation(p);
    } else {
      editPosterImage_ = B::MZME_scaleToFitSize(p, posterSize);
      editPreviewData_ = MZImageJPEGRepresentation(p);
    }
  }
  // The source image and the edit data are stored whether or not there is a preview.
  editImage_ = std::move(editImage);
  editData_ = std::move(data);
}
