#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace ui {
class View;
}

class PGPlugin;

// Base of the views of the "UI" feature: a page creates one by type (the class comes from the
// feature list's "extends" for "UI"), then calls its page operations by the view's uuid. Each
// class answers only the operations of its own table. Main thread.
class SLXNView : public objc::Object {
 public:
  using Operation = std::function<void(SLXNView& view, const Json& arguments)>;

  SLXNView();
  ~SLXNView() override;

  // Made by class name, then given its options; false refuses.
  virtual bool initWithOptions(const Json& options);
  // Whether the view has the page operation `name`, and sends it.
  bool respondsToOperation(const std::string& name) const;
  bool perform(const std::string& name, const Json& arguments);

  const std::shared_ptr<ui::View>& view() const { return view_; }
  void setJSContext(const std::shared_ptr<PGPlugin>& plugin) { plugin_ = plugin; }
  std::shared_ptr<PGPlugin> JSContext() const { return plugin_.lock(); }
  const std::string& viewUUID() const { return viewUUID_; }
  void setViewUUID(std::string uuid) { viewUUID_ = std::move(uuid); }
  const std::optional<std::string>& viewName() const { return viewName_; }
  void setViewName(std::optional<std::string> name) { viewName_ = std::move(name); }
  const std::optional<std::string>& jsCallbackId() const { return jsCallbackId_; }
  void setJsCallbackId(std::optional<std::string> id) { jsCallbackId_ = std::move(id); }
  const std::string& identity() const { return identity_; }
  void setIdentity(std::string identity) { identity_ = std::move(identity); }
  const Json& options() const { return options_; }

 protected:
  // The class's page operations.
  virtual const std::map<std::string, Operation>& pageOperations() const;

  std::shared_ptr<ui::View> view_;
  Json options_ = Json::object();

 private:
  std::weak_ptr<PGPlugin> plugin_;
  std::string viewUUID_;
  std::optional<std::string> viewName_;
  std::optional<std::string> jsCallbackId_;
  std::string identity_;
};

namespace omvi::core {

// The one plain "UI" view: a box filled with the CSS colour of its "background" option, placed
// by "left", "top", "width" and "height" (points). Operations: "setStyle" [{"background"?,
// "left"?, ...}] (the keys given replace those of its options), "show" and "hide".
class NBox : public SLXNView {
 public:
  bool initWithOptions(const Json& options) override;

 protected:
  const std::map<std::string, Operation>& pageOperations() const override;

 private:
  void applyStyle(const Json& style);
  // Applies `style` and keeps its keys in the options, which the window reports.
  void setStyle(const Json& style);
};

}  // namespace omvi::core
