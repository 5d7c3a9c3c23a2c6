// Toasts.
#include <fcntl.h>

#include <algorithm>
#include <cctype>

#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "plugins/nativeui/PGNativeUI.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTParse.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/Strings.h"
#include "runtime/core/UIColorCSS.h"
#include "runtime/kit/H5PUIToast.h"

namespace {

using P = PGPluginParamHelper;

// Case-insensitive, byte-by-byte equality. An absent value never matches, and lengths must agree
// first, so "RichText" matches "richtext" but "rich" does not.
bool sameText(const std::optional<std::string>& value, const char* wanted) {
  if (!value) return false;
  const std::string expected(wanted);
  return value->size() == expected.size() &&
         std::equal(value->begin(), value->end(), expected.begin(), [](char a, char b) {
           // Each byte goes through unsigned char because std::tolower is undefined for negative
           // char values.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

// Shows a toast with the text of argument 0, or empty text, styled by the option object at
// argument 1. A non-object options argument is treated as having no options.
void PGNativeUI::toast(const std::shared_ptr<PGMethod>& command) {
  const Json args = inputsOf(*command, std::nullopt);
  const std::string message = P::getStringValue(P::getObjectAtIndex(0, args), "");
  Json options = P::getObjectAtIndex(1, args);
  if (!options.is_object()) options = Json::object();
  // The "richtext" type is read before the view exists because it is fixed when the toast is
  // created.
  const bool rich = sameText(P::getStringValueInDict(options, g_slx_string_type), "richtext");

  // The key window is used first, then the app window's view. With neither, no toast is shown.
  std::shared_ptr<ui::View> parent = ui::Application::sharedApplication()->keyWindow();
  auto app = appContext();
  if (!parent && app && app->appWindow()) parent = app->appWindow()->view();
  if (!parent) return;

  auto frame = JSFrameContext();
  const std::string baseURL = frame ? frame->baseURL() : std::string();
  auto shown = H5PUIToast::initWithSuperView(parent, rich);
  shown->setBaseURL(baseURL);
  if (rich) shown->setRichTextStyle(P::getJSONValueInDict(options, "richTextStyle"));
  shown->setJsContextWebviewId(command->htmlID());
  shown->setLabelText(message);
  // contains is checked first so a missing key is never looked up; an absent size is passed on as
  // a null Json.
  const Json width = options.contains("iconWidth") ? options["iconWidth"] : Json();
  const Json height = options.contains("iconHeight") ? options["iconHeight"] : Json();
  shown->setImageSize(PT_Parse_GetMeasurement(width, 0), PT_Parse_GetMeasurement(height, 0));
  if (auto icon = P::getStringValueInDict(options, g_slx_string_icon)) {
    // Read only where a page may read, as a bitmap's load is.
    auto place = PTPathUtil::pagePlace(*icon, PTPathUtil::Access::kRead, app, ns::LastLink::kFollow,
                                       ns::MissingFolders::kFail, baseURL);
    // The icon path is resolved for read access against the page's base URL, and the file is
    // opened read-only. The image is then loaded through the open descriptor's path. Any failure
    // in resolving or opening leaves the toast without an icon.
    if (auto file = place ? ns::openPlace(*place, O_RDONLY)
                          : ns::Result<ns::FileDescriptor>(place.error())) {
      shown->setIconImage(ui::Image::imageWithContentsOfFile(file->procPath()));
    }
  }
  if (sameText(P::getStringValueInDict(options, g_slx_string_style), "inline")) {
    shown->setLayoutMode(H5PUIToast::kLayoutInline);
  }
  // Only the "long" duration sets a 3.5-second auto-hide; otherwise the toast keeps its own
  // timing.
  if (sameText(P::getStringValueInDict(options, g_slx_string_duration), g_slx_string_long)) {
    shown->setAutoHideTime(3.5);
  }
  const auto align = P::getStringValueInDict(options, g_slx_string_align);
  // Alignments other than left and right keep the toast's default.
  if (sameText(align, g_slx_string_left)) shown->setAlignment(H5PUIToast::kAlignLeft);
  if (sameText(align, g_slx_string_right)) shown->setAlignment(H5PUIToast::kAlignRight);
  const auto vertical = P::getStringValueInDict(options, "verticalAlign");
  // Only top and center change the vertical alignment.
  if (sameText(vertical, g_slx_string_top)) shown->setVerticalAlignment(H5PUIToast::kAlignTop);
  if (sameText(vertical, g_slx_string_center))
    shown->setVerticalAlignment(H5PUIToast::kAlignCenter);
  if (auto background = P::getStringValueInDict(options, g_slx_string_background)) {
    // A background that does not parse as CSS leaves the default colour.
    if (auto color = UIColorCSS::colorWithCSS(*background)) shown->setBkColor(*color);
  }
  shown->showToast();
  // Only the latest toast is kept, and weakly, so closeToast can hide that one alone.
  curToast_ = shown;
}

void PGNativeUI::closeToast(const std::shared_ptr<PGMethod>&) {
  // Does nothing if the toast is already gone.
  if (auto shown = curToast_.lock()) shown->hide();
}
