/*
 * Builds a chain of filters in which each sub-filter's output feeds the next one, and the group's
 * own filter then processes the final result. Sub-filters are kept in a vector of shared pointers.
 * Adding or inserting a null filter does nothing, and index-based calls ignore positions outside
 * the list. Archiving writes each sub-filter's own encoding under SubFilters, while decoding here
 * reads only the group's base fields.
 */
#include "editor/toolkit/MZMutableFilter.h"

#include <algorithm>

#include "platform/coreimage/Filter.h"
#include "platform/foundation/Json.h"

std::shared_ptr<MZMutableFilter> MZMutableFilter::filterWithFilters(
    const std::vector<std::shared_ptr<MZFilter>>& filters) {
  auto group = std::make_shared<MZMutableFilter>();
  // addSubFilter skips null entries, so a null in the input leaves no gap in the chain.
  for (const auto& filter : filters) group->addSubFilter(filter);
  return group;
}

std::shared_ptr<MZMutableFilter> MZMutableFilter::filterWithCIFilterName(const std::string& name) {
  auto filter = ci::Filter::filterWithName(name);
  // An unknown name yields no engine filter, and so no group is made.
  if (!filter) return nullptr;
  filter->setDefaults();
  return std::make_shared<MZMutableFilter>(std::move(filter));
}

void MZMutableFilter::addSubFilter(std::shared_ptr<MZFilter> filter) {
  if (filter) subFilters_.push_back(std::move(filter));
}

void MZMutableFilter::removeSubFilter(const std::shared_ptr<MZFilter>& filter) {
  // Removes every entry that is this same object, not only the first one.
  std::erase(subFilters_, filter);
}

void MZMutableFilter::insertSubFilter(std::shared_ptr<MZFilter> filter, std::size_t index) {
  // An index equal to the size appends; a larger index leaves the list unchanged.
  if (!filter || index > subFilters_.size()) return;
  subFilters_.insert(subFilters_.begin() + static_cast<std::ptrdiff_t>(index), std::move(filter));
}

void MZMutableFilter::removeSubFilterAtIndex(std::size_t index) {
  if (index < subFilters_.size())
    subFilters_.erase(subFilters_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool MZMutableFilter::isEmpty() const {
  // The group is empty only when its own filter and every sub-filter are empty; with no
  // sub-filters the answer follows the base alone.
  return MZFilter::isEmpty() && std::all_of(subFilters_.begin(), subFilters_.end(),
                                            [](const auto& f) { return f->isEmpty(); });
}

void MZMutableFilter::resetToDefaults() {
  MZFilter::resetToDefaults();
  for (const auto& filter : subFilters_) filter->resetToDefaults();
}

ci::ImageRef MZMutableFilter::imageByProcessingImage(const ci::ImageRef& image, double time) const {
  // A disabled group returns the input untouched and skips its sub-filters too, whatever their own
  // enabled state.
  if (!enabled()) return image;
  ci::ImageRef result = image;
  for (const auto& filter : subFilters_) result = filter->imageByProcessingImage(result, time);
  // The group's own processing runs last, on the output of the whole chain.
  return processOwn(result);
}

std::shared_ptr<MZFilter> MZMutableFilter::copy() const {
  auto made = std::make_shared<MZMutableFilter>(nullptr);
  copyInto(*made);
  // Copies only the pointers, so the copy and the original share the same sub-filter objects, and
  // a settings change on one sub-filter shows in both.
  made->subFilters_ = subFilters_;
  return made;
}

Json MZMutableFilter::encodeWithCoder() const {
  Json coder = MZFilter::encodeWithCoder();
  coder["$class"] = "MZMutableFilter";
  coder["$classes"] = {"MZMutableFilter", "MZFilter", "NSObject"};
  coder["Enabled"] = enabled();
  Json subs = Json::array();
  for (const auto& filter : subFilters_) subs.push_back(filter->encodeWithCoder());
  coder["SubFilters"] = subs;
  return coder;
}

void MZMutableFilter::initWithCoder(const Json& coder) {
  MZFilter::initWithCoder(coder);
  // The sub-filters are read by whoever decodes the archive's objects (they are filters of any
  // kind); see MZFilter::filterWithData.
}
