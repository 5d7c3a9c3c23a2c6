#pragma once

#include <memory>
#include <string>

#include "platform/uikit/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

// Told when the in-app browser's close button is tapped.
class QNH5ScreenAdvertisingBrowserDelegate {
 public:
  virtual ~QNH5ScreenAdvertisingBrowserDelegate() = default;
  virtual void webviewWillClosed(const std::shared_ptr<ui::ViewController>& browser) = 0;
};

// The runtime's in-app browser for an advertised page: shows the page's address under a close
// button (pages are not rendered here). Closing is left to the delegate. Main thread.
class QNH5ScreenAdvertisingBrowser : public ui::ViewController {
 public:
  QNH5ScreenAdvertisingBrowser();

  // Held weakly.
  void setDelegate(std::weak_ptr<QNH5ScreenAdvertisingBrowserDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void loadURL(const std::string& url);
  const std::string& loadedURL() const { return url_; }

  void viewDidLoad() override;

 private:
  std::weak_ptr<QNH5ScreenAdvertisingBrowserDelegate> delegate_;
  std::string url_;
  std::shared_ptr<ui::Label> addressLabel_;
  std::shared_ptr<ui::Button> closeButton_;
};
