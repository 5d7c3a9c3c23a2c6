#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace dispatch {
class SerialQueue;
}
namespace objc {
class Object;
}
namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

// Coach marks: a dark overlay with one cut-out around the control being explained, an arrow and
// a line of text, one tip after another. Each list of tips is shown a limited number of times per
// asking class, counted in "MZTipsGuide.plist" of the caches folder. Main thread.

// `NSObject(MZTipsGuideView)`: `asker`'s class names the count. Views become their frames grown
// by 5 points on every side.
void mz_showInView(const objc::Object& asker, const std::shared_ptr<ui::View>& view,
                   const std::vector<cg::Rect>& maskRects, const std::vector<std::string>& tips,
                   unsigned long times = 1);
void mz_showInView(const objc::Object& asker, const std::shared_ptr<ui::View>& view,
                   const std::vector<std::shared_ptr<ui::View>>& maskViews,
                   const std::vector<std::string>& tips, unsigned long times = 1);

// The counters: main key Base64 of the class name, sub key Base64 of the texts joined with ",";
// n ≥ 1 still to show n times, 0 always, negative never again.
class MZTipsGuideManager {
 public:
  // The shared manager, on the caches folder of the app's home.
  static const std::shared_ptr<MZTipsGuideManager>& manager();
  // A manager on "<caches>/MZTipsGuideManager/MZTipsGuide.plist"; reads the file.
  explicit MZTipsGuideManager(const std::filesystem::path& cachesDirectory);
  ~MZTipsGuideManager();

  Json& datas();
  const std::filesystem::path& dataPath() const { return dataPath_; }
  bool isEnable() const { return enable_; }
  void setEnable(bool enable) { enable_ = enable; }

  void writeClass(const std::string& className, const std::vector<cg::Rect>& maskRects,
                  const std::vector<std::string>& tips, unsigned long times);
  bool isValidWithClass(const std::string& className, const std::vector<cg::Rect>& maskRects,
                        const std::vector<std::string>& tips);
  void removeClass(const std::string& className, const std::vector<cg::Rect>& maskRects,
                   const std::vector<std::string>& tips);
  void removeClass(const std::string& className);

  static std::string getMainKeyWithClass(const std::string& className);
  static std::string getSubKeyWithRects(const std::vector<cg::Rect>& maskRects,
                                        const std::vector<std::string>& tips);
  void readData();
  void saveData();

 private:
  std::unique_ptr<Json> datas_;
  std::filesystem::path dataPath_;
  std::shared_ptr<dispatch::SerialQueue> serialQueue_;
  bool enable_ = true;
};

// The overlay itself, held by its parent while shown.
class MZTipsGuideView : public ui::View {
 public:
  MZTipsGuideView();

  void showInView(const std::shared_ptr<ui::View>& view, const std::vector<cg::Rect>& maskRects,
                  const std::vector<std::string>& tips);
  void showInView(const std::shared_ptr<ui::View>& view,
                  const std::vector<std::shared_ptr<ui::View>>& maskViews,
                  const std::vector<std::string>& tips);
  void show();
  void next();
  void dismiss();

  std::shared_ptr<ui::View> parentView() const { return parentView_.lock(); }
  const std::shared_ptr<ui::Button>& okBtn();
  const std::shared_ptr<ui::ImageView>& btnMaskView();
  const std::shared_ptr<ui::ImageView>& arrowView();
  const std::shared_ptr<ui::Label>& tipsLabel();
  const std::shared_ptr<ui::View>& topMaskView();
  const std::shared_ptr<ui::View>& bottomMaskView();
  const std::shared_ptr<ui::View>& leftMaskView();
  const std::shared_ptr<ui::View>& rightMaskView();
  cg::Rect maskRect() const { return maskRect_; }
  long index() const { return index_; }
  long count() const { return count_; }
  const std::string& tipsStr() const { return tipsStr_; }
  void setDidShowTips(std::function<void(long)> block) { didShowTips_ = std::move(block); }
  void setCompletion(std::function<void()> block) { completion_ = std::move(block); }

  void layoutSubviews() override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;

 private:
  std::shared_ptr<ui::View> makeMask();

  std::weak_ptr<ui::View> parentView_;
  std::shared_ptr<ui::Button> okBtn_;
  std::shared_ptr<ui::ImageView> btnMaskView_;
  std::shared_ptr<ui::ImageView> arrowView_;
  std::shared_ptr<ui::Label> tipsLabel_;
  cg::Rect maskRect_;
  std::shared_ptr<ui::View> topMaskView_, bottomMaskView_, leftMaskView_, rightMaskView_;
  long index_ = 0;
  long count_ = 0;
  std::vector<cg::Rect> rectsArr_;
  std::vector<std::string> tipsArr_;
  std::string tipsStr_;
  std::function<void(long)> didShowTips_;
  std::function<void()> completion_;
};

// The editing bundle's coach-mark images: "<name>@2x", then "<name>" in `directory` (type from
// the name, else "png"), last the app's named image.
std::shared_ptr<ui::Image> MZ_tipGuideViewBundleImageNamed(const std::string& name,
                                                           const std::string& directory = {});
// An image of the receiver's size and scale filled with `color` wherever the receiver is opaque.
std::shared_ptr<ui::Image> MZ_tipGuideViewMaskImage(const ui::Image& image, const ui::Color& color);
