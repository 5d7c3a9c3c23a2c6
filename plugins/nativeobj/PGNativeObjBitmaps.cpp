// The "NativeObj" feature's bitmaps and two-view transitions.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "plugins/nativeobj/NativeObjArguments.h"
#include "plugins/nativeobj/PGBitmapObj.h"
#include "plugins/nativeobj/PGNVAnimation.h"
#include "plugins/nativeobj/PGNativeObj.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PageCallback.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/UIImageSLX.h"

using namespace nativeobj_arguments;

namespace {

// Codes answered to the page. The negative ones take their text from the runtime's
// errorMsgWithCode; 12 and 13 are among the bitmaps' 9-13, which errorMsgWithCode below words
// itself.
constexpr long kInvalidArgument = -1;
constexpr long kNoBitmap = 13;
constexpr long kConversionFailed = 12;
constexpr long kNoWebview = -99;
constexpr long kNoFile = -4;
constexpr long kCannotWrite = -5;

}  // namespace

// Each transition still held is cleared before the plug-in goes, as clearAnimation does on the
// page's request.
PGNativeObj::~PGNativeObj() { undoAnimations(); }

// Codes 9 to 13 map to a developer text passed through the localizer: 13 gives the localized "The
// specified bitmap object was not found". Any other code, negative ones included, falls through to
// PGPlugin's text.
std::string PGNativeObj::errorMsgWithCode(long code) {
  const char* text = nullptr;
  switch (code) {
    case 9:
      text = "Not 'DataUrl' data";
      break;
    case 10:
      text = "Unsupported image data";
      break;
    case 11:
      text = "No image data";
      break;
    case 12:
      text = "Image data conversion failed";
      break;
    case 13:
      text = "The specified bitmap object was not found";
      break;
    default:
      return PGPlugin::errorMsgWithCode(code);
  }
  return QNLocalizable::devLocalizedStringForKey(text);
}

// Opens the path the page named first. Only when that fails with ENOENT, and the screen scale is
// above 1, does it try the high-resolution variant. If the variant also fails, the first error is
// returned, so the page hears about the path it gave.
ns::Result<PGNativeObj::PictureFile> PGNativeObj::openPicture(const std::string& pagePath) const {
  auto open = [this](const std::string& text) -> ns::Result<PictureFile> {
    // Resolved for reading against the page's base URL. A last link is followed, and a missing
    // folder fails rather than being made.
    auto place = PTPathUtil::pagePlace(text, PTPathUtil::Access::kRead, appContext(),
                                       ns::LastLink::kFollow, ns::MissingFolders::kFail, baseURL());
    if (!place) return place.error();
    // Not held up by a pipe: only regular files are pictures, read later by this descriptor.
    auto opened = ns::openPlace(*place, O_RDONLY | O_NONBLOCK);
    if (!opened) return opened.error();
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) return ns::posixError(errno);
    // A FIFO or device is refused here rather than read later: a folder answers EISDIR, anything
    // else EINVAL.
    if (!S_ISREG(info.st_mode)) return ns::posixError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // The scale comes from the resolved file's name, so a "@2x" variant found by the retry carries
    // 2.
    return PictureFile{std::make_shared<const ns::FileDescriptor>(std::move(*opened)),
                       ui::imageScaleOfFile(place->name)};
  };
  auto picture = open(pagePath);
  // Refusals and other errors skip the retry and return as they are.
  if (!picture && ns::posixCode(picture.error()) == ENOENT) {
    auto screen = ui::Screen::mainScreen();
    // The scale is truncated to an int and kept at least 1. For example, 3.0 tries
    // getRetainPath(path, 3), while no screen or a scale of 1 makes no second try.
    const int scale = screen ? std::max(1, static_cast<int>(screen->scale())) : 1;
    if (scale > 1) {
      if (auto retina = open(PTPathUtil::getRetainPath(pagePath, scale))) return retina;
    }
  }
  return picture;
}

// A sandbox or not-allowed refusal answers -1 with the place's message. A plain ENOENT answers -4
// with the stock text. Any other failure answers -4 with the system's cause as its message.
void PGNativeObj::answerPathError(omvi::core::PageCallback reply, const ns::Error& error) {
  if (ns::isOutsideSandbox(error) || ns::isNotAllowedPlace(error)) {
    return toErrorCallback(
        std::move(reply), kInvalidArgument,
        PTPathUtil::placeErrorMessage(error, errorMsgWithCode(kInvalidArgument)));
  }
  if (ns::posixCode(error) == ENOENT) return toErrorCallback(std::move(reply), kNoFile);
  toErrorCallback(std::move(reply), kNoFile, PTPathUtil::placeErrorMessage(error, {}));
}

// Linear scan: with duplicate ids, the earliest registered bitmap wins.
std::shared_ptr<PGBitmapObj> PGNativeObj::bitmapById(const std::string& uuid) const {
  auto found = std::find_if(bitmapObjs_.begin(), bitmapObjs_.end(),
                            [&](const auto& bitmap) { return bitmap->hasUuid(uuid); });
  return found == bitmapObjs_.end() ? nullptr : *found;
}

// ---- bitmaps

void PGNativeObj::Bitmap(const std::shared_ptr<PGMethod>& command) {
  // Makes the record whether or not the path in argument 2 opens. A missing, empty, non-path or
  // unopenable path leaves no file and scale 1, and the page gets no answer either way.
  if (!command) return;
  std::shared_ptr<const ns::FileDescriptor> file;
  double scale = 1;
  if (auto path = Param::getStringValue(command->getArgumentAtIndex(2));
      path && !path->empty() && PTPathUtil::isPathText(*path)) {
    if (auto picture = openPicture(*path)) {
      file = std::move(picture->file);
      scale = picture->scale;
    }
  }
  auto bitmap = std::make_shared<PGBitmapObj>(std::move(file), scale);
  bitmap->setUuid(command->textAt(0));
  bitmap->setCreateId(command->textAt(1));
  // Appended without checking for an existing id, so a repeated id shadows nothing: lookups keep
  // finding the older entry.
  bitmapObjs_.push_back(std::move(bitmap));
}

void PGNativeObj::bitmapRecycle(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  // Recycling keeps the entry in bitmapObjs_; only clear removes it.
  if (auto bitmap = id ? bitmapById(*id) : nullptr) bitmap->recycle();
}

void PGNativeObj::clear(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  if (!id) return;
  auto found = std::find_if(bitmapObjs_.begin(), bitmapObjs_.end(),
                            [&](const auto& bitmap) { return bitmap->hasUuid(*id); });
  // Removes only the first entry with that id.
  if (found != bitmapObjs_.end()) bitmapObjs_.erase(found);
}

void PGNativeObj::load(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  auto reply = command->takeCallback();
  auto id = command->textAt(0);
  auto pagePath = command->textAt(1);
  // Checks run in this order: bad arguments (-1), unknown bitmap (13), non-path text (-1), then
  // path errors from answerPathError.
  if (!id || !pagePath || pagePath->empty()) {
    return toErrorCallback(std::move(reply), kInvalidArgument);
  }
  auto bitmap = bitmapById(*id);
  if (!bitmap) return toErrorCallback(std::move(reply), kNoBitmap);
  if (!PTPathUtil::isPathText(*pagePath))
    return toErrorCallback(std::move(reply), kInvalidArgument);
  auto picture = openPicture(*pagePath);
  if (!picture) return answerPathError(std::move(reply), picture.error());
  // Draws queued after this one see the picture it loads.
  ++pendingDraws_;
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, std::static_pointer_cast<PGNativeObj>(shared_from_this()),
      std::move(reply),
      // Taken at once, so that work queued after it (a save) finds the picture.
      [bitmap, file = picture->file] {
        // Decoding and handing the result to the bitmap both happen on the background thread. The
        // outcome is copied first because decoded is moved into the bitmap.
        auto decoded = bitmap->decodeFile(*file);
        const auto outcome = decoded.outcome;
        bitmap->takeDecoded(std::move(decoded), file);
        return outcome;
      },
      [](PGNativeObj& self, omvi::core::PageCallback held, PGBitmapObj::Outcome outcome) {
        // Matches the increment above, on the main thread, before the page hears the outcome.
        --self.pendingDraws_;
        self.answerBitmapCode(std::move(held), outcome.code, outcome.reason);
      });
}

// Code 0 answers success with 0. With a reason, the error carries that text localized; without
// one, only the code is passed on.
void PGNativeObj::answerBitmapCode(omvi::core::PageCallback reply, long code, const char* reason) {
  if (code == 0) {
    toSucessCallback(std::move(reply), 0L);
  } else if (reason) {
    toErrorCallback(std::move(reply), code, QNLocalizable::devLocalizedStringForKey(reason));
  } else {
    toErrorCallback(std::move(reply), code);
  }
}

void PGNativeObj::loadBase64Data(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  auto reply = command->takeCallback();
  auto id = command->textAt(0);
  auto text = command->textAt(1);
  if (!id || !text || text->empty()) return toErrorCallback(std::move(reply), kInvalidArgument);
  auto bitmap = bitmapById(*id);
  if (!bitmap) return toErrorCallback(std::move(reply), kNoBitmap);
  // Decoded off the main thread: a small text can hold a picture that takes seconds.
  ++pendingDraws_;
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, std::static_pointer_cast<PGNativeObj>(shared_from_this()),
      std::move(reply),
      [bitmap, text = std::move(*text)] {
        auto decoded = bitmap->decodeText(text);
        const auto outcome = decoded.outcome;
        // No file stands behind data decoded from text, so none is handed over.
        bitmap->takeDecoded(std::move(decoded), nullptr);
        return outcome;
      },
      [](PGNativeObj& self, omvi::core::PageCallback held, PGBitmapObj::Outcome outcome) {
        --self.pendingDraws_;
        self.answerBitmapCode(std::move(held), outcome.code, outcome.reason);
      });
}

void PGNativeObj::save(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  auto reply = command->takeCallback();
  auto id = command->textAt(0);
  auto pagePath = command->textAt(1);
  if (!id || !pagePath || pagePath->empty()) {
    return toErrorCallback(std::move(reply), kInvalidArgument);
  }
  auto bitmap = bitmapById(*id);
  if (!bitmap) return toErrorCallback(std::move(reply), kNoBitmap);
  // These defaults hold when argument 2 is not an object: JPEG at 0.5, no overwrite, no clip, and
  // a ".png" name still saves as JPEG.
  bool overwrite = false;
  auto format = PGBitmapObj::Format::JPEG;
  double quality = 0.5;
  bool hasClip = false;
  cg::Rect clip;
  if (const Json options = command->getArgumentAtIndex(2); options.is_object()) {
    overwrite = Param::getBoolValue(options.value("overwrite", Json()), false);
    auto formatName = Param::getStringValueInDict(options, "format");
    // PNG when asked for, and for a ".png" file whatever "format" says.
    const bool png = (formatName && lowered(*formatName) == "png") ||
                     lowered(std::filesystem::path(*pagePath).extension().string()) == ".png";
    format = png ? PGBitmapObj::Format::PNG : PGBitmapObj::Format::JPEG;
    const double percent = Param::getFloatValue(options.value("quality", Json()), 50);
    // "quality" is a percent clamped to 20..100. For example, 75 gives 0.75, 5 gives 0.2, 150
    // gives 1.0, and a missing value gives 50, which is 0.5.
    quality = percent >= 100 ? 1.0 : std::max(20.0, percent) / 100;
    if (options.contains("clip")) {
      auto image = bitmap->imgObj();
      bool error = false;
      // The clip is read relative to the bitmap's current image size, or a zero size when it has
      // none. A clip that fails to parse is ignored, and the whole image is saved.
      clip = Param::getValueFromJSRect(options["clip"], image ? image->size() : cg::Size{}, error);
      hasClip = !error;
    }
  }
  if (!PTPathUtil::isPathText(*pagePath))
    return toErrorCallback(std::move(reply), kInvalidArgument);
  // Refused before anything is made: a folder outside the page's writable roots never appears.
  auto place = PTPathUtil::pagePlace(*pagePath, PTPathUtil::Access::kWrite, appContext(),
                                     ns::LastLink::kFollow, ns::MissingFolders::kCreate, baseURL());
  // Sandbox and not-allowed refusals answer -1 through answerPathError. Any other resolution
  // failure, such as a folder that cannot be made, answers -5 with the cause.
  if (!place) {
    if (ns::isOutsideSandbox(place.error()) || ns::isNotAllowedPlace(place.error())) {
      return answerPathError(std::move(reply), place.error());
    }
    return toErrorCallback(std::move(reply), kCannotWrite,
                           PTPathUtil::placeErrorMessage(place.error(), {}));
  }
  // Carries the save's code and the file metadata from the background work to the reply on the
  // main thread.
  struct Saved {
    long code = 0;
    Json meta;
  };
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, std::static_pointer_cast<PGNativeObj>(shared_from_this()),
      std::move(reply),
      [bitmap, target = std::make_shared<const ns::RootedPlace>(std::move(*place)), overwrite,
       format, quality, hasClip, clip] {
        Saved saved{0, Json::object()};
        saved.code =
            bitmap->saveToFile(*target, overwrite, format, quality, hasClip, clip, saved.meta);
        return saved;
      },
      [](PGNativeObj& self, omvi::core::PageCallback held, Saved saved) {
        // Success answers the metadata that saveToFile filled in; failure answers its code with
        // the stock text.
        if (saved.code == 0) return self.toSucessCallback_withJSON(std::move(held), saved.meta);
        self.toErrorCallback(std::move(held), saved.code);
      });
}

void PGNativeObj::captureWebview(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  if (!command || !app) return;
  auto reply = command->takeCallback();
  auto id = command->textAt(0);
  auto bitmap = id ? bitmapById(*id) : nullptr;
  // The bitmap is checked before the webview: both missing answers 13, not -99.
  if (!bitmap) return toErrorCallback(std::move(reply), kNoBitmap);
  auto webviewId = command->textAt(1);
  auto frame = webviewId ? app->appWindow()->getFrameByID(*webviewId) : nullptr;
  if (!frame) return toErrorCallback(std::move(reply), kNoWebview);
  const cg::Rect content = frame->getContentRect();
  const Json options = command->getArgumentAtIndex(3);
  cg::Rect snapshot;
  bool hasClip = false;
  if (options.is_object() && options.contains("clip")) {
    bool error = false;
    // The clip is read relative to the frame's content size and then shifted down by the content's
    // top, so y 0 means the top of the content area.
    snapshot = Param::getValueFromJSRect(options["clip"], content.size, error);
    hasClip = !error;
  }
  if (hasClip) {
    snapshot.origin.y += content.origin.y;
  } else {
    snapshot = frame->view()->bounds();
    snapshot.origin.y += content.origin.y;
    snapshot.size.height -= content.origin.y;
  }
  auto image = UIImageSLX::screenshot(*frame->view(), snapshot);
  if (!image) return toErrorCallback(std::move(reply), kConversionFailed);
  // Only an explicit "check": true makes the capture be tested for pure white, off the main
  // thread.
  const bool check =
      options.is_object() && Param::getBoolValue(options.value("check", Json()), false);
  if (!check) {
    // When the bitmap will not take the image, the page hears 12 with the too-large text, and the
    // bitmap keeps what it had.
    if (!bitmap->setImgObj(image)) return refuseCapture(std::move(reply));
    return toSucessCallback(std::move(reply), 0L);
  }
  omvi::core::postAndReply(
      &SLXCore::runInBackgroud, std::static_pointer_cast<PGNativeObj>(shared_from_this()),
      std::move(reply), [image] { return UIImageSLX::checkImageIsPureWhite(*image); },
      [bitmap, image](PGNativeObj& self, omvi::core::PageCallback held, bool blank) {
        if (blank) return self.toErrorCallback(std::move(held), kNoBitmap);
        if (!bitmap->setImgObj(image)) return self.refuseCapture(std::move(held));
        self.toSucessCallback(std::move(held), 0L);
      });
}

void PGNativeObj::refuseCapture(omvi::core::PageCallback reply) {
  toErrorCallback(std::move(reply), kConversionFailed,
                  QNLocalizable::devLocalizedStringForKey(PGBitmapObj::kTooLargeToKeep));
}

objc::Id PGNativeObj::toBase64Data(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  auto bitmap = id ? bitmapById(*id) : nullptr;
  // An unknown id returns no answer object at all. A known bitmap without data answers null.
  if (!bitmap) return nullptr;
  auto text = bitmap->toBase64Data();
  return answer(text ? resultWithString(*text) : resultWithNull());
}

objc::Id PGNativeObj::getItems(const std::shared_ptr<PGMethod>&) {
  Json items = Json::array();
  // Bitmaps whose toJSON yields nothing are skipped, so the array can be shorter than bitmapObjs_.
  for (const auto& bitmap : bitmapObjs_) {
    if (auto json = bitmap->toJSON()) items.push_back(*json);
  }
  return answer(resultWithArray(items));
}

objc::Id PGNativeObj::getBitmapById(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  if (id) {
    for (const auto& bitmap : bitmapObjs_) {
      // Matches the create id, not the uuid. The first match decides: if its JSON is empty, the
      // answer is null even when a later bitmap would match.
      if (!bitmap->hasCreateId(*id)) continue;
      if (auto json = bitmap->toJSON()) return answer(resultWithJSON(*json));
      break;
    }
  }
  return answer(resultWithNull());
}

// ---- transitions

std::shared_ptr<PGNativeView> PGNativeObj::genViewWithJSON(const Json& description) {
  if (!description.is_object()) return nullptr;
  // An unknown viewId does not fail: it falls through to building a new view from "uuid" and
  // "texts".
  if (auto viewId = Param::getStringValueInDict(description, "viewId")) {
    if (auto view = nativeViewById(*viewId)) return view;
    if (auto view = nativeViewByJSId(*viewId)) return view;
  }
  auto uuid = Param::getStringValueInDict(description, "uuid");
  auto bitmap = uuid ? bitmapById(*uuid) : nullptr;
  const Json texts = omvi::core::Argument::object(description.value("texts", Json()));
  std::optional<std::string> value;
  Json textStyles, textRect;
  if (texts.is_object()) {
    value = Param::getStringValueInDict(texts, "value");
    textStyles = texts.value("textStyles", Json());
    textRect = texts.value("textRect", Json());
  }
  // A new view needs a known bitmap or a non-empty text. An unknown uuid with empty text yields
  // nullptr.
  if (!bitmap && (!value || value->empty())) return nullptr;
  // The new view gets a fresh native id, no page id, and empty styles, items, type and options.
  auto view =
      createNativeView(PGNativeView::genUUID(), std::nullopt, Json(), Json(), Json(), Json());
  if (!view) return nullptr;
  // drawImage is called even without a bitmap, given nullptr for its image.
  view->drawImage(bitmap ? bitmap->imgObj() : nullptr, Json(), Json(), std::nullopt);
  if (value && !value->empty()) {
    drawTextInto(view, *value, false, textRect, textStyles, std::nullopt);
  }
  return view;
}

void PGNativeObj::startAnimation(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  if (!command || !app) return;
  auto bottom = genViewWithJSON(command->getArgumentAtIndex(1));
  // Without a bottom view the page hears -1 at once, and nothing is shown.
  if (!bottom) {
    return toErrorCallback(command->takeCallback(), kInvalidArgument,
                           "Operation failed: the bottom view could not be made");
  }
  auto options = PGNVAnimationOptions::optionsWithJSON(command->getArgumentAtIndex(0));
  std::shared_ptr<PGNativeView> top;
  if (options->type == PGNVAnimationOptions::PopIn ||
      options->type == PGNVAnimationOptions::PopOut) {
    top = genViewWithJSON(command->getArgumentAtIndex(2));
    // A pop transition needs a top view. Without one, PopIn becomes SlideInRight and PopOut
    // becomes SlideOutRight, and the transition goes on with the bottom view alone.
    if (!top) {
      options->type = options->type == PGNVAnimationOptions::PopIn
                          ? PGNVAnimationOptions::SlideInRight
                          : PGNVAnimationOptions::SlideOutRight;
    }
  }
  auto inSuperview = [](const std::shared_ptr<PGNativeView>& v) {
    return v && v->view()->rawSuperview() != nullptr;
  };
  // Hidden and attached states are read before showNView can change them, and they are handed to
  // the animation below.
  const bool topHidden = top && top->view()->isHidden();
  const bool bottomHidden = bottom->view()->isHidden();
  const bool topInSuperview = inSuperview(top);
  const bool bottomInSuperview = inSuperview(bottom);
  auto window = app->appWindow();
  // When only the top view is already attached, it is passed to showNView as the second argument
  // so the bottom view is placed relative to it.
  if (topInSuperview && !bottomInSuperview) {
    window->showNView(bottom, top);
  } else {
    window->showNView(bottom);
  }
  if (top) window->showNView(top);
  // The completion holds the plug-in weakly: if it is gone when the transition ends, no answer is
  // sent.
  std::weak_ptr<PGNativeObj> weak = std::static_pointer_cast<PGNativeObj>(shared_from_this());
  // A cleared animation ends unfinished, and its page hears nothing on purpose.
  omvi::core::SplitReply held(command->takeCallback(), omvi::core::SplitReply::Unfired::Dismissed);
  auto animation =
      PGNVAnimation::beginAnimationView(top, bottom, options, [weak, held](PGNVAnimation&) {
        if (auto self = weak.lock()) self->toSucessCallback(held.take(), 0L);
      });
  animation->topViewHidden = topHidden;
  animation->bottomViewHidden = bottomHidden;
  animation->topViewInSuperview = topInSuperview;
  animation->bottomViewInSuperview = bottomInSuperview;
  // Kept until clearAnimation or destruction; nothing here removes a finished transition from the
  // list.
  NVAnimations_.push_back(std::move(animation));
}

void PGNativeObj::undoAnimations() {
  // Moved out first, so NVAnimations_ is already empty while each clearAnimation runs. The clear
  // makes the moved-from vector certainly empty.
  auto animations = std::move(NVAnimations_);
  NVAnimations_.clear();
  for (const auto& animation : animations) animation->clearAnimation();
}

// The command's arguments are ignored: every held transition is undone, not one chosen by the
// page.
void PGNativeObj::clearAnimation(const std::shared_ptr<PGMethod>&) { undoAnimations(); }
