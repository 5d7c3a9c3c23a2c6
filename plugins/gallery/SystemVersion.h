#pragma once

#include "platform/uikit/Device.h"

namespace omvi::gallery {

// Limited photo access and the newer picker pages exist from this system version on.
inline bool atLeastIOS14() {
  return ui::Device::currentDevice()->profile().majorSystemVersion() >= 14;
}

}  // namespace omvi::gallery
