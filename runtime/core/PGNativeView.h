#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

namespace cg {
class Context;
}  // namespace cg

namespace ui {
class GestureRecognizer;
class Image;
class TextField;
class View;
}  // namespace ui

class PGPlugin;
class SLXCoreAppFrame;

// An input field drawn into a native view: a text field (`slaveView`) placed by its drawing
// position, reporting to the web view its styles' "wid" names. Main thread.
class PGNVInputControl : public objc::Object {
 public:
  PGNVInputControl();
  const std::shared_ptr<ui::TextField>& slaveView() const { return slaveView_; }
  bool hasFocus() const;
  void setFocus(bool focus);
  const Json& styles() const { return styles_; }
  void setStyles(Json styles) { styles_ = std::move(styles); }
  const Json& position() const { return position_; }
  void setPosition(Json position) { position_ = std::move(position); }

 private:
  std::shared_ptr<ui::TextField> slaveView_;
  Json styles_ = Json::object();
  Json position_;
};

// Base of the native views pages create (the "NativeObj" feature's views): a view with its ids
// (the native id, "N__nativeView" and a uuid, and the page's own id), the kind of view it is
// (`identity`), the options it was made with, where it belongs (`belongTo`: 2 the app window,
// 3 a window, `parent` its id) and the page that made it (held weakly). The app window keeps
// them (SLXAppWindow::addNativeView) and finds them by either id.
//
// It is a drawing surface: items drawn under drawing ids (a new item with an id replaces the
// old one in its place), painted in order with cairo, and input fields. Positions are
// rectangles {"top", "left", "width", "height"} in px or % of the view. Main thread.
class PGNativeView : public objc::Object {
 public:
  // Native ids start so.
  static constexpr const char* kNativeIdPrefix = "N__nativeView";

  PGNativeView();
  ~PGNativeView() override;

  // "N__nativeView" + a fresh uuid.
  static std::string genUUID();

  // Kinds of view that libraries above the runtime provide (the image slider), made by the type
  // name a page gives; any other name makes a drawing view. Register at start-up.
  using Factory = std::function<std::shared_ptr<PGNativeView>(const Json& styles)>;
  static void registerViewType(const std::string& name, Factory factory);
  static std::shared_ptr<PGNativeView> makeViewOfType(const std::optional<std::string>& type,
                                                      const Json& styles);

  const std::shared_ptr<ui::View>& view() const { return view_; }
  const std::string& nativeId() const { return nativeId_; }
  void setNativeId(std::string id) { nativeId_ = std::move(id); }
  const std::string& jsId() const { return jsId_; }
  void setJsId(std::string id) { jsId_ = std::move(id); }
  const std::string& identity() const { return identity_; }
  void setIdentity(std::string identity) { identity_ = std::move(identity); }
  const Json& options() const { return options_; }
  // The styles: "backgroundColor" and "opacity" apply at once, the place on the next layout.
  virtual void setOptions(Json options);
  int belongTo() const { return belongTo_; }
  void setBelongTo(int value) { belongTo_ = value; }
  const std::optional<std::string>& parent() const { return parent_; }
  void setParent(std::optional<std::string> id) { parent_ = std::move(id); }
  std::shared_ptr<SLXCoreAppFrame> context() const { return context_.lock(); }
  void setContext(const std::shared_ptr<SLXCoreAppFrame>& frame) { context_ = frame; }
  // The plug-in that hears the view's events and drags.
  std::shared_ptr<PGPlugin> jsContext() const { return jsContext_.lock(); }
  void setJsContext(const std::shared_ptr<PGPlugin>& plugin) { jsContext_ = plugin; }
  int featureMask() const { return featureMask_; }
  void addFeatureMask(int mask) { featureMask_ |= mask; }

  // Shown over the windows on the app window's UI stack.
  bool isOnUIStack() const;
  // Off the UI stack (out of its superview when that is the stack); nothing otherwise.
  void removeFormUIStrack();
  // Places the view by its styles ("top", "left", "width", "height") in `bounds`.
  virtual void layoutInBounds(const cg::Rect& bounds);

  // ---- drawing. `drawID` nullopt: an item without id, never replaced.
  // `image` is a system path (text) or an image; `clip` the part of it to draw.
  void drawImage(const std::shared_ptr<ui::Image>& image, const Json& clip, const Json& rect,
                 const std::optional<std::string>& drawID);
  // `fill`: a CSS colour text, or styles {"color", "radius"?}.
  void drawRect(const Json& rect, const Json& fill, const std::optional<std::string>& drawID);
  // Styles: "size" (px), "color", "align" (left/center/right), "verticalAlign"
  // (top/middle/bottom), "family", "weight" ("bold"), "style" ("italic"), "overflow"
  // ("ellipsis" or "clip", else wrapping), "lineSpacing".
  void drawText(const std::string& text, bool isRichText, const Json& rect, const Json& styles,
                const std::optional<std::string>& drawID);
  void newInputControl(const Json& rect, const Json& styles,
                       const std::optional<std::string>& controlID);
  // With an id the item goes; without one the rectangle is cleared over what is drawn so far.
  void clearRect(const Json& rect, const std::optional<std::string>& drawID);
  // The input control drawn under the id, or the item's description; nullptr without one.
  objc::Id getDrawByID(const std::string& drawID) const;
  // Forgets every item (kept for `restore`).
  void resetDraw();
  // Brings back what the last reset forgot.
  void restore();
  std::size_t drawItemCount() const { return items_.size(); }

  // ---- events: "click" {"clientX", "clientY", "target": drawing id under the point or ""}.
  void addEvent(const std::string& name, const std::string& callbackId,
                const std::string& webviewId);
  void setEvent(const std::string& name, const std::string& callbackId,
                const std::string& webviewId);
  // false lets touches pass through to what is below.
  void interceptTouchEvent(bool intercept);
  // Only touches inside the rectangle are the view's; null takes the whole view again.
  void setTouchEventRect(const Json& rect);
  // {"styles"?, "tags"?}: new styles; the tags are not read.
  void updateFromHtml(const Json& description);
  // Animates to {"styles": target styles, "duration": ms (300)}; `complete` at the end.
  void animationWithOptins(const Json& options, ns::OnceFunction<void()> complete);
  // A tap at `point` (view coordinates): the click listeners hear it.
  void fireClick(const cg::Point& point);
  bool takesTouchAt(const cg::Point& point) const;

  // Painting, for the view's drawRect.
  void paint() const;

 protected:
  struct Item;
  std::shared_ptr<ui::View> view_;

 private:
  void putItem(std::shared_ptr<Item> item);
  void paintItem(cg::Context& context, const Item& item) const;
  cg::Rect rectOf(const Json& position) const;
  void listenForClicks();

  std::string nativeId_;
  std::string jsId_;
  std::string identity_;
  Json options_ = Json::object();
  int belongTo_ = 0;
  int featureMask_ = 0;
  std::optional<std::string> parent_;
  std::weak_ptr<SLXCoreAppFrame> context_;
  std::weak_ptr<PGPlugin> jsContext_;
  std::vector<std::shared_ptr<Item>> items_;
  std::vector<std::shared_ptr<Item>> resetItems_;
  struct Listener {
    std::string event;
    std::string callbackId;
    std::string webviewId;
  };
  std::vector<Listener> listeners_;
  bool intercept_ = true;
  std::optional<Json> touchRect_;
  std::shared_ptr<ui::GestureRecognizer> clickRecognizer_;
};

// A window's native title bar: a native view at the top of its window, 44 points tall unless
// its styles say otherwise.
class PGNativeNavigationbar : public PGNativeView {};
