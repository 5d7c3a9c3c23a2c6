// A bitmap's `load` and `save` as one command, for whole-process comparisons (time and memory):
//   nativeobj_bitmap INPUT OUTPUT [QUALITY]   read and decode INPUT, write OUTPUT as JPEG
//                                             (QUALITY percent, 80), as the plug-in does
//   nativeobj_bitmap --make-input OUTPUT      write the 4000x3000 test photo
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "platform/foundation/FileManager.h"
#include "plugins/nativeobj/BitmapCodec.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--make-input") {
    auto data = graphics_bench::makePhotoJpeg(4000, 3000);
    return ns::FileManager::writeData(data, argv[2], true) ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT [QUALITY] | --make-input OUTPUT\n", argv[0]);
    return 2;
  }
  const double quality = (argc > 3 ? std::atoi(argv[3]) : 80) / 100.0;
  auto loaded = bitmap_codec::readImageFile(argv[1]);
  if (loaded.code != 0) return 1;
  auto data = bitmap_codec::encode(*loaded.image, false, quality, std::nullopt);
  return data && ns::FileManager::writeData(*data, argv[2], true) ? 0 : 1;
}
