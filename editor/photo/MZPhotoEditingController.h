#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/photo/MZClipToolbar.h"
#include "editor/photo/MZEditingView.h"
#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/MZBaseEditingController.h"
#include "editor/toolkit/MZEditToolbar.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/MZTextBar.h"
#include "picker/PhotoEditing.h"
#include "platform/base/Mutex.h"
#include "platform/uikit/GestureRecognizerDelegate.h"

class MZSafeAreaMaskView;
namespace ui {
class TapGestureRecognizer;
}

namespace omvi::editor {

// Per-tool start settings of the photo editor (values: long sub-types, bool flags, or the arrays
// the keys name).
using PhotoEditOperationAttrs = std::map<std::string, std::any>;

}  // namespace omvi::editor

inline constexpr const char* MZPhotoEditDrawColorAttributeName =
    "MZPhotoEditDrawColorAttributeName";
inline constexpr const char* MZPhotoEditDrawBrushAttributeName =
    "MZPhotoEditDrawBrushAttributeName";
inline constexpr const char* MZPhotoEditTextColorAttributeName =
    "MZPhotoEditTextColorAttributeName";
inline constexpr const char* MZPhotoEditSplashAttributeName = "MZPhotoEditSplashAttributeName";
inline constexpr const char* MZPhotoEditFilterAttributeName = "MZPhotoEditFilterAttributeName";
inline constexpr const char* MZPhotoEditCropAspectRatioAttributeName =
    "MZPhotoEditCropAspectRatioAttributeName";
inline constexpr const char* MZPhotoEditCropCanRotateAttributeName =
    "MZPhotoEditCropCanRotateAttributeName";
inline constexpr const char* MZPhotoEditCropCanAspectRatioAttributeName =
    "MZPhotoEditCropCanAspectRatioAttributeName";
inline constexpr const char* MZPhotoEditStickerContentsAttributeName =
    "MZPhotoEditStickerContentsAttributeName";
inline constexpr const char* MZPhotoEditCropExtraAspectRatioAttributeName =
    "MZPhotoEditCropExtraAspectRatioAttributeName";

// The photo editor's screen: the canvas under a top bar of cancel and OK, above the tool bar of
// draw, sticker, text, mosaic, filter and crop. A full edit ends at its delegate with an
// MZPhotoEdit (nil when nothing changed); cropping to a size (the option's crop width and height
// both at least 1) ends at the picker manager's crop blocks. Main thread; the result is built on a
// global queue.
class MZPhotoEditingController : public MZBaseEditingController,
                                 public omvi::picker::PhotoEditing,
                                 public MZEditToolbarDelegate,
                                 public MZClipToolbarDelegate,
                                 public MZEditToolbarDataSource,
                                 public MZTextBarDelegate,
                                 public MZStickerBarDelegate,
                                 public JRFilterBarDelegate,
                                 public JRFilterBarDataSource,
                                 public MZPhotoEditDelegate,
                                 public MZEditingViewDelegate,
                                 public omvi::editor::EditingViewController,
                                 public ui::GestureRecognizerDelegate {
 public:
  static constexpr const char* kCropErrorDomain = "omvi.crop.error";
  static constexpr unsigned long kAllOperations = ~0ul;
  static constexpr long kTextBarTag = 32735;

  MZPhotoEditingController();
  ~MZPhotoEditingController() override;

  // The tool bar type offering the tools of `operation`.
  static unsigned long toolbarType(unsigned long operation);

  // omvi::picker::PhotoEditing.
  std::shared_ptr<ui::ViewController> viewController() override;
  std::shared_ptr<ui::Image> editImage() const override { return editImage_; }
  void setEditImage(std::shared_ptr<ui::Image> image) override {
    setEditImage(std::move(image), std::nullopt);
  }
  void setEditImage(std::shared_ptr<ui::Image> image, std::optional<std::vector<double>> durations);
  const std::optional<std::vector<double>>& durations() const { return durations_; }
  long operationType() const override { return static_cast<long>(operationType_); }
  void setOperationType(long type) override { operationType_ = static_cast<unsigned long>(type); }
  std::shared_ptr<PGBaseOption> option() const override { return option_; }
  void setOption(std::shared_ptr<PGBaseOption> option) override { option_ = std::move(option); }
  void setDelegate(std::weak_ptr<MZPhotoEditingControllerDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<MZPhotoEditingControllerDelegate> delegate() const { return delegate_.lock(); }
  double naviHeight() const { return naviHeight_; }
  void setNaviHeight(double height) override { naviHeight_ = height; }

  unsigned long defaultOperationType() const { return defaultOperationType_; }
  void setDefaultOperationType(unsigned long type) {
    defaultOperationType_ = type;
    initSelectedOperationType_ = type;
  }
  const omvi::editor::PhotoEditOperationAttrs& operationAttrs() const { return operationAttrs_; }
  void setOperationAttrs(omvi::editor::PhotoEditOperationAttrs attrs) {
    operationAttrs_ = std::move(attrs);
  }
  // Reopens an earlier result with its edits.
  void setPhotoEdit(const std::shared_ptr<MZPhotoEdit>& edit);
  std::optional<std::string> stickerPath;

  bool isCropToSize() const;
  // The attribute readers; a wrongly typed value of a listed key is reported and read as absent.
  long operationSubTypeForKey(const std::string& key) const;
  bool operationBOOLForKey(const std::string& key) const;

  // The views, for the lab and tests.
  std::shared_ptr<MZEditingView> editingView() const { return editingView_; }
  std::shared_ptr<ui::View> naviBar() const { return naviBar_; }
  std::shared_ptr<MZEditToolbar> toolBar() const { return toolBar_; }
  // Built on first use.
  std::shared_ptr<MZClipToolbar> clippingToolBar();
  bool isHideNaviBar() const { return isHideNaviBar_; }
  // A crop to size is rendering; confirms are ignored meanwhile.
  bool isCropRendering() const { return cropRenderPending_; }

  // The top bar's buttons.
  void finishButtonClick();
  void cancelButtonClick();
  void singlePressed() { singlePressedWithAnimated(true); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // MZEditToolbarDelegate.
  void mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar& toolbar, unsigned long index) override;
  void mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar& toolbar, unsigned long index) override;
  void mz_editToolbar_subDidSelectAtIndex(MZEditToolbar& toolbar,
                                          const ui::IndexPath& indexPath) override;
  bool mz_editToolbar_canRevokeAtIndex(MZEditToolbar& toolbar, unsigned long index) override;
  void mz_editToolbar_drawColorDidChange(MZEditToolbar& toolbar, const ui::Color& color) override;
  void mz_editToolbar_drawBrushDidChange(MZEditToolbar& toolbar,
                                         const std::shared_ptr<MZBrush>& brush) override;

  // The canvas's reports.
  void mz_photoEditDrawBegan() override;
  void mz_photoEditDrawEnded() override;
  void mz_photoEditStickerDidSelectViewIsActive(bool wasActive) override;
  void mz_photoEditStickerMovingBegan() override;
  void mz_photoEditStickerMovingEnded() override;
  void mz_photoEditSplashBegan() override;
  void mz_photoEditSplashEnded() override;
  void mz_EditingViewWillBeginEditing(MZEditingView& view) override;
  void mz_EditingViewDidEndEditing(MZEditingView& view) override;
  void mz_EditingViewDidAppearClip(MZEditingView& view) override;
  void refreshViewController(const std::shared_ptr<ui::Image>& image) override;

  // The crop bar.
  void mz_clipToolbarDidCancel(MZClipToolbar& toolbar) override;
  void mz_clipToolbarDidFinish(MZClipToolbar& toolbar) override;
  void mz_clipToolbarDidReset(MZClipToolbar& toolbar) override;
  void mz_clipToolbarDidRotate(MZClipToolbar& toolbar) override;
  void mz_clipToolbarDidAspectRatio(MZClipToolbar& toolbar) override;
  std::optional<bool> mz_clipToolbarCanRotate(MZClipToolbar& toolbar) override;
  std::optional<bool> mz_clipToolbarCanAspectRatio(MZClipToolbar& toolbar) override;

  // The sticker and filter bars.
  void mz_stickerBar_didSelectImage(MZStickerBar& bar, std::shared_ptr<ui::Image> image) override;
  void jr_filterBar_didSelectImage_effectType(JRFilterBar& bar, std::shared_ptr<ui::Image> image,
                                              long effectType) override;
  // Off the main thread, on the filter bar's queue.
  std::shared_ptr<ui::Image> jr_async_filterBarImageForEffectType(long effectType) override;
  std::string jr_filterBarNameForEffectType(long effectType) override;
  std::shared_ptr<MZStickerBar> stickerBar() const { return stickerBar_; }
  std::shared_ptr<JRFilterBar> filterBar() const { return filterBar_; }

  // The text bar.
  void mz_textBarController_didFinishText(MZTextBar& bar,
                                          const std::optional<MZText>& text) override;
  void mz_textBarControllerDidCancel(MZTextBar& bar) override;
  void mz_textBarControllerDidReachMaximumLimit(MZTextBar& bar) override;

  // The tap that shows and hides the bars counts only on the canvas.
  bool gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

 private:
  std::shared_ptr<MZPhotoEditingController> self();
  // The screen: the canvas, then the top bar and the tool bar over it, each with the start
  // settings the operation attributes give.
  void buildViews();
  void buildCanvas();
  void buildTopBar();
  void buildToolBar();
  // Prepares the splash brushes' images for the picture, the tool bar waiting on each.
  void loadSplashBrushes();
  void configInitSelectedOperation();
  void configCropToSize();
  void showToolbarGuide();
  void singlePressedWithAnimated(bool animated);
  void changedBarStateWithAnimated(bool animated);
  void showBarsLater();
  void changeClipMenu(bool open, bool animated = true);
  void showTextBarController(const std::optional<MZText>& text);
  void changeStickerMenu(bool open, bool animated);
  void changeFilterMenu(bool open, bool animated);
  // Slides a bottom bar in or out; a bar slid out is removed.
  void slideBar(const std::shared_ptr<ui::View>& bar, bool open, bool animated,
                std::function<void()> removed = nullptr);
  double bottomInset();
  bool isPureCropEditor() const;
  const MZGridView::ExtraAspectRatioList* extraAspectRatios() const;
  // The crop blocks' owner is answered at most once per render.
  void finishCropToSize();

  std::shared_ptr<ui::Image> editImage_;
  std::optional<std::vector<double>> durations_;
  unsigned long operationType_ = kAllOperations;
  unsigned long defaultOperationType_ = 0;
  unsigned long initSelectedOperationType_ = 0;
  omvi::editor::PhotoEditOperationAttrs operationAttrs_;
  std::shared_ptr<PGBaseOption> option_;
  std::weak_ptr<MZPhotoEditingControllerDelegate> delegate_;
  double naviHeight_ = 0;
  std::optional<omvi::editor::EditDictionary> editData_;

  std::shared_ptr<MZEditingView> editingView_;
  std::shared_ptr<ui::View> naviBar_;
  std::shared_ptr<MZEditToolbar> toolBar_;
  std::shared_ptr<MZClipToolbar> clipToolBar_;
  std::shared_ptr<MZSafeAreaMaskView> safeAreaMaskView_;
  std::shared_ptr<ui::TapGestureRecognizer> singleTapRecognizer_;
  MZGridView::ExtraAspectRatioList cropToSizeRatios_;
  bool isHideNaviBar_ = false;
  bool cropRenderPending_ = false;
  bool deferredBuild_ = false;
  omvi::editor::DispatchCancelableBlock delayCancelBlock_;
  std::shared_ptr<MZStickerBar> stickerBar_;
  std::shared_ptr<JRFilterBar> filterBar_;
  std::any stickerBarCacheResource_;
  // Written once, on the filter bar's queue.
  base::Mutex filterSmallImageMutex_;
  std::shared_ptr<ui::Image> filterSmallImage_ GUARDED_BY(filterSmallImageMutex_);
};
