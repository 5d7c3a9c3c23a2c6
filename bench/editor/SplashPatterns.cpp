// The splash patterns an opening photo editor prepares, as one command for whole-process timing:
//   splash_patterns INPUT.jpg [--canvas WxH] [--out DIR] [--full]
//     the photo fitted into a W x H (375 x 500) point canvas; the mosaic (scale 15), blur
//     (radius 5) and smear patterns loaded as the editor loads them and kept in the brush cache,
//     or also written to DIR as mosaic.png, blur.png and smear.png (as the brushes hold them:
//     the two colours' patterns upside down). The photo is read at the smallest scale that still
//     covers the canvas, or whole with --full (the decoded full-size copy an editor may be handed).
//   splash_patterns --make-input OUTPUT.jpg   write the 3000 x 4000 test photo
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/graphics/BenchInput.h"
#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

namespace {

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

bool writePng(const std::filesystem::path& path, const std::shared_ptr<const ui::Image>& image) {
  auto dest = cg::ImageDestination::create("public.png", 1);
  if (!image || !image->CGImage() || !dest) return false;
  dest->addImage(image->CGImage());
  auto data = dest->finalize();
  return data && write(path, *data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--make-input") {
    return write(argv[2], graphics_bench::makePhotoJpeg(3000, 4000)) ? 0 : 1;
  }
  std::string input, outDir;
  double boundsWidth = 375, boundsHeight = 500;
  bool full = false, usage = argc < 2;
  for (int i = 1; i < argc && !usage; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full") {
      full = true;
    } else if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--canvas" && i + 1 < argc) {
      usage = std::sscanf(argv[++i], "%lfx%lf", &boundsWidth, &boundsHeight) != 2;
    } else if (input.empty() && !arg.starts_with("--")) {
      input = arg;
    } else {
      usage = true;
    }
  }
  if (usage || input.empty()) {
    std::fprintf(stderr,
                 "usage: %s INPUT [--canvas WxH] [--out DIR] [--full] | --make-input OUTPUT\n",
                 argv[0]);
    return 2;
  }

  auto source = cg::ImageSource::createWithFile(input);
  if (!source || !(boundsWidth > 0) || !(boundsHeight > 0)) return 1;
  const auto props = source->propertiesAtIndex(0);
  if (props.pixelWidth <= 0 || props.pixelHeight <= 0) return 1;
  // The canvas: the photo's aspect fitted into the bounds, as the editor sizes its patterns.
  const double fit = std::min(boundsWidth / props.pixelWidth, boundsHeight / props.pixelHeight);
  const cg::Size canvas{props.pixelWidth * fit, props.pixelHeight * fit};
  const int longSide = static_cast<int>(std::ceil(std::max(canvas.width, canvas.height)));
  cg::ImageRef pixels =
      full ? source->createImageAtIndex(0) : source->createThumbnailAtIndex(0, {longSide, true});
  if (!pixels) return 1;
  auto picture = ui::Image::imageWithCGImage(pixels);

  MZBrushCache::renew();
  int pending = 3;
  bool ok = true;
  auto done = [&](bool made) { ok = ok && made, --pending; };
  MZMosaicBrush::loadBrushImage(picture, 15, canvas, true, done);
  MZBlurryBrush::loadBrushImage(picture, 5, canvas, true, done);
  MZSmearBrush::loadBrushImage(picture, canvas, true, done);
  if (!dispatch::MainLoopDriver::pumpUntil([&] { return pending == 0; }, {},
                                           std::chrono::minutes(5)) ||
      !ok) {
    return 1;
  }

  auto cache = MZBrushCache::share();
  auto mosaic = cache->valueForKey<ui::Color>(kMZMosaicBrushImageColor);
  auto blur = cache->valueForKey<ui::Color>(kMZBlurryBrushImageColor);
  auto smear = cache->valueForKey<std::shared_ptr<ui::Image>>(kMZSmearBrushImage);
  if (!mosaic || !blur || !smear) return 1;
  if (outDir.empty()) return 0;
  const std::filesystem::path dir = outDir;
  return writePng(dir / "mosaic.png", mosaic->patternImage()) &&
                 writePng(dir / "blur.png", blur->patternImage()) &&
                 writePng(dir / "smear.png", *smear)
             ? 0
             : 1;
}
