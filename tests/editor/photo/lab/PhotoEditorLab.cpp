/*
 * Registers the lab as the runtime class "PGPhotoEditorLab", whose operations each read [callback
 * id, options], check the options, build one photo-editor component on a shared stage controller,
 * and answer with a JSON state through answer or an error through refuse. stage() either clears
 * and reuses the controller that is still presented or presents a new full-screen one, so each
 * show call replaces what the previous one put up. The shown grid and draw view are held weakly;
 * the state, undo and reload calls look them up again and refuse once they are gone. Listeners and
 * callbacks hold the lab weakly and keep their callback open, so later events stream to the same
 * callback id.
 */
#include "tests/editor/photo/lab/PhotoEditorLab.h"

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "editor/photo/MZGridView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/photo/Registration.h"
#include "editor/photo/SPDropItem.h"
#include "editor/photo/SPDropMenu.h"
#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZChalkBrush.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZEasyNoticeBarConfig.h"
#include "editor/toolkit/MZEditToolbar.h"
#include "editor/toolkit/MZEraserBrush.h"
#include "editor/toolkit/MZHighlightBrush.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "editor/toolkit/MZStampBrush.h"
#include "editor/toolkit/Registration.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXPluginResult.h"
#include "tests/editor/photo/lab/LabInput.h"

namespace {

using photo_lab::Input;
using photo_lab::inputOf;
using photo_lab::jsonOf;
using photo_lab::numbers;
using photo_lab::rectOf;

// This is a separate controller type for the stage; it adds nothing to ui::ViewController.
class LabController : public ui::ViewController {};

}  // namespace

// Records the grid's delegate calls as names in the order they arrive; stateOfGrid reads them back
// as "events". For example, one drag of a corner gives ["begin", "resize", "end"].
struct omvi::testing::PhotoEditorLab::GridListener : MZGridViewDelegate {
  std::vector<std::string> events;
  void mz_gridViewDidBeginResizing(MZGridView&) override { events.push_back("begin"); }
  void mz_gridViewDidResizing(MZGridView&) override {
    // A drag reports many moves; one entry stands for a run of them.
    if (events.empty() || events.back() != "resize") events.push_back("resize");
  }
  void mz_gridViewDidEndResizing(MZGridView&) override { events.push_back("end"); }
  void mz_gridViewDidAspectRatio(MZGridView&) override { events.push_back("aspectRatio"); }
};

// Each selector maps to the member that handles it; page scripts call the lab's operations by
// these names.
void omvi::testing::PhotoEditorLab::registerClass() {
  objc::ClassBuilder<omvi::testing::PhotoEditorLab>("PGPhotoEditorLab")
      .superclass("PGPlugin")
      .method("showGrid:", &omvi::testing::PhotoEditorLab::showGrid)
      .method("gridState:", &omvi::testing::PhotoEditorLab::gridState)
      .method("showNotice:", &omvi::testing::PhotoEditorLab::showNotice)
      .method("showDropMenu:", &omvi::testing::PhotoEditorLab::showDropMenu)
      .method("showDrawView:", &omvi::testing::PhotoEditorLab::showDrawView)
      .method("drawState:", &omvi::testing::PhotoEditorLab::drawState)
      .method("drawUndo:", &omvi::testing::PhotoEditorLab::drawUndo)
      .method("drawReload:", &omvi::testing::PhotoEditorLab::drawReload)
      .method("showClippingView:", &omvi::testing::PhotoEditorLab::showClippingView)
      .method("clipping:", &omvi::testing::PhotoEditorLab::clipping)
      .method("editing:", &omvi::testing::PhotoEditorLab::editing)
      .method("overlay:", &omvi::testing::PhotoEditorLab::overlay)
      .method("showEditToolbar:", &omvi::testing::PhotoEditorLab::showEditToolbar)
      .method("showCanvas:", &omvi::testing::PhotoEditorLab::showCanvas)
      .method("canvas:", &omvi::testing::PhotoEditorLab::canvas)
      .method("render:", &omvi::testing::PhotoEditorLab::render)
      .method("showClipToolbar:", &omvi::testing::PhotoEditorLab::showClipToolbar)
      .method("openPhotoEditor:", &omvi::testing::PhotoEditorLab::openPhotoEditor)
      .registerClass();
}

// With keep true, the callback id stays open and can receive later answers; the drop menu and the
// toolbar use this for taps.
void omvi::testing::PhotoEditorLab::answer(const std::string& callbackId, const Json& result,
                                           bool keep) {
  auto r =
      SLXPluginResult::resultWithStatus_messageAsDictionary(omvi::core::CommandStatus::OK, result);
  r->setKeepCallback(keep);
  toCallback(callbackId, r->toJSONString());
}

// An error answer carries only the message text, with the Error status.
void omvi::testing::PhotoEditorLab::refuse(const std::string& callbackId,
                                           const std::string& message) {
  toCallback(callbackId, SLXPluginResult::resultWithStatus_messageAsString(
                             omvi::core::CommandStatus::Error, message)
                             ->toJSONString());
}

std::shared_ptr<ui::ViewController> omvi::testing::PhotoEditorLab::stage() {
  if (auto stage = stage_.lock(); stage && stage->presentingViewController()) {
    // A copy: each removal changes the live list.
    for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(stage->view()->subviews())) {
      subview->removeFromSuperview();
    }
    return stage;
  }
  // Otherwise a new controller is presented without animation and held only weakly. Once it is
  // dismissed, the next call presents a fresh one.
  auto controller = std::make_shared<LabController>();
  controller->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  controller->view()->setBackgroundColor(ui::Color::blackColor());
  presentViewController(controller, false, nullptr);
  stage_ = controller;
  return controller;
}

void omvi::testing::PhotoEditorLab::showGrid(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  auto frame = numbers(o, "frame", 4);
  auto rect = numbers(o, "rect", 4);
  auto controlSize = numbers(o, "controlSize", 2);
  auto cropSize = photo_lab::cropSizeOf(o, "cropSize");
  // "frame" is required. "rect", "controlSize" and "cropSize" are optional, but each is refused
  // when it is given in the wrong form.
  if (!frame || frame->empty()) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  if ((rect && rect->empty()) || (controlSize && controlSize->empty()))
    return refuse(in.callbackId, "\"rect\" and \"controlSize\" are lists of numbers");
  if (cropSize && cropSize->empty())
    return refuse(in.callbackId,
                  "\"cropSize\" is [width, height], whole numbers from 1 to 2147483647");
  // A missing key counts as 0, and a value that is not an integer gives nothing, which leads to
  // the refusal below. For example, "angle": 90.5 is refused, and an absent "angle" becomes 0.
  auto integer = [&](const char* key) -> std::optional<long> {
    auto it = o.find(key);
    if (it == o.end()) return 0L;
    if (!it->is_number_integer()) return std::nullopt;
    return it->get<long>();
  };
  auto angle = integer("angle");
  auto ratio = integer("ratio");
  // Only "ratio" must be 0 or more; "angle" may be negative.
  if (!angle || !ratio || *ratio < 0)
    return refuse(in.callbackId, "\"angle\" and \"ratio\" are whole numbers");

  cg::ImageRef picture;
  // "src" is optional. When it is given, the picture must load, and this is checked before stage()
  // runs, so a bad path leaves the previous stage untouched.
  if (auto src = o.find("src"); src != o.end()) {
    picture = photo_lab::pictureAt(*src, appContext());
    if (!picture) return refuse(in.callbackId, "no picture at \"src\"");
  }

  auto controller = stage();
  // The picture sits under the grid in the same frame and is stretched to fill it.
  if (picture) {
    auto image = std::make_shared<ui::ImageView>(rectOf(*frame));
    image->setContentMode(ui::ViewContentMode::ScaleToFill);
    image->setImage(ui::Image::imageWithCGImage(picture));
    controller->view()->addSubview(image);
  }
  auto grid = std::make_shared<MZGridView>(rectOf(*frame));
  // A new listener is made for each grid, so its event list starts empty.
  listener_ = std::make_shared<GridListener>();
  grid->setDelegate(listener_);
  grid->setAspectRatioHorizontally(o.value("horizontal", false));
  grid->setAngle(*angle);
  if (controlSize) grid->setControlSize({(*controlSize)[0], (*controlSize)[1]});
  if (cropSize) {
    // The crop size becomes one extra preset: its aspect width and height come from
    // QNScaleSizeModel for W and H, joined by ":".
    auto model = std::make_shared<QNScaleSizeModel>();
    auto w = static_cast<std::int32_t>((*cropSize)[0]),
         h = static_cast<std::int32_t>((*cropSize)[1]);
    model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(w, h);
    model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(w, h);
    model->qn_aspectDelimiter = ":";
    MZGridView::ExtraAspectRatioList list{model};
    grid->setExtraAspectRatioList(&list);
  }
  controller->view()->addSubview(grid);
  if (rect) grid->setGridRect(rectOf(*rect));
  // With a crop size, ratio index 1 is chosen whatever "ratio" says. Otherwise a nonzero "ratio"
  // is applied, and 0 leaves the grid's own setting.
  if (cropSize) {
    grid->setAspectRatio(1);
  } else if (*ratio) {
    grid->setAspectRatio(static_cast<unsigned long>(*ratio));
  }
  // The grid is held weakly. Once a later stage() call strips it from the stage, gridState
  // refuses.
  grid_ = grid;
  answer(in.callbackId, stateOfGrid());
}

Json omvi::testing::PhotoEditorLab::stateOfGrid() {
  auto grid = grid_.lock();
  // When there is no grid, the state is an empty object.
  if (!grid) return Json::object();
  return {{"gridRect", jsonOf(grid->gridRect())},
          {"aspectRatio", grid->aspectRatio()},
          {"titles", grid->aspectRatioDescs()},
          {"dragging", grid->isDragging()},
          {"events", listener_ ? listener_->events : std::vector<std::string>{}}};
}

void omvi::testing::PhotoEditorLab::gridState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  if (grid_.expired()) return refuse(in.callbackId, "no grid is shown");
  answer(in.callbackId, stateOfGrid());
}

void omvi::testing::PhotoEditorLab::showNotice(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto title = in.options.find("title");
  auto type = in.options.find("type");
  // "title" must be text. "type" is optional, but when given it must be a non-negative integer, so
  // both -1 and 2.0 are refused; it defaults to 0.
  if (title == in.options.end() || !title->is_string())
    return refuse(in.callbackId, "\"title\" is a text");
  if (type != in.options.end() && !type->is_number_unsigned())
    return refuse(in.callbackId, "\"type\" is a whole number from 0");
  auto config = std::make_shared<MZEasyNoticeBarConfig>();
  config->title = title->get<std::string>();
  config->type = type == in.options.end() ? 0 : type->get<unsigned long>();
  MZEasyNoticeBar::showAnimationWithConfig(config);
  // The answer repeats the values the config actually holds.
  answer(in.callbackId, {{"title", *config->title}, {"type", config->type}});
}

void omvi::testing::PhotoEditorLab::showDropMenu(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  auto anchor = numbers(o, "anchor", 4);
  auto point = numbers(o, "point", 2);
  // Exactly one of "anchor" and "point" is allowed: !anchor == !point is true when both are given
  // or both are missing, and either case is refused.
  if ((anchor && anchor->empty()) || (point && point->empty()) || (!anchor == !point))
    return refuse(in.callbackId, "one of \"anchor\" [x, y, width, height] or \"point\" [x, y]");
  auto list = o.find("items");
  if (list == o.end() || !list->is_array() || list->empty())
    return refuse(in.callbackId, "\"items\" lists the rows");
  std::vector<std::shared_ptr<SPDropItemProtocol>> items;
  std::weak_ptr<omvi::testing::PhotoEditorLab> weak =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& entry = (*list)[i];
    // A row without a text title refuses the whole call.
    if (!entry.is_object() || !entry.contains("title") || !entry["title"].is_string())
      return refuse(in.callbackId, "each item has a \"title\"");
    auto item = std::make_shared<SPDropItem>();
    item->title = entry["title"].get<std::string>();
    item->setSelected(entry.value("selected", false));
    // Each handler captures its own row index i and the callback id, so a tap on the third row
    // answers {"event": "tap", "index": 2} on the kept callback. The lab is held weakly, so a tap
    // after the lab is gone sends nothing.
    item->setTapHandler([weak, callbackId, i](SPDropItemProtocol&) {
      if (auto self = weak.lock()) self->answer(callbackId, {{"event", "tap"}, {"index", i}}, true);
    });
    items.push_back(item);
  }
  if (anchor) {
    // The anchor is a plain view at that place on the stage.
    auto view = std::make_shared<ui::View>(rectOf(*anchor));
    stage()->view()->addSubview(view);
    SPDropMenu::showInView(view, items);
  } else {
    // This call only clears or presents the stage; the menu itself is placed at the point.
    stage();
    SPDropMenu::showFromPoint({(*point)[0], (*point)[1]}, items);
  }
  // The menu's frame and arrow point are read straight after it is shown and returned with the
  // "shown" event.
  auto menu = SPDropMenu::currentMenu();
  answer(in.callbackId,
         {{"event", "shown"},
          {"frame", jsonOf(menu->frame())},
          {"arrow", {menu->arrowPoint().x, menu->arrowPoint().y}}},
         true);
}

namespace {

// The brush of a class name, as the editors make them; nullptr for a name that is no brush.
std::shared_ptr<MZBrush> brushNamed(const std::string& name) {
  // The brush classes are registered first so that getClass can find them by name. The name must
  // be a strict subclass of MZBrush, so "MZBrush" itself and unrelated classes give nullptr.
  editor_toolkit::registerBrushClasses();
  objc::Class* base = objc::getClass("MZBrush");
  objc::Class* cls = objc::getClass(name);
  if (!cls || cls == base || !cls->isSubclassOfClass(base)) return nullptr;
  auto brush = std::dynamic_pointer_cast<MZBrush>(cls->alloc());
  if (!brush) return nullptr;
  brush->setBundle(VexlorEditing::MZ_mediaEditingBundle());
  // The chalk and smear brushes get their texture image names, and the stamp brush gets five
  // default patterns at scale 10; these are set as the editors set them.
  if (auto chalk = std::dynamic_pointer_cast<MZChalkBrush>(brush))
    chalk->setName("brush/EditImageChalkBrush@2x.png");
  if (auto smear = std::dynamic_pointer_cast<MZSmearBrush>(brush))
    smear->setName("brush/EditImageSmearBrush@2x.png");
  if (auto stamp = std::dynamic_pointer_cast<MZStampBrush>(brush)) {
    std::vector<std::string> animals;
    for (int i = 1; i <= 5; ++i) animals.push_back("brush/animal/" + std::to_string(i) + "@2x.png");
    stamp->setPatterns(animals);
    stamp->setScale(10);
  }
  return brush;
}

cg::Rect aspectFit(cg::Size image, const cg::Rect& frame) {
  // The image is scaled by the smaller of the two ratios and centred in the frame. For example, a
  // 400×200 image in the frame (0, 0, 300, 300) gives s = min(0.75, 1.5) = 0.75, a size of
  // 300×150, and an origin of (0, 75).
  double s = std::min(frame.width() / image.width, frame.height() / image.height);
  cg::Size size{image.width * s, image.height * s};
  return cg::Rect::make(frame.midX() - size.width / 2, frame.midY() - size.height / 2, size.width,
                        size.height);
}

}  // namespace

void omvi::testing::PhotoEditorLab::watchDrawing(MZDrawView& view) {
  // The blocks hold the lab weakly, so a draw view that is still alive does not keep the lab
  // alive. Both blocks append to the same drawEvents_ list.
  std::weak_ptr<omvi::testing::PhotoEditorLab> weak =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  view.setDrawBegan([weak] {
    if (auto self = weak.lock()) self->drawEvents_.push_back("began");
  });
  view.setDrawEnded([weak] {
    if (auto self = weak.lock()) self->drawEvents_.push_back("ended");
  });
}

void omvi::testing::PhotoEditorLab::showDrawView(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  auto frame = numbers(o, "frame", 4);
  // The frame must have a width and a height above 0.
  if (!frame || frame->empty() || (*frame)[2] <= 0 || (*frame)[3] <= 0)
    return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto brush = brushNamed(o.value("brush", std::string()));
  if (!brush) return refuse(in.callbackId, "\"brush\" names a brush class");
  std::optional<ui::Color> color;
  if (auto c = o.find("color"); c != o.end()) {
    color = c->is_string() ? ui::Color::colorWithHexString(c->get<std::string>()) : std::nullopt;
    if (!color) return refuse(in.callbackId, "\"color\" is \"#RRGGBB\"");
  }
  if (auto w = o.find("width"); w != o.end()) {
    if (!w->is_number() || w->get<double>() <= 0)
      return refuse(in.callbackId, "\"width\" is a number above 0");
    brush->setLineWidth(w->get<double>());
  }
  // "patterns" is accepted only for a stamp brush and must all be text; it replaces the five
  // defaults that brushNamed set.
  if (auto p = o.find("patterns"); p != o.end()) {
    auto stamp = std::dynamic_pointer_cast<MZStampBrush>(brush);
    if (!stamp || !p->is_array())
      return refuse(in.callbackId, "\"patterns\" lists a stamp brush's images");
    std::vector<std::string> names;
    for (const auto& n : *p) {
      if (!n.is_string()) return refuse(in.callbackId, "\"patterns\" lists a stamp brush's images");
      names.push_back(n.get<std::string>());
    }
    stamp->setPatterns(names);
  }
  std::shared_ptr<ui::Image> picture;
  auto src = o.find("src");
  // Unlike in showGrid, "src" is required here. An unreadable path and a picture of zero width or
  // height are both refused.
  if (src == o.end()) return refuse(in.callbackId, "\"src\" is the picture");
  {
    auto app = appContext();
    auto path =
        src->is_string() ? PTPathUtil::absolutePath(src->get<std::string>(), app) : std::nullopt;
    if (path && PTPathUtil::allowsReadPath(*path, app))
      picture = ui::Image::imageWithContentsOfFile(*path);
    if (!picture || picture->size().width <= 0 || picture->size().height <= 0)
      return refuse(in.callbackId, "no picture at \"src\"");
  }
  // A highlight brush takes the colour for its outer line, and its inner line contrasts with it:
  // black for white, white for any other colour. Other paint brushes take the colour directly, and
  // any remaining brush ignores it.
  if (color) {
    if (auto highlight = std::dynamic_pointer_cast<MZHighlightBrush>(brush)) {
      highlight->setOuterLineColor(*color);
      highlight->setLineColor(*color == ui::Color::whiteColor() ? ui::Color::blackColor()
                                                                : ui::Color::whiteColor());
    } else if (auto paint = std::dynamic_pointer_cast<MZPaintBrush>(brush)) {
      paint->setLineColor(*color);
    }
  }

  // Every check is done before this point, so a refused call leaves the current stage as it was.
  auto controller = stage();
  const cg::Rect fitted = aspectFit(picture->size(), rectOf(*frame));
  auto image = std::make_shared<ui::ImageView>(fitted);
  image->setContentMode(ui::ViewContentMode::ScaleToFill);
  image->setImage(picture);
  controller->view()->addSubview(image);
  // An editor starts with a cache of its own.
  MZBrushCache::renew();
  auto view = std::make_shared<MZDrawView>(fitted);
  view->setBrush(brush);
  // Events start over for each new draw view.
  drawEvents_.clear();
  watchDrawing(*view);
  controller->view()->addSubview(view);
  draw_ = view;

  std::weak_ptr<omvi::testing::PhotoEditorLab> weak =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  // The answer waits until the brush's pattern is ready. If the lab is gone by then, nothing is
  // sent, and a failed load is answered as an error.
  auto loaded = [weak, callbackId](bool ok) {
    auto self = weak.lock();
    if (!self) return;
    if (!ok) return self->refuse(callbackId, "the brush's pattern could not be made");
    self->answer(callbackId, self->stateOfDrawing());
  };
  const cg::Size canvas = fitted.size;
  // The mosaic, blur, smear and eraser brushes each build their pattern from the picture at the
  // fitted canvas size and then call loaded; any other brush answers at once.
  if (std::dynamic_pointer_cast<MZMosaicBrush>(brush))
    return MZMosaicBrush::loadBrushImage(picture, 15, canvas, true, loaded);
  if (std::dynamic_pointer_cast<MZBlurryBrush>(brush))
    return MZBlurryBrush::loadBrushImage(picture, 5, canvas, true, loaded);
  if (std::dynamic_pointer_cast<MZSmearBrush>(brush))
    return MZSmearBrush::loadBrushImage(picture, canvas, true, loaded);
  if (std::dynamic_pointer_cast<MZEraserBrush>(brush))
    return MZEraserBrush::loadEraserImage(picture, canvas, true, loaded);
  loaded(true);
}

Json omvi::testing::PhotoEditorLab::stateOfDrawing() {
  auto view = draw_.lock();
  if (!view) return Json::object();
  Json tracks = Json::array();
  for (const auto& track : view->brushData()) {
    // A track without a class name reports "", and one without points reports an empty list.
    const auto* name = track.get<std::string>(kMZBrushClassName);
    const auto* points = track.get<omvi::editor::EditDictionary::Strings>(kMZBrushAllPoints);
    tracks.push_back({{"class", name ? *name : ""},
                      {"level", track.number(kMZBrushLevel)},
                      {"width", track.number(kMZBrushLineWidth)},
                      {"points", points ? *points : omvi::editor::EditDictionary::Strings{}}});
  }
  return {{"count", view->count()},
          {"canUndo", view->canUndo()},
          {"drawing", view->isDrawing()},
          {"tracks", tracks},
          {"events", drawEvents_}};
}

void omvi::testing::PhotoEditorLab::drawState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  if (draw_.expired()) return refuse(in.callbackId, "no draw view is shown");
  answer(in.callbackId, stateOfDrawing());
}

void omvi::testing::PhotoEditorLab::drawUndo(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = draw_.lock();
  if (!view) return refuse(in.callbackId, "no draw view is shown");
  view->undo();
  answer(in.callbackId, stateOfDrawing());
}

void omvi::testing::PhotoEditorLab::drawReload(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto old = draw_.lock();
  if (!old || !old->superview()) return refuse(in.callbackId, "no draw view is shown");
  // The new view copies the old one's frame, brush and data. It is inserted just above the old
  // view before the old one is removed, so it keeps the same place over the picture. drawEvents_
  // is not cleared, so events run on across the reload.
  auto view = std::make_shared<MZDrawView>(old->frame());
  view->setBrush(old->brush());
  watchDrawing(*view);
  view->setData(old->data());
  old->superview()->insertSubviewAbove(view, old.get());
  old->removeFromSuperview();
  draw_ = view;
  answer(in.callbackId, stateOfDrawing());
}

struct omvi::testing::PhotoEditorLab::ToolbarListener : MZEditToolbarDelegate {
  // showEditToolbar sets this function; every delegate call below goes through it as one JSON
  // event.
  std::function<void(const Json&)> send;
  void mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar&, unsigned long index) override {
    send({{"event", "main"}, {"index", index}});
  }
  void mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar&, unsigned long index) override {
    send({{"event", "revoke"}, {"index", index}});
  }
  void mz_editToolbar_subDidSelectAtIndex(MZEditToolbar&, const ui::IndexPath& path) override {
    send({{"event", "sub"}, {"section", path.section}, {"row", path.item}});
  }
  // Every revoke is allowed.
  bool mz_editToolbar_canRevokeAtIndex(MZEditToolbar&, unsigned long) override { return true; }
  void mz_editToolbar_drawColorDidChange(MZEditToolbar&, const ui::Color& color) override {
    send({{"event", "color"}, {"color", color.hexString()}});
  }
  void mz_editToolbar_drawBrushDidChange(MZEditToolbar&,
                                         const std::shared_ptr<MZBrush>& brush) override {
    Json event = {{"event", "brush"}, {"class", brush ? brush->className() : ""}};
    if (auto stamp = std::dynamic_pointer_cast<MZStampBrush>(brush)) {
      event["scale"] = stamp->scale();
      event["patterns"] = stamp->patterns();
    }
    send(event);
  }
  void mz_editToolbar_rateDidChange(MZEditToolbar&, float rate) override {
    // The rate is rounded to three decimals; for example, 0.12345 becomes round(123.45) / 1000 =
    // 0.123.
    send({{"event", "rate"}, {"rate", std::round(rate * 1000) / 1000}});
  }
};

void omvi::testing::PhotoEditorLab::showEditToolbar(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  // A missing key gives the fallback, while a negative or non-integer value gives nothing. Because
  // of this, the -1 fallbacks of "brush" and "colorIndex" can only mean "not given".
  auto whole = [&](const char* key, long fallback) -> std::optional<long> {
    auto it = o.find(key);
    if (it == o.end()) return fallback;
    if (!it->is_number_integer() || it->get<long>() < 0) return std::nullopt;
    return it->get<long>();
  };
  auto type = whole("type", 0), brush = whole("brush", -1), stamp = whole("stamp", 0),
       color = whole("colorIndex", -1);
  if (!type || !brush || !stamp || !color || *type > 511)
    return refuse(in.callbackId,
                  "\"type\" (0-511), \"brush\", \"stamp\" and \"colorIndex\" are whole numbers");
  // The editor's classes are registered before the toolbar is built from its type.
  editor_photo::registerClasses();
  auto controller = stage();
  auto toolbar = MZEditToolbar::initWithType(static_cast<unsigned long>(*type));
  toolbarListener_ = std::make_shared<ToolbarListener>();
  std::weak_ptr<omvi::testing::PhotoEditorLab> weak =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  toolbarListener_->send = [weak, callbackId](const Json& event) {
    if (auto self = weak.lock()) self->answer(callbackId, event, true);
  };
  controller->view()->addSubview(toolbar);
  // "shown" is answered before the delegate is set, so the page sees it first. Any delegate calls
  // caused by the brush and colour setters below arrive after it on the same callback.
  answer(callbackId, {{"event", "shown"}, {"items", toolbar->items()}}, true);
  toolbar->setDelegate(toolbarListener_);
  if (*brush >= 0)
    toolbar->setDrawBrushAtIndex(static_cast<unsigned long>(*brush),
                                 static_cast<unsigned long>(*stamp));
  if (*color >= 0) toolbar->setDrawSliderColorAtIndex(static_cast<std::size_t>(*color));
}
