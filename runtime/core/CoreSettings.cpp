/*
 * Reads an Info.plist dictionary into a CoreSettings that starts from its defaults. Each key
 * changes its setting only when present with the expected JSON type. Unknown names and wrongly
 * typed values are skipped silently rather than reported.
 */
#include "runtime/core/CoreSettings.h"

#include <string>

#include "platform/foundation/Json.h"

std::shared_ptr<omvi::core::CoreSettings> omvi::core::CoreSettings::fromInfoDictionary(
    const Json& info) {
  auto settings = std::make_shared<omvi::core::CoreSettings>();
  // A non-object info yields the defaults unchanged.
  if (!info.is_object()) return settings;
  auto orientations = info.find("UISupportedInterfaceOrientations");
  if (orientations != info.end() && orientations->is_array()) {
    // Recognized orientation names are OR-ed into one mask; for example, Portrait plus
    // LandscapeLeft sets both bits, and non-string or unknown entries add nothing.
    ui::InterfaceOrientationMask mask = 0;
    for (const auto& name : *orientations) {
      if (!name.is_string()) continue;
      const std::string text = name.get<std::string>();
      if (text == "UIInterfaceOrientationPortrait") {
        mask |= ui::kInterfaceOrientationMaskPortrait;
      } else if (text == "UIInterfaceOrientationPortraitUpsideDown") {
        mask |= ui::kInterfaceOrientationMaskPortraitUpsideDown;
      } else if (text == "UIInterfaceOrientationLandscapeLeft") {
        mask |= ui::kInterfaceOrientationMaskLandscapeLeft;
      } else if (text == "UIInterfaceOrientationLandscapeRight") {
        mask |= ui::kInterfaceOrientationMaskLandscapeRight;
      }
    }
    // If no entry was recognized, the mask stays 0, and the portrait default is kept rather than
    // allowing no orientation at all.
    if (mask != 0) settings->setSupportedInterfaceOrientations(mask);
  }
  auto hidden = info.find("UIStatusBarHidden");
  if (hidden != info.end() && hidden->is_boolean()) settings->setFullScreen(hidden->get<bool>());
  auto style = info.find("UIStatusBarStyle");
  if (style != info.end() && style->is_string()) {
    const std::string text = style->get<std::string>();
    // Any other style name, "UIStatusBarStyleDefault" included, leaves the current style as it is.
    if (text == "UIStatusBarStyleLightContent") {
      settings->setStatusBarStyle(ui::StatusBarStyle::LightContent);
    } else if (text == "UIStatusBarStyleDarkContent") {
      settings->setStatusBarStyle(ui::StatusBarStyle::DarkContent);
    }
  }
  auto delayPush = info.find("SLXDelayRegisterPush");
  if (delayPush != info.end() && delayPush->is_boolean()) {
    settings->setIsDelayRegisterPush(delayPush->get<bool>());
  }
  return settings;
}

bool omvi::core::CoreSettings::supportsOrientation(ui::InterfaceOrientation orientation) const {
  // The orientation is supported when its mask shares at least one bit with the supported mask.
  return (orientations_ & ui::maskForOrientation(orientation)) != 0;
}
