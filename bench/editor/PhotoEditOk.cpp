// The photo editor's OK on a large still, for compare_ok_layers.sh.
//   photo_edit_ok make OUT W H        writes a W x H JPEG of smooth colour with fine detail
//   photo_edit_ok IN OUT filter       decodes IN, gives it a filter on the editing canvas,
//                                     renders it and writes the edit result's JPEG data to OUT
//   photo_edit_ok IN OUT layers       the same with a pen stroke, a text, a sticker and a mosaic
//                                     stroke drawn on the screen as well
// Prints the result's size. The canvas runs on the manual clock, so its animations cost no time.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/photo/MZEditingView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZTipsGuideManager.h"
#include "editor/toolkit/Registration.h"
#include "picker/MZPhotoEdit.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"

namespace {

namespace E = UIView_MZEditingProtocol;

// Red rises with x and green with y, so at x = width / 2 red is 127; blue swings 128 ± 100,
// between 28 and 228, so it always fits in a byte. The pixel count is multiplied in size_t so
// large sides do not overflow int. Returns 1 when the image or encoder cannot be made or encoding
// fails.
int make(const char* out, int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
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

// Converts fractional seconds to the clock's own duration and moves the manual clock on by that
// much, passing a one-minute limit; a false result makes the caller exit with 1.
bool advance(double seconds) {
  return dispatch::MainLoopDriver::advanceClock(
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
      std::chrono::minutes(1));
}

// Where a point of the picture (in fractions of its sides) shows on the screen.
cg::Point onScreen(MZEditingView& canvas, const ui::Window& window, double fx, double fy) {
  // The fractions scale the zooming view's own bounds before conversion, e.g. (0.5, 0.5) on bounds
  // 1000 x 750 is (500, 375) there, then mapped into window coordinates for the driver.
  auto zooming = canvas.clippingView()->zoomingView();
  cg::Size b = zooming->bounds().size;
  return zooming->convertPointToView({fx * b.width, fy * b.height}, &window);
}

bool addLayers(MZEditingView& canvas, const ui::Window& window,
               const std::shared_ptr<ui::Image>& picture) {
  ui::Driver driver;
  // Three points across the picture with the middle one dipped by 0.05, e.g. 0.2 gives (0.2, 0.2),
  // (0.5, 0.25), (0.8, 0.2).
  auto along = [&](double fy) {
    return std::vector<cg::Point>{onScreen(canvas, window, 0.2, fy),
                                  onScreen(canvas, window, 0.5, fy + 0.05),
                                  onScreen(canvas, window, 0.8, fy)};
  };
  // Width and colour are set before drawing is enabled, and drawing is switched off right after
  // the drag so later drags do not add pen strokes.
  E::setDrawLineWidth(canvas, 5);
  E::setDrawColor(canvas, ui::Color::redColor());
  E::setDrawEnable(canvas, true);
  if (!driver.drag(along(0.2), 0.3)) return false;
  E::setDrawEnable(canvas, false);

  bool loaded = false;
  // The mosaic pattern loads asynchronously; the main loop is pumped until its callback has run,
  // whatever flag it passes, and a minute without it fails the layers.
  MZMosaicBrush::loadBrushImage(picture, 15, canvas.clippingView()->frame().size, true,
                                [&](bool) { loaded = true; });
  if (!dispatch::MainLoopDriver::pumpUntil([&] { return loaded; }, {}, std::chrono::minutes(1))) {
    return false;
  }
  // Splash strokes need the pattern loaded above, so this drag comes only after the wait.
  E::setSplashEnable(canvas, true);
  if (!driver.drag(along(0.8), 0.3)) return false;
  E::setSplashEnable(canvas, false);

  auto sticker = std::make_shared<MZStickerItem>();
  // A single opaque pixel with alpha last and a 4-byte row.
  sticker->setImage(ui::Image::imageWithCGImage(cg::Image::createWithPixels(
      1, 1, std::vector<std::uint8_t>{0, 0, 255, 255}.data(), 4, cg::ImageAlphaInfo::Last)));
  E::createSticker(canvas, sticker);
  auto text = std::make_shared<MZStickerItem>();
  ui::TextAttributes attributes;
  attributes.font = ui::Font::boldSystemFontOfSize(30);
  attributes.foregroundColor = ui::Color::whiteColor();
  MZText hello;
  hello.attributedText = ns::AttributedString("HELLO", attributes);
  text->setText(hello);
  E::createSticker(canvas, text);
  // Called once both stickers exist, leaving no sticker active before the render.
  E::stickerDeactivated(canvas);
  // The layers count as added only when the zooming view reports layer content.
  return canvas.clippingView()->zoomingView()->hasLayerContent();
}

int ok(const char* in, const char* out, const std::string& mode) {
  // The manual clock is chosen before any view exists, so every animation waits on advance.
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
  canvas->setImage(picture, std::nullopt);
  window->addSubview(canvas);
  // One second lets the image setup settle before the filter is applied.
  if (!advance(1)) return 1;
  // Applied in both modes, so "layers" differs from "filter" only by the added layers.
  E::changeFilterType(*canvas, 11);
  if (mode == "layers" && !addLayers(*canvas, *window, picture)) return 1;

  std::shared_ptr<ui::Image> rendered;
  bool done = false;
  // The render finishes through the callback; the main loop is pumped until it has run, for up to
  // five minutes, and a missing image also fails.
  canvas->createEditImage([&](std::shared_ptr<ui::Image> image) {
    rendered = std::move(image);
    done = true;
  });
  if (!dispatch::MainLoopDriver::pumpUntil([&] { return done; }, {}, std::chrono::minutes(5)) ||
      !rendered) {
    return 1;
  }
  auto data = canvas->photoEditData();
  // The edit data, when present, is copied into a const dictionary for the edit; otherwise the
  // edit gets nullptr.
  auto edit = std::make_shared<MZPhotoEdit>(
      picture, rendered,
      data ? std::make_shared<const omvi::editor::EditDictionary>(*data) : nullptr);
  const auto& bytes = edit->editPreviewData();
  if (!bytes) return 1;
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  std::printf("%s: %g x %g, %zu bytes\n", mode.c_str(), rendered->size().width,
              rendered->size().height, bytes->size());
  return 0;
}

}  // namespace

// "make" needs exactly four words after the program name; atoi turns non-numeric sides into 0. Any
// other call needs a third word of "filter" or "layers", else the usage line and exit code 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 5) return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc == 4 && (std::string(argv[3]) == "filter" || std::string(argv[3]) == "layers")) {
    return ok(argv[1], argv[2], argv[3]);
  }
  std::fprintf(stderr, "usage: photo_edit_ok make OUT W H | photo_edit_ok IN OUT filter|layers\n");
  return 2;
}
