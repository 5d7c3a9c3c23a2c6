/*
 * Keeps a filter type as edit data: setType picks the filter-suite filter for that type, and data
 * and setData carry the type in a one-key JSON object.
 */
#include "editor/video/MZDataFilterVideoView.h"

#include "editor/toolkit/MZFilterSuite.h"

namespace {
constexpr const char* kMZDataFilterVideoViewDataKey = "MZDataFilterVideoViewData";
}  // namespace

MZDataFilterVideoView::MZDataFilterVideoView(const cg::Rect& frame) : MZFilterVideoView(frame) {
  setKitClassName("MZDataFilterVideoView");
}

void MZDataFilterVideoView::setType(unsigned long type) {
  type_ = type;
  setFilter(MZFilterSuiteFilterForType(type));
}

Json MZDataFilterVideoView::data() const {
  // Type 0 is saved as null, with no key at all.
  if (type_ == 0) return nullptr;
  return Json{{kMZDataFilterVideoViewDataKey, type_}};
}

void MZDataFilterVideoView::setData(const Json& data) {
  unsigned long type = 0;
  if (data.is_object()) {
    auto it = data.find(kMZDataFilterVideoViewDataKey);
    // A missing, non-integer or negative value becomes type 0.
    if (it != data.end() && it->is_number_integer() && it->get<long>() >= 0)
      type = it->get<unsigned long>();
  }
  setType(type);
}
