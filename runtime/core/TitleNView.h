#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

namespace ui {
class Button;
class Label;
class TextField;
class View;
}  // namespace ui

namespace omvi::core {

// A window's title bar, made from its styles' "titleNView": {"title", "buttons": [{"text",
// "color"?}], "search": {"placeholder"}, "backgroundColor"?}. A title label, buttons on the right
// (each may carry a badge with a text or a red dot at its top right corner) and, with "search", a
// search input in place of the title. The input posts the search-input notifications
// (Notifications.h) for window `windowId`: each edit the changed one, return the confirmed one,
// a touch the clicked one, beginning and ending editing the focus one. Main thread.
class TitleNView {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kButtonWidth = 60;

  TitleNView(const Json& options, std::string windowId);
  ~TitleNView();

  const std::shared_ptr<ui::View>& view() const { return view_; }
  const Json& options() const { return options_; }
  // Lays the bar out across `width`.
  void layout(double width);

  std::size_t buttonCount() const { return buttons_.size(); }
  // Each false when there is no button at `index`.
  bool setButtonStyle(std::size_t index, const Json& style);
  bool setButtonBadge(std::size_t index, const std::string& text);
  bool removeButtonBadge(std::size_t index);
  bool setButtonRedDot(std::size_t index, bool shown);

  // Nothing without a search input; "" is its text then.
  const std::shared_ptr<ui::TextField>& searchInput() const { return searchInput_; }
  void setSearchInputFocus(bool focus);
  void setSearchInputText(const std::string& text);
  std::string searchInputText() const;

 private:
  struct Item {
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::Label> badge;
    std::shared_ptr<ui::View> redDot;
  };
  void post(const char* name, const Json& object) const;
  void placeMarks(Item& item);

  Json options_;
  std::string windowId_;
  std::shared_ptr<ui::View> view_;
  std::shared_ptr<ui::Label> title_;
  std::vector<Item> buttons_;
  std::shared_ptr<ui::TextField> searchInput_;
};

}  // namespace omvi::core
