/*
 * Implements the page methods of the PGNativeObj plug-in for native views. It creates views and
 * navigation bars in the app window; shows, hides, closes and styles them; routes events and input
 * focus; and draws items (images, rects, text, inputs) into them. Commands read their arguments by
 * index from a PGMethod, and most view operations take the view's native id at index 1. Drawing
 * keeps its order through `drawWhenDecoded`: image files named by path are opened first, then
 * decoded on the serial background queue, and every draw issued while a decode is pending queues
 * behind it. `registerClass` binds the selector names to these members.
 */
#include "plugins/nativeobj/PGNativeObj.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/String.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/View.h"
#include "plugins/nativeobj/BitmapCodec.h"
#include "plugins/nativeobj/BitmapMemory.h"
#include "plugins/nativeobj/NativeObjArguments.h"
#include "plugins/nativeobj/PGBitmapObj.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/H5CoreTool.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SplitReply.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/PGNativeImageSliderView.h"

using namespace nativeobj_arguments;

namespace {

constexpr const char* kNoViewMessage = "Operation failed: no view has the id";

}  // namespace

std::string PGNativeObj::baseURL() const {
  auto frame = JSFrameContext();
  // The base URL is empty when there is no JS frame context.
  return frame ? frame->baseURL() : std::string();
}

std::shared_ptr<PGNativeView> PGNativeObj::nativeViewById(const std::string& nativeId) const {
  auto app = appContext();
  // Returns null when there is no app context.
  return app ? app->appWindow()->getNativeViewById(nativeId) : nullptr;
}

std::shared_ptr<PGNativeView> PGNativeObj::nativeViewByJSId(const std::string& jsId) const {
  auto app = appContext();
  return app ? app->appWindow()->getNativeViewByJSId(jsId) : nullptr;
}

std::shared_ptr<PGNativeView> PGNativeObj::viewAt(const std::shared_ptr<PGMethod>& command,
                                                  std::size_t index) const {
  // A missing or non-text argument gives null.
  auto id = command->textAt(index);
  return id ? nativeViewById(*id) : nullptr;
}

Json PGNativeObj::optionsWithJSexecWebviewId(const std::optional<std::string>& webviewId) {
  // The webview id travels under "_A"; `drawItemsWith` reads it back as an input's "wid". Without
  // an id the options are an empty object.
  return webviewId ? Json{{"_A", *webviewId}} : Json::object();
}

std::shared_ptr<PGNativeView> PGNativeObj::createNativeView(const std::string& nativeId,
                                                            const std::optional<std::string>& jsId,
                                                            const Json& styles, const Json& items,
                                                            const Json& viewType,
                                                            const Json& options) {
  auto app = appContext();
  if (!app) return nullptr;
  Json viewStyles = styles;
  std::optional<std::string> type;
  // A typed view always gets an object of styles carrying the page's base URL; an untyped view
  // gets the styles as passed.
  if (viewType.is_string()) {
    type = viewType.get<std::string>();
    if (!viewStyles.is_object()) viewStyles = Json::object();
    viewStyles[g_slx_string_baseURL] = baseURL();
  }
  auto view = app->appWindow()->createNativeViewById(nativeId, jsId, viewStyles, type);
  view->setJsContext(std::dynamic_pointer_cast<PGPlugin>(shared_from_this()));
  view->setContext(JSFrameContext());
  // Items are drawn only when they form an array.
  if (items.is_array()) drawItems(items, view, options);
  return view;
}

void PGNativeObj::View(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  // The arguments are: 0 JS id, 1 native id (a generated UUID when absent), 2 styles, 3 items, 4
  // type.
  auto nativeId = command->textAt(1).value_or(PGNativeView::genUUID());
  createNativeView(nativeId, command->textAt(0), command->objectAt(2),
                   command->getArgumentAtIndex(3), command->getArgumentAtIndex(4),
                   optionsWithJSexecWebviewId(command->htmlID()));
}

void PGNativeObj::crateSubNViews(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  if (!command || !app) return;
  // Each argument is one view description; anything that is not an object is skipped.
  for (const Json& description : command->arguments()) {
    if (!description.is_object()) continue;
    auto jsId = Param::getStringValueInDict(description, g_slx_string_id);
    auto nativeId = Param::getStringValueInDict(description, g_slx_string_uuid)
                        .value_or(PGNativeView::genUUID());
    auto frame = app->appWindow()->getFrameByID(command->htmlID());
    std::string execWebview = command->htmlID();
    // Callbacks go to the opener of the calling frame when it has one, otherwise to the calling
    // frame itself.
    if (frame && frame->opener()) execWebview = *frame->opener();
    auto view = createNativeView(
        nativeId, jsId,
        omvi::core::Argument::object(description.value(g_slx_string_styles, Json())),
        description.value("tags", Json()), description.value(g_slx_string_type, Json()),
        optionsWithJSexecWebviewId(execWebview));
    if (!view) continue;
    // Each created view gets feature mask 2. It is appended to the calling frame when that frame
    // exists.
    view->addFeatureMask(2);
    if (frame) frame->appendNView(view, nativeId);
  }
}

void PGNativeObj::updateSubNViews(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  for (const Json& description : command->arguments()) {
    if (!description.is_object()) continue;
    auto jsId = Param::getStringValueInDict(description, g_slx_string_id);
    // Views are found by JS id. Their styles are set first, and then their tags are drawn.
    auto view = jsId ? nativeViewByJSId(*jsId) : nullptr;
    if (!view) continue;
    setNativeViewStyle(view, description.value(g_slx_string_styles, Json()));
    drawItems(description.value("tags", Json()), view,
              optionsWithJSexecWebviewId(command->htmlID()));
  }
}

void PGNativeObj::Navigationbar(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  // The arguments are: 0 JS id, 1 native id, 2 styles, 3 frame id. Without the frame id, nothing
  // is done.
  auto frameId = command->textAt(3);
  if (!app || !frameId) return;
  const Json styles = command->objectAt(2);
  auto nativeId = command->textAt(1).value_or(PGNativeView::genUUID());
  // An existing navigation bar with this native id only takes the new options; its tags are not
  // redrawn. A view of that id that is not a navigation bar does not count as existing.
  if (auto existing = std::dynamic_pointer_cast<PGNativeNavigationbar>(nativeViewById(nativeId))) {
    existing->setOptions(styles);
    return;
  }
  auto bar = app->appWindow()->createNavigationbarById(
      nativeId, styles, *frameId, std::dynamic_pointer_cast<PGPlugin>(shared_from_this()));
  if (auto jsId = command->textAt(0)) bar->setJsId(*jsId);
  auto frame = app->appWindow()->getFrameByID(*frameId);
  // Tags are drawn only when `styles.tags` is an array.
  if (styles.is_object() && styles.contains("tags") && styles["tags"].is_array()) {
    std::string execWebview = command->htmlID();
    if (frame && frame->opener()) execWebview = *frame->opener();
    drawItems(styles["tags"], bar, optionsWithJSexecWebviewId(execWebview));
  }
  // The bar is appended to its frame and laid out there only when the frame is found.
  if (frame) {
    frame->appendNView(bar, nativeId);
    frame->layoutNView(bar);
  }
}

void PGNativeObj::show(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  // This does nothing when the view or the app is missing; the same holds for `hide` and
  // `view_close`.
  if (auto view = viewAt(command, 1); view && app) app->appWindow()->showNView(view);
}

void PGNativeObj::hide(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  if (auto view = viewAt(command, 1); view && app) app->appWindow()->hiddenNView(view);
}

void PGNativeObj::view_close(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  if (auto view = viewAt(command, 1); view && app) app->appWindow()->closeNView(view);
}

void PGNativeObj::setNativeViewStyle(const std::shared_ptr<PGNativeView>& view,
                                     const Json& styles) {
  auto app = appContext();
  if (!view || !styles.is_object() || !app) return;
  view->setOptions(styles);
  // The relayout follows `belongTo()`: 3 with a parent id lays the view out in that frame, 2 in
  // the window. Any other value only stores the options.
  if (view->belongTo() == 3 && view->parent()) {
    if (auto frame = app->appWindow()->getFrameByID(*view->parent())) frame->layoutNView(view);
  } else if (view->belongTo() == 2) {
    app->appWindow()->layoutNView(view);
  }
}

void PGNativeObj::setStyle(const std::shared_ptr<PGMethod>& command) {
  setNativeViewStyle(viewAt(command, 1), command->getArgumentAtIndex(2));
}

objc::Id PGNativeObj::isVisible(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  if (!view) return answer(resultWithNull());
  // True only when the view is in a superview and is not hidden itself; ancestors are not checked.
  return answer(resultWithBool(view->view()->rawSuperview() && !view->view()->isHidden()));
}

objc::Id PGNativeObj::getViewById(const std::shared_ptr<PGMethod>& command) {
  // The view is looked up by JS id at index 0, not by native id at index 1.
  auto jsId = command->textAt(0);
  auto view = jsId ? nativeViewByJSId(*jsId) : nullptr;
  if (!view) return answer(resultWithNull());
  return answer(resultWithJSON(Json{{"id", view->jsId()},
                                    {"uuid", view->nativeId()},
                                    {"type", view->identity()},
                                    {"styles", view->options()}}));
}

void PGNativeObj::addEventListener(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  auto event = command->textAt(2);
  auto callback = command->textAt(3);
  // The view, the event name and the callback id (index 3, as `callbackArgumentIndex` lists) must
  // all be present.
  if (view && event && callback) view->addEvent(*event, *callback, command->htmlID());
}

void PGNativeObj::setEventListener(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  auto event = command->textAt(2);
  auto callback = command->textAt(3);
  if (view && event && callback) view->setEvent(*event, *callback, command->htmlID());
}

void PGNativeObj::interceptTouchEvent(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) {
    // Interception defaults to true.
    view->interceptTouchEvent(Param::getBoolValue(command->getArgumentAtIndex(2), true));
  }
}

void PGNativeObj::setTouchEventRect(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) view->setTouchEventRect(command->getArgumentAtIndex(2));
}

void PGNativeObj::updateFromHtml(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) view->updateFromHtml(command->getArgumentAtIndex(2));
}

objc::Id PGNativeObj::currentImageIndex(const std::shared_ptr<PGMethod>& command) {
  auto slider = std::dynamic_pointer_cast<PGNativeImageSliderView>(viewAt(command, 1));
  // A view that is not an image slider answers null.
  if (!slider) return answer(resultWithNull());
  return answer(resultWithInt(slider->currentImageIndex()));
}

void PGNativeObj::setSliderImages(const std::shared_ptr<PGMethod>& command, bool append) {
  auto slider = std::dynamic_pointer_cast<PGNativeImageSliderView>(viewAt(command, 1));
  const Json images = command->getArgumentAtIndex(2);
  // Images must form an array; `append` decides between adding to the slider's images and
  // replacing them.
  if (slider && images.is_array()) slider->setContentImages(images, baseURL(), append);
}

void PGNativeObj::setImages(const std::shared_ptr<PGMethod>& command) {
  setSliderImages(command, false);
}

void PGNativeObj::addImages(const std::shared_ptr<PGMethod>& command) {
  setSliderImages(command, true);
}

// ---- drawing

void PGNativeObj::drawItems(const Json& items, const std::shared_ptr<PGNativeView>& view,
                            const Json& options) {
  if (!items.is_array() || !view) return;
  // Pictures named by path are opened now and decoded off the main thread; the items are then
  // drawn in their order.
  std::vector<PictureFile> pictures;
  // Maps each item to its slot in `pictures`, or -1. For example, items [rect, img "a.png", img
  // {__id__}, img "b.png"] give [-1, 0, -1, 1] when both files open.
  std::vector<std::ptrdiff_t> pictureIndex(items.size(), -1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    if (!item.is_object()) continue;
    auto kind = Param::getStringValueInDict(item, g_slx_string_tag);
    // An item without a tag counts as an image, as `drawItemsWith` also treats it.
    if (kind && lowered(*kind) != "img") continue;
    auto source = Param::getStringValue(item.value(g_slx_string_src, Json()));
    // Only path text is opened; a bitmap object given as source is resolved later in
    // `drawBitmapInto`.
    if (!source || source->empty() || !PTPathUtil::isPathText(*source)) continue;
    if (auto picture = openPicture(*source)) {
      pictureIndex[i] = static_cast<std::ptrdiff_t>(pictures.size());
      pictures.push_back(std::move(*picture));
    }
  }
  drawWhenDecoded(std::move(pictures),
                  [items, view, options, pictureIndex](
                      PGNativeObj& self, std::vector<std::shared_ptr<ui::Image>> decoded) {
                    // `decoded` holds one entry per picture, in order. An entry is null where the
                    // decode failed or the account refused the image.
                    std::vector<std::shared_ptr<ui::Image>> pictureOfItem(items.size());
                    for (std::size_t i = 0; i < items.size(); ++i) {
                      if (pictureIndex[i] >= 0)
                        pictureOfItem[i] = decoded[static_cast<std::size_t>(pictureIndex[i])];
                    }
                    self.drawItemsWith(items, view, options, pictureOfItem);
                  });
}

void PGNativeObj::drawWhenDecoded(std::vector<PictureFile> pictures, Draw draw) {
  // A draw runs at once only when there is nothing to decode and nothing pending. Otherwise it
  // queues, so a rect drawn right after a bitmap still lands after it. `pendingDraws_` is
  // decremented only inside a main-thread task.
  if (pictures.empty() && pendingDraws_ == 0) return draw(*this, {});
  ++pendingDraws_;
  // The background queue is serial: what was queued before is drawn before.
  std::weak_ptr<PGNativeObj> weak = std::static_pointer_cast<PGNativeObj>(shared_from_this());
  SLXCore::runInBackgroud([weak, pictures = std::move(pictures), draw = std::move(draw)]() mutable {
    std::vector<std::shared_ptr<ui::Image>> images;
    images.reserve(pictures.size());
    for (const auto& picture : pictures) {
      auto loaded = bitmap_codec::readImageFile(picture.file->procPath(), picture.scale);
      // `counted` gives each picture its own share, released when the view lets it go. A picture
      // that does not fit becomes null and is drawn as such.
      images.push_back(BitmapMemory::counted(std::move(loaded.image)));
    }
    SLXCore::runInMainThread([weak, images = std::move(images), draw = std::move(draw)]() mutable {
      auto self = weak.lock();
      // Once the plug-in is gone, the draw is dropped.
      if (!self) return;
      --self->pendingDraws_;
      draw(*self, std::move(images));
    });
  });
}

void PGNativeObj::drawItemsWith(const Json& items, const std::shared_ptr<PGNativeView>& view,
                                const Json& options,
                                const std::vector<std::shared_ptr<ui::Image>>& pictureOfItem) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    if (!item.is_object()) continue;
    auto kind = Param::getStringValueInDict(item, g_slx_string_tag);
    auto drawID = Param::getStringValueInDict(item, g_slx_string_id);
    const Json position = item.value(g_slx_string_position, Json());
    // A missing tag means an image. Tags other than those handled below are ignored.
    const std::string tag = kind ? lowered(*kind) : "img";
    if (tag == "img") {
      drawBitmapInto(view, item.value(g_slx_string_src, Json()), pictureOfItem[i],
                     item.value("sprite", Json()), position, drawID);
    } else if (tag == "rect") {
      // The fill is the "rectStyles" object, or else the color text, with "#FFFFFF" by default.
      Json fill = item.value("rectStyles", Json());
      if (!fill.is_object()) {
        fill = Param::getStringValueInDict(item, g_slx_string_color, "#FFFFFF");
      }
      view->drawRect(position, fill, drawID);
    } else if (tag == "font" || tag == "richtext") {
      drawTextInto(view, Param::getStringValueInDict(item, g_slx_string_text, ""),
                   tag == "richtext", position, item.value("textStyles", Json()), drawID);
    } else if (tag == "input") {
      Json styles = item.value("inputStyles", Json());
      if (!styles.is_object()) styles = Json::object();
      // The input learns its webview from the options' "_A".
      if (options.is_object() && options.contains("_A")) styles["wid"] = options["_A"];
      view->newInputControl(position, styles, drawID);
    }
  }
}

void PGNativeObj::drawTextInto(const std::shared_ptr<PGNativeView>& view, const std::string& text,
                               bool rich, const Json& rect, const Json& styles,
                               const std::optional<std::string>& drawID) {
  Json textStyles = styles.is_object() ? styles : Json::object();
  if (auto fontSrc = Param::getStringValueInDict(textStyles, g_slx_string_fontSrc)) {
    // A path is resolved for reading against the page's base URL, following a final link and
    // failing on missing folders. Non-path text becomes an EINVAL error, so no font is used.
    auto place =
        PTPathUtil::isPathText(*fontSrc)
            ? PTPathUtil::pagePlace(*fontSrc, PTPathUtil::Access::kRead, appContext(),
                                    ns::LastLink::kFollow, ns::MissingFolders::kFail, baseURL())
            : ns::Result<ns::RootedPlace>(ns::posixError(EINVAL));
    if (place) {
      // A font file is registered once per process; later texts take its name from the store.
      const std::string key = place->displayPath();
      std::optional<std::string> family;
      const Json cached = SLXCore::getItemForKey(key);
      if (cached.is_object() && cached.contains("name") && cached["name"].is_string()) {
        family = cached["name"].get<std::string>();
      } else if (auto opened = ns::openPlace(*place, O_RDONLY | O_NONBLOCK)) {
        // The font system reads the file by this descriptor for the rest of the process.
        static std::vector<ns::FileDescriptor> fontFiles;
        // On a failed load nothing is stored, and the descriptor closes when `opened` leaves
        // scope.
        if ((family = H5CoreTool::dynamicLoadFont(opened->procPath()))) {
          SLXCore::setItem(H5CoreTool::dynamicLoadFontMeta(opened->procPath()), key);
          fontFiles.push_back(std::move(*opened));
        }
      }
      if (family) textStyles[g_slx_string_family] = *family;
    }
  }
  view->drawText(text, rich, rect.is_object() ? rect : Json(), textStyles, drawID);
}

void PGNativeObj::drawBitmapInto(const std::shared_ptr<PGNativeView>& view, const Json& source,
                                 std::shared_ptr<ui::Image> picture, const Json& sprite,
                                 const Json& position, const std::optional<std::string>& drawID) {
  std::shared_ptr<ui::Image> image = std::move(picture);
  // A string source uses the decoded picture, which may be null. Any other source is looked up by
  // "__id__". A bitmap found that way supplies its image, which may reload from its file. The
  // image is drawn even when null.
  if (!source.is_string()) {
    auto id = Param::getStringValueInDict(source, "__id__");
    if (auto bitmap = id ? bitmapById(*id) : nullptr) image = bitmap->imgObj();
  }
  view->drawImage(image, sprite, position, drawID);
}

void PGNativeObj::view_draw(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) {
    drawItems(command->getArgumentAtIndex(2), view, optionsWithJSexecWebviewId(command->htmlID()));
  }
}

void PGNativeObj::drawTextCommand(const std::shared_ptr<PGMethod>& command, bool rich) {
  auto view = viewAt(command, 1);
  if (!view) return;
  // The arguments are: 1 view, 2 text, 3 rect, 4 styles, 5 draw id (read only when six or more
  // arguments are given). "wid" is added only when the styles are already an object.
  Json styles = command->getArgumentAtIndex(4);
  if (styles.is_object()) styles["wid"] = command->htmlID();
  std::optional<std::string> drawID;
  if (command->arguments().size() >= 6) drawID = command->textAt(5);
  // There is nothing to decode, but the draw is queued so it keeps its order behind pending image
  // draws.
  drawWhenDecoded({}, [view, text = command->textAt(2).value_or(""), rich,
                       rect = command->getArgumentAtIndex(3), styles,
                       drawID](PGNativeObj& self, std::vector<std::shared_ptr<ui::Image>>) {
    self.drawTextInto(view, text, rich, rect, styles, drawID);
  });
}

void PGNativeObj::drawText(const std::shared_ptr<PGMethod>& command) {
  drawTextCommand(command, false);
}

void PGNativeObj::drawRichText(const std::shared_ptr<PGMethod>& command) {
  drawTextCommand(command, true);
}

void PGNativeObj::view_drawRect(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  if (!view) return;
  std::optional<std::string> drawID;
  // The arguments are: 2 fill, 3 rect, 4 draw id.
  if (command->arguments().size() >= 5) drawID = command->textAt(4);
  drawWhenDecoded(
      {}, [view, rect = command->getArgumentAtIndex(3), fill = command->getArgumentAtIndex(2),
           drawID](PGNativeObj&, std::vector<std::shared_ptr<ui::Image>>) {
        view->drawRect(rect, fill, drawID);
      });
}

void PGNativeObj::drawInput(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  if (!view) return;
  Json styles = command->getArgumentAtIndex(3);
  // Unlike the text draws, the styles here become an object when they are not one, so "wid" is
  // always set.
  if (!styles.is_object()) styles = Json::object();
  styles["wid"] = command->htmlID();
  std::optional<std::string> drawID;
  if (command->arguments().size() >= 5) drawID = command->textAt(4);
  drawWhenDecoded({}, [view, rect = command->getArgumentAtIndex(2), styles, drawID](
                          PGNativeObj&, std::vector<std::shared_ptr<ui::Image>>) {
    view->newInputControl(rect, styles, drawID);
  });
}

void PGNativeObj::drawBitmap(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  if (!view) return;
  std::optional<std::string> drawID;
  if (command->arguments().size() >= 6) drawID = command->textAt(5);
  const Json source = command->getArgumentAtIndex(2);
  std::vector<PictureFile> pictures;
  // `decoded` stays empty when the source is not an openable path, and a null picture is then
  // passed on.
  if (auto path = Param::getStringValue(source);
      path && !path->empty() && PTPathUtil::isPathText(*path)) {
    if (auto picture = openPicture(*path)) pictures.push_back(std::move(*picture));
  }
  drawWhenDecoded(std::move(pictures),
                  [view, source, sprite = command->getArgumentAtIndex(3),
                   position = command->getArgumentAtIndex(4),
                   drawID](PGNativeObj& self, std::vector<std::shared_ptr<ui::Image>> decoded) {
                    self.drawBitmapInto(view, source, decoded.empty() ? nullptr : decoded[0],
                                        sprite, position, drawID);
                  });
}

void PGNativeObj::view_clearRect(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) {
    // The draw id at index 3 is read whatever the argument count.
    drawWhenDecoded({}, [view, rect = command->getArgumentAtIndex(2), drawID = command->textAt(3)](
                            PGNativeObj&, std::vector<std::shared_ptr<ui::Image>>) {
      view->clearRect(rect, drawID);
    });
  }
}

void PGNativeObj::view_reset(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) {
    // Reset and restore queue as well, so they do not overtake pending image draws.
    drawWhenDecoded(
        {}, [view](PGNativeObj&, std::vector<std::shared_ptr<ui::Image>>) { view->resetDraw(); });
  }
}

void PGNativeObj::view_restore(const std::shared_ptr<PGMethod>& command) {
  if (auto view = viewAt(command, 1)) {
    drawWhenDecoded(
        {}, [view](PGNativeObj&, std::vector<std::shared_ptr<ui::Image>>) { view->restore(); });
  }
}

objc::Id PGNativeObj::getInputFocusById(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  auto drawID = command->textAt(2);
  auto input = view && drawID
                   ? std::dynamic_pointer_cast<PGNVInputControl>(view->getDrawByID(*drawID))
                   : nullptr;
  // Returns false when the view, the draw id or the input is missing, or when the draw is not an
  // input.
  return answer(resultWithBool(input && input->hasFocus()));
}

void PGNativeObj::setInputFocusById(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  auto drawID = command->textAt(2);
  const Json focus = command->getArgumentAtIndex(3);
  // Focus must be a number; any non-zero value focuses the input and zero unfocuses it.
  if (!view || !drawID || !focus.is_number()) return;
  if (auto input = std::dynamic_pointer_cast<PGNVInputControl>(view->getDrawByID(*drawID))) {
    input->setFocus(focus.get<double>() != 0);
  }
}

objc::Id PGNativeObj::getInputValueById(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  auto drawID = command->textAt(2);
  auto input = view && drawID
                   ? std::dynamic_pointer_cast<PGNVInputControl>(view->getDrawByID(*drawID))
                   : nullptr;
  // Returns null when there is no such input; otherwise the text of its slave view.
  if (!input) return answer(resultWithNull());
  return answer(resultWithString(input->slaveView()->text()));
}

void PGNativeObj::view_animate(const std::shared_ptr<PGMethod>& command) {
  auto view = viewAt(command, 1);
  // A missing view answers the callback with error -1.
  if (!view) return toErrorCallback(command->takeCallback(), -1, kNoViewMessage);
  std::weak_ptr<PGNativeObj> weak = std::dynamic_pointer_cast<PGNativeObj>(shared_from_this());
  view->animationWithOptins(command->getArgumentAtIndex(2),
                            [weak, held = omvi::core::SplitReply(command->takeCallback())] {
                              // Success (code 0) is reported only while the plug-in still exists.
                              if (auto self = weak.lock()) self->toSucessCallback(held.take(), 0L);
                            });
}

void PGNativeObj::dragView(const objc::Id& object, int action) {
  auto view = std::dynamic_pointer_cast<PGNativeView>(object);
  auto app = appContext();
  if (!view || !app) return;
  // Actions 2, 3 and 4 show, hide and close the view; any other action, or an object that is not a
  // native view, is ignored.
  switch (action) {
    case 2:
      app->appWindow()->showNView(view);
      break;
    case 3:
      app->appWindow()->hiddenNView(view);
      break;
    case 4:
      app->appWindow()->closeNView(view);
      break;
    default:
      break;
  }
}

std::optional<std::size_t> PGNativeObj::callbackArgumentIndex(const std::string& operation) const {
  // Gives the argument index of each operation's callback id. For example, addEventListener's is
  // 3, matching `textAt(3)` above. Other operations have none.
  if (operation == "addEventListener" || operation == "setEventListener" ||
      operation == "view_animate" || operation == "save" || operation == "startAnimation") {
    return 3;
  }
  if (operation == "load" || operation == "loadBase64Data" || operation == "captureWebview") {
    return 2;
  }
  return std::nullopt;
}

void PGNativeObj::registerClass() {
  using Self = PGNativeObj;
  // Selectors ending in a single colon receive the PGMethod. The lambda entries take their
  // arguments directly.
  objc::ClassBuilder<Self>("PGNativeObj")
      .superclass("PGPlugin")
      .method("View:", &Self::View)
      .method("crateSubNViews:", &Self::crateSubNViews)
      .method("updateSubNViews:", &Self::updateSubNViews)
      .method("Navigationbar:", &Self::Navigationbar)
      .method("show:", &Self::show)
      .method("hide:", &Self::hide)
      .method("setStyle:", &Self::setStyle)
      .method("isVisible:", &Self::isVisible)
      .method("getViewById:", &Self::getViewById)
      .method("view_close:", &Self::view_close)
      .method("addEventListener:", &Self::addEventListener)
      .method("setEventListener:", &Self::setEventListener)
      .method("interceptTouchEvent:", &Self::interceptTouchEvent)
      .method("setTouchEventRect:", &Self::setTouchEventRect)
      .method("updateFromHtml:", &Self::updateFromHtml)
      .method("currentImageIndex:", &Self::currentImageIndex)
      .method("setImages:", &Self::setImages)
      .method("addImages:", &Self::addImages)
      .method("view_draw:", &Self::view_draw)
      .method("drawText:", &Self::drawText)
      .method("drawRichText:", &Self::drawRichText)
      .method("view_drawRect:", &Self::view_drawRect)
      .method("drawInput:", &Self::drawInput)
      .method("drawBitmap:", &Self::drawBitmap)
      .method("view_clearRect:", &Self::view_clearRect)
      .method("view_reset:", &Self::view_reset)
      .method("view_restore:", &Self::view_restore)
      .method("getInputFocusById:", &Self::getInputFocusById)
      .method("setInputFocusById:", &Self::setInputFocusById)
      .method("getInputValueById:", &Self::getInputValueById)
      .method("view_animate:", &Self::view_animate)
      .method("Bitmap:", &Self::Bitmap)
      .method("bitmapRecycle:", &Self::bitmapRecycle)
      .method("clear:", &Self::clear)
      .method("load:", &Self::load)
      .method("loadBase64Data:", &Self::loadBase64Data)
      .method("save:", &Self::save)
      .method("captureWebview:", &Self::captureWebview)
      .method("toBase64Data:", &Self::toBase64Data)
      .method("getItems:", &Self::getItems)
      .method("getBitmapById:", &Self::getBitmapById)
      .method("startAnimation:", &Self::startAnimation)
      .method("clearAnimation:", &Self::clearAnimation)
      .method("__getNativeViewById:",
              [](Self& self, const std::string& id) -> objc::Id { return self.nativeViewById(id); })
      .method(
          "__getNativeViewByJSId:",
          [](Self& self, const std::string& id) -> objc::Id { return self.nativeViewByJSId(id); })
      .method("drag_view:doAction:",
              [](Self& self, const objc::Id& view, int action) { self.dragView(view, action); })
      .registerClass();
}
