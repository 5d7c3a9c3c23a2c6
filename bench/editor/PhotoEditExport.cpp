// The photo editor's export of a large still, for compare_export_vips.sh.
//   photo_edit_export make OUT W H   writes a W x H JPEG of smooth colour with fine detail
//   photo_edit_export IN OUT         decodes IN, crops it to a centred 3:2 region on the editing
//                                    canvas, turns it a quarter counter-clockwise, renders it and
//                                    writes the edit result's JPEG data (quality 0.75, with its
//                                    poster) to OUT; prints the sizes
// The canvas runs on the manual clock, so its animations cost no time.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/photo/MZEditingView.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/Registration.h"
#include "picker/MZPhotoEdit.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"

namespace {

int make(const char* out, int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A photograph's mix: broad gradients with a fine pattern over them.
      auto r = static_cast<std::uint32_t>(255.0 * x / width);
      auto g = static_cast<std::uint32_t>(255.0 * y / height);
      auto b = static_cast<std::uint32_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
      pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  auto image = cg::Image::createWithPixels(
      width, height, reinterpret_cast<const std::uint8_t*>(pixels.data()),
      static_cast<std::size_t>(width) * 4, cg::ImageAlphaInfo::NoneSkipFirst);
  auto destination = cg::ImageDestination::create("public.jpeg", 1);
  if (!image || !destination) return 1;
  destination->addImage(image, {.quality = 0.9});
  auto data = destination->finalize();
  if (!data) return 1;
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  return 0;
}

bool advance(double seconds) {
  return dispatch::MainLoopDriver::advanceClock(
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
      std::chrono::minutes(1));
}

int exportEdit(const char* in, const char* out) {
  base::Clock::useManual();
  ui::registerClasses();
  editor_toolkit::registerClasses();
  editor_photo::registerClasses();
  MZTipsGuideManager::manager()->setEnable(false);
  auto picture = ui::Image::imageWithContentsOfFile(in);
  if (!picture) return 1;

  auto window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 812));
  window->makeKeyAndVisible();
  auto canvas = MZEditingView::create(window->bounds());
  window->addSubview(canvas);
  canvas->setImage(picture, std::nullopt);
  canvas->setClipping(true, false);
  // The landscape presets: free, "Original", "1x1", "3x2", ...
  canvas->setAspectRatioIndex(3);
  if (!advance(1)) return 1;
  canvas->rotate();
  if (!advance(1)) return 1;

  std::shared_ptr<ui::Image> rendered;
  bool done = false;
  canvas->createEditImage([&](std::shared_ptr<ui::Image> image) {
    rendered = std::move(image);
    done = true;
  });
  if (!dispatch::MainLoopDriver::pumpUntil([&] { return done; }, {}, std::chrono::minutes(5)) ||
      !rendered) {
    return 1;
  }
  auto edit = std::make_shared<MZPhotoEdit>(
      picture, rendered,
      canvas->photoEditData()
          ? std::make_shared<const omvi::editor::EditDictionary>(*canvas->photoEditData())
          : nullptr);
  const auto& data = edit->editPreviewData();
  if (!data || !edit->editPosterImage()) return 1;
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  std::printf("%g x %g, poster %g x %g, %zu bytes\n", rendered->size().width,
              rendered->size().height, edit->editPosterImage()->size().width,
              edit->editPosterImage()->size().height, data->size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5) return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc == 3) return exportEdit(argv[1], argv[2]);
  std::fprintf(stderr, "usage: photo_edit_export make OUT W H | photo_edit_export IN OUT\n");
  return 2;
}
