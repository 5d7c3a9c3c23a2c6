// The clipping view's part of the lab: a clipping view on a plain stage, driven op by op.
#include <filesystem>
#include <functional>
#include <map>

#include "editor/photo/MZClippingView.h"
#include "editor/photo/MZZoomingView.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXPluginResult.h"
#include "tests/editor/photo/lab/LabInput.h"
#include "tests/editor/photo/lab/PhotoEditorLab.h"

using photo_lab::Input;
using photo_lab::inputOf;
using photo_lab::jsonOf;
using photo_lab::numbers;
using photo_lab::rectOf;

// Records what the clipping view tells its owner, in order; runs of zoom steps count once.
struct omvi::testing::PhotoEditorLab::ClippingListener : MZClippingViewDelegate {
  // Zoom, drag and deceleration events are plain names. Rotations and zoom-out completions are
  // recorded as objects.
  std::vector<Json> events;
  // Only back-to-back didZoom events collapse. willBeginZooming, didZoom, didZoom, didEndZooming
  // is recorded as three entries, and a didZoom after any other event is recorded again.
  void add(const std::string& name) {
    if (name == "didZoom" && !events.empty() && events.back() == name) return;
    events.push_back(name);
  }
  // No block is handed back to the view, so it gets nothing to call when zooming begins.
  std::function<void(cg::Rect)> mz_clippingViewWillBeginZooming(MZClippingView&) override {
    add("willBeginZooming");
    return nullptr;
  }
  void mz_clippingViewDidZoom(MZClippingView&) override { add("didZoom"); }
  void mz_clippingViewDidEndZooming(MZClippingView&) override { add("didEndZooming"); }
  void mz_clippingViewWillBeginDragging(MZClippingView&) override { add("willBeginDragging"); }
  void mz_clippingViewDidEndDecelerating(MZClippingView&) override { add("didEndDecelerating"); }
  // Rotations skip add, so repeated angles are all kept, for example {"rotate":90}.
  void qn_rotate_angle(MZClippingView&, long angle) override {
    events.push_back({{"rotate", angle}});
  }
};

// Holds every setting the view was built with, so restoreData can build an identical replacement.
struct omvi::testing::PhotoEditorLab::ClippingStage {
  // Both the container and the view are held weakly. The commands refuse once lock() fails.
  std::weak_ptr<ui::View> container;
  std::weak_ptr<MZClippingView> view;
  std::shared_ptr<ClippingListener> listener = std::make_shared<ClippingListener>();
  std::shared_ptr<ui::Image> image;
  cg::Rect frame;
  cg::Rect area;
  bool cropToSize = false;
  bool useGesture = true;
  // This stays empty until a saveData op runs.
  std::optional<omvi::editor::EditDictionary> saved;

  // The delegate, edit rect, crop flag and gesture flag are all applied before setImage, so the
  // listener hears whatever setting the image reports. The new view then replaces the stage's weak
  // reference.
  std::shared_ptr<MZClippingView> make(const std::shared_ptr<ui::View>& into) {
    auto clipping = MZClippingView::create(frame);
    clipping->setClippingDelegate(listener);
    clipping->setEditRect(area);
    clipping->setCropsToSize(cropToSize);
    clipping->setUseGesture(useGesture);
    into->addSubview(clipping);
    clipping->setImage(image);
    view = clipping;
    return clipping;
  }
};

namespace {

// These add point and size forms alongside the rect jsonOf from photo_lab.
Json jsonOf(const cg::Point& p) { return Json::array({p.x, p.y}); }
Json jsonOf(const cg::Size& s) { return Json::array({s.width, s.height}); }

}  // namespace

// Returns an empty object when no clipping view exists or it has gone.
Json omvi::testing::PhotoEditorLab::stateOfClipping() {
  auto view = clipping_ ? clipping_->view.lock() : nullptr;
  if (!view) return Json::object();
  return {{"frame", jsonOf(view->frame())},
          {"zoomScale", view->zoomScale()},
          {"minimumZoomScale", view->minimumZoomScale()},
          {"maximumZoomScale", view->maximumZoomScale()},
          {"contentOffset", jsonOf(view->contentOffset())},
          {"contentSize", jsonOf(view->contentSize())},
          {"angle", view->angle()},
          {"canReset", view->canReset()},
          {"events", clipping_->listener->events}};
}

void omvi::testing::PhotoEditorLab::showClippingView(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  auto frame = numbers(o, "frame", 4);
  auto area = numbers(o, "area", 4);
  auto cropSize = photo_lab::cropSizeOf(o, "cropToSize");
  if (auto g = o.find("useGesture"); g != o.end() && !g->is_boolean())
    return refuse(in.callbackId, "\"useGesture\" is true or false");
  // As in the other readers, nullopt means absent and an empty vector means malformed. Both rects
  // are required.
  if (!frame || frame->empty() || !area || area->empty())
    return refuse(in.callbackId, "\"frame\" and \"area\" are [x, y, width, height]");
  if (cropSize && cropSize->empty())
    return refuse(in.callbackId,
                  "\"cropToSize\" is [width, height], whole numbers from 1 to 2147483647");
  auto src = o.find("src");
  cg::ImageRef picture = src == o.end() ? nullptr : photo_lab::pictureAt(*src, appContext());
  if (!picture) return refuse(in.callbackId, "no picture at \"src\"");

  // The container covers the whole stage, giving restoreData a fixed parent to rebuild the
  // clipping view into.
  auto stageView = stage()->view();
  stageView->setBackgroundColor(ui::Color::blackColor());
  auto container = std::make_shared<ui::View>(stageView->bounds());
  stageView->addSubview(container);
  clipping_ = std::make_shared<ClippingStage>();
  clipping_->container = container;
  clipping_->image = ui::Image::imageWithCGImage(picture);
  clipping_->frame = rectOf(*frame);
  clipping_->area = rectOf(*area);
  // Only whether a crop size was given reaches the view. The size itself goes to the image manager
  // below.
  clipping_->cropToSize = cropSize.has_value();
  clipping_->useGesture = o.value("useGesture", true);
  // The shared manager's option is set or cleared on every show, so one command's crop size never
  // carries over to the next.
  auto manager = QNKVImageManager::manager();
  if (cropSize) {
    auto option = std::make_shared<PGGalleryOption>();
    // The crop is passed both as a width/height object and as separate int setters. Ints fit
    // because cropSizeOf caps values at 2147483647.
    option->setCrop(Json{{"width", (*cropSize)[0]}, {"height", (*cropSize)[1]}});
    option->setCropWidth(static_cast<int>((*cropSize)[0]));
    option->setCropHeight(static_cast<int>((*cropSize)[1]));
    manager->option = option;
  } else {
    manager->option = nullptr;
  }
  clipping_->make(container);
  // What setting the picture reported is not the page's doing.
  clipping_->listener->events.clear();
  answer(in.callbackId, stateOfClipping());
}

void omvi::testing::PhotoEditorLab::clipping(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = clipping_ ? clipping_->view.lock() : nullptr;
  if (!view) return refuse(in.callbackId, "no clipping view is shown");
  auto op = in.options.find("op");
  if (op == in.options.end() || !op->is_string())
    return refuse(in.callbackId, "\"op\" names the operation");
  // The rect is validated whenever it is present, even for ops that ignore it. For example,
  // {"op":"rotate","rect":[1,2]} is refused.
  auto rect = numbers(in.options, "rect", 4);
  if (rect && rect->empty()) return refuse(in.callbackId, "\"rect\" is [x, y, width, height]");
  const std::string name = op->get<std::string>();
  const bool needsRect =
      name == "setCropRect" || name == "zoomIn" || name == "zoomOut" || name == "resetTo";
  if (needsRect && !rect) return refuse(in.callbackId, "\"" + name + "\" takes a \"rect\"");
  if (name == "setCropRect") {
    view->setCropRect(rectOf(*rect));
  } else if (name == "zoomIn") {
    view->zoomInToRect(rectOf(*rect));
  } else if (name == "zoomOut") {
    // The completion holds the listener weakly. If a later show has replaced the stage by then,
    // the "fitted" entry is dropped instead of landing in the new record.
    std::weak_ptr<ClippingListener> listener = clipping_->listener;
    view->zoomOutToRect(rectOf(*rect), [listener](bool finished) {
      if (auto l = listener.lock()) l->events.push_back({{"fitted", finished}});
    });
  } else if (name == "rotate") {
    view->rotateClockwise(true);
  } else if (name == "reset") {
    view->reset();
  } else if (name == "resetTo") {
    view->resetToRect(rectOf(*rect));
  } else if (name == "cancel") {
    view->cancel();
  } else if (name == "saveData") {
    // This stores a copy of the view's current edit data, possibly empty, for a later restoreData.
    clipping_->saved = view->photoEditData();
  } else if (name == "restoreData") {
    // The current view is removed and a fresh one is built from the stored settings, then given
    // the saved data. If saveData never ran, that data is empty. The listener and its events carry
    // over, and nothing is cleared.
    auto container = clipping_->container.lock();
    if (!container) return refuse(in.callbackId, "no clipping view is shown");
    view->removeFromSuperview();
    auto fresh = clipping_->make(container);
    fresh->setPhotoEditData(clipping_->saved);
  } else {
    return refuse(in.callbackId, "unknown \"op\": " + name);
  }
  answer(in.callbackId, stateOfClipping());
}

// Calls are looked up by name in a table. Each entry returns the value reported to the page, which
// is null for setters.
void omvi::testing::PhotoEditorLab::editing(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = clipping_ ? clipping_->view.lock() : nullptr;
  if (!view) return refuse(in.callbackId, "no clipping view is shown");
  auto call = in.options.find("call");
  if (call == in.options.end() || !call->is_string())
    return refuse(in.callbackId, "\"call\" names the editing call");
  const Json value = in.options.value("value", Json());
  namespace E = UIView_MZEditingProtocol;
  using Call = std::function<Json(ui::View&, const Json&)>;
  // Loose coercion: a non-boolean value becomes false and a non-number becomes 0. For example,
  // "value":"5" for setDrawLineWidth passes 0.
  auto flag = [](const Json& v) { return v.is_boolean() ? v.get<bool>() : false; };
  auto number = [](const Json& v) { return v.is_number() ? v.get<double>() : 0.0; };
  const std::map<std::string, Call> calls = {
      {"photoEditEnable",
       [&](ui::View& v, const Json& x) {
         E::photoEditEnable(v, flag(x));
         return Json();
       }},
      {"setDrawEnable",
       [&](ui::View& v, const Json& x) {
         E::setDrawEnable(v, flag(x));
         return Json();
       }},
      {"drawEnable", [](ui::View& v, const Json&) { return Json(E::drawEnable(v)); }},
      {"setSplashEnable",
       [&](ui::View& v, const Json& x) {
         E::setSplashEnable(v, flag(x));
         return Json();
       }},
      {"splashEnable", [](ui::View& v, const Json&) { return Json(E::splashEnable(v)); }},
      {"stickerEnable", [](ui::View& v, const Json&) { return Json(E::stickerEnable(v)); }},
      {"stickerDeactivated",
       [](ui::View& v, const Json&) {
         E::stickerDeactivated(v);
         return Json();
       }},
      {"changeFilterType",
       [&](ui::View& v, const Json& x) {
         // The number is truncated toward zero, so 2.7 selects filter type 2.
         E::changeFilterType(v, static_cast<long>(number(x)));
         return Json();
       }},
      {"getFilterType", [](ui::View& v, const Json&) { return Json(E::getFilterType(v)); }},
      {"setScreenScale",
       [&](ui::View& v, const Json& x) {
         E::setScreenScale(v, number(x));
         return Json();
       }},
      {"screenScale", [](ui::View& v, const Json&) { return Json(E::screenScale(v)); }},
      {"isDrawing", [](ui::View& v, const Json&) { return Json(E::isDrawing(v)); }},
      {"drawCanUndo", [](ui::View& v, const Json&) { return Json(E::drawCanUndo(v)); }},
      {"drawUndo",
       [](ui::View& v, const Json&) {
         E::drawUndo(v);
         return Json();
       }},
      {"setDrawColor",
       [](ui::View& v, const Json& x) {
         // A non-string value passes no colour (nullopt); a string is read as a hex colour.
         E::setDrawColor(
             v, x.is_string() ? ui::Color::colorWithHexString(x.get<std::string>()) : std::nullopt);
         return Json();
       }},
      {"setDrawLineWidth",
       [&](ui::View& v, const Json& x) {
         E::setDrawLineWidth(v, number(x));
         return Json();
       }},
      {"isSplashing", [](ui::View& v, const Json&) { return Json(E::isSplashing(v)); }},
      {"splashCanUndo", [](ui::View& v, const Json&) { return Json(E::splashCanUndo(v)); }},
      {"splashUndo",
       [](ui::View& v, const Json&) {
         E::splashUndo(v);
         return Json();
       }},
      {"splashStateType", [](ui::View& v, const Json&) { return Json(E::splashStateType(v)); }},
      {"setSplashStateType",
       [&](ui::View& v, const Json& x) {
         // The number is truncated before being cast to unsigned long.
         E::setSplashStateType(v, static_cast<unsigned long>(number(x)));
         return Json();
       }},
      {"setSplashLineWidth",
       [&](ui::View& v, const Json& x) {
         E::setSplashLineWidth(v, number(x));
         return Json();
       }},
  };
  // An unknown call is refused by name and nothing is invoked.
  auto it = calls.find(call->get<std::string>());
  if (it == calls.end())
    return refuse(in.callbackId, "unknown \"call\": " + call->get<std::string>());
  answer(in.callbackId, {{"value", it->second(*view, value)}});
}

// Renders the view's other images inside rect, rotated by radians, and writes them as PNG to dst.
void omvi::testing::PhotoEditorLab::overlay(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = clipping_ ? clipping_->view.lock() : nullptr;
  if (!view) return refuse(in.callbackId, "no clipping view is shown");
  auto rect = numbers(in.options, "rect", 4);
  auto radians = in.options.find("radians");
  auto dst = in.options.find("dst");
  if (!rect || rect->empty()) return refuse(in.callbackId, "\"rect\" is [x, y, width, height]");
  if (radians != in.options.end() && !radians->is_number())
    return refuse(in.callbackId, "\"radians\" is a number");
  auto app = appContext();
  // dst must be a string. It is resolved to an absolute path against the app and must pass the
  // write check.
  auto path = dst != in.options.end() && dst->is_string()
                  ? PTPathUtil::absolutePath(dst->get<std::string>(), app)
                  : std::nullopt;
  if (!path || !PTPathUtil::allowsWritePath(*path, app))
    return refuse(in.callbackId, "\"dst\" is not a writable path");
  auto image = view->editOtherImagesInRect(
      rectOf(*rect), radians == in.options.end() ? 0.0 : radians->get<double>());
  // When there is nothing to render, the answer is dst null rather than a refusal, and no file is
  // written.
  if (!image) return answer(in.callbackId, {{"dst", nullptr}});
  auto data = ui::ImagePNGRepresentation(*image);
  // The parent directory is created first so a dst inside a new folder can be written.
  PTPathUtil::ensureDirExist(std::filesystem::path(*path).parent_path().string());
  if (!data || !ns::FileManager::writeData(*data, *path, true).ok())
    return refuse(in.callbackId, "the overlay could not be written");
  // The reported dst is the page's own string, not the resolved absolute path.
  answer(in.callbackId, {{"dst", *dst}, {"size", jsonOf(image->size())}});
}
