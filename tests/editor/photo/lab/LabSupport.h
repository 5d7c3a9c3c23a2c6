#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"

class MZPhotoEdit;
class PGGalleryOption;
namespace omvi::core {
class CoreApp;
}  // namespace omvi::core

// What the photo lab sets up for its stages, and the files it writes for the page at app-relative
// paths.
namespace photo_lab {

// The picker manager's option as the gallery leaves it: a crop size [W, H] and the resize flag.
std::shared_ptr<PGGalleryOption> setPickerOption(const std::optional<std::vector<double>>& cropSize,
                                                 bool resize);

// Writes `data` to the app path `target`, making its folder; false when it is not writable.
bool writeTo(const std::string& target, const std::vector<std::uint8_t>& data,
             const std::shared_ptr<omvi::core::CoreApp>& app);
bool writablePath(const Json& target, const std::shared_ptr<omvi::core::CoreApp>& app);

// An edit result as files: "<base>.preview.png", "<base>.poster.png" and its data, "<base>.gif"
// when it is a GIF, else "<base>.jpg".
struct EditFiles {
  std::string preview, poster, data, type;
};
std::optional<EditFiles> writeEdit(const MZPhotoEdit& edit, const std::string& base,
                                   const std::shared_ptr<omvi::core::CoreApp>& app);

}  // namespace photo_lab
