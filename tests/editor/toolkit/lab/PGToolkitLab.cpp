/*
 * Exposes editing-toolkit components to page scripts as plugin methods registered by selector
 * name. Each method reads [callback id, options] through inputOf and checks its options. It then
 * writes a file, puts a view on the single full-screen stage from presentedController, or both,
 * and answers once through answer or refuse. The stage, the last shown image view and the bars are
 * held weakly, while the bars' listeners are held strongly here so they outlive the call. The two
 * bar methods keep their callback open for later picks via keep, and renderOut and stickerBarState
 * read back what an earlier call put on screen.
 */
#include "tests/editor/toolkit/lab/PGToolkitLab.h"

#include <filesystem>

#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/JRStickerContent.h"
#include "editor/toolkit/JRStickerDisplayView.h"
#include "editor/toolkit/MZContext.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZDecodedImage.h"
#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/photos/Asset.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXPluginResult.h"

namespace fs = std::filesystem;

namespace {

// Arguments of one call. options stays an empty object when the second argument is missing or not
// an object, so later find and value lookups need no null checks.
struct Input {
  std::string callbackId;
  Json options = Json::object();
};

// Takes args[0] as the callback id and args[1] as options, quietly keeping the defaults for a
// missing or mistyped element; e.g. ["cb7"] gives callbackId "cb7" and empty options.
Input inputOf(const std::shared_ptr<PGMethod>& command) {
  Input input;
  const Json& args = command->arguments();
  if (args.is_array() && !args.empty() && args[0].is_string()) input.callbackId = args[0].get<std::string>();
  if (args.is_array() && args.size() > 1 && args[1].is_object()) input.options = args[1];
  return input;
}

// Has three outcomes: an absent key gives fallback, a present non-integer gives nullopt so the
// caller can refuse, and an integer is returned as is. For example, {"type": 3.5} gives nullopt,
// while {} with fallback 0 gives 0. Range checks are left to callers.
std::optional<long> integer(const Json& options, const char* key, long fallback) {
  auto it = options.find(key);
  if (it == options.end()) return fallback;
  if (!it->is_number_integer()) return std::nullopt;
  return it->get<long>();
}

// PNG, or GIF for an animated image.
std::optional<std::vector<std::uint8_t>> encode(const ui::Image& image) {
  // A still image, meaning fewer than two entries in images(), goes out as PNG.
  if (image.images().size() < 2) return ui::ImagePNGRepresentation(image);
  auto destination = cg::ImageDestination::create("com.compuserve.gif", image.images().size());
  if (!destination) return std::nullopt;
  // Each frame gets an equal share of the total duration; e.g. 2.0 s over 10 frames gives 0.2 s
  // per frame.
  double delay = image.duration() / static_cast<double>(image.images().size());
  for (const auto& frame : image.images()) destination->addImage(frame->CGImage(), {.delayTime = delay});
  return destination->finalize();
}

// A plain controller filling the screen: the lab's stage.
class LabController : public ui::ViewController {};

}  // namespace

// Binds each selector name to its member so the runtime can dispatch script calls by name; the
// trailing colon marks the single command argument.
void PGToolkitLab::registerClass() {
  objc::ClassBuilder<PGToolkitLab>("PGToolkitLab")
      .superclass("PGPlugin")
      .method("filterImage:", &PGToolkitLab::filterImage)
      .method("redraw:", &PGToolkitLab::redraw)
      .method("showImage:", &PGToolkitLab::showImage)
      .method("renderOut:", &PGToolkitLab::renderOut)
      .method("showStickerBar:", &PGToolkitLab::showStickerBar)
      .method("stickerBarState:", &PGToolkitLab::stickerBarState)
      .method("showFilterBar:", &PGToolkitLab::showFilterBar)
      .registerClass();
}

// Sends OK status with the result dictionary and, unlike keep, sets no keep-callback flag.
void PGToolkitLab::answer(const std::string& callbackId, const Json& result) {
  toCallback(callbackId,
             SLXPluginResult::resultWithStatus_messageAsDictionary(SLXCommandStatusOK, result)->toJSONString());
}

// Sends error status with a plain text message. Option checks in this file return through here
// before anything is written.
void PGToolkitLab::refuse(const std::string& callbackId, const std::string& message) {
  toCallback(callbackId, SLXPluginResult::resultWithStatus_messageAsString(SLXCommandStatusError, message)
                             ->toJSONString());
}

// Reuses the stage only while it is still presented. All its subviews are removed so each
// component starts on an empty screen, which also takes earlier bars and views out of the
// hierarchy.
std::shared_ptr<ui::ViewController> PGToolkitLab::presentedController() {
  // One stage, cleared for each component.
  if (auto stage = stage_.lock(); stage && stage->presentingViewController()) {
    for (const auto& subview : stage->view()->subviews()) subview->removeFromSuperview();
    return stage;
  }
  // A dismissed or never-made stage is replaced by a new full-screen black controller, presented
  // without animation.
  auto controller = std::make_shared<LabController>();
  controller->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  controller->view()->setBackgroundColor(ui::Color::blackColor());
  presentViewController(controller, false, nullptr);
  // Held weakly, so once nothing else holds the controller, the next call builds a new one.
  stage_ = controller;
  return controller;
}

namespace {

// Result of reading "src". path is set once the text resolves, source once reading is allowed and
// the file opens, and first only when the file holds at least one image. Callers test first alone.
struct Source {
  std::optional<std::string> path;
  std::shared_ptr<cg::ImageSource> source;
  cg::ImageRef first;
};

// Stops early, leaving later fields empty, when "src" is absent or not text, does not resolve to
// an absolute path, or may not be read.
Source readSource(const Json& options, const std::shared_ptr<SLXCoreApp>& app) {
  Source s;
  auto src = options.find("src");
  if (src == options.end() || !src->is_string()) return s;
  s.path = PTPathUtil::absolutePath(src->get<std::string>(), app);
  if (!s.path || !PTPathUtil::allowsReadPath(*s.path, app)) return s;
  s.source = cg::ImageSource::createWithFile(*s.path);
  if (s.source && s.source->count() > 0) s.first = s.source->createImageAtIndex(0);
  return s;
}

// Resolves "dst" the same way but checks it for writing. nullopt covers absent, mistyped,
// unresolvable and disallowed values alike.
std::optional<std::string> writablePath(const Json& options, const std::shared_ptr<SLXCoreApp>& app) {
  auto dst = options.find("dst");
  if (dst == options.end() || !dst->is_string()) return std::nullopt;
  auto path = PTPathUtil::absolutePath(dst->get<std::string>(), app);
  if (!path || !PTPathUtil::allowsWritePath(*path, app)) return std::nullopt;
  return path;
}

// Creates the parent directory first so a dst in a new folder can be written; only the ok() of
// writeData is reported.
bool write(const std::vector<std::uint8_t>& data, const std::string& path) {
  PTPathUtil::ensureDirExist(fs::path(path).parent_path().string());
  return ns::FileManager::writeData(data, path, true).ok();
}

}  // namespace

// Reads every option first, then checks them in a fixed order (src, type, dst), so the first fault
// decides the message. The filtered copy is encoded and written before anything is shown. The
// on-screen view gets the unfiltered picture with the same type set, and becomes shown_ for
// renderOut.
void PGToolkitLab::filterImage(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  Source source = readSource(in.options, app);
  auto type = integer(in.options, "type", 0);
  auto dst = writablePath(in.options, app);
  if (!source.first) return refuse(in.callbackId, "no picture at \"src\"");
  // Filter types run 0 to 12, and a missing type means 0.
  if (!type || *type < 0 || *type > 12) return refuse(in.callbackId, "unknown filter type");
  if (!dst) return refuse(in.callbackId, "\"dst\" is not a writable path");
  auto filtered = MZFilterSuiteApplyToImage(ui::Image::imageWithCGImage(source.first), static_cast<unsigned long>(*type));
  // encode picks GIF only when the filtered image carries two or more frames.
  auto data = filtered ? encode(*filtered) : std::nullopt;
  if (!data || !write(*data, *dst)) return refuse(in.callbackId, "the result could not be written");
  auto controller = presentedController();
  auto view = std::make_shared<MZDataFilterImageView>(controller->view()->bounds());
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  view->setContextType(MZContextTypeDefault);
  view->setType(static_cast<unsigned long>(*type));
  view->setImageByUIImage(ui::Image::imageWithCGImage(source.first));
  controller->view()->addSubview(view);
  shown_ = view;
  // Width and height come from the filtered image, not the source, and name is the suite's display
  // name for the type.
  answer(in.callbackId, {{"dst", in.options["dst"]},
                         {"width", filtered->CGImage()->width()},
                         {"height", filtered->CGImage()->height()},
                         {"name", MZFilterSuiteDisplayName(static_cast<unsigned long>(*type))}});
}

// Unlike showImage, orientation is passed through without a range check, and only mode must be
// non-negative. Missing width and height default to 0.0, and their meaning is left to
// MZCGImageCreateRedrawn. The view shown here is not stored in shown_, so renderOut keeps using
// the last filterImage or showImage view.
void PGToolkitLab::redraw(const std::shared_ptr<PGMethod>& command) {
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
  // A null redraw is refused before anything is written.
  if (!redrawn) return refuse(in.callbackId, "nothing to redraw");
  auto image = ui::Image::imageWithCGImage(redrawn);
  // Always encoded as PNG; this path has no GIF branch.
  auto data = ui::ImagePNGRepresentation(*image);
  if (!data || !write(*data, *dst)) return refuse(in.callbackId, "the result could not be written");
  auto controller = presentedController();
  auto view = std::make_shared<MZContextImageView>(controller->view()->bounds());
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  view->setContextType(MZContextTypeDefault);
  view->setImageByUIImage(image);
  controller->view()->addSubview(view);
  answer(in.callbackId, {{"dst", in.options["dst"]}, {"width", redrawn->width()}, {"height", redrawn->height()}});
}

// Orientation 0-7 selects a ui::ImageOrientation for still pictures. contextType 0-5 and
// filterType 0-12 are set on the view before it loads.
void PGToolkitLab::showImage(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto app = appContext();
  Source source = readSource(in.options, app);
  auto orientation = integer(in.options, "orientation", 0);
  auto contextType = integer(in.options, "contextType", 0);
  auto filterType = integer(in.options, "filterType", 0);
  if (!source.first) return refuse(in.callbackId, "no picture at \"src\"");
  if (!orientation || *orientation < 0 || *orientation > 7) return refuse(in.callbackId, "unknown orientation");
  if (!contextType || *contextType < 0 || *contextType > 5) return refuse(in.callbackId, "unknown context type");
  if (!filterType || *filterType < 0 || *filterType > 12) return refuse(in.callbackId, "unknown filter type");
  auto controller = presentedController();
  cg::Rect frame = controller->view()->bounds();
  // An explicit frame replaces the full stage bounds.
  if (auto f = in.options.find("frame"); f != in.options.end()) {
    if (!f->is_array() || f->size() != 4) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
    frame = cg::Rect::make((*f)[0].get<double>(), (*f)[1].get<double>(), (*f)[2].get<double>(), (*f)[3].get<double>());
  }
  auto view = std::make_shared<MZDataFilterImageView>(frame);
  view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  // The view is added before loading, and the catch below removes it again if loading throws
  // ns::Exception, so a refused call leaves no view behind.
  controller->view()->addSubview(view);
  view->setContextType(*contextType);
  view->setType(static_cast<unsigned long>(*filterType));
  try {
    // Animated files with more than one frame are handed over as raw file bytes through
    // setGifData. Anything else shows only the first frame at scale 1 with the asked orientation,
    // so orientation has no effect on the animated path.
    if (source.source->isAnimated() && source.source->count() > 1) {
      auto data = ns::FileManager::readData(*source.path);
      if (data.ok()) view->setGifData(data.value());
    } else {
      view->setImageByUIImage(ui::Image::imageWithCGImage(source.first, 1,
                                                          static_cast<ui::ImageOrientation>(*orientation)));
    }
  } catch (const ns::Exception& e) {
    view->removeFromSuperview();
    return refuse(in.callbackId, e.name() + ": " + e.reason());
  }
  // Only a view that loaded without throwing becomes shown_.
  shown_ = view;
  // The answer lists the class names of the view's own subviews and its frameCount.
  Json subviews = Json::array();
  for (const auto& subview : view->subviews()) subviews.push_back(subview->kitClassName());
  answer(in.callbackId, {{"class", view->kitClassName()},
                         {"contextType", view->contextType()},
                         {"subviews", subviews},
                         {"frames", view->frameCount()}});
}

// Needs a view from an earlier filterImage or showImage that is still alive. Clearing the stage
// for another component removes it, giving "nothing is shown" unless something else holds it. The
// view is checked before dst.
void PGToolkitLab::renderOut(const std::shared_ptr<PGMethod>& command) {
  Input in = inputOf(command);
  auto dst = writablePath(in.options, appContext());
  auto view = shown_.lock();
  if (!view) return refuse(in.callbackId, "nothing is shown");
  if (!dst) return refuse(in.callbackId, "\"dst\" is not a writable path");
  auto image = view->renderedAnimatedUIImage();
  auto data = image ? encode(*image) : std::nullopt;
  if (!data || !write(*data, *dst)) return refuse(in.callbackId, "the result could not be written");
  // frames reports 1 for a still image whose images() list is empty.
  answer(in.callbackId, {{"dst", in.options["dst"]},
                         {"width", image->CGImage() ? image->CGImage()->width() : 0},
                         {"height", image->CGImage() ? image->CGImage()->height() : 0},
                         {"frames", std::max<std::size_t>(1, image->images().size())}});
}

namespace {

// Like showImage's frame check, but also rejects non-numeric entries. An absent frame gives the
// caller's default; e.g. on a 390x844 stage, showStickerBar passes (0, 474, 390, 370).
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
std::optional<MZStickerSource> sourceOf(const std::string& text,
                                        const std::shared_ptr<SLXCoreApp>& app) {
  // rfind at position 0 is a prefix test, so text starting with the token name passes through
  // unchanged as a token.
  if (text.rfind("MZStickerContent", 0) == 0) return MZStickerSource(text);
  // Only http and https prefixes count as web URLs; an unparsable one is refused rather than tried
  // as a path.
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) {
    auto url = ns::Url::urlWithString(text);
    if (!url) return std::nullopt;
    return MZStickerSource(*url);
  }
  auto path = PTPathUtil::absolutePath(text, app);
  if (!path || !PTPathUtil::allowsReadPath(*path, app)) return std::nullopt;
  std::error_code error;
  // Any other text is a sandbox path that must be readable. The file URL is marked as a directory
  // when the path is one, and a failing is_directory check reports false through error instead of
  // throwing.
  return MZStickerSource(ns::Url::fileUrlWithPath(*path, fs::is_directory(*path, error)));
}

// Turns each variant alternative into JSON for stickerBarState. A URL becomes its absolute string
// and an asset its filename value, or "" when absent. A null asset becomes Json(), a text token
// stays its text, and anything else becomes null.
Json describe(const MZStickerSource& source) {
  if (const auto* url = std::get_if<ns::Url>(&source)) return url->absoluteString();
  if (const auto* asset = std::get_if<std::shared_ptr<ph::Asset>>(&source)) {
    return *asset ? Json((*asset)->valueForKey("filename").value_or("")) : Json();
  }
  if (const auto* text = std::get_if<std::string>(&source)) return *text;
  return nullptr;
}

// Holds the lab weakly so a listener left on a bar cannot keep the plugin alive; picks made after
// the lab is gone are dropped.
class StickerListener : public MZStickerBarDelegate {
 public:
  StickerListener(std::weak_ptr<PGToolkitLab> lab, std::string callbackId)
      : lab_(std::move(lab)), callbackId_(std::move(callbackId)) {}
  void mz_stickerBar_didSelectImage(MZStickerBar&, std::shared_ptr<ui::Image> image) override {
    auto lab = lab_.lock();
    if (!lab) return;
    // A null image reports a zero size rather than being skipped.
    const cg::Size size = image ? image->size() : cg::Size{};
    lab->keep(callbackId_, {{"event", "select"}, {"width", size.width}, {"height", size.height}});
  }

 private:
  std::weak_ptr<PGToolkitLab> lab_;
  std::string callbackId_;
};

// Answers the filter bar as the editors do: names from "_MZME_filter_" and the display name,
// thumbnails of the picture through the filter suite.
class FilterListener : public JRFilterBarDelegate, public JRFilterBarDataSource {
 public:
  // picture_ is the source picture, kept for the listener's life so thumbnails can be rendered
  // whenever the bar asks.
  FilterListener(std::weak_ptr<PGToolkitLab> lab, std::string callbackId,
                 std::shared_ptr<ui::Image> picture)
      : lab_(std::move(lab)), callbackId_(std::move(callbackId)), picture_(std::move(picture)) {}
  // Each thumbnail is the whole picture run through the filter suite, with no scaling here; with
  // no picture, the bar gets null.
  std::shared_ptr<ui::Image> jr_async_filterBarImageForEffectType(long type) override {
    if (!picture_) return nullptr;
    return MZFilterSuiteApplyToImage(picture_, static_cast<unsigned long>(type));
  }
  // An empty display name yields an empty label instead of looking up the bare prefix key.
  std::string jr_filterBarNameForEffectType(long type) override {
    const std::string name = MZFilterSuiteDisplayName(static_cast<unsigned long>(type));
    if (name.empty()) return "";
    return VexlorEditing::MZME_localizedStringForKey("_MZME_filter_" + name);
  }
  void jr_filterBar_didSelectImage_effectType(JRFilterBar&, std::shared_ptr<ui::Image> image,
                                              long type) override {
    if (auto lab = lab_.lock()) {
      // Only the type and whether the bar passed an image reach the script; the image itself is
      // not sent.
      lab->keep(callbackId_, {{"event", "select"}, {"type", type}, {"hasImage", image != nullptr}});
    }
  }

 private:
  std::weak_ptr<PGToolkitLab> lab_;
  std::string callbackId_;
  std::shared_ptr<ui::Image> picture_;
};

}  // namespace

// Sets the keep-callback flag so the script's callback stays open. The listeners call this for
// every pick, and the show methods call it for their first "shown" event.
void PGToolkitLab::keep(const std::string& callbackId, const Json& result) {
  auto message = SLXPluginResult::resultWithStatus_messageAsDictionary(SLXCommandStatusOK, result);
  message->setKeepCallback(true);
  toCallback(callbackId, message->toJSONString());
}

// The default frame is the bottom 370 points of the stage at full width. Every group and content
// is checked and resolved before the bar is built, so one bad entry refuses the whole call with no
// bar shown, though the stage has already been cleared.
void PGToolkitLab::showStickerBar(const std::shared_ptr<PGMethod>& command) {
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
    // value with a Json() default turns a missing title or contents into a non-string or
    // non-array, and so into a refusal.
    if (!group.is_object() || !group.value("title", Json()).is_string() ||
        !group.value("contents", Json()).is_array()) {
      return refuse(in.callbackId, "\"groups\" is a list of {\"title\", \"contents\"}");
    }
    std::vector<MZStickerSource> contents;
    for (const auto& item : group["contents"]) {
      if (!item.is_string()) return refuse(in.callbackId, "a content is a text");
      auto source = sourceOf(item.get<std::string>(), app);
      if (!source) return refuse(in.callbackId, "\"" + item.get<std::string>() + "\" cannot be read");
      contents.push_back(*source);
    }
    groups.push_back(MZStickerContent::stickerContentWithTitle_contents(
        group["title"].get<std::string>(), std::move(contents)));
  }
  auto bar = MZStickerBar::initWithFrame_resources(*frame, std::move(groups));
  // shared_from_this needs the plugin to be owned by a shared_ptr. The cast restores the derived
  // type for the listener's weak reference.
  auto listener = std::make_shared<StickerListener>(
      std::static_pointer_cast<PGToolkitLab>(shared_from_this()), in.callbackId);
  bar->setDelegate(listener);
  // Replaces any earlier sticker listener held here.
  stickerListener_ = listener;
  controller->view()->addSubview(bar);
  stickerBar_ = bar;
  // This is the first answer on the kept callback; picks follow later on the same id.
  keep(in.callbackId, {{"event", "shown"}});
}

// Reads back the live bar's display view: one title per group and, for each group, every entry's
// described content with the state and type the bar reports.
void PGToolkitLab::stickerBarState(const std::shared_ptr<PGMethod>& command) {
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
      entries.push_back(
          {{"content", describe(entry->content())}, {"state", entry->state()}, {"type", entry->type()}});
    }
    groups.push_back(entries);
  }
  answer(in.callbackId, {{"titles", titles}, {"groups", groups}});
}

// types defaults to all thirteen filter types 0-12. A given list must hold only integers in that
// range, and its order and any duplicates are kept. The default frame is the bottom 134 points of
// the stage.
void PGToolkitLab::showFilterBar(const std::shared_ptr<PGMethod>& command) {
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
  // For example, on an 844-point-high stage the default frame is (0, 710, full width, 134).
  auto frame = frameOf(in.options, cg::Rect::make(0, screen.height() - 134, screen.width(), 134));
  if (!frame) return refuse(in.callbackId, "\"frame\" is [x, y, width, height]");
  auto bar = std::make_shared<JRFilterBar>(*frame, *selected, types);
  bar->setBackgroundColor(ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.85));
  // One object serves as both delegate and data source, built with the source's first frame for
  // thumbnails.
  auto listener = std::make_shared<FilterListener>(
      std::static_pointer_cast<PGToolkitLab>(shared_from_this()), in.callbackId,
      ui::Image::imageWithCGImage(source.first));
  bar->setDelegate(listener);
  bar->setDataSource(listener);
  filterListener_ = listener;
  controller->view()->addSubview(bar);
  filterBar_ = bar;
  // count is the number of types offered, duplicates included.
  keep(in.callbackId, {{"event", "shown"}, {"count", types.size()}});
}
