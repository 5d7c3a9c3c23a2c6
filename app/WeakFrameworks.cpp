#include "app/WeakFrameworks.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "platform/objc/LoadedImage.h"

namespace {

constexpr char kWidgetModuleInstallName[] = "libomvimoduleOstrandBusinessWidget.so";

}  // namespace

void loadWeakFrameworks() {
  std::string error;
  // The library stays loaded when the handle object goes.
  if (!objc::LoadedImage::open(kWidgetModuleInstallName, error)) {
    spdlog::warn("omvimoduleOstrandBusinessWidget not loaded, running without it: {}", error);
  }
}
