/*
 * Exposes editor toolkit components to a page as a plugin class, so they can be driven and
 * inspected from outside. Each method reads its [callback id, options] pair, checks the options,
 * clears or presents one full-screen stage controller, puts a component on it and replies once
 * through answer or refuse, or repeatedly through keep for the sticker and filter bars. Later
 * calls reach earlier components through weak handles: shown_ for renderOut, canvas_ for the
 * sticker calls, video_ for videoState, stickerBar_ for stickerBarState. So a show call must come
 * first. File access goes through helpers that accept only paths PTPathUtil allows, and the
 * toolkit_lab namespace re-exports those helpers.
 */
#include "tests/editor/video/lab/ToolkitLab.h"
#include "tests/editor/photo/lab/LabInput.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/JRStickerDisplayView.h"
#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZDecodedImage.h"
#include "editor/toolkit/MZDownloadManager.h"
#include "editor/toolkit/MZFilter.h"
#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/MZMEGifView.h"
#include "editor/toolkit/MZMEVideoView.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/MZTextBar.h"
#include "editor/toolkit/MZTextViewBackgroundLayoutManager.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/MZTipsGuideView.h"
#include "editor/toolkit/VexlorEditing.h"
#include "editor/video/MZAssetDegress.h"
#include "editor/video/MZFilterVideoExportSession.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/photos/Asset.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXPluginResult.h"

namespace fs = std::filesystem;

namespace {

// The labs read their [callback id, options] arguments one way.
using photo_lab::Input;
using photo_lab::inputOf;

// Three outcomes. A missing key gives the fallback, a present key that is not an integer (such as
// 2.5 or "2") gives nullopt, and an integer gives its value. Callers treat nullopt as a malformed
// option and only then range-check the value.
std::optional<long> integer(const Json& options, const char* key, long fallback) {
  auto it = options.find(key);
  if (it == options.end()) return fallback;
  if (!it->is_number_integer()) return std::nullopt;
  return it->get<long>();
}

// PNG, or GIF for an animated image, each frame with the delay `delayAt` gives it (by default
// the image's duration shared evenly).
std::optional<std::vector<std::uint8_t>> encode(const ui::Image& image,
                                                std::function<double(long)> delayAt = nullptr) {
  // The default delay shares the duration evenly over the frames, and max(1, …) keeps a frameless
  // image from dividing by zero. For example, a 1.2 s image with 4 frames gives each frame 0.3 s.
  if (!delayAt) {
    const double even =
        image.duration() / static_cast<double>(std::max<std::size_t>(1, image.images().size()));
    delayAt = [even](long) { return even; };
  }
  // A still image or a single frame is written as PNG, and delayAt is never called for it.
  if (image.images().size() < 2) return ui::ImagePNGRepresentation(image);
  // The destination is created for exactly the number of frames added below; if it cannot be
  // created the encoding fails as a whole.
  auto destination = cg::ImageDestination::create("com.compuserve.gif", image.images().size());
  if (!destination) return std::nullopt;
  long index = 0;
  for (const auto& frame : image.images()) {
    // index advances once per frame, so delayAt is asked for 0, 1, 2, … in frame order.
    destination->addImage(frame->CGImage(), {.delayTime = delayAt(index++)});
  }
  return destination->finalize();
}

// A plain controller filling the screen: the lab's stage.
class LabController : public ui::ViewController {};

}  // namespace

// Registers the class under the name "PGToolkitLab" with superclass "PGPlugin" and maps each
// one-argument selector to a member. A lab method that is not listed here cannot be reached from
// the page.
void omvi::testing::ToolkitLab::registerClass() {
  objc::ClassBuilder<omvi::testing::ToolkitLab>("PGToolkitLab")
      .superclass("PGPlugin")
      .method("filterImage:", &omvi::testing::ToolkitLab::filterImage)
      .method("redraw:", &omvi::testing::ToolkitLab::redraw)
      .method("showImage:", &omvi::testing::ToolkitLab::showImage)
      .method("renderOut:", &omvi::testing::ToolkitLab::renderOut)
      .method("showStickerBar:", &omvi::testing::ToolkitLab::showStickerBar)
      .method("stickerBarState:", &omvi::testing::ToolkitLab::stickerBarState)
      .method("showFilterBar:", &omvi::testing::ToolkitLab::showFilterBar)
      .method("showTextBar:", &omvi::testing::ToolkitLab::showTextBar)
      .method("showGif:", &omvi::testing::ToolkitLab::showGif)
      .method("showVideo:", &omvi::testing::ToolkitLab::showVideo)
      .method("videoState:", &omvi::testing::ToolkitLab::videoState)
      .method("showStickerCanvas:", &omvi::testing::ToolkitLab::showStickerCanvas)
      .method("addSticker:", &omvi::testing::ToolkitLab::addSticker)
      .method("stickerState:", &omvi::testing::ToolkitLab::stickerState)
      .method("roundTripStickers:", &omvi::testing::ToolkitLab::roundTripStickers)
      .method("showTips:", &omvi::testing::ToolkitLab::showTips)
      .method("exportVideo:", &omvi::testing::ToolkitLab::exportVideo)
      .method("assetInfo:", &omvi::testing::ToolkitLab::assetInfo)
      .method("requestURL:", &omvi::testing::ToolkitLab::requestURL)
      .method("videoEdit:", &omvi::testing::ToolkitLab::videoEdit)
      .method("showVideoStage:", &omvi::testing::ToolkitLab::showVideoStage)
      .method("stageEdit:", &omvi::testing::ToolkitLab::stageEdit)
      .method("stageState:", &omvi::testing::ToolkitLab::stageState)
      .method("stageOverlay:", &omvi::testing::ToolkitLab::stageOverlay)
      .method("showVideoCanvas:", &omvi::testing::ToolkitLab::showVideoCanvas)
      .method("canvasCall:", &omvi::testing::ToolkitLab::canvasCall)
      .method("canvasState:", &omvi::testing::ToolkitLab::canvasState)
      .method("canvasExport:", &omvi::testing::ToolkitLab::canvasExport)
      .registerClass();
}

// Replies with an OK status and a dictionary, without the keep-callback flag that keep sets.
// Callers send it as the last reply of a call.
void omvi::testing::ToolkitLab::answer(const std::string& callbackId, const Json& result) {
  toCallback(callbackId, SLXPluginResult::resultWithStatus_messageAsDictionary(
                             omvi::core::CommandStatus::OK, result)
                             ->toJSONString());
}

// Replies with an error status and a plain message. Methods call it as `return refuse(...)`, so no
// further step runs after a refusal.
void omvi::testing::ToolkitLab::refuse(const std::string& callbackId, const std::string& message) {
  toCallback(callbackId, SLXPluginResult::resultWithStatus_messageAsString(
                             omvi::core::CommandStatus::Error, message)
                             ->toJSONString());
}

// Reuses the stage only while it is still alive and presented. Removing its subviews takes the
// previous component off screen, so weak handles to it (shown_, canvas_, video_, stickerBar_) stop
// locking once nothing else owns that view.
std::shared_ptr<ui::ViewController> omvi::testing::ToolkitLab::presentedController() {
  // One stage, cleared for each component.
  if (auto stage = stage_.lock(); stage && stage->presentingViewController()) {
    for (const auto& subview : stage->view()->subviews()) subview->removeFromSuperview();
    return stage;
  }
  // With no live stage, a new black full-screen controller is presented without animation and
  // remembered weakly in stage_.
  auto controller = std::make_shared<LabController>();
  controller->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  controller->view()->setBackgroundColor(ui::Color::blackColor());
  presentViewController(controller, false, nullptr);
  stage_ = controller;
  return controller;
}

namespace {

// The fields fill in order and stop at the first failure. path is set once "src" resolves, source
// once that path is readable, and first only when the file decodes at least one image. Callers
// test first alone.
struct Source {
  std::optional<std::string> path;
  std::shared_ptr<cg::ImageSource> source;
  cg::ImageRef first;
};

// Each failing step returns what has been filled so far. For example, a path outside the readable
// area leaves path set but source and first empty.
Source readSource(const Json& options, const std::shared_ptr<omvi::core::CoreApp>& app) {
  Source s;
  auto src = options.find("src");
  if (src == options.end() || !src->is_string()) return s;
  s.path = PTPathUtil::absolutePath(src->get<std::string>(), app);
  if (!s.path || !PTPathUtil::allowsReadPath(*s.path, app)) return s;
  s.source = cg::ImageSource::createWithFile(*s.path);
  if (s.source && s.source->count() > 0) s.first = s.source->createImageAtIndex(0);
  return s;
}

// "dst" must be a text that resolves to a path the app allows writing. Nothing is created here;
// directories are made only when the file is written.
std::optional<std::string> writablePath(const Json& options,
                                        const std::shared_ptr<omvi::core::CoreApp>& app) {
  auto dst = options.find("dst");
  if (dst == options.end() || !dst->is_string()) return std::nullopt;
  auto path = PTPathUtil::absolutePath(dst->get<std::string>(), app);
  if (!path || !PTPathUtil::allowsWritePath(*path, app)) return std::nullopt;
  return path;
}

// Creates the parent directories before writing, so a "dst" in a new folder still succeeds. The
// result is the write's ok() status.
bool write(const std::vector<std::uint8_t>& data, const std::string& path) {
  PTPathUtil::ensureDirExist(fs::path(path).parent_path().string());
  return ns::FileManager::writeData(data, path, true).ok();
}

// Rendered and encoded band by band straight into the file, so neither the picture nor its PNG
// is ever held whole; atomically.
bool writePng(const ci::Image& image, bool alpha, const std::string& path) {
  // The extent is made integral so the PNG's width and height are whole pixels. An empty extent
  // fails before any directory or file is touched.
  const cg::Rect extent = image.extent().integral();
  if (extent.isEmpty()) return false;
  cg::PngCodec::Rows rows;
  rows.width = static_cast<int>(extent.width());
  rows.height = static_cast<int>(extent.height());
  rows.alpha = alpha;
  // Rows count down from the top; the picture's y goes up.
  rows.fill = [&](int first, int end, std::uint8_t* pixels, std::size_t bytesPerRow) {
    // Example: with an extent running from y 0 to y 100, rows first 0 to end 10 ask for the rect
    // at y 90, height 10, which is the top band of the picture.
    return image.renderRectInto(
        cg::Rect::make(extent.minX(), extent.maxY() - end, extent.width(), end - first), pixels,
        bytesPerRow);
  };
  // The file's success rests on the encoder. The PNG encoder's ok() decides whether
  // writeAtomically reports success.
  PTPathUtil::ensureDirExist(fs::path(path).parent_path().string());
  return ns::FileManager::writeAtomically(path,
                                          [&](const ns::FileManager::ByteWriter& bytes) {
                                            return cg::PngCodec::encode(rows, bytes).ok();
                                          })
      .ok();
}

}  // namespace

// Validation runs in a fixed order: a decodable "src", then "type" in 0–12 (absent means 0, 13 is
// refused), then a writable "dst". Only then is the stage touched. The view's setType chooses its
// filter. That filter is applied to the source and written, and only after that is the view shown.
// The reply gives the written image's size and the type's display name.
void omvi::testing::ToolkitLab::filterImage(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  Source source = readSource(in.options, app);
  auto type = integer(in.options, "type", 0);
  auto dst = writablePath(in.options, app);
  if (!source.first) return refuse(in.callbackId, "no picture at \"src\"");
  if (!type || *type < 0 || *type > 12) return refuse(in.callbackId, "unknown filter type");
  if (!dst) return refuse(in.callbackId, "\"dst\" is not a writable path");
  auto controller = presentedController();
  auto view = std::make_shared<MZDataFilterImageView>(controller->view()->bounds());
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  view->setContextType(MZContextTypeDefault);
  view->setType(static_cast<unsigned long>(*type));
  // The picture the view shows, its filter over the source, written before the view renders it
  // at full size: the file's bands and that rendering never take memory at once.
  ci::ImageRef filtered = ci::Image::imageWithCGImage(source.first);
  // When the view has no filter for this type, the source itself is written unchanged.
  if (view->filter())
    filtered = view->filter()->imageByProcessingImage(filtered, view->CIImageTime());
  // Colour filters keep each pixel's alpha: the result needs an alpha channel when the source does.
  if (!filtered || !writePng(*filtered, cg::PngCodec::needsAlpha(*source.first), *dst))
    return refuse(in.callbackId, "the result could not be written");
  // The file's bytes are not needed again; they would only add to the view's two full-size
  // pictures.
  source.source.reset();
  // The view gets the unfiltered source and applies its filter when it draws. source.first is
  // still held by the Source, so only the file's bytes were dropped.
  view->setImageByUIImage(ui::Image::imageWithCGImage(source.first));
  controller->view()->addSubview(view);
  // Remembered so that renderOut can export what this view draws.
  shown_ = view;
  const cg::Rect extent = filtered->extent().integral();
  // "dst" is echoed as the page sent it, not as the resolved absolute path.
  answer(in.callbackId, {{"dst", in.options["dst"]},
                         {"width", static_cast<long>(extent.width())},
                         {"height", static_cast<long>(extent.height())},
                         {"name", MZFilterSuiteDisplayName(static_cast<unsigned long>(*type))}});
}

// Writes the image that MZCGImageCreateRedrawn makes from "src", then shows it. "mode" defaults to
// 1 and only a negative mode is refused. "orientation" accepts any integer, and "width" and
// "height" default to 0 and pass through as given. The view shown here does not replace shown_.
void omvi::testing::ToolkitLab::redraw(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  Source source = readSource(in.options, app);
  auto orientation = integer(in.options, "orientation", 0);
  auto mode = integer(in.options, "mode", 1);
  auto dst = writablePath(in.options, app);
  double width = in.options.value("width", 0.0), height = in.options.value("height", 0.0);
  if (!source.first) return refuse(in.callbackId, "no picture at \"src\"");
  if (!orientation || !mode || *mode < 0) return refuse(in.callbackId, "bad orientation or mode");
  if (!dst) return refuse(in.callbackId, "\"dst\" is not a writable path");
  auto redrawn = MZCGImageCreateRedrawn(source.first, static_cast<unsigned long>(*mode),
                                        static_cast<int>(*orientation), width, height);
  if (!redrawn) return refuse(in.callbackId, "nothing to redraw");
  auto image = ui::Image::imageWithCGImage(redrawn);
  // The redrawn picture is encoded as PNG and written before anything is put on the stage, so a
  // write failure leaves the stage as it was.
  auto data = ui::ImagePNGRepresentation(*image);
  if (!data || !write(*data, *dst)) return refuse(in.callbackId, "the result could not be written");
  auto controller = presentedController();
  auto view = std::make_shared<MZContextImageView>(controller->view()->bounds());
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  view->setContextType(MZContextTypeDefault);
  view->setImageByUIImage(image);
  controller->view()->addSubview(view);
  answer(in.callbackId,
         {{"dst", in.options["dst"]}, {"width", redrawn->width()}, {"height", redrawn->height()}});
}

// Shows "src" in a filter image view. Orientation must be 0–7 (it becomes a ui::ImageOrientation),
// the context type 0–5 and the filter type 0–12. All three are checked before the stage is
// cleared. An optional "frame" of four numbers replaces the stage's bounds.
void omvi::testing::ToolkitLab::showImage(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  Source source = readSource(in.options, app);
  auto orientation = integer(in.options, "orientation", 0);
  auto contextType = integer(in.options, "contextType", 0);
  auto filterType = integer(in.options, "filterType", 0);
  if (!source.first) return refuse(in.callbackId, "no picture at \"src\"");
  if (!orientation || *orientation < 0 || *orientation > 7)
    return refuse(in.callbackId, "unknown orientation");
  if (!contextType || *contextType < 0 || *contextType > 5)
    return refuse(in.callbackId, "unknown context type");
  if (!filterType || *filterType < 0 || *filterType > 12)
    return refuse(in.callbackId, "unknown filter type");
  auto controller = presentedController();
  cg::Rect frame = controller->view()->bounds();
  if (auto f = in.options.find("frame"); f != in.options.end()) {
    const bool numbers =
        f->is_array() && f->size() == 4 &&
        std::all_of(f->begin(), f->end(), [](const Json& v) { return v.is_number(); });
    if (!numbers) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
    frame = cg::Rect::make((*f)[0].get<double>(), (*f)[1].get<double>(), (*f)[2].get<double>(),
                           (*f)[3].get<double>());
  }
  // The view is added to the stage before its context and filter type are set, and the setters
  // below run on a view that is already on screen.
  auto view = std::make_shared<MZDataFilterImageView>(frame);
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  controller->view()->addSubview(view);
  view->setContextType(*contextType);
  view->setType(static_cast<unsigned long>(*filterType));
  try {
    // An animated file with more than one frame is handed to the view as the whole file's bytes.
    // Otherwise the first frame is shown at scale 1 with the requested orientation, which animated
    // files do not use. source.source is non-null here because first was found.
    if (source.source->isAnimated() && source.source->count() > 1) {
      auto data = ns::FileManager::readData(*source.path);
      if (data.ok()) view->setGifData(data.value());
    } else {
      view->setImageByUIImage(ui::Image::imageWithCGImage(
          source.first, 1, static_cast<ui::ImageOrientation>(*orientation)));
    }
  } catch (const ns::Exception& e) {
    view->removeFromSuperview();
    return refuse(in.callbackId, e.name() + ": " + e.reason());
  }
  shown_ = view;
  // The reply lists the kit class names of the view's own subviews and its frame count, so the
  // page can see what the context type built.
  Json subviews = Json::array();
  for (const auto& subview : view->subviews()) subviews.push_back(subview->kitClassName());
  answer(in.callbackId, {{"class", view->kitClassName()},
                         {"contextType", view->contextType()},
                         {"subviews", subviews},
                         {"frames", view->frameCount()}});
}

// Exports what the view from showImage or filterImage draws now. Each GIF frame keeps the view's
// own frame duration instead of an even share, and a single frame gives a PNG. The view is checked
// before "dst", so an empty stage is reported first.
void omvi::testing::ToolkitLab::renderOut(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto dst = writablePath(in.options, appContext());
  auto view = shown_.lock();
  if (!view) return refuse(in.callbackId, "nothing is shown");
  if (!dst) return refuse(in.callbackId, "\"dst\" is not a writable path");
  auto image = view->renderedAnimatedUIImage();
  auto data =
      image ? encode(*image, [&](long i) { return view->frameDurationAtIndex(i); }) : std::nullopt;
  if (!data || !write(*data, *dst)) return refuse(in.callbackId, "the result could not be written");
  // width and height fall back to 0 when the rendered image has no CGImage, and frames is at least
  // 1 so a still image counts as one frame.
  answer(in.callbackId, {{"dst", in.options["dst"]},
                         {"width", image->CGImage() ? image->CGImage()->width() : 0},
                         {"height", image->CGImage() ? image->CGImage()->height() : 0},
                         {"frames", std::max<std::size_t>(1, image->images().size())}});
}

namespace {

// An absent "frame" gives the fallback. A present one must be exactly four numbers, otherwise the
// result is nullopt. For example, [0, 0, 100] is refused, not padded.
std::optional<cg::Rect> frameOf(const Json& options, const cg::Rect& fallback) {
  auto f = options.find("frame");
  if (f == options.end()) return fallback;
  if (!f->is_array() || f->size() != 4) return std::nullopt;
  for (const auto& v : *f) {
    if (!v.is_number()) return std::nullopt;
  }
  return cg::Rect::make((*f)[0].get<double>(), (*f)[1].get<double>(), (*f)[2].get<double>(),
                        (*f)[3].get<double>());
}

// A page's sticker source: a token, a web URL, or an app path inside the sandbox (as a file URL).
std::optional<omvi::editor::StickerSource> sourceOf(
    const std::string& text, const std::shared_ptr<omvi::core::CoreApp>& app) {
  // Texts starting with "MZStickerContent" are kept as a token; rfind at position 0 is a
  // starts-with test.
  if (text.rfind("MZStickerContent", 0) == 0) return omvi::editor::StickerSource(text);
  // Only http and https texts are treated as web addresses, and one that does not parse as a URL
  // is rejected, not tried as a path.
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) {
    auto url = ns::Url::urlWithString(text);
    if (!url) return std::nullopt;
    return omvi::editor::StickerSource(*url);
  }
  // Anything else must be a readable app path. The file URL is marked as a directory when the path
  // is one. A failed check reports through error instead of throwing and counts as not a
  // directory.
  auto path = PTPathUtil::absolutePath(text, app);
  if (!path || !PTPathUtil::allowsReadPath(*path, app)) return std::nullopt;
  std::error_code error;
  return omvi::editor::StickerSource(
      ns::Url::fileUrlWithPath(*path, fs::is_directory(*path, error)));
}

// The reverse of sourceOf for stickerBarState. A URL gives its absolute string, a photo asset its
// "filename" value (empty when missing, null JSON for a null asset), a token itself, and any other
// kind null.
Json describe(const omvi::editor::StickerSource& source) {
  if (const auto* url = std::get_if<ns::Url>(&source)) return url->absoluteString();
  if (const auto* asset = std::get_if<std::shared_ptr<ph::Asset>>(&source)) {
    return *asset ? Json((*asset)->valueForKey("filename").value_or("")) : Json();
  }
  if (const auto* text = std::get_if<std::string>(&source)) return *text;
  return nullptr;
}

// Reports each sticker picked in the bar on the showStickerBar call's callback id, through keep so
// that id stays open. The lab is held weakly, so selections after the lab is gone are dropped.
class StickerListener : public MZStickerBarDelegate {
 public:
  StickerListener(std::weak_ptr<omvi::testing::ToolkitLab> lab, std::string callbackId)
      : lab_(std::move(lab)), callbackId_(std::move(callbackId)) {}
  void mz_stickerBar_didSelectImage(MZStickerBar&, std::shared_ptr<ui::Image> image) override {
    auto lab = lab_.lock();
    if (!lab) return;
    // A selection without an image is reported as 0 × 0.
    const cg::Size size = image ? image->size() : cg::Size{};
    lab->keep(callbackId_, {{"event", "select"}, {"width", size.width}, {"height", size.height}});
  }

 private:
  std::weak_ptr<omvi::testing::ToolkitLab> lab_;
  std::string callbackId_;
};

// Answers the filter bar as the editors do: names from "_MZME_filter_" and the display name,
// thumbnails of the picture through the filter suite.
class FilterListener : public JRFilterBarDelegate, public JRFilterBarDataSource {
 public:
  FilterListener(std::weak_ptr<omvi::testing::ToolkitLab> lab, std::string callbackId,
                 std::shared_ptr<ui::Image> picture)
      : lab_(std::move(lab)), callbackId_(std::move(callbackId)), picture_(std::move(picture)) {}
  // Each thumbnail is the stored picture run through the suite's filter for that type. Without a
  // picture, there are no thumbnails.
  std::shared_ptr<ui::Image> jr_async_filterBarImageForEffectType(long type) override {
    if (!picture_) return nullptr;
    return MZFilterSuiteApplyToImage(picture_, static_cast<unsigned long>(type));
  }
  std::string jr_filterBarNameForEffectType(long type) override {
    const std::string name = MZFilterSuiteDisplayName(static_cast<unsigned long>(type));
    // A type with no display name gets an empty label instead of a lookup of the bare
    // "_MZME_filter_" key.
    if (name.empty()) return "";
    return VexlorEditing::MZME_localizedStringForKey("_MZME_filter_" + name);
  }
  // Selections are reported on the showFilterBar call's callback id through keep, with the type
  // and whether an image came with it.
  void jr_filterBar_didSelectImage_effectType(JRFilterBar&, std::shared_ptr<ui::Image> image,
                                              long type) override {
    if (auto lab = lab_.lock()) {
      lab->keep(callbackId_, {{"event", "select"}, {"type", type}, {"hasImage", image != nullptr}});
    }
  }

 private:
  std::weak_ptr<omvi::testing::ToolkitLab> lab_;
  std::string callbackId_;
  std::shared_ptr<ui::Image> picture_;
};

}  // namespace

// Sends an OK dictionary with the keep-callback flag set, so the page's callback stays registered
// for more events on the same id. The bars use it for "shown" and every later "select".
void omvi::testing::ToolkitLab::keep(const std::string& callbackId, const Json& result) {
  auto message =
      SLXPluginResult::resultWithStatus_messageAsDictionary(omvi::core::CommandStatus::OK, result);
  message->setKeepCallback(true);
  toCallback(callbackId, message->toJSONString());
}

// Builds a sticker bar from "groups", each a {"title", "contents"} object whose contents are texts
// that sourceOf accepts. Every group and content is checked before the bar exists, and the first
// bad one refuses the whole call. The default frame is the bottom 370 points at full width; on an
// 812-point-tall stage it starts at y 442.
void omvi::testing::ToolkitLab::showStickerBar(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  auto controller = presentedController();
  const cg::Rect screen = controller->view()->bounds();
  auto frame = frameOf(in.options, cg::Rect::make(0, screen.height() - 370, screen.width(), 370));
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto groupsJson = in.options.find("groups");
  if (groupsJson == in.options.end() || !groupsJson->is_array()) {
    return refuse(in.callbackId, "\"groups\" is a list of {\"title\", \"contents\"}");
  }
  std::vector<std::shared_ptr<MZStickerContent>> groups;
  for (const auto& group : *groupsJson) {
    if (!group.is_object() || !group.value("title", Json()).is_string() ||
        !group.value("contents", Json()).is_array()) {
      return refuse(in.callbackId, "\"groups\" is a list of {\"title\", \"contents\"}");
    }
    std::vector<omvi::editor::StickerSource> contents;
    for (const auto& item : group["contents"]) {
      if (!item.is_string()) return refuse(in.callbackId, "a content is a text");
      auto source = sourceOf(item.get<std::string>(), app);
      if (!source)
        return refuse(in.callbackId, "\"" + item.get<std::string>() + "\" cannot be read");
      contents.push_back(*source);
    }
    groups.push_back(MZStickerContent::stickerContentWithTitle_contents(
        group["title"].get<std::string>(), std::move(contents)));
  }
  // The bar reports selections to the listener. The lab keeps the listener in stickerListener_ and
  // the bar in stickerBar_, for stickerBarState.
  auto bar = MZStickerBar::initWithFrame_resources(*frame, std::move(groups));
  auto listener = std::make_shared<StickerListener>(
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this()), in.callbackId);
  bar->setDelegate(listener);
  stickerListener_ = listener;
  controller->view()->addSubview(bar);
  stickerBar_ = bar;
  keep(in.callbackId, {{"event", "shown"}});
}

// Reads the bar's display view back: its tab titles, then for each group every entry's content
// (through describe), state and type, in display order.
void omvi::testing::ToolkitLab::stickerBarState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto bar = stickerBar_.lock();
  auto display = bar ? bar->stickerDisplayView() : nullptr;
  if (!display) return refuse(in.callbackId, "no sticker bar is shown");
  Json titles = Json::array();
  for (const auto& title : display->titles()) titles.push_back(title->title());
  Json groups = Json::array();
  for (const auto& group : display->contents()) {
    Json entries = Json::array();
    for (const auto& entry : group) {
      entries.push_back({{"content", describe(entry->content())},
                         {"state", entry->state()},
                         {"type", entry->type()}});
    }
    groups.push_back(entries);
  }
  answer(in.callbackId, {{"titles", titles}, {"groups", groups}});
}

// Shows a filter bar with thumbnails of "src". Without "types" it lists all types 0–12. A given
// list keeps its order, must hold integers in 0–12, and duplicates are not rejected. "selected"
// must be an integer but its range is not checked. The default frame is the bottom 134 points at
// full width.
void omvi::testing::ToolkitLab::showFilterBar(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  Source source = readSource(in.options, app);
  if (!source.first) return refuse(in.callbackId, "no picture at \"src\"");
  auto selected = integer(in.options, "selected", 0);
  if (!selected) return refuse(in.callbackId, "\"selected\" is a filter type");
  std::vector<long> types;
  auto typesJson = in.options.find("types");
  if (typesJson == in.options.end()) {
    for (long t = 0; t <= 12; ++t) types.push_back(t);
  } else {
    if (!typesJson->is_array()) return refuse(in.callbackId, "\"types\" is a list of filter types");
    for (const auto& t : *typesJson) {
      if (!t.is_number_integer() || t.get<long>() < 0 || t.get<long>() > 12) {
        return refuse(in.callbackId, "\"types\" is a list of filter types");
      }
      types.push_back(t.get<long>());
    }
  }
  auto controller = presentedController();
  const cg::Rect screen = controller->view()->bounds();
  auto frame = frameOf(in.options, cg::Rect::make(0, screen.height() - 134, screen.width(), 134));
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto bar = std::make_shared<JRFilterBar>(*frame, *selected, types);
  // A dark grey (34/255 in each channel) at 85 % opacity.
  bar->setBackgroundColor(ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.85));
  // One listener serves as both delegate and data source. It gets the first frame of "src" for
  // thumbnails and is kept in filterListener_.
  auto listener = std::make_shared<FilterListener>(
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this()), in.callbackId,
      ui::Image::imageWithCGImage(source.first));
  bar->setDelegate(listener);
  bar->setDataSource(listener);
  filterListener_ = listener;
  controller->view()->addSubview(bar);
  filterBar_ = bar;
  // count is the number of types the bar was given, duplicates included.
  keep(in.callbackId, {{"event", "shown"}, {"count", types.size()}});
}

namespace {

// A path the page may read, named by a path text.
std::optional<std::string> readablePathOf(const Json& value,
                                          const std::shared_ptr<omvi::core::CoreApp>& app) {
  // Anything other than a text, or a path the app may not read, gives nullopt. Unlike
  // readablePath, directories are accepted.
  if (!value.is_string()) return std::nullopt;
  auto path = PTPathUtil::absolutePath(value.get<std::string>(), app);
  if (!path || !PTPathUtil::allowsReadPath(*path, app)) return std::nullopt;
  return path;
}

// The readable file at the options' "src".
std::optional<std::string> readablePath(const Json& options,
                                        const std::shared_ptr<omvi::core::CoreApp>& app) {
  // Options that are not an object count as having no "src". The path must also be a regular file,
  // so a directory or a missing file is refused.
  auto path = readablePathOf(options.is_object() ? options.value("src", Json()) : Json(), app);
  if (!path || !fs::is_regular_file(*path)) return std::nullopt;
  return path;
}

// Coach-mark overlays on the key window.
int coachMarks() {
  auto window = ui::Application::sharedApplication()->keyWindow();
  int count = 0;
  // Without a key window there is nothing to count. Only the window's direct subviews are checked.
  for (const auto& view : window ? window->subviews() : std::vector<std::shared_ptr<ui::View>>{}) {
    if (std::dynamic_pointer_cast<MZTipsGuideView>(view)) ++count;
  }
  return count;
}

bool coachMarkShown() { return coachMarks() > 0; }

Json point(const cg::Point& p) { return Json::array({p.x, p.y}); }

// The text bar's colours, in order.
const std::vector<ui::Color>& textColours() { return MZTextBar::sliderColors(); }

// A text as the text bar hands it over: its lines laid out for the screen width, with their
// backgrounds when asked.
MZText textSticker(const std::string& words, const ui::Color& colour, bool background) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::boldSystemFontOfSize(28);
  // Without a background the text takes the chosen colour. With one, white gets black text and
  // every other colour gets white text, drawn over that colour.
  attributes.foregroundColor = !background                         ? colour
                               : colour == ui::Color::whiteColor() ? ui::Color::blackColor()
                                                                   : ui::Color::whiteColor();
  MZText text{ns::AttributedString(words, attributes), std::nullopt, cg::Rect::null()};
  // Lines are laid out 40 points narrower than the main screen, in an unbounded height (0).
  const double width = ui::Screen::mainScreen()->bounds().size.width - 40;
  ui::TextLayout layout(text.attributedText, {width, 0});
  text.usedRect = layout.usedRect();
  if (background) {
    MZTextViewBackgroundLayoutManager manager;
    manager.type = 2;
    manager.usedColor = colour;
    // The manager needs the laid-out line rects before preProccess; its layout data is read only
    // after that.
    manager.allRectArray() = layout.lineFragmentUsedRects();
    manager.preProccess();
    text.layoutData = manager.layoutData();
    // No text container here: the size the lines were laid out in.
    text.layoutData->textContainerSize = cg::Size{width, text.usedRect.maxY()};
  }
  return text;
}

}  // namespace

// Plays a GIF file in a gif view at "frame" or the full stage and replies with its frame count.
// The file must be a regular readable file. The view is not remembered, so no later call reaches
// it.
void omvi::testing::ToolkitLab::showGif(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto path = readablePath(in.options, appContext());
  if (!path) return refuse(in.callbackId, "no file at \"src\"");
  auto data = ns::FileManager::readData(*path);
  if (!data.ok()) return refuse(in.callbackId, "\"src\" could not be read");
  auto controller = presentedController();
  auto frame = frameOf(in.options, controller->view()->bounds());
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto view = std::make_shared<MZMEGifView>(*frame);
  controller->view()->addSubview(view);
  // The bytes are copied into a plain vector for the view.
  view->setData(std::vector<std::uint8_t>(data.value().begin(), data.value().end()));
  answer(in.callbackId, {{"frames", view->frameCount()}});
}

// Shows a video file in a video view and remembers it in video_ for videoState. The reply is empty
// and does not wait for the asset to load.
void omvi::testing::ToolkitLab::showVideo(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto path = readablePath(in.options, appContext());
  if (!path) return refuse(in.callbackId, "no file at \"src\"");
  auto controller = presentedController();
  auto frame = frameOf(in.options, controller->view()->bounds());
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto view = std::make_shared<MZMEVideoView>(*frame);
  controller->view()->addSubview(view);
  view->setAsset(av::Asset::assetWithPath(*path));
  video_ = view;
  answer(in.callbackId, Json::object());
}

// Reports the item's status as an integer (0 with no item), whether it plays, the item's duration
// and the player's current time (0 with no player), all in seconds.
void omvi::testing::ToolkitLab::videoState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto view = video_.lock();
  if (!view) return refuse(in.callbackId, "no video is shown");
  auto item = view->playerItem();
  answer(in.callbackId, {{"status", item ? static_cast<int>(item->status()) : 0},
                         {"playing", view->isPlaying()},
                         {"duration", view->itemDuration().seconds()},
                         {"time", view->player() ? view->player()->currentTime().seconds() : 0.0}});
}

// Puts an empty sticker canvas on the stage and remembers it in canvas_. addSticker, stickerState
// and roundTripStickers all need it.
void omvi::testing::ToolkitLab::showStickerCanvas(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto controller = presentedController();
  auto frame = frameOf(in.options, controller->view()->bounds());
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto canvas = std::make_shared<MZStickerView>(*frame);
  // As the editors set them: the remove target follows a sticker only when moves are reported.
  canvas->setMovingBegan([](const std::shared_ptr<MZStickerItem>&) {});
  canvas->setMovingEnded([](const std::shared_ptr<MZStickerItem>&) {});
  controller->view()->addSubview(canvas);
  canvas_ = canvas;
  answer(in.callbackId, Json::object());
}

// Adds one sticker to the canvas. "image" wins over "text" when both are given. An image path goes
// through readablePath by wrapping it as {"src": …}. A text sticker takes a colour by "colorIndex"
// (default 0), which must index textColours(), and an optional "background" flag, false by
// default.
void omvi::testing::ToolkitLab::addSticker(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto canvas = canvas_.lock();
  if (!canvas) return refuse(in.callbackId, "no sticker canvas is shown");
  auto item = std::make_shared<MZStickerItem>();
  if (auto image = in.options.find("image"); image != in.options.end()) {
    Json src = {{"src", *image}};
    auto path = readablePath(src, appContext());
    auto data = path ? ns::FileManager::readData(*path) : ns::FileManager::readData("");
    std::shared_ptr<ui::Image> picture;
    if (data.ok()) {
      // Animated data gives an animated sticker, as the sticker list hands one over.
      auto gif = std::make_shared<MZMEGifView>();
      gif->setData(data.value());
      picture = gif->frameCount() > 0 ? gif->image() : nullptr;
    }
    if (!picture) return refuse(in.callbackId, "no picture at \"image\"");
    item->setImage(picture);
  } else if (auto text = in.options.find("text");
             text != in.options.end() && text->is_string() && !text->get<std::string>().empty()) {
    auto index = integer(in.options, "colorIndex", 0);
    if (!index || *index < 0 || *index >= static_cast<long>(textColours().size())) {
      return refuse(in.callbackId, "\"colorIndex\" is 0-13");
    }
    item->setText(textSticker(text->get<std::string>(),
                              textColours()[static_cast<std::size_t>(*index)],
                              in.options.value("background", false)));
  } else {
    return refuse(in.callbackId, "give \"image\" or \"text\"");
  }
  // After creation the last moving view must belong to this item; its frame size is the sticker's
  // displayed size. coachMark tells whether a tips overlay is now on the key window.
  canvas->createStickerItem(item);
  auto views = canvas->movingViews();
  if (views.empty() || views.back()->item() != item)
    return refuse(in.callbackId, "the sticker has no view");
  cg::Size size = views.back()->view()->frame().size;
  answer(in.callbackId, {{"coachMark", coachMarkShown()},
                         {"displaySize", Json::array({size.width, size.height})}});
}

// Lists every sticker view's center as [x, y], scale, rotation and whether it is active. The
// remove target is [x, y, width, height] with its selected state, or null when the canvas has
// none.
void omvi::testing::ToolkitLab::stickerState(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto canvas = canvas_.lock();
  if (!canvas) return refuse(in.callbackId, "no sticker canvas is shown");
  Json stickers = Json::array();
  for (const auto& view : canvas->movingViews()) {
    stickers.push_back({{"center", point(view->center())},
                        {"scale", view->scale()},
                        {"rotation", view->rotation()},
                        {"active", view->isActive()}});
  }
  Json target = nullptr;
  if (auto remove = canvas->movingRemoveView()) {
    cg::Rect f = remove->frame();
    target = {{"frame", Json::array({f.origin.x, f.origin.y, f.size.width, f.size.height})},
              {"selected", remove->isSelected()}};
  }
  answer(in.callbackId, {{"stickers", stickers},
                         {"enable", canvas->isEnable()},
                         {"removeTarget", target},
                         {"selected", canvas->getSelectStickerItem() != nullptr}});
}

// Archives the canvas's edit data and reads it back with the sticker classes allowed. It then
// moves that data into a fresh canvas with the same frame, configured as showStickerCanvas does,
// and replaces the old canvas in the same superview and in canvas_. A canvas with no data gives
// the fresh one nullopt, and a failed read refuses before anything is replaced.
void omvi::testing::ToolkitLab::roundTripStickers(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto canvas = canvas_.lock();
  if (!canvas) return refuse(in.callbackId, "no sticker canvas is shown");
  auto data = canvas->data();
  std::optional<Json> restored;
  if (data) {
    auto read = ns::KeyedUnarchiver::unarchivedObjectOfClasses(
        MZStickerItem::archiveClasses(), ns::KeyedArchiver::archivedDataWithRootObject(*data));
    if (!read) {
      return refuse(in.callbackId,
                    "the edit data did not read back: " + read.error().localizedDescription());
    }
    restored = std::move(read).value();
  }
  auto fresh = std::make_shared<MZStickerView>(canvas->frame());
  fresh->setMovingBegan([](const std::shared_ptr<MZStickerItem>&) {});
  fresh->setMovingEnded([](const std::shared_ptr<MZStickerItem>&) {});
  // The fresh canvas is added before the old one leaves. Without a superview the fresh canvas is
  // not on screen at all.
  if (auto superview = canvas->superview()) superview->addSubview(fresh);
  canvas->removeFromSuperview();
  fresh->setData(restored);
  canvas_ = fresh;
  answer(in.callbackId, {{"count", fresh->movingViews().size()}});
}

// Shows coach marks on the key window. "rects" is a list of [x, y, width, height], "tips" a list
// of texts, and "times" defaults to 1 with negatives refused. The reply tells whether any overlay
// is on the window and how many.
void omvi::testing::ToolkitLab::showTips(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto rects = in.options.find("rects");
  auto tips = in.options.find("tips");
  auto times = integer(in.options, "times", 1);
  std::vector<cg::Rect> maskRects;
  std::vector<std::string> texts;
  if (rects == in.options.end() || !rects->is_array())
    return refuse(in.callbackId, "\"rects\" is a list");
  for (const auto& r : *rects) {
    // Each rectangle is checked by wrapping it as {"frame": r}. The key is then always present, so
    // the empty fallback is never returned.
    auto rect = frameOf({{"frame", r}}, {});
    if (!rect) return refuse(in.callbackId, "each rectangle is [x, y, width, height]");
    maskRects.push_back(*rect);
  }
  if (tips == in.options.end() || !tips->is_array())
    return refuse(in.callbackId, "\"tips\" is a list");
  for (const auto& t : *tips) {
    if (!t.is_string()) return refuse(in.callbackId, "each tip is a text");
    texts.push_back(t.get<std::string>());
  }
  if (!times || *times < 0) return refuse(in.callbackId, "\"times\" is a count");
  auto window = ui::Application::sharedApplication()->keyWindow();
  if (!window) return refuse(in.callbackId, "no window");
  mz_showInView(*this, window, maskRects, texts, static_cast<unsigned long>(*times));
  answer(in.callbackId, {{"coachMark", coachMarkShown()}, {"overlays", coachMarks()}});
}

// Exports "src" to "dst" through a filter export session and replies when the export ends. The
// session stays in exports_ until its completion handler removes it. Optional "start" and
// "duration" in seconds, "rate", "originalSound", "music" paths, "filterType" (0–12, 0 sets no
// filter) and an "overlay" PNG with a size shape the export. "cancelAfter" (default 2.0) cancels
// the export once a progress value reaches it.
void omvi::testing::ToolkitLab::exportVideo(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  auto src = readablePathOf(in.options.value("src", Json()), app);
  auto dst = writablePath(in.options, app);
  // "src" only needs to be a readable path; unlike readablePath, it need not be a regular file.
  if (!src || !dst) return refuse(in.callbackId, "no video at \"src\" or no \"dst\"");
  auto session = MZFilterVideoExportSession::sessionWithURL(ns::Url::fileUrlWithPath(*src));
  const av::Time duration = session->asset()->duration();
  // Times are built in the asset's timescale, or 600 when the asset reports none.
  const std::int32_t timescale = duration.timescale > 0 ? duration.timescale : 600;
  if (in.options.contains("start") || in.options.contains("duration")) {
    const double start = in.options.value("start", 0.0);
    // Without "duration", the range runs to the end. For example, a 10 s asset with "start" 4
    // gives a length of 6 s.
    const double length = in.options.value("duration", duration.seconds() - start);
    session->setTimeRange(av::TimeRange::make(av::Time::makeWithSeconds(start, timescale),
                                              av::Time::makeWithSeconds(length, timescale)));
  }
  session->setRate(in.options.value("rate", 1.0f));
  session->setIsOrignalSound(in.options.value("originalSound", true));
  std::vector<ns::Url> music;
  // Every "music" entry must be a readable path; the first that is not refuses the call after the
  // rate and sound are already set.
  for (const auto& item : in.options.value("music", Json::array())) {
    auto path = readablePathOf(item, app);
    if (!path) return refuse(in.callbackId, "no music at a \"music\" path");
    music.push_back(ns::Url::fileUrlWithPath(*path));
  }
  session->setAudioUrls(std::move(music));
  auto filterType = integer(in.options, "filterType", 0);
  if (!filterType || *filterType < 0 || *filterType > 12)
    return refuse(in.callbackId, "bad \"filterType\"");
  if (*filterType > 0)
    session->setFilter(MZFilterSuiteFilterForType(static_cast<unsigned long>(*filterType)));
  if (auto overlay = in.options.find("overlay");
      overlay != in.options.end() && overlay->is_object()) {
    auto png = readablePathOf(overlay->value("png", Json()), app);
    auto image = png ? ui::Image::imageWithContentsOfFile(*png) : nullptr;
    const Json size = overlay->value("size", Json::array());
    // The overlay needs a loadable "png" and a "size" of two numbers; its image view is framed at
    // the origin with that size.
    if (!image || !size.is_array() || size.size() != 2 || !size[0].is_number() ||
        !size[1].is_number()) {
      return refuse(in.callbackId, "bad \"overlay\"");
    }
    auto view = std::make_shared<ui::ImageView>(image);
    view->setFrame({0, 0, size[0].get<double>(), size[1].get<double>()});
    session->setOverlayView(view);
  }
  session->setOutputURL(fs::path(*dst));
  PTPathUtil::ensureDirExist(fs::path(*dst).parent_path().string());
  const double cancelAfter = in.options.value("cancelAfter", 2.0);
  // One shared list collects every progress value, so the completion handler can report them all.
  auto progress = std::make_shared<Json>(Json::array());
  // The handlers hold the session weakly, so they do not keep it alive; exports_ owns it until
  // completion.
  std::weak_ptr<MZFilterVideoExportSession> weak = session;
  exports_.push_back(session);
  std::weak_ptr<omvi::testing::ToolkitLab> self =
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  session->exportAsynchronouslyWithCompletionHandler(
      [self, weak, progress, callbackId](std::optional<ns::Error> error) {
        auto lab = self.lock();
        if (!lab) return;
        Json answer{{"error", nullptr}, {"progress", *progress}};
        if (error) {
          answer["error"] = Json{{"domain", error->domain},
                                 {"code", error->code},
                                 {"message", error->localizedDescription()}};
        }
        auto done = weak.lock();
        // The finished session is dropped from exports_ before the reply; the reply carries a null
        // error or the error's domain, code and message.
        std::erase_if(lab->exports_, [&](const auto& s) { return s == done; });
        lab->answer(callbackId, answer);
      },
      [weak, progress, cancelAfter](float value) {
        progress->push_back(value);
        if (value >= cancelAfter) {
          if (auto session = weak.lock()) session->cancelExport();
        }
      });
}

// Reports the asset's rotation in degrees from MZAssetDegress, its natural display size, and the
// size of its first image, or null when no image can be taken.
void omvi::testing::ToolkitLab::assetInfo(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto src = readablePathOf(in.options.value("src", Json()), appContext());
  if (!src) return refuse(in.callbackId, "no file at \"src\"");
  auto asset = av::Asset::assetWithPath(*src);
  const cg::Size size = MZAssetDegress::videoNaturalSize(*asset);
  ns::Error error;
  auto image = MZAssetDegress::mz_firstImage(asset, &error);
  Json first = nullptr;
  if (image) first = Json{{"width", image->width()}, {"height", image->height()}};
  answer(in.callbackId, {{"degrees", MZAssetDegress::mz_degressFromVideo(*asset)},
                         {"displaySize", {size.width, size.height}},
                         {"firstImage", first}});
}

// Fetches any URL text that parses, through the shared download manager. The reply gives the byte
// count (null without data), the error's domain and code (null without one) and the URL the
// manager reports it asked for. A reply that arrives after the lab is gone is dropped.
void omvi::testing::ToolkitLab::requestURL(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  const Json url = in.options.value("url", Json());
  auto parsed = url.is_string() ? ns::Url::urlWithString(url.get<std::string>()) : std::nullopt;
  if (!parsed) return refuse(in.callbackId, "no \"url\"");
  std::weak_ptr<omvi::testing::ToolkitLab> self =
      std::static_pointer_cast<omvi::testing::ToolkitLab>(shared_from_this());
  const std::string callbackId = in.callbackId;
  MZDownloadManager::shareMZDownloadManager()->mz_requestGetURL(
      *parsed, [self, callbackId](std::optional<ns::Data> data, std::optional<ns::Error> error,
                                  const ns::Url& asked) {
        auto lab = self.lock();
        if (!lab) return;
        Json answer{{"bytes", data ? Json(data->size()) : Json()},
                    {"error", nullptr},
                    {"url", asked.absoluteString()}};
        if (error) answer["error"] = Json{{"domain", error->domain}, {"code", error->code}};
        lab->answer(callbackId, answer);
      });
}
namespace toolkit_lab {

std::optional<std::string> readableFile(const Json& options,
                                        const std::shared_ptr<omvi::core::CoreApp>& app) {
  return readablePath(options, app);
}

std::optional<std::string> readablePathIn(const Json& value,
                                          const std::shared_ptr<omvi::core::CoreApp>& app) {
  return readablePathOf(value, app);
}

std::optional<std::string> writableFile(const Json& options,
                                        const std::shared_ptr<omvi::core::CoreApp>& app) {
  return writablePath(options, app);
}

std::optional<cg::Rect> frameIn(const Json& options, const cg::Rect& fallback) {
  return frameOf(options, fallback);
}

bool writeFile(const std::vector<std::uint8_t>& data, const std::string& path) {
  return write(data, path);
}

// A text sticker in the first text-bar colour and without a background, laid out as addSticker
// lays one out.
std::shared_ptr<MZStickerItem> textStickerItem(const std::string& text) {
  auto item = std::make_shared<MZStickerItem>();
  item->setText(textSticker(text, textColours().front(), false));
  return item;
}

}  // namespace toolkit_lab
