#pragma once

#include <memory>
#include <optional>

#include "editor/toolkit/EditDictionary.h"
#include "platform/graphics/Color.h"

class MZBrush;
class MZDrawView;
class MZStickerItem;
class MZStickerView;
namespace ui {
class Image;
class View;
}  // namespace ui

// What every editing canvas keeps itself: its edit data, one level of the nested tree (nothing
// when it holds nothing). The rest of the editing calls are the free functions of
// UIView_MZEditingProtocol, which any view answers.
class MZEditingProtocol {
 public:
  virtual std::optional<omvi::editor::EditDictionary> photoEditData() const = 0;
  virtual void setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) = 0;

 protected:
  ~MZEditingProtocol() = default;
};

// The editor's side of the gestures on the layers. Every method is optional.
class MZPhotoEditDrawDelegate {
 public:
  virtual void mz_photoEditDrawBegan() {}
  virtual void mz_photoEditDrawEnded() {}

 protected:
  ~MZPhotoEditDrawDelegate() = default;
};

class MZPhotoEditStickerDelegate {
 public:
  // `wasActive`: the tapped sticker was the active one already.
  virtual void mz_photoEditStickerDidSelectViewIsActive(bool wasActive) { (void)wasActive; }
  virtual void mz_photoEditStickerMovingBegan() {}
  virtual void mz_photoEditStickerMovingEnded() {}

 protected:
  ~MZPhotoEditStickerDelegate() = default;
};

class MZPhotoEditSplashDelegate {
 public:
  virtual void mz_photoEditSplashBegan() {}
  virtual void mz_photoEditSplashEnded() {}

 protected:
  ~MZPhotoEditSplashDelegate() = default;
};

class MZPhotoEditDelegate : public MZPhotoEditDrawDelegate,
                            public MZPhotoEditStickerDelegate,
                            public MZPhotoEditSplashDelegate {
 protected:
  ~MZPhotoEditDelegate() = default;
};

// The editing calls of any view. A view with an executor passes each call on to it; the view at
// the end of that chain acts on the layers bound to it; a layer that is not bound ignores the
// call (getters answer 0, NO or nothing). Executor and layers are not retained: the view tree
// owns them. Main thread.
namespace UIView_MZEditingProtocol {

// Associations.
std::shared_ptr<ui::View> mz_protocolxecutor(const ui::View& view);
void setMz_protocolxecutor(ui::View& view, const std::shared_ptr<ui::View>& executor);
// The drawing layer (a draw view; the setter takes any view so that a layer can be stood in for).
std::shared_ptr<ui::View> mz_drawLayer(const ui::View& view);
std::shared_ptr<MZDrawView> mz_drawView(const ui::View& view);
void setMz_drawView(ui::View& view, const std::shared_ptr<ui::View>& drawView);
std::shared_ptr<MZStickerView> mz_stickerView(const ui::View& view);
void setMz_stickerView(ui::View& view, const std::shared_ptr<MZStickerView>& stickerView);
// The mosaic layer, a draw view too.
std::shared_ptr<ui::View> mz_splashLayer(const ui::View& view);
std::shared_ptr<MZDrawView> mz_splashView(const ui::View& view);
void setMz_splashView(ui::View& view, const std::shared_ptr<ui::View>& splashView);
// The display view: a filtered image or video view.
std::shared_ptr<ui::View> mz_displayView(const ui::View& view);
void setMz_displayView(ui::View& view, const std::shared_ptr<ui::View>& displayView);
// YES until set.
bool mz_editEnable(const ui::View& view);
void setMz_editEnable(ui::View& view, bool enable);
bool mz_drawViewEnable(const ui::View& view);
void setMz_drawViewEnable(ui::View& view, bool enable);
bool mz_stickerViewEnable(const ui::View& view);
void setMz_stickerViewEnable(ui::View& view, bool enable);
bool mz_splashViewEnable(const ui::View& view);
void setMz_splashViewEnable(ui::View& view, bool enable);
// Kept as written, read back at single precision.
double mz_drawLineWidth(const ui::View& view);
void setMz_drawLineWidth(ui::View& view, double width);
std::optional<ui::Color> mz_drawLineColor(const ui::View& view);
void setMz_drawLineColor(ui::View& view, std::optional<ui::Color> color);
double mz_splashLineWidth(const ui::View& view);
void setMz_splashLineWidth(ui::View& view, double width);
// Removes every association of the view (its owner calls this when it goes).
void clearProtocolxecutor(ui::View& view);

// The view that acts on a call made on `view`: the end of its executor chain.
ui::View& protocolHolder(ui::View& view);

// Touches of all three layers off (remembering them) or back as they were.
void photoEditEnable(ui::View& view, bool enable);

void changeFilterType(ui::View& view, long type);
long getFilterType(ui::View& view);
// The picture as the display view renders it; animated for an animated picture.
std::shared_ptr<ui::Image> getFilterImage(ui::View& view);

void setDrawEnable(ui::View& view, bool enable);
bool drawEnable(ui::View& view);
bool isDrawing(ui::View& view);
bool drawCanUndo(ui::View& view);
void drawUndo(ui::View& view);
// The new brush gets the stored width and colour; nothing for no brush.
void setDrawBrush(ui::View& view, const std::shared_ptr<MZBrush>& brush);
// Stored, then given to the brush as its class takes it.
void setDrawColor(ui::View& view, std::optional<ui::Color> color);
void setDrawLineWidth(ui::View& view, double width);

bool stickerEnable(ui::View& view);
// Deactivates the active sticker of the whole application.
void stickerDeactivated(ui::View& view);
void activeSelectStickerView(ui::View& view);
void removeSelectStickerView(ui::View& view);
void setScreenScale(ui::View& view, double scale);
double screenScale(ui::View& view);
void setStickerMinScale(ui::View& view, double scale);
double stickerMinScale(ui::View& view);
void setStickerMaxScale(ui::View& view, double scale);
double stickerMaxScale(ui::View& view);
void createSticker(ui::View& view, const std::shared_ptr<MZStickerItem>& item);
std::shared_ptr<MZStickerItem> getSelectSticker(ui::View& view);
void changeSelectSticker(ui::View& view, const std::shared_ptr<MZStickerItem>& item);

void setSplashEnable(ui::View& view, bool enable);
bool splashEnable(ui::View& view);
bool isSplashing(ui::View& view);
bool splashCanUndo(ui::View& view);
void splashUndo(ui::View& view);
// 0 mosaic, 1 blur, 2 smear (by the mosaic layer's brush; 0 for any other).
unsigned long splashStateType(ui::View& view);
// A new brush of that kind with the stored width; any other value changes nothing.
void setSplashStateType(ui::View& view, unsigned long type);
void setSplashLineWidth(ui::View& view, double width);

std::shared_ptr<MZPhotoEditDelegate> editDelegate(ui::View& view);
// Held weakly; nothing stops the draw, mosaic and tap reports at once (the moving reports stay
// and find no delegate).
void setEditDelegate(ui::View& view, const std::shared_ptr<MZPhotoEditDelegate>& delegate);

}  // namespace UIView_MZEditingProtocol
