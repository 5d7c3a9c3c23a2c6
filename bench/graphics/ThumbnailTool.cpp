// The benchmark job as one command, for whole-process comparisons (time and peak memory):
//   graphics_thumbnail INPUT.jpg OUTPUT.jpg [WIDTH]   downscale to WIDTH (1080) wide, JPEG 0.8
//   graphics_thumbnail --make-input OUTPUT.jpg        write the 4000x3000 test photo
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "platform/graphics/ImageSource.h"

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--make-input") {
    return write(argv[2], graphics_bench::makePhotoJpeg(4000, 3000)) ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT [WIDTH] | --make-input OUTPUT\n", argv[0]);
    return 2;
  }
  int width = argc > 3 ? std::atoi(argv[3]) : 1080;
  auto source = cg::ImageSource::createWithFile(argv[1]);
  if (!source) return 1;
  auto props = source->propertiesAtIndex(0);
  // The longer side for a thumbnail that is `width` wide.
  long longSide = props.pixelWidth >= props.pixelHeight
                      ? width
                      : static_cast<long>(width) * props.pixelHeight / props.pixelWidth;
  auto thumb = source->createThumbnailAtIndex(0, {static_cast<int>(longSide), false});
  if (!thumb) return 1;
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(thumb, {0.8, 0, 1});
  auto out = dest->finalize();
  return out && write(argv[2], *out) ? 0 : 1;
}
