#pragma once

#include <filesystem>

namespace app {

// The app's editing resources, made by the project: "QNMediaEditingController.bundle" in the app
// bundle (the editors' images as simple drawn shapes with their "@2x" forms, sample stickers in
// "stickers", one "@2x" file each, the folders "AudioTrack" and "brush") and the editors' English
// user texts (with the picker's one key that is not its English text). Writes only what is missing,
// so a resource someone put there stays. Any thread, one at a time.
void installEditingResources(const std::filesystem::path& appBundle);
// The two halves: the drawn images of the bundle, and the texts.
void installEditingImages(const std::filesystem::path& appBundle);
void installEditingTexts(const std::filesystem::path& appBundle);

}  // namespace app
