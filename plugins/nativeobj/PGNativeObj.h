#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/MoveOnlyFunction.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/objc/Object.h"
#include "runtime/core/PGPlugin.h"

class PGBitmapObj;
class PGMethod;
class PGNativeView;
class PGNVAnimation;
namespace ui {
class Image;
}

// The "NativeObj" feature: native views over or inside the page's windows, made, styled,
// shown, hidden and closed by the page, drawn into (images, rectangles, plain and rich text,
// input fields) under drawing ids, and heard for clicks. The views live in the app window and
// outlive the plug-in; each has this plug-in as its context, so its events and drags come
// here. It also keeps the page's bitmaps (loaded, saved, captured, drawn) and runs two-view
// transitions it can undo. Main thread.
class PGNativeObj : public PGPlugin {
 public:
  ~PGNativeObj() override;
  static void registerClass();

  void View(const std::shared_ptr<PGMethod>& command);
  void crateSubNViews(const std::shared_ptr<PGMethod>& command);
  void updateSubNViews(const std::shared_ptr<PGMethod>& command);
  void Navigationbar(const std::shared_ptr<PGMethod>& command);
  void show(const std::shared_ptr<PGMethod>& command);
  void hide(const std::shared_ptr<PGMethod>& command);
  void setStyle(const std::shared_ptr<PGMethod>& command);
  objc::Id isVisible(const std::shared_ptr<PGMethod>& command);
  objc::Id getViewById(const std::shared_ptr<PGMethod>& command);
  void view_close(const std::shared_ptr<PGMethod>& command);
  void addEventListener(const std::shared_ptr<PGMethod>& command);
  void setEventListener(const std::shared_ptr<PGMethod>& command);
  void interceptTouchEvent(const std::shared_ptr<PGMethod>& command);
  void setTouchEventRect(const std::shared_ptr<PGMethod>& command);
  void updateFromHtml(const std::shared_ptr<PGMethod>& command);
  objc::Id currentImageIndex(const std::shared_ptr<PGMethod>& command);
  // Image sliders (view type "ImageSlider"): replace or append images.
  void setImages(const std::shared_ptr<PGMethod>& command);
  void addImages(const std::shared_ptr<PGMethod>& command);

  void view_draw(const std::shared_ptr<PGMethod>& command);
  void drawText(const std::shared_ptr<PGMethod>& command);
  void drawRichText(const std::shared_ptr<PGMethod>& command);
  void view_drawRect(const std::shared_ptr<PGMethod>& command);
  void drawInput(const std::shared_ptr<PGMethod>& command);
  void drawBitmap(const std::shared_ptr<PGMethod>& command);
  void view_clearRect(const std::shared_ptr<PGMethod>& command);
  void view_reset(const std::shared_ptr<PGMethod>& command);
  void view_restore(const std::shared_ptr<PGMethod>& command);
  objc::Id getInputFocusById(const std::shared_ptr<PGMethod>& command);
  void setInputFocusById(const std::shared_ptr<PGMethod>& command);
  objc::Id getInputValueById(const std::shared_ptr<PGMethod>& command);
  void view_animate(const std::shared_ptr<PGMethod>& command);

  // ---- bitmaps
  void Bitmap(const std::shared_ptr<PGMethod>& command);
  void bitmapRecycle(const std::shared_ptr<PGMethod>& command);
  void clear(const std::shared_ptr<PGMethod>& command);
  void load(const std::shared_ptr<PGMethod>& command);
  void loadBase64Data(const std::shared_ptr<PGMethod>& command);
  void save(const std::shared_ptr<PGMethod>& command);
  void captureWebview(const std::shared_ptr<PGMethod>& command);
  objc::Id toBase64Data(const std::shared_ptr<PGMethod>& command);
  objc::Id getItems(const std::shared_ptr<PGMethod>& command);
  objc::Id getBitmapById(const std::shared_ptr<PGMethod>& command);
  // The first bitmap whose id matches ignoring case; nullptr when none.
  std::shared_ptr<PGBitmapObj> bitmapById(const std::string& uuid) const;

  // ---- transitions
  void startAnimation(const std::shared_ptr<PGMethod>& command);
  void clearAnimation(const std::shared_ptr<PGMethod>& command);
  // An existing view ("viewId": native id, then page id), or a new one showing a bitmap
  // ("uuid") and a text ("texts": {"value", "textStyles", "textRect"}); nullptr otherwise.
  std::shared_ptr<PGNativeView> genViewWithJSON(const Json& description);
  // Undoes every transition started here, in order, and forgets them.
  void undoAnimations();

  // For other code: views by native id and by page id; nullptr when none.
  std::shared_ptr<PGNativeView> nativeViewById(const std::string& nativeId) const;
  std::shared_ptr<PGNativeView> nativeViewByJSId(const std::string& jsId) const;
  // A drag's action on a native view: 2 shows, 3 hides, 4 closes; others are ignored.
  void dragView(const objc::Id& view, int action);

  // Makes a view in the app window with this plug-in as context and draws `items` into it.
  std::shared_ptr<PGNativeView> createNativeView(const std::string& nativeId,
                                                 const std::optional<std::string>& jsId,
                                                 const Json& styles, const Json& items,
                                                 const Json& viewType, const Json& options);
  // {"_A": id}, or {} without one.
  static Json optionsWithJSexecWebviewId(const std::optional<std::string>& webviewId);
  void drawItems(const Json& items, const std::shared_ptr<PGNativeView>& view, const Json& options);

  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  // Every operation shows, changes or reads views: called from the page's script thread, it
  // runs on the main thread.
  bool runsOnMainThread(const std::string&) const override { return true; }
  // Codes 9-13 are the bitmaps'; the rest are the runtime's.
  std::string errorMsgWithCode(long code) override;

 private:
  std::shared_ptr<PGNativeView> viewAt(const std::shared_ptr<PGMethod>& command,
                                       std::size_t index) const;
  void setNativeViewStyle(const std::shared_ptr<PGNativeView>& view, const Json& styles);
  void drawTextInto(const std::shared_ptr<PGNativeView>& view, const std::string& text, bool rich,
                    const Json& rect, const Json& styles, const std::optional<std::string>& drawID);
  // `picture` is what a path source was decoded to; a bitmap source is read here.
  void drawBitmapInto(const std::shared_ptr<PGNativeView>& view, const Json& source,
                      std::shared_ptr<ui::Image> picture, const Json& sprite, const Json& position,
                      const std::optional<std::string>& drawID);
  void drawItemsWith(const Json& items, const std::shared_ptr<PGNativeView>& view,
                     const Json& options,
                     const std::vector<std::shared_ptr<ui::Image>>& pictureOfItem);
  void drawTextCommand(const std::shared_ptr<PGMethod>& command, bool rich);
  void setSliderImages(const std::shared_ptr<PGMethod>& command, bool append);
  std::string baseURL() const;
  // A picture file a page names (else its high-resolution variant for the screen's scale),
  // opened for reading now: later work reads this file, whatever is renamed meanwhile. `scale`
  // is the one its name carries ("@2x").
  struct PictureFile {
    std::shared_ptr<const ns::FileDescriptor> file;
    double scale = 1;
  };
  ns::Result<PictureFile> openPicture(const std::string& pagePath) const;
  // Calls `draw` on the main thread once `pictures` are decoded off it (as bitmaps keep them:
  // reduced, upright, counted in BitmapMemory while drawn; nullptr for a file that is none),
  // after every draw and load queued before it; at once when nothing is queued or decoded.
  using Draw = base::MoveOnlyFunction<void(PGNativeObj&, std::vector<std::shared_ptr<ui::Image>>)>;
  void drawWhenDecoded(std::vector<PictureFile> pictures, Draw draw);
  // The error for a path that found no file: -1 for a refusal, else -4 with the system's cause.
  void answerPathError(omvi::core::PageCallback reply, const ns::Error& error);

  // 0 as success, another code as the error, with the developer text `reason` when given.
  void answerBitmapCode(omvi::core::PageCallback reply, long code, const char* reason);
  // A capture the bitmaps' memory cannot take.
  void refuseCapture(omvi::core::PageCallback reply);

  std::vector<std::shared_ptr<PGBitmapObj>> bitmapObjs_;
  std::vector<std::shared_ptr<PGNVAnimation>> NVAnimations_;
  // Draws and loads queued off the main thread and not yet done: later draws queue behind them.
  int pendingDraws_ = 0;
};
