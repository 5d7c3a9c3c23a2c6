// A picture shown in a 375 x 250 filtered image view on a 3x screen, through the tiled
// large-image context or the plain one, for compare_tiled.sh.
//   tiled_show make OUT WIDTH HEIGHT   writes a JPEG of a colour ramp with stripes
//   tiled_show show tiled|plain IN     shows IN until the screen holds it; prints what the tiled
//                                      layer keeps (tiles and their pixels)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZLView.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace {

int make(const char* out, int width, int height) {
  auto context = cg::Context::createBitmap(width, height, true);
  if (!context) return 1;
  // Vertical bands of changing colour, so that every tile differs.
  const int bands = 64;
  for (int i = 0; i < bands; ++i) {
    const double t = static_cast<double>(i) / bands;
    context->setFillColor(ui::Color::colorWithRed(t, 1 - t, 0.5 + 0.5 * std::sin(t * 12), 1));
    if (width >= height) {
      context->fillRect(cg::Rect::make(width * t, 0, std::ceil(width / double(bands)) + 1, height));
    } else {
      context->fillRect(
          cg::Rect::make(0, height * t, width, std::ceil(height / double(bands)) + 1));
    }
  }
  auto destination = cg::ImageDestination::create("public.jpeg", 1);
  if (!destination) return 1;
  destination->addImage(context->makeImage(), {});
  auto data = destination->finalize();
  if (!data) return 1;
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  return 0;
}

int show(bool tiled, const char* in) {
  base::Clock::useManual();
  ui::setMainScreenScale(3);
  auto picture = ui::Image::imageWithContentsOfFile(in);
  if (!picture) return 1;
  auto window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 250));
  auto view = std::make_shared<MZDataFilterImageView>(cg::Rect::make(0, 0, 375, 250));
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  window->addSubview(view);
  view->setContextType(tiled ? MZContextTypeLargeImage : MZContextTypeDefault);
  view->setImageByUIImage(picture);
  std::size_t tiles = 0, pixels = 0;
  if (tiled) {
    auto large = view->MZLView();
    if (!large) return 1;
    // The screen is drawn at a display's pace, 60 times a second or when the main loop has
    // nothing more to do (not after every task it runs), until the layer has every tile that
    // shows.
    using std::chrono::steady_clock;
    const auto refresh = std::chrono::milliseconds(16);
    const auto limit = steady_clock::now() + std::chrono::minutes(10);
    bool shown = false;
    while (!shown && steady_clock::now() < limit) {
      const auto drawn = steady_clock::now();
      dispatch::MainLoopDriver::pumpUntil([&] { return steady_clock::now() - drawn >= refresh; },
                                          {}, refresh);
      ui::Renderer::imageOfView(*window, 3);
      shown = large->tiledLayer().hasDrawnAllTiles();
    }
    if (!shown) return 1;
    tiles = large->tiledLayer().keptTileCount();
    pixels = large->tiledLayer().keptTilePixels();
  }
  auto shot = ui::Renderer::imageOfView(*window, 3);
  if (!shot) return 1;
  std::printf("%s %dx%d: %zu tiles kept, %zu pixels (screen %d)\n", tiled ? "tiled" : "plain",
              picture->CGImage()->width(), picture->CGImage()->height(), tiles, pixels,
              shot->CGImage()->width() * shot->CGImage()->height());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
    return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (argc == 4 && std::strcmp(argv[1], "show") == 0) {
    return show(std::strcmp(argv[2], "tiled") == 0, argv[3]);
  }
  std::fprintf(stderr, "usage: tiled_show make OUT WIDTH HEIGHT | show tiled|plain IN\n");
  return 2;
}
