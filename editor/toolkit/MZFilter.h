#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/coreimage/Image.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/AffineTransform.h"

namespace ci {
class Filter;
}
namespace ns {
struct Error;
}
namespace ui {
class Image;
}

// One filter-engine filter, with an optional overlay laid over every input first and an optional
// handler block. Shared by the editors' views, the filter bar's thumbnails (on the bar's queue)
// and exports: one thread at a time per filter; outputs are immutable.
class MZFilter : public std::enable_shared_from_this<MZFilter> {
 public:
  using FilterHandle = std::function<ci::ImageRef(const ci::ImageRef&)>;

  static std::shared_ptr<MZFilter> emptyFilter();
  static std::shared_ptr<MZFilter> filterWithCIFilter(std::shared_ptr<ci::Filter> filter);
  // The named filter with its defaults set; nullptr when the engine has no such filter.
  static std::shared_ptr<MZFilter> filterWithCIFilterName(const std::string& name);
  static std::shared_ptr<MZFilter> filterWithAffineTransform(const cg::AffineTransform& transform);
  static std::shared_ptr<MZFilter> filterWithCIImage(ci::ImageRef overlay);
  static std::shared_ptr<MZFilter> filterWithBlock(FilterHandle block);
  // A filter archive read back; nullptr, with the error when asked, for anything else: domain
  // "MZFilterUnarchiver" 200 when the archive cannot be read or holds what no filter archive
  // holds, "MZFilterDomain" 200 when its root is no filter.
  static std::shared_ptr<MZFilter> filterWithData(std::span<const std::uint8_t> data,
                                                  ns::Error* error = nullptr);
  static std::shared_ptr<MZFilter> filterWithContentsOfURL(const std::filesystem::path& url);

  MZFilter();
  explicit MZFilter(std::shared_ptr<ci::Filter> filter);  // initWithCIFilter
  virtual ~MZFilter() = default;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const std::shared_ptr<ci::Filter>& CIFilter() const { return CIFilter_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const ci::ImageRef& overlayImage() const { return overlayImage_; }
  void setOverlayImage(ci::ImageRef image) { overlayImage_ = std::move(image); }
  const FilterHandle& filterHandle() const { return filterHandle_; }
  void setFilterHandle(FilterHandle handle) { filterHandle_ = std::move(handle); }
  // Neither an engine filter nor an overlay (a handler alone does not count).
  virtual bool isEmpty() const;

  virtual void resetToDefaults();
  virtual ci::ImageRef imageByProcessingImage(const ci::ImageRef& image, double time = 0) const;
  // nullptr for no image; otherwise the result with the input's scale and orientation.
  std::shared_ptr<ui::Image> UIImageByProcessingUIImage(const std::shared_ptr<ui::Image>& image,
                                                        double time = 0) const;
  // Each frame at its index as the time; the first frame alone when any frame fails.
  std::shared_ptr<ui::Image> UIImageByProcessingAnimatedUIImage(
      const std::shared_ptr<ui::Image>& image) const;

  virtual std::shared_ptr<MZFilter> copy() const;

  // The keyed archive of the filter (overlay and handler are not kept), written atomically.
  bool writeToFile(const std::filesystem::path& url, ns::Error* error = nullptr) const;
  // The archived object: {"$class": ..., "CoreImageFilter", "Enabled", "VectorsData", "Name"}.
  virtual Json encodeWithCoder() const;
  // Reads the keys of an archived object into this filter.
  virtual void initWithCoder(const Json& coder);

 protected:
  // Steps after the enabled check: overlay, handler, engine filter.
  ci::ImageRef processOwn(ci::ImageRef image) const;
  void copyInto(MZFilter& copy) const;

 private:
  bool enabled_ = true;
  std::shared_ptr<ci::Filter> CIFilter_;
  std::string name_;
  ci::ImageRef overlayImage_;
  FilterHandle filterHandle_;
};
