#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace ui {
class View;
}

class SLXCoreAppFrame;

// Base of the native views pages create (the "NativeObj" feature's views): a view with its ids
// (the native id, "N__nativeView" and a uuid, and the page's own id), the kind of view it is
// (`identity`), the options it was made with, where it belongs (`belongTo`, the `parent` window
// id) and the page that made it (its context, held weakly). The app window keeps them
// (SLXAppWindow::addNativeView) and finds them by either id. Main thread.
class PGNativeView : public objc::Object {
 public:
  // Native ids start so.
  static constexpr const char* kNativeIdPrefix = "N__nativeView";

  PGNativeView();
  ~PGNativeView() override;

  // "N__nativeView" + a fresh uuid.
  static std::string genUUID();

  const std::shared_ptr<ui::View>& view() const { return view_; }
  const std::string& nativeId() const { return nativeId_; }
  void setNativeId(std::string id) { nativeId_ = std::move(id); }
  const std::string& jsId() const { return jsId_; }
  void setJsId(std::string id) { jsId_ = std::move(id); }
  const std::string& identity() const { return identity_; }
  void setIdentity(std::string identity) { identity_ = std::move(identity); }
  const Json& options() const { return options_; }
  void setOptions(Json options) { options_ = std::move(options); }
  int belongTo() const { return belongTo_; }
  void setBelongTo(int value) { belongTo_ = value; }
  const std::optional<std::string>& parent() const { return parent_; }
  void setParent(std::optional<std::string> id) { parent_ = std::move(id); }
  std::shared_ptr<SLXCoreAppFrame> context() const { return context_.lock(); }
  void setContext(const std::shared_ptr<SLXCoreAppFrame>& frame) { context_ = frame; }

  // Shown over the windows on the app window's UI stack.
  bool isOnUIStack() const;
  // Off the UI stack (out of its superview when that is the stack); nothing otherwise.
  void removeFormUIStrack();

 protected:
  std::shared_ptr<ui::View> view_;

 private:
  std::string nativeId_;
  std::string jsId_;
  std::string identity_;
  Json options_ = Json::object();
  int belongTo_ = 0;
  std::optional<std::string> parent_;
  std::weak_ptr<SLXCoreAppFrame> context_;
};
