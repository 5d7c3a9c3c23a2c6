#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "editor/toolkit/MZFilter.h"

// A filter that runs its sub-filters in order before its own processing. Threads as MZFilter.
class MZMutableFilter : public MZFilter {
 public:
  using MZFilter::MZFilter;

  static std::shared_ptr<MZMutableFilter> filterWithFilters(
      const std::vector<std::shared_ptr<MZFilter>>& filters);
  // The named filter as a group's own filter; nullptr when the engine has no such filter.
  static std::shared_ptr<MZMutableFilter> filterWithCIFilterName(const std::string& name);

  std::vector<std::shared_ptr<MZFilter>> subFilters() const { return subFilters_; }
  void addSubFilter(std::shared_ptr<MZFilter> filter);
  void removeSubFilter(const std::shared_ptr<MZFilter>& filter);
  // Indexes past the end are ignored.
  void insertSubFilter(std::shared_ptr<MZFilter> filter, std::size_t index);
  void removeSubFilterAtIndex(std::size_t index);

  bool isEmpty() const override;
  void resetToDefaults() override;
  ci::ImageRef imageByProcessingImage(const ci::ImageRef& image, double time = 0) const override;
  std::shared_ptr<MZFilter> copy() const override;
  Json encodeWithCoder() const override;
  void initWithCoder(const Json& coder) override;

 private:
  std::vector<std::shared_ptr<MZFilter>> subFilters_;
};
