/*
 * Parses a page's image-compression dictionary into a PGZCompressImgOptions. parse reads the
 * paths, overwrite flag, format, rotation and quality at once, and keeps width, height and clip as
 * raw values. Once the image's size is known, parseScaleSize and parseClipSize turn those raw
 * values into outputSize_ and clipRect_ through the size rule in parseWidth, so they must be
 * called after parse. Helpers in the unnamed namespace normalise format names, integers and path
 * texts, and read members so that anything absent comes back as null.
 */
#include "plugins/zip/PGZCompressImgOptions.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

#include "platform/base/Clock.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PTParse.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/Strings.h"

namespace {

constexpr const char* kPrefix = "compressImg_";
constexpr double kDefaultQuality = 0.5;
constexpr double kLowestQuality = 0.001;
// parseWidth treats a measurement equal to this value as a length the page did not give.
constexpr double kUnparsed = -1;

std::string lowercased(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The integer value a page value has as the device reads one, kept within 10^15 so that
// sums of them cannot overflow; nothing for other values.
std::optional<long> integerValue(const Json& value) {
  constexpr long kLimit = 1000000000000000L;
  auto number = omvi::core::Argument::deviceInteger<long>(value);
  if (!number) return std::nullopt;
  // For example, a device integer of 2e16 comes back as 1e15.
  return std::clamp(*number, -kLimit, kLimit);
}

// The format a name ("png", "jpg", "jpeg", any case) stands for.
std::optional<int> formatNamed(std::string_view name) {
  std::string lower = lowercased(name);
  if (lower == "png") return PGZCompressImgOptions::kFormatPNG;
  if (lower == "jpg" || lower == "jpeg") return PGZCompressImgOptions::kFormatJPEG;
  return std::nullopt;
}

// A page's path text as it stands; nothing for a value that is no text or a text that names no
// file.
std::optional<std::string> pathText(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || !PTPathUtil::isPathText(text)) return std::nullopt;
  return text;
}

// Null for a non-object or a missing key, so callers need only test the value's type.
Json member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? Json(nullptr) : *it;
}

}  // namespace

std::shared_ptr<PGZCompressImgOptions> PGZCompressImgOptions::parse_withContext_withBaseUrl(
    const Json& options, const std::shared_ptr<omvi::core::CoreApp>& context,
    const std::string& baseUrl) {
  auto parsed = std::make_shared<PGZCompressImgOptions>();
  parsed->parse(options, context, baseUrl);
  return parsed;
}

void PGZCompressImgOptions::parse(const Json& options,
                                  const std::shared_ptr<omvi::core::CoreApp>& /*context*/,
                                  const std::string& /*baseUrl*/) {
  // A non-dictionary leaves every field at its default.
  if (!options.is_object()) return;
  inputPath_ = pathText(member(options, g_slx_string_src));
  const Json overwrite = member(options, "overwrite");
  isOverwrite_ = overwrite.is_boolean()  ? overwrite.get<bool>()
                 : overwrite.is_number() ? overwrite.get<double>() != 0
                                         : false;
  // Without a usable src, the format, dst, rotation, quality and raw size values keep their
  // defaults.
  if (!inputPath_) return;

  // This runs after inputPath_ is set, because parseFormat falls back on the source's extension.
  parseFormat(member(options, "format"));
  const Json dst = member(options, "dst");
  // A "dst" that is no text is as absent: the result gets a new name in the app's documents.
  if (dst.is_string()) outputPath_ = dst.get<std::string>();

  transform_ = 0;
  // Only exact right angles count: 45 or -90 leaves no rotation.
  if (auto rotate = integerValue(member(options, "rotate"))) {
    if (*rotate == 90 || *rotate == 180 || *rotate == 270) transform_ = static_cast<int>(*rotate);
  }

  outputQuality_ = kDefaultQuality;
  // Quality is a percentage: 80 gives 0.8, 0 stays 0, -5 becomes 0.001 and 150 becomes 1. A
  // non-integer value keeps 0.5.
  if (auto quality = integerValue(member(options, "quality"))) {
    outputQuality_ = static_cast<double>(*quality) / 100;
    if (outputQuality_ < 0) outputQuality_ = kLowestQuality;
    if (outputQuality_ > 1) outputQuality_ = 1;
  }

  _width = member(options, g_slx_string_width);
  _height = member(options, g_slx_string_height);
  _clip = member(options, "clip");
}

// The token is milliseconds since the epoch, so a PNG result is named "compressImg_<ms>.png".
std::string PGZCompressImgOptions::defaultOutputName() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      base::Clock::wallNow().time_since_epoch())
                      .count();
  return kPrefix + std::to_string(ms) + "." +
         (outputFormat_ == kFormatPNG ? g_slx_string_png : g_slx_string_jpg);
}

int PGZCompressImgOptions::parseFormat(const Json& format) {
  std::optional<int> chosen;
  if (format.is_string()) chosen = formatNamed(format.get<std::string>());
  if (!chosen && inputPath_) {
    std::string extension = std::filesystem::path(*inputPath_).extension().string();
    // substr(1) drops the dot that extension() keeps, so "a.PNG" gives PNG. A missing or unknown
    // extension leaves JPEG.
    if (!extension.empty()) chosen = formatNamed(std::string_view(extension).substr(1));
  }
  outputFormat_ = chosen.value_or(kFormatJPEG);
  return outputFormat_;
}

void PGZCompressImgOptions::parseScaleSize(cg::Size imageSize) {
  // The reference, default and overflow sizes are all the image size, with overflow off. Lengths
  // are measured against the image, no limit applies, and giving neither length keeps the image's
  // own size.
  outputSize_ = parseWidth(_width, _height, imageSize, imageSize, imageSize, false);
}

void PGZCompressImgOptions::parseClipSize(cg::Size imageSize) {
  const double w = imageSize.width;
  const double h = imageSize.height;
  // With no clip object, the whole image is the clip and it is valid.
  if (!_clip.is_object()) {
    clipRect_ = cg::Rect::make(0, 0, w, h);
    isClipValid_ = true;
    return;
  }
  const Json leftValue = member(_clip, g_slx_string_left);
  const Json topValue = member(_clip, g_slx_string_top);
  // A missing left or top counts as 0; other values are measured against the image's width or
  // height.
  const double left = leftValue.is_null() ? 0 : PT_Parse_GetMeasurement(leftValue, w);
  const double top = topValue.is_null() ? 0 : PT_Parse_GetMeasurement(topValue, h);
  // The negated form also rejects NaN. A left equal to the width fails, since the clip must start
  // inside the image.
  if (!(left >= 0 && left < w && top >= 0 && top < h)) {
    isClipValid_ = false;
    return;
  }
  // Example: a 400x300 image with left 100 and top 50 gives room 300x250. A clip width over 300 is
  // not usable, and with no usable length the clip fills the room.
  const cg::Size room{w - left, h - top};
  const cg::Size size = parseWidth(member(_clip, g_slx_string_width),
                                   member(_clip, g_slx_string_height), imageSize, room, room, true);
  clipRect_ = cg::Rect::make(left, top, size.width, size.height);
  isClipValid_ = true;
}

cg::Size PGZCompressImgOptions::parseWidth(const Json& width, const Json& height, cg::Size size,
                                           cg::Size defalutSize, cg::Size overflowSize,
                                           bool overflow) {
  double w = PT_Parse_GetMeasurement(width, size.width);
  // A parsed width of zero or less still counts as given, but it becomes the reference width.
  const bool widthUsable = w != kUnparsed && (!overflow || w <= overflowSize.width);
  if (w <= 0) w = size.width;

  double h = PT_Parse_GetMeasurement(height, size.height);
  const bool heightParsed = h != kUnparsed;
  // A zero or negative height is replaced by the reference height before the overflow test.
  if (h <= 0) h = size.height;
  const bool heightUsable = heightParsed && (!overflow || h <= overflowSize.height);

  // Example: reference 400x300 with only width 200 usable gives 200x150; with only height 150
  // usable it gives 200x150.
  if (widthUsable && heightUsable) return {w, h};
  if (widthUsable) return {w, size.height * w / size.width};
  if (heightUsable) return {size.width * h / size.height, h};
  return defalutSize;
}
