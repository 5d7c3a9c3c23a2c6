// The sticker GIF view's frame work, for compare_gif_with_vips.sh.
//   gif_show make OUT FRAMES SIDE   writes an animated GIF of moving colour rings
//   gif_show show IN SIDE           shows IN in a SIDE x SIDE GIF view on the manual clock until
//                                   every frame was redrawn once; prints frames and pixel size
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZMEGifView.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageDestination.h"

namespace {

int make(const char* out, int frames, int side) {
  auto destination = cg::ImageDestination::create("com.compuserve.gif", frames);
  if (!destination) return 1;
  for (int f = 0; f < frames; ++f) {
    auto context = cg::Context::createBitmap(side, side, true);
    const double shift = f * 2 * M_PI / frames;
    // Rings of changing hue around a moving centre: every frame differs everywhere.
    for (int ring = 12; ring >= 1; --ring) {
      const double hue = shift + ring * 0.5;
      context->setFillColor(ui::Color::colorWithRed(0.5 + 0.5 * std::sin(hue),
                                                    0.5 + 0.5 * std::sin(hue + 2.1),
                                                    0.5 + 0.5 * std::sin(hue + 4.2), 1));
      const double r = side * ring / 16.0;
      const double cx = side / 2.0 + side / 8.0 * std::cos(shift);
      const double cy = side / 2.0 + side / 8.0 * std::sin(shift);
      context->fillEllipseInRect(cg::Rect::make(cx - r, cy - r, 2 * r, 2 * r));
    }
    destination->addImage(context->makeImage(), {.delayTime = 0.05});
  }
  auto data = destination->finalize();
  if (!data) return 1;
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
  return 0;
}

int show(const char* in, int side) {
  std::ifstream file(in, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  if (bytes.empty()) return 1;
  base::Clock::useManual();
  auto view = std::make_shared<MZMEGifView>(cg::Rect::make(0, 0, side, side));
  view->setData(std::move(bytes));
  const long frames = view->frameCount();
  if (frames < 2 || !view->displayLink()) return 1;
  // One display tick at a time, as the screen would run them.
  for (long ticks = 0; static_cast<long>(view->imageRefs().size()) < frames; ++ticks) {
    if (ticks > frames * 600) return 1;
    if (!dispatch::MainLoopDriver::advanceClock(std::chrono::microseconds(16667),
                                                std::chrono::minutes(1)))
      return 1;
  }
  auto contents = view->layer()->contents();
  std::printf("%ld frames at %d x %d\n", frames, contents ? contents->width() : 0,
              contents ? contents->height() : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5) return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (mode == "show" && argc == 4) return show(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: gif_show make OUT FRAMES SIDE | gif_show show IN SIDE\n");
  return 2;
}
