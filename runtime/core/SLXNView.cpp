/*
 * Each view class keeps a static table of named page operations, and perform() looks the name up
 * there and runs it on the view. The box view sets its background colour and frame from its
 * options at init, and setStyle can change them later. Options are always an object: non-object
 * input becomes an empty one.
 */
#include "runtime/core/SLXNView.h"

#include "platform/uikit/View.h"
#include "runtime/core/UIColorCSS.h"

SLXNView::SLXNView() : view_(std::make_shared<ui::View>()) {}

SLXNView::~SLXNView() = default;

bool SLXNView::initWithOptions(const Json& options) {
  options_ = options.is_object() ? options : Json::object();
  return true;
}

const std::map<std::string, SLXNView::Operation>& SLXNView::pageOperations() const {
  // The base table is empty, so perform() returns false for every name.
  static const std::map<std::string, Operation> none;
  return none;
}

bool SLXNView::respondsToOperation(const std::string& name) const {
  return pageOperations().count(name) > 0;
}

bool SLXNView::perform(const std::string& name, const Json& arguments) {
  const auto& table = pageOperations();
  auto it = table.find(name);
  if (it == table.end()) return false;
  it->second(*this, arguments);
  return true;
}

bool omvi::core::NBox::initWithOptions(const Json& options) {
  if (!SLXNView::initWithOptions(options)) return false;
  applyStyle(options_);
  return true;
}

void omvi::core::NBox::applyStyle(const Json& style) {
  if (!style.is_object()) return;
  if (auto background = style.find("background");
      background != style.end() && background->is_string()) {
    view_->setBackgroundColor(UIColorCSS::colorWithCSS(background->get<std::string>()));
  }
  cg::Rect frame = view_->frame();
  // A frame component changes only when its key holds a number. For example, {"width": 50, "top":
  // "x"} changes only the width, and the other components keep their current values.
  auto number = [&](const char* key, double& into) {
    if (auto it = style.find(key); it != style.end() && it->is_number()) into = it->get<double>();
  };
  number("left", frame.origin.x);
  number("top", frame.origin.y);
  number("width", frame.size.width);
  number("height", frame.size.height);
  view_->setFrame(frame);
}

void omvi::core::NBox::setStyle(const Json& style) {
  if (!style.is_object()) return;
  applyStyle(style);
  // The style is merged key by key: {"top": 5} replaces only "top" in options_, and the other keys
  // stay.
  for (const auto& [key, value] : style.items()) options_[key] = value;
}

const std::map<std::string, SLXNView::Operation>& omvi::core::NBox::pageOperations() const {
  static const std::map<std::string, Operation> table = {
      {"setStyle",
       [](SLXNView& view, const Json& arguments) {
         // The cast holds because this table is returned only by NBox::pageOperations. The style
         // is the first argument, or null otherwise, and setStyle ignores null.
         static_cast<omvi::core::NBox&>(view).setStyle(
             arguments.is_array() && !arguments.empty() ? arguments[0] : Json());
       }},
      {"show", [](SLXNView& view, const Json&) { view.view()->setHidden(false); }},
      {"hide", [](SLXNView& view, const Json&) { view.view()->setHidden(true); }},
  };
  return table;
}
