#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace omvi::editor {
class EditDictionary;
}  // namespace omvi::editor
namespace ui {
class Image;
}

// The result of a photo edit: the source picture, the rendered one, a poster whose shorter side
// is at most 160 points, the rendered picture encoded (GIF when animated, JPEG otherwise), the
// frame durations and the editor's edit data, which only the editor reads. Built off the main
// thread (it encodes the whole picture); immutable afterwards, so any thread may read it.
class MZPhotoEdit {
 public:
  using Durations = std::optional<std::vector<double>>;
  using EditData = std::shared_ptr<const omvi::editor::EditDictionary>;

  MZPhotoEdit(std::shared_ptr<ui::Image> editImage, std::shared_ptr<ui::Image> previewImage,
              EditData data)
      : MZPhotoEdit(std::move(editImage), std::move(previewImage), std::nullopt, std::move(data)) {}
  MZPhotoEdit(std::shared_ptr<ui::Image> editImage, std::shared_ptr<ui::Image> previewImage,
              Durations durations, EditData data);
  virtual ~MZPhotoEdit() = default;

  const std::shared_ptr<ui::Image>& editPosterImage() const { return editPosterImage_; }
  const std::shared_ptr<ui::Image>& editPreviewImage() const { return editPreviewImage_; }
  // Nothing when encoding failed.
  const std::optional<std::vector<std::uint8_t>>& editPreviewData() const {
    return editPreviewData_;
  }
  const Durations& durations() const { return durations_; }
  const std::shared_ptr<ui::Image>& editImage() const { return editImage_; }
  const EditData& editData() const { return editData_; }

 private:
  std::shared_ptr<ui::Image> editPosterImage_;
  std::shared_ptr<ui::Image> editPreviewImage_;
  std::optional<std::vector<std::uint8_t>> editPreviewData_;
  Durations durations_;
  std::shared_ptr<ui::Image> editImage_;
  EditData editData_;
};
