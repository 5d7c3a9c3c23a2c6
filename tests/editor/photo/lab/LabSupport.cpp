/*
 * Sets up what the photo lab's stages share and writes its result files. setPickerOption puts a
 * new gallery option on the picker manager's singleton. writeTo and writablePath turn an
 * app-relative target into an absolute path and check it against the sandbox's write rules, so a
 * target that does not resolve counts as not writable. writeEdit turns an edit result into three
 * files, each written through writeTo.
 */
#include "tests/editor/photo/lab/LabSupport.h"

#include <filesystem>

#include "picker/MZPhotoEdit.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/PTPathUtil.h"

namespace photo_lab {

std::shared_ptr<PGGalleryOption> setPickerOption(const std::optional<std::vector<double>>& cropSize,
                                                 bool resize) {
  auto option = std::make_shared<PGGalleryOption>();
  // Without a crop size only the resize flag is set, and the option's crop fields keep their
  // defaults.
  if (cropSize) {
    option->setCrop(Json{{"width", (*cropSize)[0]}, {"height", (*cropSize)[1]}});
    // cropSizeOf only lets through whole numbers from 1 to 2147483647, and such values pass the
    // int cast unchanged.
    option->setCropWidth(static_cast<int>((*cropSize)[0]));
    option->setCropHeight(static_cast<int>((*cropSize)[1]));
  }
  option->setResize(resize);
  // This replaces the manager's option, so any stage that reads it later sees this crop and resize
  // until the next call.
  QNKVImageManager::manager()->option = option;
  return option;
}

bool writeTo(const std::string& target, const std::vector<std::uint8_t>& data,
             const std::shared_ptr<omvi::core::CoreApp>& app) {
  auto path = PTPathUtil::absolutePath(target, app);
  if (!path || !PTPathUtil::allowsWritePath(*path, app)) return false;
  // The parent folder is made first, so a target inside a folder that does not exist yet can still
  // be written.
  PTPathUtil::ensureDirExist(std::filesystem::path(*path).parent_path().string());
  return ns::FileManager::writeData(data, *path, true).ok();
}

bool writablePath(const Json& target, const std::shared_ptr<omvi::core::CoreApp>& app) {
  if (!target.is_string()) return false;
  auto path = PTPathUtil::absolutePath(target.get<std::string>(), app);
  return path && PTPathUtil::allowsWritePath(*path, app);
}

std::optional<EditFiles> writeEdit(const MZPhotoEdit& edit, const std::string& base,
                                   const std::shared_ptr<omvi::core::CoreApp>& app) {
  // All three parts must be present; if any is missing, the result is nothing and no file is
  // written.
  if (!edit.editPreviewImage() || !edit.editPosterImage() || !edit.editPreviewData())
    return std::nullopt;
  auto preview = ui::ImagePNGRepresentation(*edit.editPreviewImage());
  auto poster = ui::ImagePNGRepresentation(*edit.editPosterImage());
  const auto& bytes = *edit.editPreviewData();
  auto kind = cg::ImageSource::createWithData(std::span<const std::uint8_t>(bytes));
  // The type comes from the data's own bytes and is left empty when they cannot be read as an
  // image.
  EditFiles files{base + ".preview.png", base + ".poster.png", "",
                  kind ? std::string(kind->type()) : ""};
  files.data = base + (files.type == "com.compuserve.gif" ? ".gif" : ".jpg");
  // The files are written in this order: preview, poster, data. The chain stops at the first
  // failure, so files written before it stay on disk even though nothing is returned.
  if (!preview || !poster || !writeTo(files.preview, *preview, app) ||
      !writeTo(files.poster, *poster, app) || !writeTo(files.data, bytes, app))
    return std::nullopt;
  return files;
}

}  // namespace photo_lab
