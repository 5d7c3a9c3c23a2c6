#pragma once

#include <memory>
#include <string>

namespace ns {
class Bundle;
}
namespace ui {
class Image;
}

// The picker's resources: its bundle "QNKVImagePickerController.bundle" (images as "@2x" PNGs and
// the language folders) and its texts, which come from the runtime. Any thread.
namespace omvi::picker::Bundle {

// The picker bundle in the bundle that holds the picker's code (the app's, else the folder of
// the running program); nullptr when missing.
std::shared_ptr<ns::Bundle> qnkv_imagePickerBundle();
// The runtime's user text for the English key.
std::string qnkv_localizedStringForKey(const std::string& key);
// The picker bundle's name + "@2x.png", else the application's image of that name; nullptr when
// neither exists.
std::shared_ptr<ui::Image> imageNamedFromMyBundle(const std::string& name);
// The application's image: name@2x.png, name@3x.png or name.png (or the name with its own
// extension) in the main bundle; nullptr when none decodes.
std::shared_ptr<ui::Image> applicationImageNamed(const std::string& name);

}  // namespace omvi::picker::Bundle
