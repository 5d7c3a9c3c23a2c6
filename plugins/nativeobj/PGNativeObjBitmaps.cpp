// The "NativeObj" feature's bitmaps and two-view transitions.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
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
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/UIImageSLX.h"

using namespace nativeobj_arguments;

namespace {

constexpr long kInvalidArgument = -1;
constexpr long kNoBitmap = 13;
constexpr long kConversionFailed = 12;
constexpr long kNoWebview = -99;

}  // namespace

PGNativeObj::~PGNativeObj() { undoAnimations(); }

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

std::optional<std::string> PGNativeObj::readablePath(const Json& pagePath) const {
  auto text = Param::getStringValue(pagePath);
  if (!text || text->empty() || !PTPathUtil::isPathText(*text)) return std::nullopt;
  auto path = PTPathUtil::h5Path2SysPath(*text, baseURL(), appContext());
  if (!path || !PTPathUtil::allowsReadPath(*path, appContext())) return std::nullopt;
  return path;
}

std::optional<std::string> PGNativeObj::writablePath(const Json& pagePath) const {
  auto text = Param::getStringValue(pagePath);
  if (!text || text->empty() || !PTPathUtil::isPathText(*text)) return std::nullopt;
  auto path = PTPathUtil::h5Path2SysPath(*text, baseURL(), appContext());
  if (!path || !PTPathUtil::allowsWritePath(*path, appContext())) return std::nullopt;
  return path;
}

std::shared_ptr<PGBitmapObj> PGNativeObj::bitmapById(const std::string& uuid) const {
  auto found = std::find_if(bitmapObjs_.begin(), bitmapObjs_.end(),
                            [&](const auto& bitmap) { return bitmap->hasUuid(uuid); });
  return found == bitmapObjs_.end() ? nullptr : *found;
}

// ---- bitmaps

void PGNativeObj::Bitmap(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  auto bitmap = std::make_shared<PGBitmapObj>(readablePath(command->getArgumentAtIndex(2)));
  bitmap->setUuid(command->textAt(0));
  bitmap->setCreateId(command->textAt(1));
  bitmapObjs_.push_back(std::move(bitmap));
}

void PGNativeObj::bitmapRecycle(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  if (auto bitmap = id ? bitmapById(*id) : nullptr) bitmap->recycle();
}

void PGNativeObj::clear(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  if (!id) return;
  auto found = std::find_if(bitmapObjs_.begin(), bitmapObjs_.end(),
                            [&](const auto& bitmap) { return bitmap->hasUuid(*id); });
  if (found != bitmapObjs_.end()) bitmapObjs_.erase(found);
}

void PGNativeObj::load(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  auto reply = command->takeCallback();
  auto id = command->textAt(0);
  auto pagePath = command->textAt(1);
  if (!id || !pagePath || pagePath->empty()) {
    return toErrorCallback(std::move(reply), kInvalidArgument);
  }
  auto bitmap = bitmapById(*id);
  if (!bitmap) return toErrorCallback(std::move(reply), kNoBitmap);
  auto path = readablePath(*pagePath);
  if (!path) return toErrorCallback(std::move(reply), kInvalidArgument);
  std::weak_ptr<PGNativeObj> weak = std::static_pointer_cast<PGNativeObj>(shared_from_this());
  bitmap->load(*path, [weak, held = std::move(reply)](PGBitmapObj::Outcome outcome) mutable {
    if (auto self = weak.lock())
      self->answerBitmapCode(std::move(held), outcome.code, outcome.reason);
  });
}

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
  const auto outcome = bitmap->loadBase64Data(*text);
  answerBitmapCode(std::move(reply), outcome.code, outcome.reason);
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
    quality = percent >= 100 ? 1.0 : std::max(20.0, percent) / 100;
    if (options.contains("clip")) {
      auto image = bitmap->imgObj();
      bool error = false;
      clip = Param::getValueFromJSRect(options["clip"], image ? image->size() : cg::Size{}, error);
      hasClip = !error;
    }
  }
  // Refused before anything is made: a folder outside the page's writable roots never appears.
  auto path = writablePath(*pagePath);
  if (!path) return toErrorCallback(std::move(reply), kInvalidArgument);
  std::weak_ptr<PGNativeObj> weak = std::static_pointer_cast<PGNativeObj>(shared_from_this());
  SLXCore::runInBackgroud([weak, bitmap, target = *path, overwrite, format, quality, hasClip, clip,
                           held = std::move(reply)]() mutable {
    Json meta = Json::object();
    const long code = bitmap->saveToFile(target, overwrite, format, quality, hasClip, clip, meta);
    SLXCore::runInMainThread([weak, code, meta, held = std::move(held)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      if (code == 0) {
        self->toSucessCallback_withJSON(std::move(held), meta);
      } else {
        self->toErrorCallback(std::move(held), code);
      }
    });
  });
}

void PGNativeObj::captureWebview(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  if (!command || !app) return;
  auto reply = command->takeCallback();
  auto id = command->textAt(0);
  auto bitmap = id ? bitmapById(*id) : nullptr;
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
  const bool check =
      options.is_object() && Param::getBoolValue(options.value("check", Json()), false);
  if (!check) {
    if (!bitmap->setImgObj(image)) return refuseCapture(std::move(reply));
    return toSucessCallback(std::move(reply), 0L);
  }
  std::weak_ptr<PGNativeObj> weak = std::static_pointer_cast<PGNativeObj>(shared_from_this());
  SLXCore::runInBackgroud([weak, bitmap, image, held = std::move(reply)]() mutable {
    const bool blank = UIImageSLX::checkImageIsPureWhite(*image);
    SLXCore::runInMainThread([weak, bitmap, image, blank, held = std::move(held)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      if (blank) return self->toErrorCallback(std::move(held), kNoBitmap);
      if (!bitmap->setImgObj(image)) return self->refuseCapture(std::move(held));
      self->toSucessCallback(std::move(held), 0L);
    });
  });
}

void PGNativeObj::refuseCapture(omvi::core::PageCallback reply) {
  toErrorCallback(std::move(reply), kConversionFailed,
                  QNLocalizable::devLocalizedStringForKey(PGBitmapObj::kTooLargeToKeep));
}

objc::Id PGNativeObj::toBase64Data(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  auto bitmap = id ? bitmapById(*id) : nullptr;
  if (!bitmap) return nullptr;
  auto text = bitmap->toBase64Data();
  return answer(text ? resultWithString(*text) : resultWithNull());
}

objc::Id PGNativeObj::getItems(const std::shared_ptr<PGMethod>&) {
  Json items = Json::array();
  for (const auto& bitmap : bitmapObjs_) {
    if (auto json = bitmap->toJSON()) items.push_back(*json);
  }
  return answer(resultWithArray(items));
}

objc::Id PGNativeObj::getBitmapById(const std::shared_ptr<PGMethod>& command) {
  auto id = command->textAt(0);
  if (id) {
    for (const auto& bitmap : bitmapObjs_) {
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
  if (!bitmap && (!value || value->empty())) return nullptr;
  auto view =
      createNativeView(PGNativeView::genUUID(), std::nullopt, Json(), Json(), Json(), Json());
  if (!view) return nullptr;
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
  if (!bottom) {
    return toErrorCallback(command->takeCallback(), kInvalidArgument,
                           "Operation failed: the bottom view could not be made");
  }
  auto options = PGNVAnimationOptions::optionsWithJSON(command->getArgumentAtIndex(0));
  std::shared_ptr<PGNativeView> top;
  if (options->type == PGNVAnimationOptions::PopIn ||
      options->type == PGNVAnimationOptions::PopOut) {
    top = genViewWithJSON(command->getArgumentAtIndex(2));
    if (!top) {
      options->type = options->type == PGNVAnimationOptions::PopIn
                          ? PGNVAnimationOptions::SlideInRight
                          : PGNVAnimationOptions::SlideOutRight;
    }
  }
  auto inSuperview = [](const std::shared_ptr<PGNativeView>& v) {
    return v && v->view()->rawSuperview() != nullptr;
  };
  const bool topHidden = top && top->view()->isHidden();
  const bool bottomHidden = bottom->view()->isHidden();
  const bool topInSuperview = inSuperview(top);
  const bool bottomInSuperview = inSuperview(bottom);
  auto window = app->appWindow();
  if (topInSuperview && !bottomInSuperview) {
    window->showNView(bottom, top);
  } else {
    window->showNView(bottom);
  }
  if (top) window->showNView(top);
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
  NVAnimations_.push_back(std::move(animation));
}

void PGNativeObj::undoAnimations() {
  auto animations = std::move(NVAnimations_);
  NVAnimations_.clear();
  for (const auto& animation : animations) animation->clearAnimation();
}

void PGNativeObj::clearAnimation(const std::shared_ptr<PGMethod>&) { undoAnimations(); }
