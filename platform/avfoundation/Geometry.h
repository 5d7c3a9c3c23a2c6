#pragma once

#include <algorithm>

#include "platform/graphics/Rect.h"

namespace av {

// The largest rectangle of `aspect` centred in `area`; an aspect without area gives the empty
// rectangle at the area's centre. Any thread.
inline cg::Rect makeRectWithAspectRatioInsideRect(cg::Size aspect, const cg::Rect& area) {
  if (!(aspect.width > 0) || !(aspect.height > 0))
    return cg::Rect::make(area.midX(), area.midY(), 0, 0);
  double k = std::min(area.width() / aspect.width, area.height() / aspect.height);
  double w = aspect.width * k, h = aspect.height * k;
  return cg::Rect::make(area.midX() - w / 2, area.midY() - h / 2, w, h);
}

}  // namespace av
