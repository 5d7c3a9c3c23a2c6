// One filter job as a command, for whole-process timing beside vips:
//   coreimage_filter INPUT.jpg OUTPUT.jpg FILTER   decode, filter (an engine filter name), JPEG 0.9
//                                                  (PNG when OUTPUT ends in ".png")
//   coreimage_filter --make-input OUTPUT.jpg       write the 4000x3000 test photo
//   coreimage_filter --lut FILTER OUTPUT.png       the filter's curve as a 256x1 lookup image
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Filter.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

namespace {

// Returns true only when the stream is still good after the write, so a file that could not be
// opened or a short write both come back as false.
bool write(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Yields nullptr when no filter has this name; otherwise the filter starts from its default
// parameters, takes the image as input and is rendered over the whole extent of its output.
cg::ImageRef filtered(const cg::ImageRef& image, const std::string& name) {
  auto filter = ci::Filter::filterWithName(name);
  if (!filter) return nullptr;
  filter->setDefaults();
  filter->setValue(ci::Image::imageWithCGImage(image), ci::kCIInputImageKey);
  auto out = filter->outputImage();
  return ci::Context::contextWithOptions()->createCGImage(out, out->extent());
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly three arguments are needed here, so extra words after the output path fall through to
  // the other branches.
  if (argc == 3 && std::string(argv[1]) == "--make-input") {
    return write(argv[2], graphics_bench::makePhotoJpeg(4000, 3000)) ? 0 : 1;
  }
  if (argc == 4 && std::string(argv[1]) == "--lut") {
    std::vector<std::uint32_t> ramp(256);
    // Each entry holds the grey v in all three colour bytes under an opaque top byte, e.g. v = 128
    // gives 0xFF808080, so the filtered row reads as the filter's response to every input level.
    for (std::uint32_t v = 0; v < 256; ++v) ramp[v] = 0xFF000000u | (v << 16) | (v << 8) | v;
    // One row of 256 pixels at 4 bytes each, hence the row stride of 1024.
    auto lut = filtered(
        cg::Image::createWithPixels(256, 1, reinterpret_cast<const std::uint8_t*>(ramp.data()),
                                    1024, cg::ImageAlphaInfo::NoneSkipFirst),
        argv[2]);
    auto dest = cg::ImageDestination::create("public.png", 1);
    if (!lut || !dest) return 1;
    dest->addImage(lut);
    auto out = dest->finalize();
    return out && write(argv[3], *out) ? 0 : 1;
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: %s INPUT OUTPUT FILTER | --make-input OUTPUT | --lut FILTER OUTPUT\n",
                 argv[0]);
    return 2;
  }
  auto source = cg::ImageSource::createWithFile(argv[1]);
  auto image = source ? source->createImageAtIndex(0) : nullptr;
  auto result = image ? filtered(image, argv[3]) : nullptr;
  if (!result) return 1;
  const std::string output = argv[2];
  // The name must be longer than the suffix: "out.png" (7 characters) matches, while a bare ".png"
  // is written as JPEG.
  const bool png = output.size() > 4 && output.compare(output.size() - 4, 4, ".png") == 0;
  auto dest = cg::ImageDestination::create(png ? "public.png" : "public.jpeg", 1);
  // The same options go with both formats, quality 0.9 among them.
  dest->addImage(result, {0.9, 0, 1});
  auto out = dest->finalize();
  return out && write(argv[2], *out) ? 0 : 1;
}
