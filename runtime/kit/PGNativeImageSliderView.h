#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "runtime/core/PGNativeView.h"

class SLXAppWindow;
namespace omvi::kit {
class ImageSliderPage;
}  // namespace omvi::kit

namespace ui {
class Image;
class Label;
class ScrollView;
}  // namespace ui

// Told when the user holds a finger on an image of a slider.
class QNSlidrImageItemDelegate {
 public:
  // The image shown, its source as the page gave it and the file it was read from ("" while it
  // loads or when it failed).
  virtual void longPressForIndex(long index, const std::string& url, const std::string& path) = 0;

 protected:
  ~QNSlidrImageItemDelegate() = default;
};

// A slider of images: a paging scroll view, one page per image, each page zoomable. Images come
// from app paths (read at once) or http(s) URLs (downloaded by the runtime's image loader, shown
// when they arrive). Options (initWithOptions): "images" [{"src"} or texts], "current" (index
// shown first), "loop" (the last page leads to the first and back), "indicator" (2 page numbers,
// 1 dots, 0 none), "fullscreen" (true: the slider fills whatever holds it, the app window or
// a window, and its place styles are not used; else it sits where its styles say), and the
// "baseURL" against which relative paths are read. A preview (setIsPreviewImage) closes on a
// tap. Main thread.
class PGNativeImageSliderView : public PGNativeView, public ui::ScrollViewDelegate {
 public:
  enum Indicator : int { kIndicatorNone = 0, kIndicatorDots = 1, kIndicatorNumber = 2 };
  static constexpr double kMaximumZoomScale = 3;

  // `context` is the page whose app's paths the images name (the active app's without one).
  static std::shared_ptr<PGNativeImageSliderView> initWithOptions(
      const Json& options, const std::shared_ptr<SLXCoreAppFrame>& context = nullptr);

  PGNativeImageSliderView();
  ~PGNativeImageSliderView() override;

  void setDelegate(std::weak_ptr<QNSlidrImageItemDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void setSliderBackgroundColor(const ui::Color& color);
  bool isPreviewImage() const { return previewImage_; }
  void setIsPreviewImage(bool preview) { previewImage_ = preview; }
  bool itemsCanZooming() const { return zooming_; }
  void setItemsCanZooming(bool zooming);
  bool isLoop() const { return loop_; }
  bool isFullscreen() const { return fullscreen_; }
  int indicator() const { return indicator_; }

  void setFrame(const cg::Rect& frame);
  // All of `bounds` when full screen, else the place the styles give; the pages follow.
  void layoutInBounds(const cg::Rect& bounds) override;
  // Over the app window's pages, laid out in its bounds; the app window keeps the slider until
  // it exits.
  void showInAppWindow(const std::shared_ptr<SLXAppWindow>& appWindow);
  // Replaces the images, or appends them with `appendNode`; paths are read against `baseURL`.
  void setContentImages(const Json& images, const std::string& baseURL, bool appendNode);

  std::size_t imageCount() const { return items_.size(); }
  long currentImageIndex() const { return current_; }
  void setCurrentImageIndex(long index);
  // Where image `index` was read from; "" while it loads or when it failed.
  std::string imagePath(std::size_t index) const;

  // Takes the slider off the screen and out of the app window.
  void exitBroswerMode();

  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

  // A download ended (any thread); the image goes to its item on the main thread.
  void imageArrived(std::size_t index, unsigned generation, const std::string& path);

 private:
  struct Item {
    std::string src;
    // Where its picture is read from (the page's file as reached, or the download); "" while it
    // loads, when there is none, or once it failed to decode.
    std::string file;
    // The page's file, held open from when it was named: decodes read this, not `file`.
    std::shared_ptr<const ns::FileDescriptor> opened;
    // `file`, once its picture decoded.
    std::string path;
    // Only while its page is shown or next to the one shown, and no larger than the screen.
    std::shared_ptr<ui::Image> image;
  };

  void build();
  void loadItem(std::size_t index, const std::string& baseURL);
  // Decodes the pictures of the page shown and of its neighbours, lets the others go, and hands
  // the pages what their items hold.
  void keepPicturesNearCurrent();
  void rebuildPages();
  void layout();
  void updateIndicator();
  // Index of the image a page shows.
  long indexOfPage(long page) const;
  long pageOfIndex(long index) const;
  long visiblePage() const;
  // After a loop's extra page comes to rest, the same image's own page.
  void settle();
  void longPress();

  std::weak_ptr<QNSlidrImageItemDelegate> delegate_;
  std::weak_ptr<SLXAppWindow> appWindow_;
  std::shared_ptr<ui::ScrollView> scroll_;
  std::shared_ptr<ui::Label> number_;
  std::shared_ptr<ui::View> dots_;
  std::vector<std::shared_ptr<omvi::kit::ImageSliderPage>> pages_;
  std::vector<std::shared_ptr<void>> downloads_;
  std::vector<Item> items_;
  std::string baseURL_;
  long current_ = 0;
  int indicator_ = kIndicatorDots;
  bool loop_ = false;
  bool fullscreen_ = false;
  bool previewImage_ = false;
  bool zooming_ = false;
  // Bumped when the images are replaced, so late downloads of old ones are dropped.
  unsigned generation_ = 0;
};
