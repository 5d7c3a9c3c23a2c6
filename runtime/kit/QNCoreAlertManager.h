#pragma once

#include <functional>
#include <string>
#include <vector>

// The runtime's alert: a centred box with a title, a text and buttons in the order given,
// shown over the key window's topmost controller. The click block hears the tapped button's
// index, after the alert has gone. Main thread.
class QNCoreAlertManager {
 public:
  using ClickBlock = std::function<void(long index)>;

  static QNCoreAlertManager& sharedManager();

  // Nothing is shown without a window to show it in. An empty title shows none. False when the
  // alert could not be shown: its click block is never heard.
  bool showAlertWithTitle(const std::string& title, const std::string& content,
                          const std::vector<std::string>& buttons, ClickBlock clickBlock);
};
