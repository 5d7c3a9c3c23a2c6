#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ns {
class Bundle;
}
namespace ui {
class Image;
}

// The editing resource bundle and texts, `NSBundle(VexlorEditing)`. Any thread.
namespace VexlorEditing {

// "QNMediaEditingController.bundle" of the app bundle, kept once found; nullptr while missing.
std::shared_ptr<ns::Bundle> MZ_mediaEditingBundle();
// What makes the bundle's files, run once when the bundle is first looked for: a launch that never
// edits draws none of them.
void setMediaEditingBundleInstaller(std::function<void()> install);
// "<base>@2x.<type>", then "<base>.<type>" in `directory` of the editing bundle (type: the
// name's extension, "png" without one, none for an empty name), then the app bundle's image of
// the whole name.
std::shared_ptr<ui::Image> MZME_imageNamed(const std::string& name,
                                           const std::string& directory = {});
std::shared_ptr<ui::Image> MZME_stickersImageNamed(const std::string& name);
std::shared_ptr<ui::Image> MZME_audioTrackImageNamed(const std::string& name);
std::shared_ptr<ui::Image> MZME_brushImageNamed(const std::string& name);
std::optional<std::string> MZME_stickersPath();
// The user text of the key from the runtime; `value` has no effect.
std::string MZME_localizedStringForKey(const std::string& key, const std::string& value = {});

}  // namespace VexlorEditing
