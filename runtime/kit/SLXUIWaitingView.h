#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/sdk/ProgressHUD.h"

namespace omvi::core {
class CoreApp;
}  // namespace omvi::core
class SLXCoreAppFrame;
class SLXUIWaitingView;

// Told when the user closed a waiting view.
class SLXUIWaitingViewDelegate {
 public:
  virtual void hudWasHidden(SLXUIWaitingView& view) = 0;

 protected:
  ~SLXUIWaitingViewDelegate() = default;
};

// The runtime's modal waiting view: a spinner and details text in a box over a dimmed cover of
// its parent. Options (setWaitingOptions): "background" (CSS colour of the box), "color" (CSS
// colour of the text), "modal" (false: no dimming, touches outside the box reach the views
// below; default true) and "padlock" (true: a tap on it closes it and tells the delegate).
// Main thread.
class SLXUIWaitingView : public sdk::ProgressHUD {
 public:
  static constexpr double kDimAlpha = 0.4;

  // A waiting view covering `view`, not shown yet.
  static std::shared_ptr<SLXUIWaitingView> initWithView(const std::shared_ptr<ui::View>& view);

  explicit SLXUIWaitingView(const cg::Rect& frame = {});
  ~SLXUIWaitingView() override;

  void setDelegate(std::weak_ptr<SLXUIWaitingViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<SLXUIWaitingViewDelegate> delegate() const { return delegate_.lock(); }
  void setJSFrameContext(const std::shared_ptr<SLXCoreAppFrame>& frame) { frame_ = frame; }
  std::shared_ptr<SLXCoreAppFrame> JSFrameContext() const { return frame_.lock(); }
  void setAppContext(const std::shared_ptr<omvi::core::CoreApp>& app) { app_ = app; }
  std::shared_ptr<omvi::core::CoreApp> appContext() const { return app_.lock(); }

  void setWaitingOptions(const Json& options);
  const Json& waitingOptions() const { return options_; }
  void setDetailsLabelText(const std::string& text) { setDetailsText(text); }
  const std::string& UUID() const { return uuid_; }
  void setUUID(std::string uuid) { uuid_ = std::move(uuid); }
  const std::string& callBackID() const { return callBackID_; }
  void setCallBackID(std::string id) { callBackID_ = std::move(id); }
  bool isModal() const { return modal_; }

  void show(bool animated) { showAnimated(animated); }
  // Covers `rect` (the parent's new bounds) and lays the box out again.
  void autoLayout(const cg::Rect& rect);

  bool pointInside(const cg::Point& point, const ui::Event* event) const override;

 private:
  void userClose();

  std::weak_ptr<SLXUIWaitingViewDelegate> delegate_;
  std::weak_ptr<SLXCoreAppFrame> frame_;
  std::weak_ptr<omvi::core::CoreApp> app_;
  Json options_ = Json::object();
  std::string uuid_;
  std::string callBackID_;
  bool modal_ = true;
  bool padlock_ = false;
};
