/*
 * Maps a filter type both to the display's filter and to edit data. setType stores the type and
 * installs the suite's filter for it, and setData reads the type back from a JSON object.
 */
#include "editor/toolkit/MZDataFilterImageView.h"

#include "editor/toolkit/MZFilter.h"
#include "editor/toolkit/MZFilterSuite.h"

namespace {
constexpr const char* kDataFilterImageDataKey = "MZDataFilterImageViewData";
}

MZDataFilterImageView::MZDataFilterImageView(const cg::Rect& frame) : MZFilterGifView(frame) {
  setKitClassName("MZDataFilterImageView");
}

void MZDataFilterImageView::setType(unsigned long type) {
  type_ = type;
  setFilter(MZFilterSuiteFilterForType(type));
}

Json MZDataFilterImageView::data() const {
  if (type_ == 0) return nullptr;
  return Json{{kDataFilterImageDataKey, type_}};
}

void MZDataFilterImageView::setData(const Json& data) {
  unsigned long type = 0;
  if (data.is_object()) {
    auto it = data.find(kDataFilterImageDataKey);
    // A missing key, a non-integer or a negative value falls back to type 0, which still goes
    // through setType.
    if (it != data.end() && it->is_number_integer() && it->get<long>() >= 0)
      type = it->get<unsigned long>();
  }
  setType(type);
}
