/*
 * Looks up the localized feature-missing message, puts the feature's name into it and shows it as
 * a toast in the middle of the window.
 */
#include "runtime/kit/H5PUIUserTip.h"

#include "runtime/core/QNLocalizable.h"
#include "runtime/kit/H5PUIToast.h"

std::shared_ptr<H5PUIToast> H5PUIUserTip::showFeatureNotFound(const std::string& feature) {
  std::string text =
      QNLocalizable::userLocalizedStringForKey("This app does not include the %@ feature");
  // Only the first %@ is replaced; a translation without one is shown unchanged.
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, feature);
  return H5PUIToast::show(text, H5PUIToast::kAlignCenter);
}
