/*
 * Maps filter type numbers to display names, Core Image filter names and freshly built filters,
 * using a fixed table indexed by type minus one.
 */
#include "editor/toolkit/MZFilterSuite.h"

#include <array>
#include <sstream>

#include "editor/toolkit/MZMutableFilter.h"

namespace {

struct Entry {
  const char* displayName;
  const char* filterName;
};

// Row order defines the type numbers: type 1 is the first row, type 12 the last.
constexpr std::array<Entry, 12> kFilters = {{
    {"Curve", "CILinearToSRGBToneCurve"},
    {"Chrome", "CIPhotoEffectChrome"},
    {"Fade", "CIPhotoEffectFade"},
    {"Instant", "CIPhotoEffectInstant"},
    {"Mono", "CIPhotoEffectMono"},
    {"Noir", "CIPhotoEffectNoir"},
    {"Process", "CIPhotoEffectProcess"},
    {"Tonal", "CIPhotoEffectTonal"},
    {"Transfer", "CIPhotoEffectTransfer"},
    {"Linear", "CISRGBToneCurveToLinear"},
    {"Invert", "CIColorInvert"},
    {"Monochrome", "CIColorMonochrome"},
}};

// Type 0 and anything above the table size are unknown, so they read as "Original", give no filter
// name and build a null filter.
bool known(unsigned long type) { return type >= 1 && type <= kFilters.size(); }

}  // namespace

std::string MZFilterSuiteDisplayName(unsigned long type) {
  return known(type) ? kFilters[type - 1].displayName : "Original";
}

std::optional<std::string> MZFilterSuiteCIFilterName(unsigned long type) {
  if (!known(type)) return std::nullopt;
  return kFilters[type - 1].filterName;
}

std::shared_ptr<MZFilter> MZFilterSuiteFilterForType(unsigned long type) {
  std::optional<std::string> name = MZFilterSuiteCIFilterName(type);
  if (!name) return nullptr;
  // A name without a separator builds one plain filter.
  if (name->find('|') == std::string::npos) return MZFilter::filterWithCIFilterName(*name);
  // A chain: the first name that makes a filter is the group's own (it runs last), the rest
  // become its sub-filters in order.
  std::shared_ptr<MZMutableFilter> group;
  std::stringstream parts(*name);
  std::string part;
  while (std::getline(parts, part, '|')) {
    if (!group) {
      group = MZMutableFilter::filterWithCIFilterName(part);
    } else if (auto sub = MZFilter::filterWithCIFilterName(part)) {
      group->addSubFilter(sub);
    }
  }
  return group;
}

std::shared_ptr<ui::Image> MZFilterSuiteApplyToImage(const std::shared_ptr<ui::Image>& image,
                                                     unsigned long type) {
  auto filter = MZFilterSuiteFilterForType(type);
  if (!filter) return image;
  // Each call builds a new filter, so nothing carries over between images.
  return filter->UIImageByProcessingUIImage(image);
}
