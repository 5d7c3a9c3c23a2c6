/*
 * Builds the camera's capture options. The constructor sets the camera defaults over the base
 * ones, and optionWithJSON runs parseCamera only on a dictionary. Each key is read on its own, and
 * any value that is not recognized leaves the current setting. PGBaseOption::parse is not called,
 * so the save path comes only from the filename key.
 */
#include "picker/PGCameraOption.h"

#include <cmath>
#include <limits>

#include "runtime/core/Argument.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/Strings.h"

// Camera defaults: original-only compression (1) and video compression on.
PGCameraOption::PGCameraOption() {
  setAnimation(true);
  setResize(true);
  setQuality(80);
  setVideoCompress(true);
  setCompressMode(1);
}

std::shared_ptr<PGCameraOption> PGCameraOption::optionWithJSON(const Json& options) {
  auto option = std::make_shared<PGCameraOption>();
  // A non-dictionary keeps every default and no save path.
  if (options.is_object()) option->parseCamera(options);
  return option;
}

void PGCameraOption::parseCamera(const Json& options) {
  if (const Json& resolution = omvi::picker::optionMember(options, "resolution");
      resolution.is_string()) {
    const std::string& text = resolution.get_ref<const std::string&>();
    // An unrecognized text keeps the default of 4 (1280*720).
    if (text == "640*480") resolution_ = 3;
    if (text == "1280*720") resolution_ = 4;
    if (text == "960*540") resolution_ = 5;
    if (text == "high") resolution_ = 0;
    if (text == "medium") resolution_ = 1;
    if (text == "low") resolution_ = 2;
  }
  if (const Json& crop = omvi::picker::optionMember(options, "crop"); crop.is_object())
    parseCrop(crop);
  if (auto compress =
          omvi::core::Argument::deviceBool(omvi::picker::optionMember(options, "videoCompress")))
    setVideoCompress(*compress);
  parseSizeType(omvi::picker::optionMember(options, "sizeType"));
  if (const Json& format = omvi::picker::optionMember(options, "format"); format.is_string()) {
    // Any other format keeps JPEG (1).
    if (format == g_slx_string_png) encodingType_ = 0;
    if (format == g_slx_string_jpg) encodingType_ = 1;
  }
  if (const Json& filename = omvi::picker::optionMember(options, g_slx_string_filename);
      filename.is_string()) {
    // Unlike the base parse, an empty filename is accepted as the path.
    setSavePath(filename.get<std::string>());
  }
  if (const Json& index = omvi::picker::optionMember(options, "index");
      index.is_string() || index.is_number()) {
    // Only an index that converts to 2 selects the front camera; anything else keeps the current
    // one.
    if (omvi::core::Argument::deviceInteger<int>(index) == 2) cameraDevice_ = 1;
  }
  double duration = PGPluginParamHelper::getFloatValueInDict(options, "videoMaximumDuration", 0);
  // NaN, infinity and values beyond float's range become 0 so the cast to float stays defined; for
  // example, 1e40 gives 0.
  if (!std::isfinite(duration) || std::fabs(duration) > std::numeric_limits<float>::max()) {
    duration = 0;
  }
  videoMaximumDuration_ = static_cast<float>(duration);
  if (const Json& popover = omvi::picker::optionMember(options, g_slx_string_popover);
      popover.is_object()) {
    bool valid = true;
    double coordinates[4] = {0, 0, 0, 0};
    const char* keys[4] = {g_slx_string_left, g_slx_string_top, g_slx_string_width,
                           g_slx_string_height};
    for (int i = 0; i < 4; ++i) {
      const Json& value = omvi::picker::optionMember(popover, keys[i]);
      // A non-number coordinate marks the rectangle invalid but leaves it at 0, while the others
      // are still read.
      if (value.is_number()) {
        coordinates[i] = omvi::core::Argument::deviceInteger<int>(value).value_or(0);
      } else {
        valid = false;
      }
    }
    // The rectangle is stored even when it is invalid; rectValid tells the two apart.
    setRect(cg::Rect{{coordinates[0], coordinates[1]}, {coordinates[2], coordinates[3]}});
    setRectValid(valid);
  }
}
