#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZStickerContent.h"
#include "platform/uikit/View.h"

namespace dispatch {
class ConcurrentQueue;
}
namespace ui {
class Image;
}
class JRStickerDisplayView;
class MZStickerBar;

// Told of the sticker the user picked.
class MZStickerBarDelegate {
 public:
  virtual ~MZStickerBarDelegate() = default;
  virtual void mz_stickerBar_didSelectImage(MZStickerBar& bar,
                                            std::shared_ptr<ui::Image> image) = 0;
};

// The sticker picker the editors slide up: turns sticker groups (bundle stickers, folders,
// files, web addresses, photo-library albums) into lists on a background queue and shows them
// in a sticker display view; hands a picked sticker's picture to its delegate. What it loaded
// can be taken out (cacheResources) and given to the next bar, which then loads nothing.
// Main thread.
class MZStickerBar : public ui::View {
 public:
  // Loaded lists: one title and one list per shown group.
  struct Loaded {
    std::vector<std::string> titles;
    std::vector<std::vector<omvi::editor::StickerSource>> lists;
  };

  // A bar that loads the groups.
  static std::shared_ptr<MZStickerBar> initWithFrame_resources(
      const cg::Rect& frame, std::vector<std::shared_ptr<MZStickerContent>> resources);
  // A bar that shows what an earlier bar loaded (its cacheResources), at once.
  static std::shared_ptr<MZStickerBar> initWithFrame_cacheResources(const cg::Rect& frame,
                                                                    std::any cacheResources);
  // A bar without groups.
  static std::shared_ptr<MZStickerBar> initWithFrame(const cg::Rect& frame);

  std::shared_ptr<MZStickerBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZStickerBarDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // The display view's data; empty before the display view exists.
  std::any cacheResources() const;
  const std::vector<std::shared_ptr<MZStickerContent>>& resources() const { return resources_; }
  const std::vector<std::string>& allStickerTitles() const { return allStickerTitles_; }
  const std::vector<std::vector<omvi::editor::StickerSource>>& allStickers() const {
    return allStickers_;
  }
  std::shared_ptr<JRStickerDisplayView> stickerDisplayView() const { return display_.lock(); }
  const std::shared_ptr<dispatch::ConcurrentQueue>& concurrentQueue() const { return queue_; }

  // Whether some shown group reads the photo library.
  static bool containsAlbumData(const std::vector<std::shared_ptr<MZStickerContent>>& groups);
  // The lists of `groups`, read from the bundle, the file system and the photo library.
  static Loaded load(const std::vector<std::shared_ptr<MZStickerContent>>& groups);

  void layoutSubviews() override;

 private:
  explicit MZStickerBar(const cg::Rect& frame) : ui::View(frame) {}
  void setUp();
  void startLoading();
  void makeDisplayView();

  std::weak_ptr<MZStickerBarDelegate> delegate_;
  std::any cacheResources_;
  std::vector<std::shared_ptr<MZStickerContent>> resources_;
  std::vector<std::string> allStickerTitles_;
  std::vector<std::vector<omvi::editor::StickerSource>> allStickers_;
  std::weak_ptr<JRStickerDisplayView> display_;
  std::shared_ptr<dispatch::ConcurrentQueue> queue_;
};
