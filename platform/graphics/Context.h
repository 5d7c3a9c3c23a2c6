#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Rect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace cg {

// The device's blend modes, with its numbering.
enum class BlendMode {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  SoftLight,
  HardLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Clear,
  Copy,
  SourceIn,
  SourceOut,
  SourceAtop,
  DestinationOver,
  DestinationIn,
  DestinationOut,
  DestinationAtop,
  XOR,
  PlusDarker,
  PlusLighter
};

enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };

enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

// A bitmap drawing context on cairo with the device's model: a graphics state stack (transform,
// clip, colours, line style, alpha, blend mode, shadow), a current path that filling, stroking
// and clipping consume, and images drawn into rectangles. Pixels are 32-bit premultiplied.
//
// Two kinds: `createBitmap` gives the device's plain bitmap context (origin bottom-left, y up, one
// unit a pixel); `createImageContext` gives what the device's image contexts and renderers draw
// into (origin top-left, y down, one unit a point of `scale` pixels). One thread at a time.
class Context {
 public:
  static std::shared_ptr<Context> createBitmap(int width, int height, bool opaque = false);
  // Pixel size is the point size times the scale, rounded up.
  static std::shared_ptr<Context> createImageContext(Size size, bool opaque, double scale);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  int width() const { return width_; }    // pixels
  int height() const { return height_; }  // pixels
  bool isOpaque() const { return opaque_; }
  double scale() const { return scale_; }
  bool isTopDown() const { return topDown_; }

  void saveGState();
  void restoreGState();

  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double angle);
  void concatCTM(const AffineTransform& transform);
  // User space to the device's bottom-left-origin pixel space, as the device reports it.
  AffineTransform getCTM() const;

  void setFillColor(const ui::Color& color);
  void setStrokeColor(const ui::Color& color);
  ui::Color fillColor() const { return state().fill; }
  ui::Color strokeColor() const { return state().stroke; }
  void setLineWidth(double width);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  void setLineDash(double phase, const std::vector<double>& lengths);
  void setAlpha(double alpha);
  void setBlendMode(BlendMode mode);
  BlendMode blendMode() const { return state().blend; }
  // Offset in the base space (points, y down, for image contexts; pixels, y up, for bitmap
  // contexts), blur radius like the device's. No colour turns the shadow off.
  void setShadow(Size offset, double blur, std::optional<ui::Color> color);
  void setShadow(Size offset, double blur);  // black at one third alpha
  void setInterpolationQuality(InterpolationQuality quality);
  void setShouldAntialias(bool antialias);

  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
  void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
  void addArc(double x, double y, double radius, double startAngle, double endAngle,
              bool clockwise);
  void addRect(const Rect& rect);
  void addEllipseInRect(const Rect& rect);
  void addPath(const Path& path);
  void closePath();
  bool isPathEmpty() const;

  void fillPath();
  void eoFillPath();
  void strokePath();
  void drawPath(PathDrawingMode mode);
  void fillRect(const Rect& rect);
  void strokeRect(const Rect& rect);
  void clearRect(const Rect& rect);
  void fillEllipseInRect(const Rect& rect);
  void strokeEllipseInRect(const Rect& rect);
  void strokeLineSegments(const std::vector<Point>& points);

  // Paints what `paint` draws straight through cairo as one shape: with the blend mode and
  // under the shadow of the current state (text is drawn so).
  void drawDirect(const std::function<void()>& paint);

  void clip();
  void eoClip();
  void clipToRect(const Rect& rect);
  Rect getClipBoundingBox() const;

  // The device's image drawing: the image's top row lands on the rectangle's max-y edge, so the
  // image looks upright in a y-up space (and upside down in a top-down one, as on the device).
  void drawImage(const Rect& rect, const Image& image);
  // Draws with an explicit map from image pixel space (origin top-left, y down) to user space;
  // what orientation-aware drawing builds on.
  void drawImage(const Image& image, const AffineTransform& imageToUser);

  // A copy of the pixels now in the context.
  ImageRef makeImage() const;
  // Direct pixel access (native-endian premultiplied ARGB32); call markDirty after writing.
  std::uint8_t* data();
  std::size_t bytesPerRow() const;
  void markDirty();

  // Makes `color` the source of `cr` in its current user space, a pattern colour tiled from that
  // space's origin; `alpha` scales the colour's own.
  static void setCairoSource(cairo_t* cr, const ui::Color& color, double alpha = 1);

  // For drawing code of the graphics and UIKit layers (text, renderer); the caller leaves the
  // cairo state as it found it.
  cairo_t* cairoContext() const { return cr_; }

 private:
  struct GState {
    ui::Color fill = ui::Color::blackColor();
    ui::Color stroke = ui::Color::blackColor();
    double alpha = 1;
    BlendMode blend = BlendMode::Normal;
    std::optional<ui::Color> shadowColor;
    Size shadowOffset;
    double shadowBlur = 0;
    InterpolationQuality interpolation = InterpolationQuality::Default;
    bool degenerate = false;  // a singular transform was applied: draw nothing until restore
  };

  Context(int width, int height, bool opaque, double scale, bool topDown);
  const GState& state() const { return states_.back(); }
  GState& state() { return states_.back(); }
  void setSource(const ui::Color& color);
  // Runs a drawing operation with the blend mode, and with the shadow when one is set.
  template <typename Op>
  void draw(Op op);
  void paintShadow(cairo_t* cr, cairo_pattern_t* group);

  cairo_t* cr_ = nullptr;
  int width_;
  int height_;
  bool opaque_;
  double scale_;
  bool topDown_;
  std::vector<GState> states_;
};

}  // namespace cg
