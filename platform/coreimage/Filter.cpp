/*
 * Builds the fixed table of named filters and the Filter object that looks one up, holds its
 * inputs and turns them into an output image. Each table entry pairs default inputs with an output
 * function. Colour filters become row kernels that map packed 32-bit pixels through 256-entry
 * tables. Pixellate and blur become area kernels: each renders a padded source rectangle and fills
 * a new bitmap row by row. A Filter keeps a pointer into the function-local static table, which
 * lives until exit. outputImage passes the image input to the entry's output function, and archive
 * and filterWithArchive carry the other inputs to and from keyed-archive JSON.
 */
#include "platform/coreimage/Filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/coreimage/ChannelLineKernel.h"
#include "platform/coreimage/PixelKernels.h"
#include "platform/dispatch/Bands.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/PixelFormat.h"

namespace ci {

// One table entry: the name filterWithName matches, the inputs setDefaults copies in, and the
// function outputImage calls with a non-null input image.
struct Filter::Description {
  std::string name;
  std::string displayName;
  // Inputs besides the image, with their defaults, in order.
  std::vector<std::pair<std::string, Value>> defaults;
  bool takesImage = true;
  std::function<ImageRef(const ImageRef& input, const Filter& filter)> output;
};

namespace {

using Lut = std::array<std::uint8_t, 256>;

// Scales 0-1 to 0-255 with rounding and clamps, so a curve that leaves the range saturates instead
// of wrapping: 1.2 gives 306, which becomes 255.
std::uint8_t toByte(double v) {
  double r = std::round(v * 255);
  return static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
}

Lut makeLut(const std::function<double(double)>& curve) {
  Lut lut{};
  // Entry i is the curve at i/255. For invert, lut[0] is 255 and lut[255] is 0.
  for (int i = 0; i < 256; ++i) lut[i] = toByte(curve(i / 255.0));
  return lut;
}

RowKernel lutKernel(const Lut& lut) {
  // A straight line is known by its type, so video frames can be filtered on their planes.
  if (auto line = ChannelLineKernel::fromTable(lut)) return *line;
  // A table that is not a straight line is applied per channel by the generic table mapper.
  return [lut](const std::uint32_t* in, std::uint32_t* out, int count) {
    pixel_kernels::mapThroughTable(lut, in, out, count);
  };
}

// A colour matrix on values 0-1 (three rows of r, g, b weights and an offset), then one curve.
struct Look {
  std::array<std::array<float, 4>, 3> m;
  Lut curve;
};

RowKernel lookKernel(const Look& look) {
  // Each weight times each 8-bit value, in 1/256 steps, so a pixel costs table look-ups and adds.
  auto tables = std::make_shared<pixel_kernels::LookTables>();
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 256; ++i) {
        // Weight times value, in 1/256 steps. Weight 0.5 at value 200 stores 25600, which is 100 ×
        // 256.
        tables->weights[c][k][i] = static_cast<std::int32_t>(std::lround(look.m[c][k] * i * 256.0));
      }
    }
    // The offset is in 0-1 units, so it is scaled to bytes and then to 1/256 steps. The added 128
    // is half a unit at this scale, a rounding term for the sum.
    tables->offsets[c] = static_cast<std::int32_t>(std::lround(look.m[c][3] * 255.0 * 256.0)) + 128;
  }
  tables->curve = look.curve;
  // The tables are held by shared pointer, so every copy of the returned kernel uses one set of
  // tables instead of copying about ten thousand entries.
  return [tables](const std::uint32_t* in, std::uint32_t* out, int count) {
    pixel_kernels::mapThroughLook(*tables, in, out, count);
  };
}

// These are the Rec. 709 luminance weights. They sum to 1, so a grey pixel keeps its value under
// any saturation.
constexpr float kLr = 0.2126f, kLg = 0.7152f, kLb = 0.0722f;

// Saturation s around the luminance, plus per-channel offsets.
Look saturationLook(float s, float dr, float dg, float db, const std::function<double(double)>& c) {
  Look look{};
  float off[3] = {dr, dg, db};
  for (int row = 0; row < 3; ++row) {
    // Each row is (1 - s) times the luminance weights, plus s on its own channel. s = 1 gives the
    // identity, and s = 0 gives every channel the luminance. At s = 0 the red row is (0.2126,
    // 0.7152, 0.0722).
    look.m[row] = {(1 - s) * kLr, (1 - s) * kLg, (1 - s) * kLb, off[row]};
    look.m[row][row] += s;
  }
  look.curve = makeLut(c);
  return look;
}

std::function<double(double)> linear(double gain, double lift) {
  // Fade's gain of 0.8 and lift of 0.12 map black to 0.12 and white to 0.92.
  return [=](double v) { return v * gain + lift; };
}
std::function<double(double)> contrast(double amount) {
  // Stretches around mid grey: amount 1.1 maps 0.2 to 0.17 and keeps 0.5 at 0.5.
  return [=](double v) { return (v - 0.5) * amount + 0.5; };
}

double linearToSRGB(double v) {
  // The standard sRGB encoding curve. The linear piece near zero avoids the power curve's infinite
  // slope there.
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}
double sRGBToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

// Fits the line through the first and last entries. The table is accepted only if every entry is
// within half a step of that line, meaning it is what rounding the line would give. Invert passes
// with offset 255 and gain -1; the sRGB curves fail.
std::optional<ChannelLineKernel> ChannelLineKernel::fromTable(const Lut& table) {
  ChannelLineKernel line;
  line.table = table;
  line.offset = table[0];
  line.gain = (table[255] - table[0]) / 255.0;
  for (int i = 0; i < 256; ++i) {
    // The 1e-9 lets exact .5 rounding ties pass despite floating-point error in gain × i.
    if (std::abs(line.gain * i + line.offset - table[i]) > 0.5 + 1e-9) return std::nullopt;
  }
  return line;
}

void ChannelLineKernel::operator()(const std::uint32_t* in, std::uint32_t* out, int count) const {
  pixel_kernels::mapThroughTable(table, in, out, count);
}

ChannelLineKernel::PlaneLine ChannelLineKernel::planeLine(int lumaOffset, int lumaSum) const {
  // Luma is offset + sum/256 of a weighted RGB sum whose weights add up to sum/256: the line
  // moves it by the offset times that share. Chroma weights add up to nothing: only the gain
  // acts, around the middle.
  const double luma = lumaOffset * (1 - gain) + offset * lumaSum / 256.0;
  const double chroma = 128 * (1 - gain);
  auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
  // The results are in 16.16 fixed point, and the two offsets carry an extra 32768 (half a unit)
  // for rounding. For invert (gain -1), chroma is 128 × 2 = 256, so a sample c becomes 256 - c and
  // 128 stays 128.
  return {fixed(gain), fixed(luma) + 32768, fixed(chroma) + 32768};
}

// Applies inner first, then this line: gain × (inner.gain × v + inner.offset) + offset. The table
// is this table indexed through inner's table, so rounding matches applying both tables in turn.
// Invert after invert gives gain 1 and offset 0.
ChannelLineKernel ChannelLineKernel::after(const ChannelLineKernel& inner) const {
  ChannelLineKernel both;
  both.gain = gain * inner.gain;
  both.offset = gain * inner.offset + offset;
  for (int i = 0; i < 256; ++i) both.table[i] = table[inner.table[i]];
  return both;
}

namespace {

Filter::Description colourFilter(std::string name, std::string displayName, RowKernel kernel) {
  Filter::Description d;
  d.name = std::move(name);
  d.displayName = std::move(displayName);
  // Colour filters take no inputs besides the image; the filter argument is unused.
  d.output = [kernel = std::move(kernel)](const ImageRef& input, const Filter&) {
    return Image::imageWithRowKernel(input, kernel);
  };
  return d;
}

Filter::Description lookFilter(std::string name, std::string displayName, const Look& look) {
  return colourFilter(std::move(name), std::move(displayName), lookKernel(look));
}

// Unset, text and other non-number values all give the fallback, so a wrongly typed input acts as
// its default.
double numberValue(const Value& v, double fallback) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  return fallback;
}

// A new transparent ARGB32 bitmap of `width` × `height` filled by `fill(rowWords, y)`, y the row
// index from the top.
cg::ImageRef makeBitmap(int width, int height,
                        const std::function<void(std::uint32_t* row, int y)>& fill) {
  // Empty sizes give nullptr, not a zero-sized image.
  if (width <= 0 || height <= 0) return nullptr;
  // The zero fill leaves transparent any pixel that fill does not write. Pixellate relies on this
  // outside the input.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
  dispatch::forEachRowBand(height, width, [&](int first, int end) {
    // Row y gets its own slice of the buffer, starting y × width words in.
    for (int y = first; y < end; ++y) fill(pixels.data() + static_cast<std::size_t>(y) * width, y);
  });
  // One 32-bit word per pixel, so each row is width × 4 bytes.
  return cg::Image::createWithPixels(width, height,
                                     reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                     static_cast<std::size_t>(width) * 4);
}

// Pixel cells of side `scale` laid from `center`; each cell takes the colour of the input pixel
// at its centre (the nearest pixel inside the input at the edges).
ImageRef pixellate(const ImageRef& input, double scale, double cx, double cy) {
  const cg::Rect extent = input->extent();
  if (extent.isEmpty()) return input;
  // The negated test also catches NaN, so NaN and cells smaller than a pixel both become 1.
  if (!(scale >= 1)) scale = 1;
  auto kernel = [extent, scale, cx, cy](const ImageRef& in, const cg::Rect& r) -> cg::ImageRef {
    int width = static_cast<int>(r.width()), height = static_cast<int>(r.height());
    // Where a cell of a coordinate takes its sample, kept inside the input.
    auto sampleAt = [&](double v, double c, double lo, double hi) {
      // With scale 8 and centre 150, pixels 6 to 13 make up one cell, and all of them sample pixel
      // 10. The clamp keeps the samples of cells cut by the edge inside the input.
      double cell = std::floor((v + 0.5 - c) / scale);
      double centre = std::floor(c + (cell + 0.5) * scale);
      return std::clamp(centre, lo, hi - 1);
    };
    double sx0 = sampleAt(r.minX(), cx, extent.minX(), extent.maxX());
    double sx1 = sampleAt(r.maxX() - 1, cx, extent.minX(), extent.maxX());
    double sy0 = sampleAt(r.minY(), cy, extent.minY(), extent.maxY());
    double sy1 = sampleAt(r.maxY() - 1, cy, extent.minY(), extent.maxY());
    // Samples rise with position, so rendering from the first sample to the last, inclusive,
    // covers every sample this tile needs in one render.
    cg::Rect source = cg::Rect::make(sx0, sy0, sx1 - sx0 + 1, sy1 - sy0 + 1);
    cg::ImageRef pixels = in->renderRect(source);
    if (!pixels) return nullptr;
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
      // Column offsets are the same for every row, so they are worked out once per tile.
      columns[x] = static_cast<int>(sampleAt(r.minX() + x, cx, extent.minX(), extent.maxX()) - sx0);
    }
    return makeBitmap(width, height, [&](std::uint32_t* row, int y) {
      // Bitmap rows run from the top while filter coordinates run up. For a tile from y 0 to 64,
      // row 0 is filter y 63.
      double fy = r.maxY() - 1 - y;  // filter y of this row
      // Rows outside the input stay transparent from the zero fill.
      if (fy < extent.minY() || fy >= extent.maxY()) return;
      int sy = static_cast<int>(sampleAt(fy, cy, extent.minY(), extent.maxY()) - sy0);
      const auto* src = reinterpret_cast<const std::uint32_t*>(
          pixels->data() +
          static_cast<std::size_t>(pixels->height() - 1 - sy) * pixels->bytesPerRow());
      for (int x = 0; x < width; ++x) {
        double fx = r.minX() + x;
        if (fx >= extent.minX() && fx < extent.maxX()) row[x] = src[columns[x]];
      }
    });
  };
  // The output extent is the input's, so pixellating never grows the image.
  return Image::imageWithAreaKernel(input, extent, kernel);
}

// A Gaussian blur with the radius as its standard deviation, on premultiplied values; outside
// the input counts as transparent, and the extent grows by three radii.
ImageRef gaussianBlur(const ImageRef& input, double radius) {
  // The negated test passes the input through for zero, negative and NaN radii.
  if (!(radius > 0)) return input;
  const cg::Rect extent = input->extent();
  if (extent.isEmpty()) return input;
  // The kernel reaches three standard deviations: radius 10 gives 30 pixels on each side and 61
  // weights.
  int reach = static_cast<int>(std::ceil(radius * 3));
  auto weights = std::make_shared<std::vector<float>>(static_cast<std::size_t>(2 * reach + 1));
  float total = 0;
  for (int i = -reach; i <= reach; ++i) {
    float w = static_cast<float>(std::exp(-(i * i) / (2 * radius * radius)));
    (*weights)[i + reach] = w;
    total += w;
  }
  // Normalising to a sum of 1 keeps flat areas at their value even though the tails are cut off.
  for (float& w : *weights) w /= total;
  // A negative inset grows the rectangle, so edge colour spreads out by reach on every side.
  cg::Rect grown = extent.insetBy(-reach, -reach);
  auto kernel = [weights, reach](const ImageRef& in, const cg::Rect& r) -> cg::ImageRef {
    int width = static_cast<int>(r.width()), height = static_cast<int>(r.height());
    // The source is padded by reach, so the edge pixels of the tile get the whole kernel.
    cg::Rect source = r.insetBy(-reach, -reach);
    cg::ImageRef pixels = in->renderRect(source);
    if (!pixels) return nullptr;
    int sw = pixels->width(), sh = pixels->height();
    const std::vector<float>& k = *weights;
    // Horizontal pass over every source row, output columns only.
    std::vector<float> across(static_cast<std::size_t>(sh) * width * 4);
    dispatch::forEachRowBand(sh, sw, [&](int first, int end) {
      pixel_kernels::blurRowsAcross(pixels->data(), pixels->bytesPerRow(), first, end, width,
                                    k.data(), 2 * reach + 1, across.data());
    });
    return makeBitmap(width, height, [&](std::uint32_t* row, int y) {
      pixel_kernels::blurRowDown(across.data(), width, y, k.data(), 2 * reach + 1, row);
    });
  };
  return Image::imageWithAreaKernel(input, grown, kernel);
}

// Built once, on the first call, as a function-local static whose initialisation the language
// makes thread-safe. filterWithName searches it in this order, and filterNames returns the names
// in this order.
const std::vector<Filter::Description>& descriptions() {
  static const std::vector<Filter::Description> all = [] {
    std::vector<Filter::Description> list;
    list.push_back(colourFilter("CIColorInvert", "Color Invert",
                                lutKernel(makeLut([](double v) { return 1 - v; }))));
    list.push_back(colourFilter("CILinearToSRGBToneCurve", "Linear to sRGB Tone Curve",
                                lutKernel(makeLut(linearToSRGB))));
    list.push_back(colourFilter("CISRGBToneCurveToLinear", "sRGB Tone Curve to Linear",
                                lutKernel(makeLut(sRGBToLinear))));
    list.push_back(lookFilter("CIPhotoEffectChrome", "Photo Effect Chrome",
                              saturationLook(1.25f, 0, 0, 0, contrast(1.1))));
    list.push_back(lookFilter("CIPhotoEffectFade", "Photo Effect Fade",
                              saturationLook(0.75f, 0, 0, 0, linear(0.8, 0.12))));
    list.push_back(lookFilter("CIPhotoEffectInstant", "Photo Effect Instant",
                              saturationLook(0.9f, 0.04f, 0, -0.04f, linear(0.92, 0.05))));
    list.push_back(lookFilter("CIPhotoEffectMono", "Photo Effect Mono",
                              saturationLook(0, 0, 0, 0, linear(1, 0))));
    list.push_back(lookFilter("CIPhotoEffectNoir", "Photo Effect Noir",
                              saturationLook(0, 0, 0, 0, contrast(1.3))));
    list.push_back(lookFilter("CIPhotoEffectProcess", "Photo Effect Process",
                              saturationLook(0.9f, -0.03f, 0, 0.05f, contrast(1.1))));
    list.push_back(lookFilter("CIPhotoEffectTonal", "Photo Effect Tonal",
                              saturationLook(0, 0, 0, 0, linear(0.9, 0.05))));
    list.push_back(lookFilter("CIPhotoEffectTransfer", "Photo Effect Transfer",
                              saturationLook(1.1f, 0.05f, 0.02f, -0.05f, linear(0.95, 0.03))));

    Filter::Description mono;
    mono.name = "CIColorMonochrome";
    mono.displayName = "Color Monochrome";
    // These defaults are used only after setDefaults. The output function repeats them as
    // fallbacks for unset keys.
    mono.defaults = {{"inputColor", Color{0.6, 0.45, 0.3, 1}}, {"inputIntensity", 1.0}};
    mono.output = [](const ImageRef& input, const Filter& filter) {
      Value colorValue = filter.valueForKey("inputColor");
      Color c = std::holds_alternative<Color>(colorValue) ? std::get<Color>(colorValue)
                                                          : Color{0.6, 0.45, 0.3, 1};
      // The intensity is clamped, so 2 acts as 1 and -1 acts as 0.
      float intensity = static_cast<float>(
          std::clamp(numberValue(filter.valueForKey("inputIntensity"), 1), 0.0, 1.0));
      float tint[3] = {static_cast<float>(c.red), static_cast<float>(c.green),
                       static_cast<float>(c.blue)};
      // The luminance laid over the tint colour (dark keeps the colour's shade, light lifts it),
      // mixed with the source by the intensity; all in 1/256 steps through tables.
      auto t = std::make_shared<pixel_kernels::MonochromeTables>();
      for (int i = 0; i < 256; ++i) {
        t->lr[i] = static_cast<std::int32_t>(std::lround(kLr * i * 256.0));
        t->lg[i] = static_cast<std::int32_t>(std::lround(kLg * i * 256.0));
        t->lb[i] = static_cast<std::int32_t>(std::lround(kLb * i * 256.0));
        // The source's share of each channel, weighted by 1 - intensity.
        t->kept[i] = static_cast<std::int32_t>(std::lround(i * (1.0 - intensity) * 256.0));
        float lum = i / 255.0f;
        for (int ch = 0; ch < 3; ++ch) {
          // Below mid luminance the tint is scaled toward black; above it, it is lifted toward
          // white. A tint channel of 0.6 gives 0.3 at luminance 0.25, 0.6 at 0.5 and 0.8 at 0.75.
          float v = lum < 0.5f ? 2 * lum * tint[ch] : 1 - 2 * (1 - lum) * (1 - tint[ch]);
          // Scaled by the intensity, so that together with kept it blends tint and source:
          // intensity 1 gives only the tint, and 0 gives only the source.
          t->tinted[ch][i] = static_cast<std::int32_t>(std::lround(v * 255.0 * intensity * 256.0));
        }
      }
      return Image::imageWithRowKernel(input,
                                       [t](const std::uint32_t* in, std::uint32_t* out, int count) {
                                         pixel_kernels::mapThroughMonochrome(*t, in, out, count);
                                       });
    };
    list.push_back(std::move(mono));

    Filter::Description affine;
    affine.name = "CIAffineTransform";
    affine.displayName = "Affine Transform";
    affine.defaults = {{"inputTransform", cg::AffineTransform::identity()}};
    affine.output = [](const ImageRef& input, const Filter& filter) -> ImageRef {
      Value v = filter.valueForKey("inputTransform");
      const auto* t = std::get_if<cg::AffineTransform>(&v);
      // A missing or non-transform value leaves the input unchanged.
      return t ? input->imageByApplyingTransform(*t) : input;
    };
    list.push_back(std::move(affine));

    Filter::Description pixellateFilter;
    pixellateFilter.name = "CIPixellate";
    pixellateFilter.displayName = "Pixellate";
    pixellateFilter.defaults = {{"inputCenter", Vector{150, 150}}, {"inputScale", 8.0}};
    pixellateFilter.output = [](const ImageRef& input, const Filter& filter) {
      Value centre = filter.valueForKey("inputCenter");
      const auto* c = std::get_if<Vector>(&centre);
      // An unset or non-vector centre falls back to (150, 150), and the scale falls back to 8.
      return pixellate(input, numberValue(filter.valueForKey("inputScale"), 8), c ? c->X() : 150,
                       c ? c->Y() : 150);
    };
    list.push_back(std::move(pixellateFilter));

    Filter::Description blur;
    blur.name = "CIGaussianBlur";
    blur.displayName = "Gaussian Blur";
    blur.defaults = {{"inputRadius", 10.0}};
    blur.output = [](const ImageRef& input, const Filter& filter) {
      return gaussianBlur(input, numberValue(filter.valueForKey("inputRadius"), 10));
    };
    list.push_back(std::move(blur));
    return list;
  }();
  return all;
}

}  // namespace

std::shared_ptr<Filter> Filter::filterWithName(const std::string& name) {
  for (const Description& d : descriptions()) {
    // Each call returns a new filter with no inputs set. The filter points at the static entry,
    // which is never copied.
    if (d.name == name) return std::shared_ptr<Filter>(new Filter(&d));
  }
  return nullptr;
}

std::vector<std::string> Filter::filterNames() {
  std::vector<std::string> names;
  for (const Description& d : descriptions()) names.push_back(d.name);
  return names;
}

const std::string& Filter::name() const { return description_->name; }
const std::string& Filter::displayName() const { return description_->displayName; }

std::map<std::string, std::string> Filter::attributes() const {
  return {{kCIAttributeFilterName, name()}, {kCIAttributeFilterDisplayName, displayName()}};
}

std::vector<std::string> Filter::inputKeys() const {
  std::vector<std::string> keys;
  // The image key comes first, then the other inputs in the order of the entry's defaults.
  if (description_->takesImage) keys.push_back(kCIInputImageKey);
  for (const auto& [key, value] : description_->defaults) keys.push_back(key);
  return keys;
}

void Filter::setDefaults() {
  // Overwrites the values of the default keys only. Other keys that were set are kept.
  for (const auto& [key, value] : description_->defaults) values_[key] = value;
}

void Filter::setValue(Value value, const std::string& key) {
  // Setting the empty value removes the key, so valueForKey returns the empty value again.
  if (std::holds_alternative<std::monostate>(value)) {
    values_.erase(key);
  } else {
    values_[key] = std::move(value);
  }
}

Value Filter::valueForKey(const std::string& key) const {
  auto it = values_.find(key);
  // A missing key gives the empty value.
  return it == values_.end() ? Value{} : it->second;
}

ImageRef Filter::outputImage() const {
  Value input = valueForKey(kCIInputImageKey);
  const ImageRef* image = std::get_if<ImageRef>(&input);
  // A missing, non-image or null image input returns nullptr before the output function runs.
  if (!image || !*image) return nullptr;
  return description_->output(*image, *this);
}

std::shared_ptr<Filter> Filter::copy() const {
  auto copy = std::shared_ptr<Filter>(new Filter(description_));
  // The copy shares the table entry but has its own map, so later setValue calls on either filter
  // leave the other unchanged.
  copy->values_ = values_;
  return copy;
}

}  // namespace ci

namespace ci {
namespace {

// Non-numbers are skipped, so [1, "x", 2] gives {1, 2}, and anything that is not an array gives an
// empty list.
std::vector<double> numbers(const Json& list) {
  std::vector<double> out;
  if (!list.is_array()) return out;
  for (const auto& n : list) {
    if (n.is_number()) out.push_back(n.get<double>());
  }
  return out;
}

}  // namespace

Json Filter::archive() const {
  Json object = {{"$class", "CIFilter"}, {"CIFilterName", name()}};
  // Image values have no case here, so images are left out of the archive.
  for (const auto& [key, value] : values_) {
    if (const double* d = std::get_if<double>(&value)) {
      object[key] = *d;
    } else if (const Vector* v = std::get_if<Vector>(&value)) {
      object[key] = {{"$class", "CIVector"}, {"CIVectorValues", v->values()}};
    } else if (const Color* c = std::get_if<Color>(&value)) {
      object[key] = {{"$class", "CIColor"},
                     {"CIColorComponents", {c->red, c->green, c->blue, c->alpha}}};
    } else if (const auto* t = std::get_if<cg::AffineTransform>(&value)) {
      object[key] = {{"$class", "NSValue"},
                     {"NS.transform", {t->a, t->b, t->c, t->d, t->tx, t->ty}}};
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
      object[key] = *text;
    }
  }
  return object;
}

std::shared_ptr<Filter> Filter::filterWithArchive(const Json& archive) {
  // A missing $class reads as the empty string and fails the check.
  if (!archive.is_object() || archive.value("$class", "") != "CIFilter") return nullptr;
  auto name = archive.find("CIFilterName");
  if (name == archive.end() || !name->is_string()) return nullptr;
  auto filter = filterWithName(name->get<std::string>());
  if (!filter) return nullptr;
  for (const auto& [key, value] : archive.items()) {
    // These two keys were read above and are not inputs.
    if (key == "$class" || key == "CIFilterName") continue;
    // Numbers become doubles and strings stay text. Arrays, booleans, null and unknown classes are
    // skipped.
    if (value.is_number()) {
      filter->setValue(value.get<double>(), key);
    } else if (value.is_string()) {
      filter->setValue(value.get<std::string>(), key);
    } else if (value.is_object()) {
      std::string cls = value.value("$class", "");
      if (cls == "CIVector") {
        filter->setValue(Vector(numbers(value.value("CIVectorValues", Json::array()))), key);
      } else if (cls == "CIColor") {
        auto c = numbers(value.value("CIColorComponents", Json::array()));
        // A colour needs exactly four numbers, otherwise the key is left unset. A transform needs
        // six in the same way.
        if (c.size() == 4) filter->setValue(Color{c[0], c[1], c[2], c[3]}, key);
      } else if (cls == "NSValue") {
        auto t = numbers(value.value("NS.transform", Json::array()));
        if (t.size() == 6)
          filter->setValue(cg::AffineTransform{t[0], t[1], t[2], t[3], t[4], t[5]}, key);
      }
    }
  }
  return filter;
}

const std::set<std::string>& Filter::archiveClasses() {
  // Every $class value archive writes is in this set.
  static const std::set<std::string> classes = {"CIFilter", "CIVector",       "CIColor",
                                                "NSValue",  "NSArray",        "NSMutableArray",
                                                "NSString", "NSMutableString"};
  return classes;
}

}  // namespace ci
