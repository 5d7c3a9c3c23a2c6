/*
 * Builds the gallery's pick options. The constructor sets the gallery defaults, and parse first
 * runs the base parse, then reads each gallery key on its own. For multiple picks, a save path
 * that names an existing file is cut back to its folder. namesFile resolves the page path with
 * write access and checks for a regular file.
 */
#include "picker/PGGalleryOption.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "runtime/core/Argument.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/Strings.h"

namespace {

// Compares two texts of equal length, byte by byte, ignoring case.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether a page path names an existing file (not a folder), where a page may write.
bool namesFile(const std::string& path) {
  // A path that cannot be resolved for writing counts as no file.
  auto place = PTPathUtil::pagePlace(path, PTPathUtil::Access::kWrite, nullptr);
  if (!place) return false;
  // O_PATH opens the file only so fstat can read its type.
  auto file = ns::openPlace(*place, O_PATH);
  struct stat st {};
  // Only a regular file counts; folders and any failure give false.
  return file && ::fstat(file->get(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Gallery defaults: the user chooses compression (2), and video compression is off.
PGGalleryOption::PGGalleryOption() {
  setAnimation(true);
  setResize(true);
  setQuality(80);
  setCompressMode(2);
  setVideoCompress(false);
}

std::shared_ptr<PGGalleryOption> PGGalleryOption::optionWithJSON(const Json& options,
                                                                 const cg::Rect& staffRect) {
  auto option = std::make_shared<PGGalleryOption>();
  option->parse(options, staffRect);
  return option;
}

void PGGalleryOption::parse(const Json& options, const cg::Rect& staffRect) {
  // This check runs before the base parse, so a non-dictionary leaves the save path unset.
  if (!options.is_object()) return;
  PGBaseOption::parse(options, staffRect);
  // permissionAlert is reset to false when absent, while editable below keeps its current value.
  permissionAlert_ =
      omvi::core::Argument::deviceBool(omvi::picker::optionMember(options, "permissionAlert"))
          .value_or(false);
  if (const Json& text = omvi::picker::optionMember(options, "confirmText"); text.is_string()) {
    confirmText_ = text.get<std::string>();
  }
  if (const Json& crop = omvi::picker::optionMember(options, "crop"); crop.is_object())
    parseCrop(crop);
  if (auto editable =
          omvi::core::Argument::deviceBool(omvi::picker::optionMember(options, "editable")))
    editable_ = *editable;
  if (auto compress =
          omvi::core::Argument::deviceBool(omvi::picker::optionMember(options, "videoCompress")))
    setVideoCompress(*compress);
  if (const Json& animation = omvi::picker::optionMember(options, g_slx_string_animation);
      animation.is_number() || animation.is_boolean() || animation.is_string()) {
    if (auto animated = omvi::core::Argument::deviceBool(animation)) setAnimation(*animated);
  }
  // Only a number or a boolean counts; a string such as "true" is ignored.
  if (const Json& multiple = omvi::picker::optionMember(options, "multiple");
      (multiple.is_number() || multiple.is_boolean()) &&
      omvi::core::Argument::deviceBool(multiple).value_or(false)) {
    multiple_ = true;
  }
  parseSizeType(omvi::picker::optionMember(options, "sizeType"));
  // For example, "_doc/a/pic.jpg" becomes "_doc/a/", and "pic.jpg" becomes "./".
  if (multiple_ && savePath() && namesFile(*savePath())) {
    std::string path = *savePath();
    auto slash = path.find_last_of('/');
    setSavePath(slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1));
  }
  // maximum is reset to 9 on every parse, even when it was set before.
  maximum_ = 9;
  if (const Json& maximum = omvi::picker::optionMember(options, "maximum"); maximum.is_number()) {
    // Signed integers are taken as they are; unsigned values and floats are truncated, clamped to
    // ±9.2e18 and then cast, so 3.9 gives 3 and NaN gives 0.
    if (maximum.is_number_integer() && !maximum.is_number_unsigned()) {
      maximum_ = maximum.get<long>();
    } else {
      double value = std::trunc(maximum.get<double>());
      constexpr double kLimit = 9.2e18;
      maximum_ = std::isnan(value) ? 0 : static_cast<long>(std::clamp(value, -kLimit, kLimit));
    }
  }
  if (const Json& selected = omvi::picker::optionMember(options, "selected"); selected.is_array()) {
    // The list is replaced only by an array, and entries that are not strings are dropped.
    selected_.clear();
    for (const Json& item : selected) {
      if (item.is_string()) selected_.push_back(item.get<std::string>());
    }
  }
  if (const Json& filter = omvi::picker::optionMember(options, g_slx_string_filter);
      filter.is_string()) {
    const std::string& text = filter.get_ref<const std::string&>();
    // Only "none" (0) and "video" (2) change the filter; other texts keep the default of photos
    // (1).
    if (equalsIgnoringCase(text, g_slx_string_none)) {
      filters_ = 0;
    } else if (equalsIgnoringCase(text, g_slx_string_video)) {
      filters_ = 2;
    }
  }
}
