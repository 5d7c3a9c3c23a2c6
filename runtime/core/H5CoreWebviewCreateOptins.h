#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

// How omvi::core::CoreApp::createWebview makes a window: its uuid and name, the folder its relative
// URL is read against, its styles (SLXCoreAppFrame::setStyles), the page that opened it, and
// whether it loads at once. Plain value.
struct H5CoreWebviewCreateOptins {
  std::optional<std::string> baseURL;
  std::optional<std::string> UUID;
  std::optional<std::string> name;
  Json styels = Json::object();
  std::optional<std::string> openedWebviewId;
  bool immediatelyLoad = false;

  static H5CoreWebviewCreateOptins createOptions() { return {}; }
  void setStyels(Json styles) { styels = std::move(styles); }
  void setOpenedWebviewId(std::optional<std::string> id) { openedWebviewId = std::move(id); }
};
