#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZEditingProtocol.h"
#include "platform/uikit/View.h"

class MZDataFilterImageView;
class MZDrawView;
class MZStickerView;

// The content the clipping view zooms, scrolls and turns: the picture through its filter with
// the mosaic, drawing and sticker layers stacked over it, all of the view's size. Bound to its
// layers, so the editing calls that reach it act on them. Main thread.
class MZZoomingView : public ui::View, public MZEditingProtocol {
 public:
  explicit MZZoomingView(const cg::Rect& frame = {});
  ~MZZoomingView() override;

  std::shared_ptr<MZDataFilterImageView> imageView() const { return imageView_.lock(); }
  std::shared_ptr<MZStickerView> stickerView() const { return stickerView_.lock(); }
  std::shared_ptr<MZDrawView> drawView() const { return drawView_.lock(); }
  std::shared_ptr<MZDrawView> splashView() const { return splashView_.lock(); }
  const std::shared_ptr<ui::Image>& image() const { return image_; }
  void setImage(const std::shared_ptr<ui::Image>& image) { setImage(image, std::nullopt); }
  void setImage(const std::shared_ptr<ui::Image>& image,
                std::optional<std::vector<double>> durations);

  // Asked when a sticker drag ends whether the sticker glides back to the middle.
  const std::function<bool(cg::Rect)>& moveCenter() const { return moveCenter_; }
  void setMoveCenter(std::function<bool(cg::Rect)> block);

  // The drawing, mosaic and stickers inside `rect` (own coordinates) as one picture, turned by
  // `radians`; nothing when no layer holds anything.
  std::shared_ptr<ui::Image> editOtherImagesInRect(const cg::Rect& rect, double radians);

  // Whether the drawing, mosaic or sticker layer holds anything.
  bool hasLayerContent() const;
  // Those layers inside `rect` (own coordinates) drawn straight into a bitmap of `size` points
  // at `scale`, unturned: the render draws them once at the picture's own resolution. Nothing
  // when the bitmap cannot be made.
  std::shared_ptr<ui::Image> renderLayersInRect(const cg::Rect& rect, cg::Size size, double scale);

  std::optional<omvi::editor::EditDictionary> photoEditData() const override;
  void setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) override;

  void layoutSubviews() override;

 private:
  std::weak_ptr<MZDataFilterImageView> imageView_;
  std::weak_ptr<MZDrawView> drawView_;
  std::weak_ptr<MZStickerView> stickerView_;
  std::weak_ptr<MZDrawView> splashView_;
  std::shared_ptr<ui::Image> image_;
  std::function<bool(cg::Rect)> moveCenter_;
};
