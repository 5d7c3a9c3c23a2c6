#include "picker/PGCameraOption.h"

#include <cmath>
#include <limits>

#include "runtime/core/PGArgument.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/SLXStrings.h"

namespace {

const Json& member(const Json& dict, const std::string& key) {
  static const Json null;
  auto it = dict.find(key);
  return it == dict.end() ? null : *it;
}

}  // namespace

PGCameraOption::PGCameraOption() {
  setAnimation(true);
  setResize(true);
  setQuality(80);
  setVideoCompress(true);
  setCompressMode(1);
}

std::shared_ptr<PGCameraOption> PGCameraOption::optionWithJSON(const Json& options) {
  auto option = std::make_shared<PGCameraOption>();
  if (options.is_object()) option->parseCamera(options);
  return option;
}

void PGCameraOption::parseCamera(const Json& options) {
  if (const Json& resolution = member(options, "resolution"); resolution.is_string()) {
    const std::string& text = resolution.get_ref<const std::string&>();
    if (text == "640*480") resolution_ = 3;
    if (text == "1280*720") resolution_ = 4;
    if (text == "960*540") resolution_ = 5;
    if (text == "high") resolution_ = 0;
    if (text == "medium") resolution_ = 1;
    if (text == "low") resolution_ = 2;
  }
  if (const Json& crop = member(options, "crop"); crop.is_object()) parseCrop(crop);
  if (auto compress = PGArgument::deviceBool(member(options, "videoCompress")))
    setVideoCompress(*compress);
  parseSizeType(member(options, "sizeType"));
  if (const Json& format = member(options, "format"); format.is_string()) {
    if (format == g_slx_string_png) encodingType_ = 0;
    if (format == g_slx_string_jpg) encodingType_ = 1;
  }
  if (const Json& filename = member(options, g_slx_string_filename); filename.is_string()) {
    setSavePath(filename.get<std::string>());
  }
  if (const Json& index = member(options, "index"); index.is_string() || index.is_number()) {
    if (PGArgument::deviceInteger<int>(index) == 2) cameraDevice_ = 1;
  }
  double duration = PGPluginParamHelper::getFloatValueInDict(options, "videoMaximumDuration", 0);
  if (!std::isfinite(duration) || std::fabs(duration) > std::numeric_limits<float>::max()) {
    duration = 0;
  }
  videoMaximumDuration_ = static_cast<float>(duration);
  if (const Json& popover = member(options, g_slx_string_popover); popover.is_object()) {
    bool valid = true;
    double coordinates[4] = {0, 0, 0, 0};
    const char* keys[4] = {g_slx_string_left, g_slx_string_top, g_slx_string_width,
                           g_slx_string_height};
    for (int i = 0; i < 4; ++i) {
      const Json& value = member(popover, keys[i]);
      if (value.is_number()) {
        coordinates[i] = PGArgument::deviceInteger<int>(value).value_or(0);
      } else {
        valid = false;
      }
    }
    setRect(cg::Rect{{coordinates[0], coordinates[1]}, {coordinates[2], coordinates[3]}});
    setRectValid(valid);
  }
}
