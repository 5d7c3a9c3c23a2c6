#pragma once

// Internal to the renderer: the per-pixel work of layer shadows, compiled optimised in every
// build type since it runs over every pixel of each shadowed layer.

#include <cstdint>

namespace ui::shadow_blur {

// The alpha (0-1) of each pixel of an ARGB32 image, row after row, into `alpha`
// (width * height values).
void alphaOfImage(const unsigned char* data, int width, int height, int stride, float* alpha);

// Three passes of a box blur of `radius` over the values, which approximate a Gaussian; edges
// repeat the outermost value.
void blurAlpha(float* alpha, int width, int height, int radius);

// The shadow image: each pixel the colour (straight components 0-1) premultiplied by its blurred
// alpha times `strength`, into an ARGB32 image.
void paintShadowPixels(const float* alpha, int width, int height, double strength, double red,
                       double green, double blue, unsigned char* out, int stride);

}  // namespace ui::shadow_blur
