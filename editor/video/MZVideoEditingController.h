/*
 * Declares the video editor's screen controller and the delegate interface that hears how an
 * editing session ended. The controller implements the delegate and data-source interfaces of each
 * bar it hosts: the edit toolbar, sticker, text, filter, audio track and clip bars. It also
 * implements the editing view's player delegate and the tap-recognizer delegate, so every bar and
 * the canvas report back through the overrides declared here. The caller gives it a video, as a
 * URL or an asset with a placeholder image, or a finished edit to reopen. It also sets the tools,
 * the attributes and a delegate. Private flags and cached values carry state between those
 * callbacks while the screen is up.
 */
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/JRFilterBar.h"
#include "editor/toolkit/MZBaseEditingController.h"
#include "editor/toolkit/MZEditToolbar.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "editor/toolkit/MZStickerBar.h"
#include "editor/toolkit/MZTextBar.h"
#include "editor/video/MZAudioTrackBar.h"
#include "editor/video/MZVideoClipToolbar.h"
#include "editor/video/MZVideoEditingView.h"
#include "editor/video/VideoEditAttributes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/GestureRecognizerDelegate.h"

// Forward declarations are enough here because these types appear only behind shared_ptr or
// references in this header.
class MZVideoEdit;
class MZVideoEditingController;
namespace av {
class Asset;
}
namespace ui {
class TapGestureRecognizer;
}

// Hears how the video editor ended. Every method is optional.
class MZVideoEditingControllerDelegate {
 public:
  // A virtual destructor lets an implementation be destroyed through a pointer to this interface.
  virtual ~MZVideoEditingControllerDelegate() = default;
  // OK: the edit, or nullptr when nothing was edited.
  virtual void mz_VideoEditingController_didFinishPhotoEdit(MZVideoEditingController& controller,
                                                            std::shared_ptr<MZVideoEdit> edit) {
    (void)controller, (void)edit;
  }
  // Cancel; preferred to the older form below when implemented.
  virtual bool implementsDidCancel() const { return false; }
  // implementsDidCancel has a default of false, so an override of this method needs that flag
  // overridden as well to count as implemented.
  virtual void mz_VideoEditingControllerDidCancel(MZVideoEditingController& controller) {
    (void)controller;
  }
  // The edit-carrying cancel form; its default body ignores both arguments, so a delegate that
  // overrides neither cancel method hears nothing on cancel.
  virtual void mz_VideoEditingController_didCancelPhotoEdit(MZVideoEditingController& controller,
                                                            std::shared_ptr<MZVideoEdit> edit) {
    (void)controller, (void)edit;
  }
};

// The video editor's screen: the canvas under a translucent top bar (cancel, OK) and above the
// editing toolbar (draw, stickers, text, audio tracks, filters, rate, trim). The caller picks the
// tools, the ones opened at start and their first values, and presents it in a navigation
// controller; OK exports the edit and hands it to the delegate. Main thread.
class MZVideoEditingController : public MZBaseEditingController,
                                 public MZEditToolbarDelegate,
                                 public MZStickerBarDelegate,
                                 public MZTextBarDelegate,
                                 public JRFilterBarDelegate,
                                 public JRFilterBarDataSource,
                                 public MZAudioTrackBarDelegate,
                                 public MZVideoClipToolbarDelegate,
                                 public MZPhotoEditDelegate,
                                 public ui::GestureRecognizerDelegate,
                                 public MZVideoEditingPlayerDelegate {
 public:
  static constexpr long kTextBarTag = 32735;

  explicit MZVideoEditingController(long orientation = 1);
  ~MZVideoEditingController() override;

  const std::shared_ptr<ui::Image>& placeholderImage() const { return placeholderImage_; }
  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  void setVideoURL(const ns::Url& url, std::shared_ptr<ui::Image> placeholderImage);
  void setVideoAsset(std::shared_ptr<av::Asset> asset, std::shared_ptr<ui::Image> placeholderImage);
  // Reopens a finished edit with its state.
  void setVideoEdit(const std::shared_ptr<MZVideoEdit>& edit);

  // Public and starts at MZVideoEditOperationTypeAll; it is read as it stands, with no setter to
  // check it.
  unsigned long operationType = MZVideoEditOperationTypeAll;
  unsigned long defaultOperationType() const { return defaultOperationType_; }
  void setDefaultOperationType(unsigned long type);
  const omvi::editor::VideoEditAttributes& operationAttrs() const { return operationAttrs_; }
  // Each call builds fresh attributes from the dictionary, so earlier attributes are replaced as a
  // whole and never merged.
  void setOperationAttrs(std::shared_ptr<const objc::Dictionary> attrs) {
    operationAttrs_ = omvi::editor::VideoEditAttributes(std::move(attrs));
  }
  // The delegate is held weakly, so this returns nullptr once its owner releases it; the caller
  // must keep the delegate alive for the session.
  std::shared_ptr<MZVideoEditingControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZVideoEditingControllerDelegate> d) { delegate_ = std::move(d); }
  // In seconds; starts at 1.0 and can only be raised above 0.999 through the setter below.
  double minClippingDuration() const { return minClippingDuration_; }
  // Only values above 0.999 are taken; they reach the canvas at once.
  void setMinClippingDuration(double seconds);
  // Stored only.
  std::vector<ns::Url> defaultAudioUrls;
  std::string stickerPath;

  // Tools still to open at start.
  unsigned long initSelectedOperationType() const { return initSelectedOperationType_; }
  bool isHideNaviBar() const { return isHideNaviBar_; }
  // These accessors hand out the controller's own views and bars; each stays null until the
  // controller assigns it, since the fields start empty.
  std::shared_ptr<MZVideoEditingView> editingView() const { return editingView_; }
  std::shared_ptr<ui::View> naviBar() const { return naviBar_; }
  std::shared_ptr<MZEditToolbar> editToolbar() const { return toolBar_; }
  std::shared_ptr<MZStickerBar> stickerBar() const { return stickerBar_; }
  std::shared_ptr<JRFilterBar> filterBar() const { return filterBar_; }
  std::shared_ptr<MZVideoClipToolbar> clipToolbar() const { return clipToolbar_; }
  // The tap recognizer whose delegate decision is made by gestureRecognizer below.
  std::shared_ptr<ui::TapGestureRecognizer> singleTapRecognizer() const { return singleTap_; }

  // The top bar's buttons.
  void cancelButtonClick();
  void finishButtonClick();
  void singlePressed() { singlePressedWithAnimated(true); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void viewDidLayoutSubviews() override;

  // MZEditToolbarDelegate
  void mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar& toolbar, unsigned long index) override;
  void mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar& toolbar, unsigned long index) override;
  bool mz_editToolbar_canRevokeAtIndex(MZEditToolbar& toolbar, unsigned long index) override;
  void mz_editToolbar_drawColorDidChange(MZEditToolbar& toolbar, const ui::Color& color) override;
  void mz_editToolbar_drawBrushDidChange(MZEditToolbar& toolbar,
                                         const std::shared_ptr<MZBrush>& brush) override;
  void mz_editToolbar_rateDidChange(MZEditToolbar& toolbar, float rate) override;
  // MZStickerBarDelegate
  void mz_stickerBar_didSelectImage(MZStickerBar& bar, std::shared_ptr<ui::Image> image) override;
  // MZTextBarDelegate
  void mz_textBarController_didFinishText(MZTextBar& bar,
                                          const std::optional<MZText>& text) override;
  void mz_textBarControllerDidCancel(MZTextBar& bar) override;
  void mz_textBarControllerDidReachMaximumLimit(MZTextBar& bar) override;
  // JRFilterBarDelegate, JRFilterBarDataSource
  void jr_filterBar_didSelectImage_effectType(JRFilterBar& bar, std::shared_ptr<ui::Image> image,
                                              long effectType) override;
  std::shared_ptr<ui::Image> jr_async_filterBarImageForEffectType(long effectType) override;
  std::string jr_filterBarNameForEffectType(long effectType) override;
  // MZAudioTrackBarDelegate
  void mz_audioTrackBar_didFinishAudioUrls(
      MZAudioTrackBar& bar, const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls) override;
  void mz_audioTrackBarDidCancel(MZAudioTrackBar& bar) override;
  // MZVideoClipToolbarDelegate
  void mz_videoClipToolbarDidCancel(MZVideoClipToolbar& toolbar) override;
  void mz_videoClipToolbarDidFinish(MZVideoClipToolbar& toolbar) override;
  // MZPhotoEditDelegate
  void mz_photoEditDrawBegan() override;
  void mz_photoEditDrawEnded() override;
  void mz_photoEditStickerDidSelectViewIsActive(bool active) override;
  void mz_photoEditStickerMovingBegan() override;
  void mz_photoEditStickerMovingEnded() override;
  void mz_photoEditSplashBegan() override;
  void mz_photoEditSplashEnded() override;
  // ui::GestureRecognizerDelegate
  bool gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
  // MZVideoEditingPlayerDelegate
  void mz_videoEditingViewFailedToPrepare_error(MZVideoEditingView& view,
                                                const ns::Error& error) override;

 private:
  std::shared_ptr<MZVideoEditingController> self();
  bool filtersAvailable() const;
  // The bottom inset and the top bar height feed the layout of the bars around the canvas.
  double bottomInset() const;
  double naviBarHeight() const;
  // The button titles, colours and bar heights the text and audio bars share with the editor.
  template <typename Bar>
  void styleSlidingBar(Bar& bar) const;

  // The canvas, the top bar, the toolbar and the tool opened at start.
  void configViews();
  void configEditingView();
  void configCustomNaviBar();
  void configToolbar();
  void configDefaultOperation();
  void configTipsGuide();

  void singlePressedWithAnimated(bool animated);
  // Shows or hides the top bar and toolbar together; isHideNaviBar_ holds the current state.
  void changedBarStateWithAnimated(bool animated);
  void showBarsLater();
  void changeStickerMenu(bool show, bool animated);
  void changeFilterMenu(bool show, bool animated);
  // Unlike the sticker and filter menus, the clip menu animates unless told otherwise.
  void changeClipMenu(bool show, bool animated = true);
  void showTextBarController(const std::optional<MZText>& text);
  void hideTextBar(MZTextBar& bar);
  void showAudioTrackBar();
  void hideAudioTrackBar(MZAudioTrackBar& bar);
  // Tells whether trimming is the only editing left to apply.
  bool isTrimmingOnly() const;
  void deactivateAudioSession();
  void cancelEditing();

  std::shared_ptr<MZVideoEditingView> editingView_;
  std::shared_ptr<ui::View> naviBar_;
  std::shared_ptr<MZEditToolbar> toolBar_;
  std::shared_ptr<MZStickerBar> stickerBar_;
  std::shared_ptr<JRFilterBar> filterBar_;
  std::shared_ptr<MZVideoClipToolbar> clipToolbar_;
  std::shared_ptr<ui::TapGestureRecognizer> singleTap_;
  bool isHideNaviBar_ = false;
  std::shared_ptr<ui::Image> placeholderImage_;
  std::shared_ptr<av::Asset> asset_;
  // Zero until setDefaultOperationType is called.
  unsigned long defaultOperationType_ = 0;
  omvi::editor::VideoEditAttributes operationAttrs_;
  std::weak_ptr<MZVideoEditingControllerDelegate> delegate_;
  // Since the setter rejects 0.999 and below, this stays above 0.999 seconds, for example 1.0 by
  // default or 2.5 after setMinClippingDuration(2.5).
  double minClippingDuration_ = 1.0;
  unsigned long initSelectedOperationType_ = 0;
  // A delayed block that can be cancelled before it runs, kept here so a later call can cancel it.
  omvi::editor::DispatchCancelableBlock delayCancelBlock_;
  std::shared_ptr<ui::Image> filterSmallImage_;
  // Empty until the controller stores edit data; it is optional Json so that no data and an empty
  // object stay distinct.
  std::optional<Json> editData_;
  // Type-erased storage; its content type is decided where the sticker bar is built.
  std::any stickerBarCacheResource_;
  // The text bar is editing the selected sticker's text.
  bool editingText_ = false;
  // Set while the controller runs an export.
  bool exporting_ = false;
  // Set while the controller builds its views.
  bool buildingViews_ = false;
};
