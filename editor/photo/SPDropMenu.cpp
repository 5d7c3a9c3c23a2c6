/*
 * Free functions that keep at most one current menu and the optional menu-wide settings in a
 * function-local static. Each show first closes the previous menu without animation, builds a
 * fresh menu, applies whichever settings were set, adds the items and records the menu as current.
 * Dismissal clears the record before asking the menu to close. The setters store the value for
 * later menus, and two of them also update the menu on show.
 */
#include "editor/photo/SPDropMenu.h"

#include <utility>
#include "editor/photo/SPDropItem.h"
#include "editor/photo/SPDropMainMenu.h"

namespace SPDropMenu {
namespace {

// An unset optional leaves the menu's own default in place: auto-dismiss on, black bubble,
// direction 2.
struct Settings {
  std::shared_ptr<SPDropMainMenu> current;
  std::optional<bool> autoDismiss;
  std::optional<ui::Color> backgroundColor;
  std::optional<unsigned long> direction;
};

Settings& settings() {
  static Settings s;
  return s;
}

std::shared_ptr<SPDropMainMenu> makeMenu(
    const std::vector<std::shared_ptr<SPDropItemProtocol>>& items) {
  // Closes any menu still recorded, at once, so two menus are never current together.
  dismissWithAnimated(false);
  auto menu = std::make_shared<SPDropMainMenu>();
  // 0 makes the height cover all rows instead of the menu's default of four.
  menu->setDisplayMaxNum(0);
  auto& s = settings();
  if (s.autoDismiss) menu->setAutoDismiss(*s.autoDismiss);
  if (s.backgroundColor) menu->setContainerViewbackgroundColor(*s.backgroundColor);
  if (s.direction) menu->setDirection(*s.direction);
  for (const auto& item : items) menu->addItem(item);
  s.current = menu;
  return menu;
}

}  // namespace

void showInView(const std::shared_ptr<ui::View>& anchor,
                const std::vector<std::shared_ptr<SPDropItemProtocol>>& items) {
  makeMenu(items)->showInView(anchor, true);
}

void showFromPoint(const cg::Point& point,
                   const std::vector<std::shared_ptr<SPDropItemProtocol>>& items) {
  makeMenu(items)->showFromPoint(point, true);
}

void dismiss() { dismissWithAnimated(true); }

void dismissWithAnimated(bool animated) {
  // The record is cleared before the menu is told to close, so a second call, or one made while
  // closing, finds nothing and does nothing.
  auto menu = std::exchange(settings().current, nullptr);
  if (menu) menu->dismissWithAnimated(animated);
}

bool isOnShow() { return settings().current != nullptr; }

std::shared_ptr<SPDropMainMenu> currentMenu() { return settings().current; }

void setAutoDismiss(bool value) {
  settings().autoDismiss = value;
  if (auto menu = settings().current) menu->setAutoDismiss(value);
}

void setBackgroundColor(ui::Color color) {
  settings().backgroundColor = color;
  if (auto menu = settings().current) menu->setContainerViewbackgroundColor(color);
}

// Unlike the other setters, this one leaves the menu on show as it is.
void setDirection(unsigned long direction) { settings().direction = direction; }

}  // namespace SPDropMenu
