/*
 * Keeps an ordered list of drawn items (images, rectangles, text, clears and input fields) for a
 * native view, paints them on demand and routes taps to page listeners. Each draw call builds an
 * Item, and putItem either swaps it into the slot of an item with the same drawing id or appends
 * it, then marks the view for redisplay. The NativeDrawingView's drawRect calls paint, which draws
 * the items in order, each clipped out of the clears that come after it. Input items are real text
 * fields added as subviews, so each replace, clear, reset and restore also moves its field in or
 * out of the view. A mutex-guarded registry maps type names to factories for other kinds of view.
 */
#include "runtime/core/PGNativeView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/String.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTParse.h"
#include "runtime/core/RichText.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/UIColorCSS.h"

// One drawn item. Which fields count depends on `kind`: `position` for all kinds, `image` and
// `clip` for Image, `fill` for Rect, `text`, `rich` and `styles` for Text, `styles` and `input`
// for Input. A Clear uses only `position`, where null means the whole view.
struct PGNativeView::Item {
  enum class Kind { Image, Rect, Text, Clear, Input };
  Kind kind = Kind::Image;
  std::optional<std::string> drawID;
  Json position;
  std::shared_ptr<ui::Image> image;
  Json clip;
  Json fill;
  std::string text;
  bool rich = false;
  Json styles;
  std::shared_ptr<PGNVInputControl> input;
};

namespace {

// The view that paints its owner's items; the owner clears the link before it goes.
class NativeDrawingView : public ui::View {
 public:
  // A raw back-link set by the owner's constructor and nulled by its destructor, so a view that
  // outlives its owner stops painting and calling back.
  const PGNativeView* owner = nullptr;
  void drawRect(const cg::Rect&) override {
    if (owner) owner->paint();
  }
  bool pointInside(const cg::Point& point, const ui::Event* event) const override {
    if (!ui::View::pointInside(point, event)) return false;
    // With no owner left, the default hit test stands; otherwise takesTouchAt decides whether the
    // touch is the view's or passes through.
    return !owner || owner->takesTouchAt(point);
  }
};

// Compares without case by lowering each byte, so "Bold" matches "bold". The arguments are taken
// by value because they are changed in place.
bool sameText(std::string a, std::string b) {
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  };
  lower(a);
  lower(b);
  return a == b;
}

// Starts from size 16, and a given size of 0 or below keeps 16. An unknown family falls back to
// the system font. Bold looks up "<family> Bold" and keeps the previous font when that name is
// missing. Italic is applied after bold.
ui::Font fontOf(const Json& styles) {
  double size = 16;
  if (styles.is_object() && styles.contains("size")) {
    double given = PT_Parse_GetMeasurement(styles["size"], 16);
    if (given > 0) size = given;
  }
  const bool bold =
      sameText(PGPluginParamHelper::getStringValueInDict(styles, "weight").value_or(""), "bold");
  const bool italic =
      sameText(PGPluginParamHelper::getStringValueInDict(styles, "style").value_or(""), "italic");
  std::optional<ui::Font> font;
  if (auto family = PGPluginParamHelper::getStringValueInDict(styles, "family"))
    font = ui::Font::fontWithName(*family, size);
  if (!font) font = ui::Font::systemFontOfSize(size);
  if (bold) font = ui::Font::fontWithName(font->familyName() + " Bold", size).value_or(*font);
  if (italic) font = font->fontWithItalic(true);
  return *font;
}

}  // namespace

// The text field is made here and lives as long as the control.
PGNVInputControl::PGNVInputControl() : slaveView_(std::make_shared<ui::TextField>()) {}

bool PGNVInputControl::hasFocus() const { return slaveView_->isFirstResponder(); }

void PGNVInputControl::setFocus(bool focus) {
  if (focus) {
    slaveView_->becomeFirstResponder();
  } else {
    slaveView_->resignFirstResponder();
  }
}

// Clears the background colour, so only painted items and any later backgroundColor option show.
PGNativeView::PGNativeView() {
  auto view = std::make_shared<NativeDrawingView>();
  view->owner = this;
  view->setBackgroundColor(std::nullopt);
  view_ = view;
}

// Only a view with a click listener takes taps, so views that handle their own (the image
// slider) keep them.
void PGNativeView::listenForClicks() {
  // Only a NativeDrawingView gets a recognizer, and only once, however many click listeners are
  // added.
  auto drawing = std::dynamic_pointer_cast<NativeDrawingView>(view_);
  if (clickRecognizer_ || !drawing) return;
  clickRecognizer_ = std::make_shared<ui::TapGestureRecognizer>(
      [this, raw = drawing.get()](ui::GestureRecognizer& recognizer) {
        // Only the Ended state fires, so one tap gives one click. The owner check stops a tap that
        // arrives after this object is destroyed, because the destructor nulls `owner`.
        if (recognizer.state() != ui::GestureRecognizerState::Ended || raw->owner != this) return;
        fireClick(recognizer.locationInView(raw));
      });
  view_->addGestureRecognizer(clickRecognizer_);
}

PGNativeView::~PGNativeView() {
  // Cuts the drawing view's back-link, because the view may outlive this object.
  if (auto drawing = std::dynamic_pointer_cast<NativeDrawingView>(view_)) drawing->owner = nullptr;
}

namespace {

// Function-local statics are built on first use, so registrations from other files' start-up code
// find them ready.
base::Mutex& viewTypesMutex() {
  static base::Mutex mutex;
  return mutex;
}

std::map<std::string, PGNativeView::Factory>& viewTypes() {
  static std::map<std::string, PGNativeView::Factory> types;
  return types;
}

}  // namespace

// Registering a name again replaces its factory.
void PGNativeView::registerViewType(const std::string& name, Factory factory) {
  base::MutexLock lock(viewTypesMutex());
  viewTypes()[name] = std::move(factory);
}

// The factory is copied under the lock and called after the lock is released. A null or unknown
// type, or a factory that returns null, gives a plain drawing view.
std::shared_ptr<PGNativeView> PGNativeView::makeViewOfType(const std::optional<std::string>& type,
                                                           const Json& styles) {
  Factory factory;
  if (type) {
    base::MutexLock lock(viewTypesMutex());
    if (auto found = viewTypes().find(*type); found != viewTypes().end()) factory = found->second;
  }
  std::shared_ptr<PGNativeView> view = factory ? factory(styles) : nullptr;
  return view ? view : std::make_shared<PGNativeView>();
}

std::string PGNativeView::genUUID() {
  return std::string(kNativeIdPrefix) + ns::Uuid::create().uuidString();
}

// True only when the view's direct superview is the app window's view, and false when the frame or
// app is gone.
bool PGNativeView::isOnUIStack() const {
  auto frame = context();
  auto app = frame ? frame->appContext() : nullptr;
  return app && view_->rawSuperview() == app->appWindow()->view().get();
}

void PGNativeView::removeFormUIStrack() {
  if (isOnUIStack()) view_->removeFromSuperview();
}

// The options are replaced, not merged; a non-object becomes empty. A colour set earlier stays
// when "backgroundColor" is absent. Opacity is clamped, so 1.5 becomes 1 and -2 becomes 0.
void PGNativeView::setOptions(Json options) {
  options_ = options.is_object() ? std::move(options) : Json::object();
  if (auto color = PGPluginParamHelper::getStringValueInDict(options_, "backgroundColor"))
    view_->setBackgroundColor(UIColorCSS::colorWithCSS(*color));
  if (options_.contains("opacity")) {
    view_->setAlpha(
        std::clamp(PGPluginParamHelper::getFloatValue(options_["opacity"], 1), 0.0, 1.0));
  }
}

void PGNativeView::layoutInBounds(const cg::Rect& bounds) {
  // The frame is set first, because the fields' rectangles below resolve against the new bounds
  // size.
  view_->setFrame(SLXCoreAppFrame::rectForStyles(options_, {{0, 0}, bounds.size}));
  for (const auto& item : items_) {
    if (item->input) item->input->slaveView()->setFrame(rectOf(item->position));
  }
  view_->setNeedsDisplay();
}

// Positions resolve against the view's current size, so a percentage value follows the view's own
// bounds, not the window's.
cg::Rect PGNativeView::rectOf(const Json& position) const {
  bool error = false;
  return PGPluginParamHelper::getValueFromJSRect(position, view_->bounds().size, error);
}

// An id that is already present is replaced in its old slot, so it keeps its paint order; only the
// first match is replaced. The replaced item's text field leaves the view. Items without an id are
// always appended.
void PGNativeView::putItem(std::shared_ptr<Item> item) {
  if (item->drawID) {
    auto same = std::find_if(items_.begin(), items_.end(), [&](const auto& each) {
      return each->drawID && *each->drawID == *item->drawID;
    });
    if (same != items_.end()) {
      if ((*same)->input) (*same)->input->slaveView()->removeFromSuperview();
      *same = std::move(item);
      view_->setNeedsDisplay();
      return;
    }
  }
  items_.push_back(std::move(item));
  view_->setNeedsDisplay();
}

void PGNativeView::drawImage(const std::shared_ptr<ui::Image>& image, const Json& clip,
                             const Json& rect, const std::optional<std::string>& drawID) {
  auto item = std::make_shared<Item>();
  item->kind = Item::Kind::Image;
  item->image = image;
  item->clip = clip;
  item->position = rect;
  item->drawID = drawID;
  putItem(std::move(item));
}

void PGNativeView::drawRect(const Json& rect, const Json& fill,
                            const std::optional<std::string>& drawID) {
  auto item = std::make_shared<Item>();
  item->kind = Item::Kind::Rect;
  item->fill = fill;
  item->position = rect;
  item->drawID = drawID;
  putItem(std::move(item));
}

void PGNativeView::drawText(const std::string& textValue, bool isRichText, const Json& rect,
                            const Json& styles, const std::optional<std::string>& drawID) {
  auto item = std::make_shared<Item>();
  item->kind = Item::Kind::Text;
  item->text = textValue;
  item->rich = isRichText;
  item->styles = styles;
  item->position = rect;
  item->drawID = drawID;
  putItem(std::move(item));
}

// The field is added as a subview before putItem, which removes the old field when the id is being
// reused. A non-object `styles` is stored as an empty object. "password" matches in any case.
void PGNativeView::newInputControl(const Json& rect, const Json& styles,
                                   const std::optional<std::string>& controlID) {
  auto item = std::make_shared<Item>();
  item->kind = Item::Kind::Input;
  item->position = rect;
  item->styles = styles;
  item->drawID = controlID;
  item->input = std::make_shared<PGNVInputControl>();
  item->input->setStyles(styles.is_object() ? styles : Json::object());
  item->input->setPosition(rect);
  auto field = item->input->slaveView();
  field->setFont(fontOf(styles));
  if (auto placeholder = PGPluginParamHelper::getStringValueInDict(styles, "placeholder"))
    field->setPlaceholder(*placeholder);
  if (auto color = PGPluginParamHelper::getStringValueInDict(styles, "color"))
    field->setTextColor(UIColorCSS::colorWithCSS(*color));
  if (sameText(PGPluginParamHelper::getStringValueInDict(styles, "type").value_or(""), "password"))
    field->setSecureTextEntry(true);
  field->setFrame(rectOf(rect));
  view_->addSubview(field);
  putItem(std::move(item));
}

// With an id, the first item of any kind with that id is removed and `rect` is ignored; an unknown
// id does nothing. Without an id, a Clear item with no id is appended.
void PGNativeView::clearRect(const Json& rect, const std::optional<std::string>& drawID) {
  if (drawID) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& each) { return each->drawID == drawID; });
    if (it != items_.end()) {
      if ((*it)->input) (*it)->input->slaveView()->removeFromSuperview();
      items_.erase(it);
      view_->setNeedsDisplay();
    }
    return;
  }
  // Only a rectangle, or none for the whole view, says what to clear.
  if (!rect.is_null() && !rect.is_object()) return;
  auto item = std::make_shared<Item>();
  item->kind = Item::Kind::Clear;
  item->position = rect;
  putItem(std::move(item));
}

// The first item with the id wins. An input returns its control, and any other kind returns a
// string holding the id.
objc::Id PGNativeView::getDrawByID(const std::string& drawID) const {
  for (const auto& item : items_) {
    if (!item->drawID || *item->drawID != drawID) continue;
    if (item->input) return item->input;
    return std::make_shared<objc::String>(drawID);
  }
  return nullptr;
}

// Fields leave the view, and the items move to the reset store, replacing whatever an earlier
// reset kept. The clear leaves `items_` empty after the move.
void PGNativeView::resetDraw() {
  for (const auto& item : items_) {
    if (item->input) item->input->slaveView()->removeFromSuperview();
  }
  resetItems_ = std::move(items_);
  items_.clear();
  view_->setNeedsDisplay();
}

// With nothing kept, nothing changes. Otherwise the kept items replace the ones drawn since the
// reset, and their fields return as subviews.
void PGNativeView::restore() {
  if (resetItems_.empty()) return;
  for (auto& item : resetItems_) {
    if (item->input) view_->addSubview(item->input->slaveView());
  }
  items_ = std::move(resetItems_);
  resetItems_.clear();
  view_->setNeedsDisplay();
}

void PGNativeView::paint() const {
  auto context = ui::GraphicsGetCurrentContext();
  // Painting needs the current graphics context; without one nothing is drawn.
  if (!context) return;
  // A clear takes away what the view drew before it, never what lies beneath the view (the
  // context is the window's): each item is drawn clipped out of the clears that follow it.
  std::vector<cg::Rect> clears(items_.size());
  std::vector<std::size_t> clearsAfter(items_.size(), 0);
  std::size_t clearCount = 0;
  // Walks backwards, so `clearsAfter[i]` counts the clears later than item i and `clears` holds
  // them newest first. For items [A, Clear1, B, Clear2], `clears` is [Clear2, Clear1], A is
  // clipped out of both, and B is clipped out of Clear2 only.
  for (std::size_t i = items_.size(); i-- > 0;) {
    clearsAfter[i] = clearCount;
    if (items_[i]->kind == Item::Kind::Clear) {
      clears[clearCount++] =
          items_[i]->position.is_null() ? view_->bounds() : rectOf(items_[i]->position);
    }
  }
  // Larger than any view, so that the even-odd clip leaves out just the cleared rectangle.
  const cg::Rect outside{{-1e6, -1e6},
                         {2e6 + view_->bounds().size.width, 2e6 + view_->bounds().size.height}};
  for (std::size_t index = 0; index < items_.size(); ++index) {
    const auto& item = items_[index];
    if (item->kind == Item::Kind::Clear) continue;
    context->saveGState();
    // Each even-odd path of the outside rectangle plus a clear rectangle keeps everything but that
    // rectangle, and successive clips intersect. The saved state is restored after each item.
    for (std::size_t c = 0; c < clearsAfter[index]; ++c) {
      context->beginPath();
      context->addRect(outside);
      context->addRect(clears[c]);
      context->eoClip();
    }
    paintItem(*context, *item);
    context->restoreGState();
  }
}

void PGNativeView::paintItem(cg::Context& drawing, const Item& drawn) const {
  auto context = &drawing;
  const Item* item = &drawn;
  {
    // Every kind resolves its rectangle once, even the kinds that do not use it.
    const cg::Rect where = rectOf(item->position);
    switch (item->kind) {
      case Item::Kind::Image: {
        if (!item->image || !item->image->CGImage()) break;
        auto image = item->image;
        // The clip is in points of the image's size and is scaled to pixels for the crop. At scale
        // 2, a clip of {0,0,50,50} crops 100×100 pixels, and the rebuilt image keeps scale 2, so
        // it draws as 50×50 points. A failed crop skips the item.
        if (item->clip.is_object()) {
          bool error = false;
          cg::Rect clip = PGPluginParamHelper::getValueFromJSRect(item->clip, image->size(), error);
          const double s = image->scale();
          auto cropped =
              image->CGImage()->croppedToRect({{clip.origin.x * s, clip.origin.y * s},
                                               {clip.size.width * s, clip.size.height * s}});
          if (!cropped) break;
          image = ui::Image::imageWithCGImage(cropped, s, image->imageOrientation());
        }
        // Without a position the image takes its own size at the top left.
        cg::Rect target = item->position.is_null() ? cg::Rect{{0, 0}, image->size()} : where;
        image->drawInRect(*context, target);
        break;
      }
      case Item::Kind::Rect: {
        // Defaults to white. A string fill is the CSS colour, and an object gives "color" and
        // "radius", with the rectangle's width passed as the reference for the radius. An
        // unreadable colour draws nothing.
        std::string css = "#FFFFFF";
        double radius = 0;
        if (item->fill.is_string()) css = item->fill.get<std::string>();
        if (item->fill.is_object()) {
          css = PGPluginParamHelper::getStringValueInDict(item->fill, "color").value_or(css);
          radius = PT_Parse_GetMeasurement(item->fill.value("radius", Json(0)), where.size.width);
        }
        auto color = UIColorCSS::colorWithCSS(css);
        if (!color) break;
        context->saveGState();
        context->setFillColor(*color);
        if (radius > 0) {
          context->beginPath();
          // The radius is capped at half the shorter side: a 100×40 rectangle with radius 30 uses
          // r = 20, giving round ends. The arcs turn the top-right, bottom-right, bottom-left and
          // top-left corners, and the path joins them with straight edges.
          const double r = std::min({radius, where.size.width / 2, where.size.height / 2});
          const double x0 = where.minX(), y0 = where.minY(), x1 = where.maxX(), y1 = where.maxY();
          context->moveToPoint(x0 + r, y0);
          context->addArc(x1 - r, y0 + r, r, -M_PI / 2, 0, false);
          context->addArc(x1 - r, y1 - r, r, 0, M_PI / 2, false);
          context->addArc(x0 + r, y1 - r, r, M_PI / 2, M_PI, false);
          context->addArc(x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2, false);
          context->closePath();
          context->fillPath();
        } else {
          context->fillRect(where);
        }
        context->restoreGState();
        break;
      }
      case Item::Kind::Text: {
        const Json& styles = item->styles;
        ui::Font font = fontOf(styles);
        // Black when "color" is missing or unreadable.
        ui::Color color =
            UIColorCSS::colorWithCSS(
                PGPluginParamHelper::getStringValueInDict(styles, "color").value_or("#000000"))
                .value_or(ui::Color::blackColor());
        ui::ParagraphStyle paragraph;
        const std::string align =
            PGPluginParamHelper::getStringValueInDict(styles, "align").value_or("left");
        paragraph.alignment = sameText(align, "center")  ? ui::TextAlignment::Center
                              : sameText(align, "right") ? ui::TextAlignment::Right
                                                         : ui::TextAlignment::Left;
        const std::string overflow =
            PGPluginParamHelper::getStringValueInDict(styles, "overflow").value_or("");
        // Zero lines lets the text wrap freely; "ellipsis" and "clip" (in any case) lay out a
        // single line.
        int lines = 0;
        if (sameText(overflow, "ellipsis")) {
          paragraph.lineBreakMode = ui::LineBreakMode::ByTruncatingTail;
          lines = 1;
        } else if (sameText(overflow, "clip")) {
          paragraph.lineBreakMode = ui::LineBreakMode::ByClipping;
          lines = 1;
        }
        paragraph.lineSpacing =
            styles.is_object() ? PT_Parse_GetMeasurement(styles.value("lineSpacing", Json(0)), 0)
                               : 0;
        ns::AttributedString attributed;
        if (item->rich) {
          // RichText gives runs by index. These are turned into byte offsets to cut the UTF-8
          // string, and each run gets the shared paragraph style so alignment and line spacing
          // apply throughout.
          auto parsed = omvi::core::RichText::parse(item->text, font, color);
          for (const auto& run : parsed.runs()) {
            ui::TextAttributes a = run.attributes;
            a.paragraphStyle = paragraph;
            std::size_t begin = parsed.byteOffsetOfIndex(run.location);
            std::size_t end = parsed.byteOffsetOfIndex(run.location + run.length);
            attributed.append(ns::AttributedString(parsed.string().substr(begin, end - begin), a));
          }
        } else {
          ui::TextAttributes a;
          a.font = font;
          a.foregroundColor = color;
          a.paragraphStyle = paragraph;
          attributed = ns::AttributedString(item->text, a);
        }
        // A null position lays the text out in the whole view.
        cg::Rect box = item->position.is_null() ? view_->bounds() : where;
        ui::TextLayout layout(attributed, {box.size.width, lines == 1 ? 0 : box.size.height},
                              lines);
        // `used` is the bottom of the laid-out text. In a 40-point box with 20 points used,
        // "middle" (the default) adds 10 and "bottom" adds 20; any other value stays at the top.
        // Text taller than the box gets a negative offset and is cut by the clip.
        const double used = layout.usedRect().maxY();
        const std::string vertical =
            PGPluginParamHelper::getStringValueInDict(styles, "verticalAlign").value_or("middle");
        double y = box.minY();
        if (sameText(vertical, "middle")) y += (box.size.height - used) / 2;
        if (sameText(vertical, "bottom")) y += box.size.height - used;
        context->saveGState();
        context->clipToRect(box);
        layout.draw(*context, {box.minX(), y});
        context->restoreGState();
        break;
      }
      // Clears are skipped by paint before they reach here, and input fields are subviews that
      // draw themselves.
      case Item::Kind::Clear:
        break;
      case Item::Kind::Input:
        break;
    }
  }
}

// Listeners are never merged, so adding the same click listener twice reports each click twice.
// The first "click" listener installs the tap recognizer.
void PGNativeView::addEvent(const std::string& name, const std::string& callbackId,
                            const std::string& webviewId) {
  listeners_.push_back({name, callbackId, webviewId});
  if (name == "click") listenForClicks();
}

void PGNativeView::setEvent(const std::string& name, const std::string& callbackId,
                            const std::string& webviewId) {
  // Drops every listener of that event before adding the new one.
  std::erase_if(listeners_, [&](const Listener& each) { return each.event == name; });
  addEvent(name, callbackId, webviewId);
}

void PGNativeView::interceptTouchEvent(bool intercept) { intercept_ = intercept; }

void PGNativeView::setTouchEventRect(const Json& rect) {
  // Any non-object, null included, goes back to the whole view.
  touchRect_ = rect.is_object() ? std::optional<Json>(rect) : std::nullopt;
}

bool PGNativeView::takesTouchAt(const cg::Point& point) const {
  // Not intercepting lets every touch pass through, whatever the rectangle.
  if (!intercept_) return false;
  if (!touchRect_) return true;
  return rectOf(*touchRect_).contains(point);
}

void PGNativeView::fireClick(const cg::Point& point) {
  std::string target;
  // Searches from the last item, so the topmost item with an id whose rectangle holds the point is
  // the target. Items without an id, such as clears, are never targets.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if ((*it)->drawID && rectOf((*it)->position).contains(point)) {
      target = *(*it)->drawID;
      break;
    }
  }
  auto plugin = jsContext();
  // Without a live plug-in, nobody is told.
  if (!plugin) return;
  const Json payload{{"clientX", point.x}, {"clientY", point.y}, {"target", target}};
  // Copied: a listener may change the list.
  const auto listeners = listeners_;
  for (const auto& each : listeners) {
    if (each.event != "click") continue;
    // The callback is kept, so the same listener hears later clicks.
    plugin->toSucessCallback_inWebview_withJSON_keepCallback(each.callbackId, each.webviewId,
                                                             payload, true);
  }
}

void PGNativeView::updateFromHtml(const Json& description) {
  if (!description.is_object()) return;
  // Non-object styles are ignored. The view is laid out again only while it has a superview.
  if (description.contains("styles") && description["styles"].is_object()) {
    setOptions(description["styles"]);
    if (auto superview = view_->rawSuperview()) layoutInBounds(superview->bounds());
  }
}

void PGNativeView::animationWithOptins(const Json& options, ns::OnceFunction<void()> complete) {
  // The duration is given in milliseconds and clamped in seconds, so the default 300 gives 0.3 s.
  const double duration =
      std::clamp(PGPluginParamHelper::getFloatValueInDict(options, "duration", 300) / 1000.0, 0.0,
                 omvi::core::Argument::kLongestSeconds);
  Json styles = options.is_object() && options.contains("styles") && options["styles"].is_object()
                    ? options["styles"]
                    : Json::object();
  // The target styles override the current options key by key at the top level; other keys keep
  // their values.
  Json merged = options_;
  for (auto& [key, value] : styles.items()) merged[key] = value;
  auto superview = view_->rawSuperview();
  // The bounds are taken now, and without a superview the view's own frame stands in.
  const cg::Rect bounds = superview ? superview->bounds() : view_->frame();
  // Held weakly so the animation does not keep the view alive; if it is gone, the animation block
  // does nothing, but `complete` still runs.
  std::weak_ptr<PGNativeView> weak = std::dynamic_pointer_cast<PGNativeView>(shared_from_this());
  ui::View::animateWithDuration(
      std::max(0.0, duration),
      [weak, merged, bounds] {
        if (auto self = weak.lock()) {
          self->setOptions(merged);
          self->layoutInBounds(bounds);
        }
      },
      [complete = std::move(complete)](bool) mutable {
        // Moved out because a OnceFunction is called once.
        if (complete) std::move(complete)();
      });
}
