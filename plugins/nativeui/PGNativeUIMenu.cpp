// The app window's menu and title bar.
#include <fcntl.h>

#include "platform/foundation/Json.h"
#include "platform/objc/String.h"
#include "plugins/nativeui/PGNativeUI.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PageStream.h"
#include "runtime/core/QNSANavMenu.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"

namespace {

using P = PGPluginParamHelper;

// This bundled image is shown for checked items that have no icon file of their own.
constexpr const char* kCheckedIcon = "SolluxApi.bundle/selected_barbutton";

// Wraps a result string in a String object so it can be returned as a synchronous answer.
objc::Id text(std::string answer) { return std::make_shared<objc::String>(std::move(answer)); }

}  // namespace

std::shared_ptr<SLXAppWindow> PGNativeUI::appWindow() const {
  auto app = appContext();
  // Null when there is no app context, and every caller then does nothing or gives a default
  // answer.
  return app ? app->appWindow() : nullptr;
}

std::shared_ptr<QNSANavMenuStore> PGNativeUI::menuStoreWithStyle(const Json& style,
                                                                 const Json& itemStyles) const {
  auto store = std::make_shared<QNSANavMenuStore>();
  // A missing title gives an empty string and a missing badge gives false; itemStyles that is not
  // an array gives an empty menu.
  store->title = P::getStringValueInDict(style, g_slx_string_title, "");
  store->badge = P::getBoolValueInDict(style, "badge", false);
  auto frame = JSFrameContext();
  const std::string baseURL = frame ? frame->baseURL() : std::string();
  std::vector<QNSANavMenuItem> items;
  if (itemStyles.is_array()) {
    for (const Json& each : itemStyles) {
      QNSANavMenuItem item;
      item.title = P::getStringValueInDict(each, g_slx_string_title, "");
      const std::string icon = P::getStringValueInDict(each, g_slx_string_icon, "");
      if (!icon.empty()) {
        // Held open for the menu's build, so the file shown is the one reached now.
        auto place =
            PTPathUtil::pagePlace(icon, PTPathUtil::Access::kSandbox, appContext(),
                                  ns::LastLink::kFollow, ns::MissingFolders::kFail, baseURL);
        // A failed place becomes a failed result carrying its error, so both failures skip the
        // icon.
        if (auto file = place ? ns::openPlace(*place, O_RDONLY)
                              : ns::Result<ns::FileDescriptor>(place.error())) {
          item.iconFile = std::make_shared<const ns::FileDescriptor>(std::move(*file));
        }
      }
      item.checked = P::getBoolValueInDict(each, "checked", false);
      // A checked item shows the bundled image only when it has no icon file of its own.
      if (item.checked && !item.iconFile) item.iconPath = kCheckedIcon;
      items.push_back(std::move(item));
    }
  }
  store->setItems(std::move(items));
  return store;
}

void PGNativeUI::showMenu(const std::shared_ptr<PGMethod>& command) {
  auto window = appWindow();
  // Without a window nothing is shown and neither callback is answered.
  if (!window) return;
  const Json args = inputsOf(*command, std::nullopt);
  Json style = P::getObjectAtIndex(0, args);
  // A style that is not an object becomes an empty object, so every lookup falls back to its
  // default.
  if (!style.is_object()) style = Json::object();
  const Json itemStyles = P::getObjectAtIndex(1, args);
  const std::string itemCallbackId = P::getStringValue(P::getObjectAtIndex(2, args), "");
  const std::string clickCallbackId =
      P::getStringValueInDict(style, "__omvi__onclickCallbackId", "");
  // Item taps answer through the callback id in argument 2 as {index}; the other tap answers
  // through the id stored in the style as an empty object.
  omvi::core::PageStream item(openReply(itemCallbackId, "NativeUI.showMenu"));
  omvi::core::PageStream click(openReply(clickCallbackId, "NativeUI.showMenu"));
  auto store = menuStoreWithStyle(style, itemStyles);
  // The blocks answer through their streams alone and hold no plug-in: the window that keeps
  // them would otherwise end the plug-in's life inside its own teardown.
  window->showMenu(
      store,
      [click] {
        click.send(*SLXPluginResult::resultWithStatus_messageAsDictionary(
            omvi::core::CommandStatus::OK, Json::object()));
      },
      [item](long index) {
        item.send(*SLXPluginResult::resultWithStatus_messageAsDictionary(
            omvi::core::CommandStatus::OK, Json{{g_slx_string_index, index}}));
      },
      [] {});
}

void PGNativeUI::hideMenu(const std::shared_ptr<PGMethod>&) {
  auto window = appWindow();
  if (!window) return;
  window->dismissMenu();
  // The stored menu is cleared after the dismissal.
  window->setShowMenuStore(nullptr);
}

objc::Id PGNativeUI::isTitlebarVisible(const std::shared_ptr<PGMethod>&) {
  auto window = appWindow();
  // The answer is false when there is no window.
  return text(resultWithBool(window && !window->isBarHidden()));
}

void PGNativeUI::setTitlebarVisible(const std::shared_ptr<PGMethod>& command) {
  auto window = appWindow();
  if (!window) return;
  // The flag is the first element of argument 1 and defaults to true.
  window->setBarVisble(
      P::getBoolValue(P::getObjectAtIndex(0, command->getArgumentAtIndex(1)), true));
}

objc::Id PGNativeUI::getTitlebarHeight(const std::shared_ptr<PGMethod>&) {
  auto window = appWindow();
  // The bar height is truncated to a whole number; 0 without a window.
  return text(resultWithInt(window ? static_cast<long>(window->getBarRect().height()) : 0));
}
