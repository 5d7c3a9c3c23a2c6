// The image preview.
#include "platform/foundation/Json.h"
#include "plugins/nativeui/PGNativeUI.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"
#include "runtime/core/UIColorCSS.h"

// Builds a full-screen, zoomable image slider. Argument 0 gives the images, argument 1 the options
// and argument 2 a callback id for long presses. With no app window nothing is shown, but the
// callback id is still recorded and opened.
void PGNativeUI::previewImage(const std::shared_ptr<PGMethod>& command) {
  using P = PGPluginParamHelper;
  const Json args = inputsOf(*command, std::nullopt);
  const Json source = P::getObjectAtIndex(0, args);
  Json images = Json::array();
  // A string gives one image and an array gives one per entry, so "a.png" becomes
  // [{"src":"a.png"}]. Any other type leaves the list empty.
  if (source.is_string()) {
    images.push_back(Json{{"src", source}});
  } else if (source.is_array()) {
    for (const Json& each : source) images.push_back(Json{{"src", each}});
  }
  // Defaults used when argument 1 is absent or not an object: the first image, no looping, dot
  // indicator and a black background.
  long current = 0;
  bool loop = false;
  int indicator = PGNativeImageSliderView::kIndicatorDots;
  ui::Color background = ui::Color::blackColor();
  if (args.is_array() && args.size() >= 2) {
    const Json options = P::getObjectAtIndex(1, args);
    if (options.is_object()) {
      // A missing or non-integer "current" falls back to 0.
      current =
          omvi::core::Argument::integer<long>(omvi::core::Argument::member(options, "current"))
              .value_or(0);
      if (auto css = P::getStringValueInDict(options, "background")) {
        // A CSS string that does not parse keeps the black background.
        if (auto color = UIColorCSS::colorWithCSS(*css)) background = *color;
      }
      loop = P::getBoolValueInDict(options, "loop", false);
      // Only "number" and "none" change the indicator; any other value, or none, keeps the dots.
      const auto kind = P::getStringValueInDict(options, "indicator");
      if (kind == "number") indicator = PGNativeImageSliderView::kIndicatorNumber;
      if (kind == "none") indicator = PGNativeImageSliderView::kIndicatorNone;
    }
  }
  // The callback id is filed under the calling page's htmlID, and longPressForIndex answers
  // through the first entry filed.
  if (auto callbackId = P::getStringValue(P::getObjectAtIndex(2, args))) {
    m_previewImgDic[command->htmlID()] = *callbackId;
    openCallback(*callbackId);
  }
  auto app = appContext();
  auto appWindow = app ? app->appWindow() : nullptr;
  if (!appWindow) return;
  auto frame = JSFrameContext();
  // With no frame context the slider gets an empty base URL.
  const std::string baseURL = frame ? frame->baseURL() : std::string();
  auto slider = PGNativeImageSliderView::initWithOptions(Json{{"loop", loop},
                                                              {"fullscreen", true},
                                                              {g_slx_string_baseURL, baseURL},
                                                              {"images", images},
                                                              {"current", current},
                                                              {"indicator", indicator}},
                                                         frame);
  // Held weakly: closePreviewImage reaches the slider only while it still exists.
  imageSliderView_ = slider;
  // The cast goes through PGNativeUI first, so the delegate pointer shares the plug-in's own
  // ownership.
  slider->setDelegate(std::static_pointer_cast<QNSlidrImageItemDelegate>(
      std::static_pointer_cast<PGNativeUI>(shared_from_this())));
  slider->setBelongTo(2);
  slider->setSliderBackgroundColor(background);
  slider->setIsPreviewImage(true);
  slider->setItemsCanZooming(true);
  slider->showInAppWindow(appWindow);
}

void PGNativeUI::closePreviewImage(const std::shared_ptr<PGMethod>&) {
  // Does nothing once the slider is gone.
  if (auto slider = imageSliderView_.lock()) slider->exitBroswerMode();
}

void PGNativeUI::longPressForIndex(long index, const std::string& url, const std::string& path) {
  // With no callback recorded, long presses are not reported.
  if (m_previewImgDic.empty()) return;
  auto result = SLXPluginResult::resultWithStatus_messageAsDictionary(
      omvi::core::CommandStatus::OK, Json{{"index", index}, {"url", url}, {"path", path}});
  // The callback is kept open, so each later long press can answer through the same callback.
  result->setKeepCallback(true);
  toCallback(m_previewImgDic.begin()->second, *result);
}
