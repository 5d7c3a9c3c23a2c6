/*
 * Wraps an engine filter with an optional overlay and handler block, renders results through one
 * process-wide context, and reads and writes keyed archives of the filter. processOwn applies the
 * steps in a fixed order: composite the overlay over the input, run the handler, then feed the
 * engine filter. The UIImage helpers turn a picture into an engine image, process it and render it
 * back, frame by frame for animations. encodeWithCoder and initWithCoder must agree on the keys
 * CoreImageFilter, Enabled, VectorsData and Name. filterWithData checks the root class before
 * walking nested groups through filterOfArchive.
 */
#include "editor/toolkit/MZFilter.h"

#include <mutex>
#include <set>

#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZMutableFilter.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Filter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/UIImage.h"

namespace {

// One context renders every filtered picture of the process.
const MZContext& sharedContext() {
  static std::once_flag once;
  static std::shared_ptr<MZContext> context;
  // call_once makes the first caller build the context exactly once, even when threads race.
  std::call_once(once, [] { context = MZContext::contextWithType(MZContextTypeDefault); });
  return *context;
}

}  // namespace

MZFilter::MZFilter() = default;

MZFilter::MZFilter(std::shared_ptr<ci::Filter> filter) : CIFilter_(std::move(filter)) {
  // The display name labels the filter; initWithCoder falls back to the engine's internal name
  // instead.
  if (CIFilter_) name_ = CIFilter_->displayName();
}

std::shared_ptr<MZFilter> MZFilter::emptyFilter() { return filterWithCIFilter(nullptr); }

std::shared_ptr<MZFilter> MZFilter::filterWithCIFilter(std::shared_ptr<ci::Filter> filter) {
  return std::make_shared<MZFilter>(std::move(filter));
}

std::shared_ptr<MZFilter> MZFilter::filterWithCIFilterName(const std::string& name) {
  auto filter = ci::Filter::filterWithName(name);
  // Defaults are set only on a filter that exists, so unknown names give nullptr.
  if (!filter) return nullptr;
  filter->setDefaults();
  return filterWithCIFilter(std::move(filter));
}

std::shared_ptr<MZFilter> MZFilter::filterWithAffineTransform(
    const cg::AffineTransform& transform) {
  auto filter = ci::Filter::filterWithName("CIAffineTransform");
  filter->setValue(transform, "inputTransform");
  return filterWithCIFilter(std::move(filter));
}

std::shared_ptr<MZFilter> MZFilter::filterWithCIImage(ci::ImageRef overlay) {
  auto filter = emptyFilter();
  filter->setOverlayImage(std::move(overlay));
  return filter;
}

std::shared_ptr<MZFilter> MZFilter::filterWithBlock(FilterHandle block) {
  auto filter = emptyFilter();
  filter->setFilterHandle(std::move(block));
  return filter;
}

bool MZFilter::isEmpty() const { return !CIFilter_ && !overlayImage_; }

void MZFilter::resetToDefaults() {
  if (CIFilter_) CIFilter_->setDefaults();
}

ci::ImageRef MZFilter::processOwn(ci::ImageRef image) const {
  // The overlay lies on top of the incoming image, so later steps see the combined picture.
  if (overlayImage_) image = overlayImage_->imageByCompositingOverImage(image);
  if (filterHandle_) image = filterHandle_(image);
  if (!CIFilter_) return image;
  // Setting the input mutates the shared engine filter, so one filter must serve one thread at a
  // time.
  CIFilter_->setValue(image, ci::kCIInputImageKey);
  return CIFilter_->outputImage();
}

ci::ImageRef MZFilter::imageByProcessingImage(const ci::ImageRef& image, double time) const {
  (void)time;
  // A disabled filter passes its input through unchanged; time is not used here.
  if (!enabled_) return image;
  return processOwn(image);
}

std::shared_ptr<ui::Image> MZFilter::UIImageByProcessingUIImage(
    const std::shared_ptr<ui::Image>& image, double time) const {
  if (!image) return nullptr;
  ci::ImageRef result = imageByProcessingImage(ci::Image::imageWithCGImage(image->CGImage()), time);
  if (!result) return nullptr;
  // The whole extent of the result is rendered, so an engine output that grows the image keeps its
  // full size.
  cg::ImageRef pixels = sharedContext().CIContext()->createCGImage(result, result->extent());
  if (!pixels) return nullptr;
  return ui::Image::imageWithCGImage(pixels, image->scale(), image->imageOrientation());
}

std::shared_ptr<ui::Image> MZFilter::UIImageByProcessingAnimatedUIImage(
    const std::shared_ptr<ui::Image>& image) const {
  if (!image || image->images().empty()) return UIImageByProcessingUIImage(image);
  std::vector<std::shared_ptr<ui::Image>> frames;
  const auto& source = image->images();
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto frame = UIImageByProcessingUIImage(source[i], static_cast<double>(i));
    // Any failed frame abandons the animation. For example, with 5 frames and frame 3 failing,
    // only frame 0 processed as a still is returned.
    if (!frame) return UIImageByProcessingUIImage(source.front());
    frames.push_back(std::move(frame));
  }
  return ui::Image::animatedImageWithImages(frames, image->duration());
}

void MZFilter::copyInto(MZFilter& copy) const {
  copy.name_ = name_;
  // The engine filter is copied so the copy can be changed on its own, while the handler and
  // overlay stay shared with the source.
  copy.CIFilter_ = CIFilter_ ? CIFilter_->copy() : nullptr;
  copy.enabled_ = enabled_;
  copy.filterHandle_ = filterHandle_;
  copy.overlayImage_ = overlayImage_;
}

std::shared_ptr<MZFilter> MZFilter::copy() const {
  auto made = std::make_shared<MZFilter>(nullptr);
  copyInto(*made);
  return made;
}

namespace {

const char* kUnarchiverDomain = "MZFilterUnarchiver";
const char* kFilterDomain = "MZFilterDomain";

void fail(ns::Error* error, const char* domain, const std::string& description) {
  if (error) *error = ns::Error(domain, 200, Json{{ns::kLocalizedDescriptionKey, description}});
}

}  // namespace

Json MZFilter::encodeWithCoder() const {
  Json coder = {{"$class", "MZFilter"}, {"$classes", {"MZFilter", "NSObject"}}};
  // A copy of the engine filter is archived rather than the live one.
  if (CIFilter_) coder["CoreImageFilter"] = CIFilter_->copy()->archive();
  coder["Enabled"] = enabled_;
  if (CIFilter_) {
    Json vectors = Json::array();
    for (const auto& key : CIFilter_->inputKeys()) {
      ci::Value value = CIFilter_->valueForKey(key);
      // Vector inputs are also written out as [key, components...], e.g. ["inputCenter", 150,
      // 150], and initWithCoder sets them again after decoding.
      if (const auto* v = std::get_if<ci::Vector>(&value)) {
        Json entry = Json::array({key});
        for (double component : v->values()) entry.push_back(component);
        vectors.push_back(entry);
      }
    }
    coder["VectorsData"] = vectors;
  }
  coder["Name"] = name_;
  return coder;
}

void MZFilter::initWithCoder(const Json& coder) {
  if (auto filter = coder.find("CoreImageFilter"); filter != coder.end()) {
    CIFilter_ = ci::Filter::filterWithArchive(*filter);
  }
  if (auto enabled = coder.find("Enabled"); enabled != coder.end() && enabled->is_boolean()) {
    enabled_ = enabled->get<bool>();
  }
  if (auto vectors = coder.find("VectorsData");
      vectors != coder.end() && vectors->is_array() && CIFilter_) {
    for (const auto& entry : *vectors) {
      if (!entry.is_array() || entry.empty() || !entry[0].is_string()) continue;
      std::vector<double> components;
      for (std::size_t i = 1; i < entry.size(); ++i) {
        // Non-numeric components are skipped, so a malformed entry yields a shorter vector rather
        // than failing.
        if (entry[i].is_number()) components.push_back(entry[i].get<double>());
      }
      CIFilter_->setValue(ci::Vector(components), entry[0].get<std::string>());
    }
  }
  if (auto name = coder.find("Name"); name != coder.end() && name->is_string()) {
    name_ = name->get<std::string>();
  } else if (CIFilter_) {
    name_ = CIFilter_->name();
  }
}

namespace {

// A filter object of an archive; nullptr for anything that is no filter.
std::shared_ptr<MZFilter> filterOfArchive(const Json& object, int depth) {
  // The depth cap of 64 ends decoding of deeply nested groups, returning nullptr rather than
  // recursing further.
  if (!object.is_object() || depth > 64) return nullptr;
  std::string cls = object.value("$class", "");
  std::shared_ptr<MZFilter> filter;
  if (cls == "MZFilter") {
    filter = std::make_shared<MZFilter>();
  } else if (cls == "MZMutableFilter") {
    auto group = std::make_shared<MZMutableFilter>();
    if (auto subs = object.find("SubFilters"); subs != object.end() && subs->is_array()) {
      for (const auto& sub : *subs) {
        auto subFilter = filterOfArchive(sub, depth + 1);
        // One bad sub-filter fails the whole group, and through it the whole archive.
        if (!subFilter) return nullptr;
        group->addSubFilter(subFilter);
      }
    }
    filter = group;
  } else {
    return nullptr;
  }
  // Sub-filters are attached before the group reads its own keys.
  filter->initWithCoder(object);
  return filter;
}

}  // namespace

std::shared_ptr<MZFilter> MZFilter::filterWithData(std::span<const std::uint8_t> data,
                                                   ns::Error* error) {
  // Only the engine's archive classes plus the two filter classes may be unarchived.
  std::set<std::string> allowed = ci::Filter::archiveClasses();
  allowed.insert({"MZFilter", "MZMutableFilter"});
  auto root =
      ns::KeyedUnarchiver::unarchivedObjectOfClasses(allowed, ns::Data(data.begin(), data.end()));
  if (!root) {
    fail(error, kUnarchiverDomain, root.error().localizedDescription());
    return nullptr;
  }
  std::string cls = root->is_object() ? root->value("$class", "") : "";
  // A readable archive whose root is not a filter gets the MZFilterDomain error.
  if (cls != "MZFilter" && cls != "MZMutableFilter") {
    fail(error, kFilterDomain, "Invalid serialized class type");
    return nullptr;
  }
  auto filter = filterOfArchive(*root, 0);
  if (!filter) fail(error, kUnarchiverDomain, "a sub-filter that is no filter");
  return filter;
}

std::shared_ptr<MZFilter> MZFilter::filterWithContentsOfURL(const std::filesystem::path& url) {
  auto data = ns::FileManager::readData(url);
  // A read failure gives nullptr with no error reported.
  if (!data.ok()) return nullptr;
  return filterWithData(data.value());
}

bool MZFilter::writeToFile(const std::filesystem::path& url, ns::Error* error) const {
  ns::Data data = ns::KeyedArchiver::archivedDataWithRootObject(encodeWithCoder());
  auto written = ns::FileManager::writeData(data, url, true);
  if (!written.ok()) {
    // The file manager's error is passed on as it is.
    if (error) *error = written.error();
    return false;
  }
  return true;
}
