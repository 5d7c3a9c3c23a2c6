// Stored edit data and the coach-mark file come from disk: sticker-item archives are decoded
// and rendered, tips files read and counted. The first byte picks which.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "platform/graphics/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ns::Data bytes(data + 1, data + size);
  if (data[0] % 2 == 0) {
    if (auto item = MZStickerItem::unarchive(bytes)) {
      (*item)->displayImage();
      (*item)->displayImageAtTime(0.5);
    }
    return 0;
  }
  static const std::filesystem::path caches =
      std::filesystem::temp_directory_path() / ("sticker_archive_fuzz." + std::to_string(getpid()));
  std::filesystem::create_directories(caches / "MZTipsGuideManager");
  std::ofstream(caches / "MZTipsGuideManager" / "MZTipsGuide.plist", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  MZTipsGuideManager manager(caches);
  manager.writeClass("MZStickerView", {}, {"tip"}, 1);
  (void)manager.isValidWithClass("MZStickerView", {}, {"tip"});
  return 0;
}
