// The canvas's part of the lab: the editing canvas set up as the photo editor builds it, its crop
// mode driven op by op, the final render with the edit result, and the crop bar.
#include <optional>

#include "editor/photo/MZClipToolbar.h"
#include "editor/photo/MZEditingView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/photo/Registration.h"
#include "picker/MZPhotoEdit.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/PTPathUtil.h"
#include "tests/editor/photo/lab/CropToSizeStage.h"
#include "tests/editor/photo/lab/LabInput.h"
#include "tests/editor/photo/lab/LabSupport.h"
#include "tests/editor/photo/lab/PhotoEditorLab.h"

using photo_lab::Input;
using photo_lab::inputOf;
using photo_lab::jsonOf;
using photo_lab::numbers;
using photo_lab::rectOf;
using photo_lab::setPickerOption;
using photo_lab::writablePath;
using photo_lab::writeTo;

namespace {

// Sizes are reported to the page as [width, height], the form used by both the refresh events and
// the render results.
Json sizeOf(const cg::Size& s) { return Json::array({s.width, s.height}); }

}  // namespace

// Records what the canvas tells the editor that crops to a size.
struct omvi::testing::PhotoEditorLab::CanvasStage : CropToSizeStage {
  // Every notification from the canvas, kept in order of arrival. stateOfCanvas returns the whole
  // list each time, so it keeps growing until showCanvas replaces this stage.
  std::vector<Json> events;

  // A "refresh" records the size of the image it brings, or null when no image comes with it. For
  // example, a 1200x800 image gives {"refresh":[1200,800]}. Any other event is recorded as its
  // bare name.
  void canvasSaid(const std::string& event, const std::shared_ptr<ui::Image>& image) override {
    if (event == "refresh") {
      events.push_back({{"refresh", image ? sizeOf(image->size()) : Json()}});
    } else {
      events.push_back(event);
    }
  }
};

// Acts as both the toolbar's delegate and its data source. Each tap becomes one event that is
// pushed to the page through send.
struct omvi::testing::PhotoEditorLab::ClipToolbarListener : MZClipToolbarDelegate,
                                                            MZEditToolbarDataSource {
  // When left empty, the data source answers with an empty optional rather than false, so the page
  // can test the toolbar's own default.
  std::optional<bool> canRotate, canRatio;
  std::function<void(const Json&)> send;

  // The clickViewRect is read at the moment the event fires and is sent along with the event name.
  void tell(MZClipToolbar& toolbar, const char* event) {
    send({{"event", event}, {"clickViewRect", jsonOf(toolbar.clickViewRect())}});
  }
  void mz_clipToolbarDidCancel(MZClipToolbar& t) override { tell(t, "cancel"); }
  void mz_clipToolbarDidFinish(MZClipToolbar& t) override { tell(t, "finish"); }
  void mz_clipToolbarDidReset(MZClipToolbar& t) override { tell(t, "reset"); }
  void mz_clipToolbarDidRotate(MZClipToolbar& t) override { tell(t, "rotate"); }
  void mz_clipToolbarDidAspectRatio(MZClipToolbar& t) override { tell(t, "aspectRatio"); }
  // Both answers return whatever showClipToolbar stored, unchanged.
  std::optional<bool> mz_clipToolbarCanRotate(MZClipToolbar&) override { return canRotate; }
  std::optional<bool> mz_clipToolbarCanAspectRatio(MZClipToolbar&) override { return canRatio; }
};

// The canvas is held only weakly, so this returns an empty object when no canvas was shown or the
// view has gone. gridRect and pixelText are null when the grid, the pixel label or its text is
// missing.
Json omvi::testing::PhotoEditorLab::stateOfCanvas() {
  auto view = canvas_ ? canvas_->canvas.lock() : nullptr;
  if (!view) return Json::object();
  auto label = view->imagePixel();
  auto grid = view->gridView();
  return {{"clipping", view->isClipping()},
          {"clippingRect", jsonOf(view->clippingRect())},
          {"gridRect", grid ? jsonOf(grid->gridRect()) : Json()},
          {"pixelText", label && label->text() ? Json(*label->text()) : Json()},
          {"canReset", view->canReset()},
          {"aspectRatioIndex", view->aspectRatioIndex()},
          {"events", canvas_->events}};
}

void omvi::testing::PhotoEditorLab::showCanvas(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  // Both option readers follow the same rule: nullopt means the key is absent and an empty vector
  // means it is malformed. The frame is required, but cropSize may be absent.
  auto frame = numbers(o, "frame", 4);
  auto cropSize = photo_lab::cropSizeOf(o, "cropSize");
  if (!frame || frame->empty()) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  if (cropSize && cropSize->empty())
    return refuse(in.callbackId,
                  "\"cropSize\" is [width, height], whole numbers from 1 to 2147483647");
  // The resize key is optional, but if present it must be a boolean; it defaults to false further
  // down.
  if (auto r = o.find("resize"); r != o.end() && !r->is_boolean())
    return refuse(in.callbackId, "\"resize\" is true or false");
  auto src = o.find("src");
  cg::ImageRef picture = src == o.end() ? nullptr : photo_lab::pictureAt(*src, appContext());
  if (!picture) return refuse(in.callbackId, "no picture at \"src\"");

  // Every check above runs before anything is registered or built, so a refused command leaves the
  // previous canvas untouched.
  editor_photo::registerClasses();
  // The picker option is set from this command's crop size and resize flag before the view is
  // created and given its image.
  setPickerOption(cropSize, o.value("resize", false));
  auto controller = stage();
  // A new stage starts with an empty events list. Only canvas_ refers to the previous stage, so
  // replacing it drops that stage's record.
  canvas_ = std::make_shared<CanvasStage>();
  auto view = MZEditingView::create(rectOf(*frame));
  // Only a weak reference is kept here. The canvas, render and state paths all reach the view
  // through lock() and refuse once it is gone.
  canvas_->canvas = view;
  view->setClippingDelegate(canvas_);
  // In crop-to-size mode the stage is also the view's controller, so its canvasSaid calls get
  // recorded. The cast to int32 fits because cropSizeOf only accepts 1 to 2147483647.
  if (cropSize) {
    view->setController(canvas_);
    auto model = std::make_shared<QNScaleSizeModel>();
    auto w = static_cast<std::int32_t>((*cropSize)[0]),
         h = static_cast<std::int32_t>((*cropSize)[1]);
    model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(w, h);
    model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(w, h);
    model->qn_aspectDelimiter = ":";
    MZGridView::ExtraAspectRatioList list{model};
    view->setExtraAspectRatioList(&list);
  }
  // The image is set before any aspect-ratio index or clipping call, so those calls act on a view
  // that already has its picture.
  view->setImage(ui::Image::imageWithCGImage(picture), std::nullopt);
  if (cropSize) {
    // With a crop size, the view selects index 1, locks the ratio and enters clipping straight
    // away. The second argument is the animated flag, as in the canvas "clip" op.
    view->setAspectRatioIndex(1);
    view->setFixedAspectRatio(true);
    view->setClipping(true, true);
  } else {
    // Without a crop size, only the default ratio index is set and the view stays out of clipping.
    view->setDefaultAspectRatioIndex(0);
  }
  // The editor builds its canvas as it loads, before its screen is in the window.
  controller->view()->addSubview(view);
  // The events are not cleared first, so this first answer also shows what the canvas reported
  // while its image and clipping were being set.
  answer(in.callbackId, stateOfCanvas());
}

// Each command runs one op and then reports the state. "state" itself changes nothing, and an
// unknown op is refused without a state reply.
void omvi::testing::PhotoEditorLab::canvas(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = canvas_ ? canvas_->canvas.lock() : nullptr;
  if (!view) return refuse(in.callbackId, "no canvas is shown");
  auto op = in.options.find("op");
  if (op == in.options.end() || !op->is_string())
    return refuse(in.callbackId, "\"op\" names the operation");
  auto animated = in.options.find("animated");
  if (animated != in.options.end() && !animated->is_boolean())
    return refuse(in.callbackId, "\"animated\" is true or false");
  // Animation is off when "animated" is absent.
  const bool animate = animated != in.options.end() && animated->get<bool>();
  const std::string name = op->get<std::string>();
  if (name == "clip") {
    view->setClipping(true, animate);
  } else if (name == "unclip") {
    view->setClipping(false, animate);
  } else if (name == "cancelClip") {
    view->cancelClipping(animate);
  } else if (name == "rotate") {
    view->rotate();
  } else if (name == "reset") {
    view->reset();
  } else if (name == "ratio") {
    auto index = in.options.find("index");
    // The index must be a non-negative whole number; values such as -1 or 1.5 are refused.
    if (index == in.options.end() || !index->is_number_unsigned())
      return refuse(in.callbackId, "\"ratio\" takes a whole \"index\"");
    view->setAspectRatioIndex(index->get<unsigned long>());
  } else if (name != "state") {
    return refuse(in.callbackId, "unknown \"op\": " + name);
  }
  answer(in.callbackId, stateOfCanvas());
}

// Both paths are checked before rendering begins, so a bad dst or edit path never starts any work.
void omvi::testing::PhotoEditorLab::render(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = canvas_ ? canvas_->canvas.lock() : nullptr;
  if (!view) return refuse(in.callbackId, "no canvas is shown");
  auto app = appContext();
  const Json dst = in.options.value("dst", Json());
  const Json prefix = in.options.value("edit", Json());
  if (!writablePath(dst, app)) return refuse(in.callbackId, "\"dst\" is not a writable path");
  if (!prefix.is_null() && !writablePath(prefix, app))
    return refuse(in.callbackId, "\"edit\" is not a writable path");
  // The image and the edit data are captured now, so the saved edit reflects the canvas as it was
  // when render was asked for.
  auto source = view->image();
  auto data = view->photoEditData();
  // Callbacks hold the lab weakly: if it is gone when rendering ends, nothing is answered.
  std::weak_ptr<omvi::testing::PhotoEditorLab> weak =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  view->createEditImage([weak, callbackId, dst, prefix, source, data,
                         app](std::shared_ptr<ui::Image> image) {
    auto self = weak.lock();
    if (!self) return;
    if (!image) return self->refuse(callbackId, "nothing was rendered");
    auto png = ui::ImagePNGRepresentation(*image);
    if (!png || !writeTo(dst.get<std::string>(), *png, app))
      return self->refuse(callbackId, "\"dst\" could not be written");
    Json result = {{"dst", dst}, {"size", sizeOf(image->size())}};
    // Without an edit prefix, the answer carries only dst and the rendered size.
    if (prefix.is_null()) return self->answer(callbackId, result);
    // The editor builds its result off the main thread.
    auto editData = data ? std::make_shared<const omvi::editor::EditDictionary>(*data) : nullptr;
    dispatch::globalQueue()->async([weak, callbackId, prefix, source, image, editData, app,
                                    result]() mutable {
      // The MZPhotoEdit is built on the global queue. Writing the files and answering the page
      // then happen back on the main queue.
      auto edit = std::make_shared<MZPhotoEdit>(source, image, editData);
      dispatch::MainQueue::shared()->async([weak, callbackId, prefix, edit, app, result]() mutable {
        auto self = weak.lock();
        if (!self) return;
        auto files = photo_lab::writeEdit(*edit, prefix.get<std::string>(), app);
        if (!files) return self->refuse(callbackId, "the edit could not be written");
        // The result keeps dst and size, and adds the preview and poster sizes, the written data
        // and type, and whether edit data was attached.
        result["edit"] = {{"preview", sizeOf(edit->editPreviewImage()->size())},
                          {"poster", sizeOf(edit->editPosterImage()->size())},
                          {"data", files->data},
                          {"type", files->type},
                          {"hasEditData", edit->editData() != nullptr}};
        self->answer(callbackId, result);
      });
    });
  });
}

// This one callbackId gets several answers: first "shown", then one answer for each toolbar tap,
// all passing true as the third argument.
void omvi::testing::PhotoEditorLab::showClipToolbar(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  // The outer optional is empty when the key holds a non-boolean, which leads to a refusal. The
  // inner one is empty when the key is absent. For example, {"canRotate":1} is refused, while a
  // missing canRotate leaves the data source answering empty.
  auto flag = [&](const char* key) -> std::optional<std::optional<bool>> {
    auto it = o.find(key);
    if (it == o.end()) return std::optional<bool>{};
    if (!it->is_boolean()) return std::nullopt;
    return std::optional<bool>{it->get<bool>()};
  };
  auto canRotate = flag("canRotate"), canRatio = flag("canRatio"),
       enableReset = flag("enableReset");
  auto cropSize = photo_lab::cropSizeOf(o, "cropToSize");
  if (!canRotate || !canRatio || !enableReset)
    return refuse(in.callbackId,
                  "\"canRotate\", \"canRatio\" and \"enableReset\" are true or false");
  if (cropSize && cropSize->empty())
    return refuse(in.callbackId,
                  "\"cropToSize\" is [width, height], whole numbers from 1 to 2147483647");
  editor_photo::registerClasses();
  // The picker option is set from cropToSize, with resize always false here.
  setPickerOption(cropSize, false);
  auto controller = stage();
  cg::Rect b = controller->view()->bounds();
  // The toolbar sits at the bottom of the stage, 44 points tall plus the bottom safe-area inset.
  // For example, bounds of 390x844 with an inset of 34 give a frame of (0, 766, 390, 78).
  double height = 44 + controller->view()->safeAreaInsets().bottom;
  auto toolbar =
      std::make_shared<MZClipToolbar>(cg::Rect::make(0, b.height() - height, b.width(), height));
  // The listener is stored in a member so it outlives this call however the toolbar holds it.
  // Replacing it ends event delivery for the previous toolbar's callbackId.
  clipToolbarListener_ = std::make_shared<ClipToolbarListener>();
  clipToolbarListener_->canRotate = *canRotate;
  clipToolbarListener_->canRatio = *canRatio;
  std::weak_ptr<omvi::testing::PhotoEditorLab> weak =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  clipToolbarListener_->send = [weak, callbackId](const Json& event) {
    if (auto self = weak.lock()) self->answer(callbackId, event, true);
  };
  toolbar->setDelegate(clipToolbarListener_);
  toolbar->setDataSource(clipToolbarListener_);
  toolbar->setSelectAspectRatio(true);
  controller->view()->addSubview(toolbar);
  // An absent enableReset counts as false.
  toolbar->setEnableReset(enableReset->value_or(false));
  Json buttons = Json::array();
  // Only subviews that are ui::Button are reported, in subview order, with their frame, enabled
  // and selected state.
  for (const auto& subview : toolbar->subviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(subview);
    if (!button) continue;
    buttons.push_back({{"frame", jsonOf(button->frame())},
                       {"enabled", button->isEnabled()},
                       {"selected", button->isSelected()}});
  }
  answer(callbackId,
         {{"event", "shown"},
          {"frame", jsonOf(toolbar->frame())},
          {"buttons", buttons},
          {"enableReset", toolbar->enableReset()}},
         true);
}
