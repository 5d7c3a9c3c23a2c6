#pragma once

// Builds a seed folder of real media for the photo-library tests: JPEGs with EXIF orientation and
// date, a PNG, an animated GIF, MP4 clips (one at 240 frames a second) and album subfolders.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDestination.h"
#include "testing/MediaClip.h"
#include "tests/support/ExifJpeg.h"

namespace omvi::testing::photos {

inline cg::ImageRef solid(int width, int height, std::uint32_t argb) {
  // One pixel, then copies of what is filled so far: a loop per pixel is slow at camera size in
  // a sanitized debug build.
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  std::vector<std::uint8_t> pixels(bytes);
  if (bytes > 0) std::memcpy(pixels.data(), &argb, 4);
  for (std::size_t filled = 4; filled < bytes; filled *= 2) {
    std::memcpy(pixels.data() + filled, pixels.data(), std::min(filled, bytes - filled));
  }
  return cg::Image::createWithPixels(width, height, pixels.data(),
                                     static_cast<std::size_t>(width) * 4,
                                     cg::ImageAlphaInfo::NoneSkipFirst);
}

// A JPEG of `width` x `height` stored pixels with an EXIF block of the orientation and, when
// given, the date the picture was taken ("YYYY:MM:DD HH:MM:SS").
// Made once per test program: tests seed the same camera-size pictures again and again, and
// filling and encoding one costs more than most tests that use it.
inline std::vector<std::uint8_t> jpeg(int width, int height, int orientation = 1,
                                      std::optional<std::string> taken = std::nullopt,
                                      std::uint32_t argb = 0xFF3366CC) {
  using Key = std::tuple<int, int, int, std::optional<std::string>, std::uint32_t>;
  static std::mutex mutex;
  static std::map<Key, std::vector<std::uint8_t>> made;
  Key key{width, height, orientation, taken, argb};
  const std::lock_guard lock(mutex);
  if (auto found = made.find(key); found != made.end()) return found->second;
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(solid(width, height, argb), {0.9, 0, 1});
  auto plain = dest->finalize().value_or(std::vector<std::uint8_t>{});
  return made.emplace(std::move(key), omvi::testing::withExif(plain, orientation, taken))
      .first->second;
}

inline std::vector<std::uint8_t> png(int width, int height) {
  auto dest = cg::ImageDestination::create("public.png", 1);
  dest->addImage(solid(width, height, 0xFF00FF00));
  return dest->finalize().value_or(std::vector<std::uint8_t>{});
}

inline std::vector<std::uint8_t> gif(int width, int height, int frames) {
  auto dest = cg::ImageDestination::create("com.compuserve.gif", frames);
  for (int i = 0; i < frames; ++i) {
    dest->addImage(solid(width, height, i % 2 ? 0xFFFF0000 : 0xFF0000FF), {std::nullopt, 0.1, 1});
  }
  return dest->finalize().value_or(std::vector<std::uint8_t>{});
}

inline media::VideoClip clip(int width, int height, int fps, int frames) {
  media::VideoClip spec;
  spec.width = width;
  spec.height = height;
  spec.fps = fps;
  spec.frames = frames;
  return spec;
}

inline void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The seed the tests share:
//   a_portrait.jpg   40 x 30 stored, EXIF orientation 6 (shown 30 x 40), taken 2021-05-06 07:08:09
//   b_square.png     20 x 20
//   c_anim.gif       16 x 12, three frames
//   d_clip.mp4       64 x 48, 25 fps, 2 s
//   e_slomo.mp4      32 x 24, 240 fps, 0.2 s
//   Trip/f_beach.jpg 50 x 20, taken 2020-01-01 00:00:00
//   Archive/2019/g_old.jpg 10 x 10 (an album "2019" in a folder "Archive")
inline void writeSeed(const std::filesystem::path& dir) {
  write(dir / "a_portrait.jpg", jpeg(40, 30, 6, "2021:05:06 07:08:09"));
  write(dir / "b_square.png", png(20, 20));
  write(dir / "c_anim.gif", gif(16, 12, 3));
  media::writeVideo(dir / "d_clip.mp4", clip(64, 48, 25, 50));
  media::writeVideo(dir / "e_slomo.mp4", clip(32, 24, 240, 48));
  write(dir / "Trip" / "f_beach.jpg", jpeg(50, 20, 1, "2020:01:01 00:00:00"));
  write(dir / "Archive" / "2019" / "g_old.jpg", jpeg(10, 10));
  // Not media: skipped.
  std::ofstream(dir / "notes.txt") << "not a picture";
}

}  // namespace omvi::testing::photos
