#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/coreimage/Vector.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/AffineTransform.h"

namespace ci {

inline constexpr const char* kCIInputImageKey = "inputImage";
inline constexpr const char* kCIOutputImageKey = "outputImage";
inline constexpr const char* kCIAttributeFilterName = "CIAttributeFilterName";
inline constexpr const char* kCIAttributeFilterDisplayName = "CIAttributeFilterDisplayName";

// An input value: none, an image, a number, a vector, a colour, a transform or a text.
using Value =
    std::variant<std::monostate, ImageRef, double, Vector, Color, cg::AffineTransform, std::string>;

// A filter found by name, with named inputs and an output image made on demand. The filters are
// the colour looks, the affine transform, pixellate and Gaussian blur the editors use: the tone
// curves, invert, affine and pixellate are exact; the photo effects, the monochrome tint and the
// blur are this engine's own deterministic looks.
// One thread at a time; outputs are immutable and may go to any thread.
class Filter {
 public:
  // A filter with its inputs unset; nullptr for an unknown name.
  static std::shared_ptr<Filter> filterWithName(const std::string& name);
  static std::vector<std::string> filterNames();

  const std::string& name() const;
  const std::string& displayName() const;
  // kCIAttributeFilterName and kCIAttributeFilterDisplayName.
  std::map<std::string, std::string> attributes() const;
  // Every input, the image first.
  std::vector<std::string> inputKeys() const;

  void setDefaults();
  // Keys the filter does not have are kept and ignored, as on the device.
  void setValue(Value value, const std::string& key);
  Value valueForKey(const std::string& key) const;

  // nullptr without an input image.
  ImageRef outputImage() const;

  std::shared_ptr<Filter> copy() const;

  // The filter as a keyed-archive object ({"$class": "CIFilter", ...}): its name and its inputs
  // other than images. filterWithArchive reads it back; nullptr for an unknown filter.
  Json archive() const;
  static std::shared_ptr<Filter> filterWithArchive(const Json& archive);
  // The class names an archived filter is made of.
  static const std::set<std::string>& archiveClasses();

  struct Description;

 private:
  explicit Filter(const Description* description) : description_(description) {}

  const Description* description_;
  std::map<std::string, Value> values_;
};

}  // namespace ci
