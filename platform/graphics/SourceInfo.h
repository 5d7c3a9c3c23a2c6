#pragma once

#include <cstddef>
#include <vector>

#include "platform/graphics/ImageFormat.h"

namespace cg {

// What a decoder learns from an image's headers without decoding its pixels.
struct SourceInfo {
  struct Frame {
    double delayTime = 0;           // seconds, with very short delays raised to 0.1
    double unclampedDelayTime = 0;  // seconds, as stored
  };

  ImageFormat format = ImageFormat::Unknown;
  int width = 0;  // canvas size of an animation
  int height = 0;
  bool hasAlpha = false;
  int orientation = 1;  // EXIF orientation 1-8
  bool animated = false;
  int loopCount = 0;          // animations: 0 plays forever
  std::vector<Frame> frames;  // one entry per frame (a still image has one)

  // The device raises delays below 11 ms to 100 ms, as browsers do.
  static double clampedDelay(double seconds) { return seconds < 0.011 ? 0.1 : seconds; }
};

}  // namespace cg
