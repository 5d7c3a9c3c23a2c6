#pragma once

#include <memory>
#include <vector>

#include "editor/photo/SPDropItem.h"
#include "editor/photo/SPDropMainMenu.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Point.h"
#include "platform/uikit/View.h"

// Shows one menu at a time and keeps the menu-wide settings for the process. Main thread.
namespace SPDropMenu {

void showInView(const std::shared_ptr<ui::View>& anchor,
                const std::vector<std::shared_ptr<SPDropItemProtocol>>& items);
void showFromPoint(const cg::Point& point,
                   const std::vector<std::shared_ptr<SPDropItemProtocol>>& items);
void dismiss();
void dismissWithAnimated(bool animated);
// A menu was shown and not dismissed through here (one that closed itself still counts).
bool isOnShow();
std::shared_ptr<SPDropMainMenu> currentMenu();
void setAutoDismiss(bool value);
void setBackgroundColor(ui::Color color);
// For menus shown from now on.
void setDirection(unsigned long direction);

}  // namespace SPDropMenu
