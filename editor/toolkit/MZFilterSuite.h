#pragma once

#include <memory>
#include <optional>
#include <string>

class MZFilter;
namespace ui {
class Image;
}

// The twelve ready-made filters by type: 0 is no filter, 1-12 the filters, anything else counts
// as 0. Any thread; every call makes its own filter objects.
std::string MZFilterSuiteDisplayName(unsigned long type);
std::optional<std::string> MZFilterSuiteCIFilterName(unsigned long type);
std::shared_ptr<MZFilter> MZFilterSuiteFilterForType(unsigned long type);
// The same image object when the type has no filter.
std::shared_ptr<ui::Image> MZFilterSuiteApplyToImage(const std::shared_ptr<ui::Image>& image,
                                                     unsigned long type);
