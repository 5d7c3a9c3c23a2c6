// The whole photo editor in the lab: opened as its callers open it, every answer it gives
// reported to the page.
#include <optional>
#include <string>
#include <vector>

#include "editor/photo/MZPhotoEditingController.h"
#include "editor/photo/Registration.h"
#include "picker/AnimatedGIF.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/NavigationController.h"
#include "runtime/core/PTPathUtil.h"
#include "tests/editor/photo/lab/LabInput.h"
#include "tests/editor/photo/lab/LabSupport.h"
#include "tests/editor/photo/lab/PhotoEditorLab.h"

using photo_lab::Input;
using photo_lab::inputOf;
using photo_lab::numbers;

namespace {

// durations is empty for a still picture and holds one delay per frame for an animated one.
struct Picture {
  std::shared_ptr<ui::Image> image;
  std::optional<std::vector<double>> durations;
};

// The picture a page names, an animated one with the delay of each frame; nothing when there is
// none inside the sandbox.
std::optional<Picture> pictureWithFrames(const Json& src,
                                         const std::shared_ptr<omvi::core::CoreApp>& app) {
  // A non-string src, or a path outside the readable area, gives nothing.
  auto path =
      src.is_string() ? PTPathUtil::absolutePath(src.get<std::string>(), app) : std::nullopt;
  if (!path || !PTPathUtil::allowsReadPath(*path, app)) return std::nullopt;
  auto source = cg::ImageSource::createWithFile(*path);
  // A file with no frames gives nothing, and a single frame is treated as a still.
  if (!source || source->count() == 0) return std::nullopt;
  if (source->count() == 1) {
    // As the gallery hands a photo over: turned upright by its EXIF orientation, decoded as
    // large as the limits allow.
    auto still = source->createReducedImageAtIndex(0, {0, true});
    if (!still) return std::nullopt;
    return Picture{ui::Image::imageWithCGImage(still), std::nullopt};
  }
  std::vector<std::shared_ptr<ui::Image>> frames;
  std::vector<double> durations;
  double total = 0;
  // If any frame fails to decode, the whole picture is rejected. The animation's length is the sum
  // of the frame delays: three frames of 0.1 give 0.3.
  for (std::size_t i = 0; i < source->count(); ++i) {
    auto frame = source->createImageAtIndex(i);
    if (!frame) return std::nullopt;
    frames.push_back(ui::Image::imageWithCGImage(frame));
    durations.push_back(omvi::picker::AnimatedGIF::sd_frameDurationAtIndex(i, *source));
    total += durations.back();
  }
  return Picture{ui::Image::animatedImageWithImages(frames, total), durations};
}

// The page's start settings: whole numbers and flags as they are, anything else as its text.
omvi::editor::PhotoEditOperationAttrs attrsOf(const Json& attrs) {
  // Booleans and integers, including negative ones, keep their type. Everything else goes through
  // dump(), so the string "abc" becomes "\"abc\"" with its quotes and 1.5 becomes "1.5".
  omvi::editor::PhotoEditOperationAttrs out;
  for (const auto& [key, value] : attrs.items()) {
    if (value.is_boolean()) {
      out[key] = value.get<bool>();
    } else if (value.is_number_integer()) {
      out[key] = value.get<long>();
    } else {
      out[key] = value.dump();
    }
  }
  return out;
}

}  // namespace

// The editor's owner, as the gallery is: it hears the editor out and takes it off the stack.
struct omvi::testing::PhotoEditorLab::EditorListener : MZPhotoEditingControllerDelegate {
  // Weak references let the lab, the navigation controller and the editor go away without this
  // listener keeping them alive.
  std::weak_ptr<omvi::testing::PhotoEditorLab> lab;
  std::string callbackId;
  std::weak_ptr<ui::NavigationController> navigation;
  std::weak_ptr<ui::ViewController> editor;
  // A single counter numbers both edit and crop files, so names never repeat within one listener:
  // edit-1, then crop-2.
  int files = 0;

  // For example, the third file for "crop" is "_doc/PhotoEditorLab/crop-3". Callers add any
  // extension they need.
  std::string nextFile(const std::string& kind) {
    return "_doc/PhotoEditorLab/" + kind + "-" + std::to_string(++files);
  }

  // The page is answered first. The editor is popped only while it is still on top, so a second
  // event after the pop does not pop anything else.
  void send(const Json& event) {
    if (auto owner = lab.lock()) owner->answer(callbackId, event, true);
    auto nav = navigation.lock();
    auto shown = editor.lock();
    if (!nav || !shown || nav->topViewController() != shown) return;
    nav->popViewControllerAnimated(false);
    nav->setNavigationBarHidden(false, false);
  }

  void refuse(const std::string& message) {
    if (auto owner = lab.lock()) owner->refuse(callbackId, message);
  }

  // A null edit is reported as "edit": null. If writing fails, the result is refused and no finish
  // is sent, so the editor stays shown.
  void mz_PhotoEditingController_didFinishPhotoEdit(
      const Editor&, const std::shared_ptr<MZPhotoEdit>& edit) override {
    auto owner = lab.lock();
    if (!owner) return;
    Json written = nullptr;
    if (edit) {
      auto out = photo_lab::writeEdit(*edit, nextFile("edit"), owner->appContext());
      if (!out) return refuse("the edit could not be written");
      written = {{"preview", out->preview},
                 {"poster", out->poster},
                 {"data", out->data},
                 {"durations", edit->durations() ? Json(*edit->durations()) : Json()},
                 {"hasEditData", edit->editData() != nullptr}};
    }
    send({{"event", "finish"}, {"edit", written}});
  }

  // Reports the cancel, then returns true.
  bool mz_PhotoEditingControllerDidCancel(const Editor&) override {
    send({{"event", "cancel"}});
    return true;
  }

  // The crop blocks run on a global queue; the page is answered from the main queue.
  static void installCropBlocks(const std::shared_ptr<EditorListener>& listener) {
    // The manager's callbacks capture the listener weakly, so they can outlast a replaced listener
    // without reviving it.
    auto manager = QNKVImageManager::manager();
    std::weak_ptr<EditorListener> weak = listener;
    manager->setCropSuccessCallback([weak](std::shared_ptr<ui::Image> image) {
      // The PNG is encoded on whatever queue the callback runs on, before the hop to the main
      // queue.
      auto png = image ? ui::ImagePNGRepresentation(*image) : std::nullopt;
      dispatch::MainQueue::shared()->async([weak, png] {
        auto self = weak.lock();
        auto owner = self ? self->lab.lock() : nullptr;
        if (!owner) return;
        const std::string path = self->nextFile("crop") + ".png";
        if (!png || !photo_lab::writeTo(path, *png, owner->appContext()))
          return self->refuse("the cropped picture could not be written");
        self->send({{"event", "cropSuccess"}, {"image", path}});
      });
    });
    manager->setCropFailCallback([weak](const ns::Error&) {
      dispatch::MainQueue::shared()->async([weak] {
        if (auto self = weak.lock()) self->send({{"event", "cropFail"}});
      });
    });
    // The cancel callback sends directly, without first hopping to the main queue.
    manager->setCropCancelCallback([weak](std::shared_ptr<objc::Object>) {
      if (auto self = weak.lock()) self->send({{"event", "cropCancel"}});
    });
  }
};

void omvi::testing::PhotoEditorLab::openPhotoEditor(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json& o = in.options;
  // Uses the same two levels as flag: the outer optional is empty for a value that is not a
  // non-negative whole number, and the inner one is empty when the key is absent.
  auto whole = [&](const char* key) -> std::optional<std::optional<unsigned long>> {
    auto it = o.find(key);
    if (it == o.end()) return std::optional<unsigned long>{};
    if (!it->is_number_unsigned()) return std::nullopt;
    return std::optional<unsigned long>{it->get<unsigned long>()};
  };
  auto operationType = whole("operationType"), defaultOperationType = whole("defaultOperationType");
  if (!operationType || !defaultOperationType)
    return refuse(in.callbackId,
                  "\"operationType\" and \"defaultOperationType\" are whole numbers from 0");
  auto crop = photo_lab::cropSizeOf(o, "crop");
  if (crop && crop->empty())
    return refuse(in.callbackId, "\"crop\" is [width, height], whole numbers from 1 to 2147483647");
  auto attrs = o.find("attrs");
  if (attrs != o.end() && !attrs->is_object())
    return refuse(in.callbackId, "\"attrs\" maps keys to values");
  auto sheet = o.find("pageSheet");
  if (sheet != o.end() && !sheet->is_boolean())
    return refuse(in.callbackId, "\"pageSheet\" is true or false");
  auto src = o.find("src");
  // Unlike the canvas and clipping views, this keeps every frame of an animated picture along with
  // its delays.
  auto picture = src == o.end() ? std::nullopt : pictureWithFrames(*src, appContext());
  if (!picture) return refuse(in.callbackId, "no picture at \"src\"");

  editor_photo::registerClasses();
  // The editor is looked up by its registered name after registerClasses, and must be an
  // MZPhotoEditingController.
  auto editing = omvi::picker::PhotoEditing::editorNamed("MZPhotoEditingController");
  auto editor = editing
                    ? std::dynamic_pointer_cast<MZPhotoEditingController>(editing->viewController())
                    : nullptr;
  if (!editor) return refuse(in.callbackId, "the photo editor is not registered");

  // One editor at a time: the last one's screen goes.
  if (auto last = editorListener_ ? editorListener_->navigation.lock() : nullptr;
      last && last->presentingViewController())
    last->dismissViewControllerAnimated(false);
  // The editor is pushed onto a navigation controller whose black root screen stays behind it
  // after the editor is popped.
  auto root = std::make_shared<ui::ViewController>();
  root->view()->setBackgroundColor(ui::Color::blackColor());
  auto navigation = std::make_shared<ui::NavigationController>(root);
  // Full screen unless pageSheet is true.
  navigation->setModalPresentationStyle(sheet != o.end() && sheet->get<bool>()
                                            ? ui::ModalPresentationStyle::PageSheet
                                            : ui::ModalPresentationStyle::FullScreen);
  presentViewController(navigation, false, nullptr);

  // The new listener replaces the previous one, so that one's callbackId gets no further events.
  editorListener_ = std::make_shared<EditorListener>();
  editorListener_->lab =
      std::static_pointer_cast<omvi::testing::PhotoEditorLab>(shared_from_this());
  editorListener_->callbackId = in.callbackId;
  editorListener_->navigation = navigation;
  editorListener_->editor = editor;
  // In the gallery's order.
  if (*operationType) editor->setOperationType(static_cast<long>(**operationType));
  if (*defaultOperationType) editor->setDefaultOperationType(**defaultOperationType);
  if (attrs != o.end()) editor->setOperationAttrs(attrsOf(*attrs));
  // The picker option is always set. It reaches the editor, and crop callbacks are installed, only
  // when a crop size is given.
  auto option = photo_lab::setPickerOption(crop, false);
  if (crop) {
    editor->setOption(option);
    EditorListener::installCropBlocks(editorListener_);
  }
  editor->setDelegate(editorListener_);
  // The editor is told the bar height it must leave room for: 44 plus the top safe-area inset.
  editor->setNaviHeight(44 + navigation->view()->safeAreaInsets().top);
  editor->setEditImage(picture->image, picture->durations);
  // The editor draws its own top bar.
  navigation->setNavigationBarHidden(true, false);
  // The editor is pushed last, after every setting and its image are in place.
  navigation->pushViewController(editor, false);
}
