/*
 * Parses the option fields that every picker shares. parse sets the save path; parseCrop reads the
 * crop sizes, quality and flags and keeps the dictionary; parseSizeType derives compressMode.
 * Subclasses call these from their own parsing, so what they leave untouched keeps the subclass
 * default. optionMember looks up a key and gives a null value when it is missing.
 */
#include "picker/PGBaseOption.h"

#include <cmath>

#include "runtime/core/Argument.h"
#include "runtime/core/Strings.h"

void PGBaseOption::parse(const Json& options, const cg::Rect& /*staffRect*/) {
  // The default is set before the object check, so a non-dictionary still gets the default path.
  savePath_ = "_doc/gallery_temp/";
  if (!options.is_object()) return;
  auto it = options.find(g_slx_string_filename);
  // A filename that is missing, not a string or empty keeps the default.
  if (it != options.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    savePath_ = it->get<std::string>();
  }
}

void PGBaseOption::parseCrop(const Json& crop) {
  // A missing key reads as a shared null value rather than an end iterator.
  auto member = [&crop](const char* key) -> const Json& {
    static const Json null;
    auto it = crop.find(key);
    return it == crop.end() ? null : *it;
  };
  cropWidth_ = omvi::core::Argument::deviceInteger<int>(member("width")).value_or(0);
  cropHeight_ = omvi::core::Argument::deviceInteger<int>(member("height")).value_or(0);
  double quality = omvi::core::Argument::deviceNumber(member("quality")).value_or(0);
  // A quality that is 0, missing or NaN becomes 80 before the integer conversion; 80 is also used
  // if that conversion gives nothing.
  if (quality == 0 || std::isnan(quality)) quality = 80;
  quality_ = omvi::core::Argument::deviceInteger<int>(Json(quality)).value_or(80);
  // resize and saveToAlbum keep their current values when the key is absent or not convertible.
  if (auto resize = omvi::core::Argument::deviceBool(member("resize"))) resize_ = *resize;
  if (auto save = omvi::core::Argument::deviceBool(member("saveToAlbum"))) saveToAlbum_ = *save;
  // Keeping the dictionary makes crop non-null, which isCropToSize requires.
  crop_ = crop;
}

void PGBaseOption::parseSizeType(const Json& sizeType) {
  if (!sizeType.is_array()) return;
  bool original = false;
  bool compressed = false;
  for (const Json& item : sizeType) {
    if (!item.is_string()) continue;
    if (item == "original") original = true;
    if (item == "compressed") compressed = true;
  }
  // Both names or neither leave compressMode as it was: 1 for the camera, 2 for the gallery.
  if (original && !compressed) compressMode_ = 1;
  if (compressed && !original) compressMode_ = 0;
}

namespace omvi::picker {

const Json& optionMember(const Json& dict, const std::string& key) {
  // A function-local static, so the returned reference outlives the call.
  static const Json null;
  auto it = dict.find(key);
  return it == dict.end() ? null : *it;
}

}  // namespace omvi::picker
