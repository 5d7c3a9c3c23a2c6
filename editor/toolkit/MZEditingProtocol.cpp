/*
 * Keeps editing state on a plain ui::View as associated objects and routes each editing call to
 * the view that actually holds that state. A view can carry, each under its own key, unretained
 * links to a draw layer, sticker view, splash layer and display view, plus boolean flags, line
 * widths, a boxed colour and a boxed weak delegate. A view may also name an executor. holderOf
 * follows executor links to the end of the chain, and onHolder runs each public operation on that
 * view, so callers can pass any view in the chain. The width and colour setters store their value
 * first; the apply helpers then translate the stored values onto whichever brush is current,
 * scaled by brush kind.
 */
#include "editor/toolkit/MZEditingProtocol.h"

#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZChalkBrush.h"
#include "editor/toolkit/MZContextImageView.h"
#include "editor/toolkit/MZDataFilterImageView.h"
#include "editor/toolkit/MZDrawView.h"
#include "editor/toolkit/MZEraserBrush.h"
#include "editor/toolkit/MZFilterDataProtocol.h"
#include "editor/toolkit/MZFilterGifView.h"
#include "editor/toolkit/MZFluorescentBrush.h"
#include "editor/toolkit/MZHighlightBrush.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZPaintBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "editor/toolkit/MZStickerView.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/objc/Number.h"
#include "platform/uikit/View.h"

namespace UIView_MZEditingProtocol {
namespace {

// Keys for the per-view associated values. Each getter and setter pair below uses the same
// constant.
const char kExecutorKey[] = "MZEditingProtocolProtocolxecutorKey";
const char kDrawViewKey[] = "MZEditingProtocolDrawViewKey";
const char kStickerViewKey[] = "MZEditingProtocolStickerViewKey";
const char kSplashViewKey[] = "MZEditingProtocolSplashViewKey";
const char kDisplayViewKey[] = "MZEditingProtocolDisplayViewKey";
const char kEditEnableKey[] = "MZEditingProtocolEditEnableKey";
const char kDrawViewEnableKey[] = "MZEditingProtocolDrawViewEnableKey";
const char kStickerViewEnableKey[] = "MZEditingProtocolStickerViewEnableKey";
const char kSplashViewEnableKey[] = "MZEditingProtocolSplashViewEnableKey";
const char kDrawLineWidthKey[] = "MZEditingProtocolDrawLineWidthKey";
const char kDrawLineColorKey[] = "MZEditingProtocolDrawLineColorKey";
const char kSplashLineWidthKey[] = "MZEditingProtocolSplashLineWidthKey";
const char kEditDelegateKey[] = "MZEditingProtocolEditDelegateKey";

// Wraps a Color so it can be stored as an associated object. A missing colour is stored as no
// object at all.
class ColorBox : public objc::Object {
 public:
  explicit ColorBox(ui::Color c) : color(c) {}
  ui::Color color;
};

// The delegate is not retained; the box that carries the weak reference is.
class DelegateBox : public objc::Object {
 public:
  explicit DelegateBox(std::weak_ptr<MZPhotoEditDelegate> d) : delegate(std::move(d)) {}
  std::weak_ptr<MZPhotoEditDelegate> delegate;
};

// Views are linked with the Assign policy, not the Retain used for numbers and boxes, so these
// links do not keep the linked views alive.
void assign(ui::View& view, const char* key, const std::shared_ptr<ui::View>& value) {
  view.setAssociatedObject(key, value, objc::AssociationPolicy::Assign);
}

// static_pointer_cast assumes whatever is stored under `key` is a View. numberAt uses a dynamic
// cast, so a non-number yields null.
std::shared_ptr<ui::View> viewAt(const ui::View& view, const char* key) {
  return std::static_pointer_cast<ui::View>(view.associatedObject(key));
}

std::shared_ptr<objc::Number> numberAt(const ui::View& view, const char* key) {
  return std::dynamic_pointer_cast<objc::Number>(view.associatedObject(key));
}

// `unset` is returned when the key has never been set. editEnable passes true and the three layer
// flags pass false.
bool viewFlag(const ui::View& view, const char* key, bool unset) {
  auto n = numberAt(view, key);
  return n ? n->boolValue() : unset;
}

void setFlag(ui::View& view, const char* key, bool value) {
  view.setAssociatedObject(key, std::make_shared<objc::Number>(value),
                           objc::AssociationPolicy::Retain);
}

double width(const ui::View& view, const char* key) {
  auto n = numberAt(view, key);
  // The read passes through float, so a stored 0.1 comes back as about 0.100000001. An unset width
  // reads as 0.
  return n ? static_cast<double>(static_cast<float>(n->doubleValue())) : 0;
}

void setWidth(ui::View& view, const char* key, double value) {
  view.setAssociatedObject(key, std::make_shared<objc::Number>(value),
                           objc::AssociationPolicy::Retain);
}

// The view that acts, kept alive while it does.
std::shared_ptr<ui::View> holderOf(ui::View& view) {
  // Null when the view is not owned by a shared_ptr. If the view has an executor, `keep` is
  // replaced by the first hop anyway.
  auto self = std::static_pointer_cast<ui::View>(view.weak_from_this().lock());
  ui::View* at = &view;
  std::shared_ptr<ui::View> keep = self;
  // A chain that comes back to itself ends where it loops.
  for (int hops = 0; hops < 64; ++hops) {
    auto next = mz_protocolxecutor(*at);
    if (!next || next.get() == at) break;
    keep = next;
    at = next.get();
  }
  return keep;
}

// Runs `act` on the acting view; nothing when the view is not owned yet.
template <class R, class F>
R onHolder(ui::View& view, R otherwise, F act) {
  // Fast path: a view with no executor acts on itself, even when no shared_ptr owns it.
  if (!mz_protocolxecutor(view)) return act(view);
  auto holder = holderOf(view);
  // Holding `holder` keeps the acting view alive for the duration of `act`.
  if (!holder) return otherwise;
  return act(*holder);
}

template <class F>
void onHolder(ui::View& view, F act) {
  if (!mz_protocolxecutor(view)) return act(view);
  if (auto holder = holderOf(view)) act(*holder);
}

}  // namespace

// Returns the next view in the executor chain, not the final holder. Use protocolHolder for the
// final one.
std::shared_ptr<ui::View> mz_protocolxecutor(const ui::View& view) {
  return viewAt(view, kExecutorKey);
}
void setMz_protocolxecutor(ui::View& view, const std::shared_ptr<ui::View>& executor) {
  assign(view, kExecutorKey, executor);
}
// mz_drawLayer and mz_drawView read the same key. The layer form returns any view, while
// mz_drawView is null unless the stored view is an MZDrawView. The splash pair works the same way.
std::shared_ptr<ui::View> mz_drawLayer(const ui::View& view) { return viewAt(view, kDrawViewKey); }
void setMz_drawView(ui::View& view, const std::shared_ptr<ui::View>& drawView) {
  assign(view, kDrawViewKey, drawView);
}
std::shared_ptr<MZStickerView> mz_stickerView(const ui::View& view) {
  return std::dynamic_pointer_cast<MZStickerView>(view.associatedObject(kStickerViewKey));
}
void setMz_stickerView(ui::View& view, const std::shared_ptr<MZStickerView>& stickerView) {
  assign(view, kStickerViewKey, stickerView);
}
std::shared_ptr<MZDrawView> mz_drawView(const ui::View& view) {
  return std::dynamic_pointer_cast<MZDrawView>(view.associatedObject(kDrawViewKey));
}
std::shared_ptr<ui::View> mz_splashLayer(const ui::View& view) {
  return viewAt(view, kSplashViewKey);
}
std::shared_ptr<MZDrawView> mz_splashView(const ui::View& view) {
  return std::dynamic_pointer_cast<MZDrawView>(view.associatedObject(kSplashViewKey));
}
void setMz_splashView(ui::View& view, const std::shared_ptr<ui::View>& splashView) {
  assign(view, kSplashViewKey, splashView);
}
std::shared_ptr<ui::View> mz_displayView(const ui::View& view) {
  return viewAt(view, kDisplayViewKey);
}
void setMz_displayView(ui::View& view, const std::shared_ptr<ui::View>& displayView) {
  assign(view, kDisplayViewKey, displayView);
}
bool mz_editEnable(const ui::View& view) { return viewFlag(view, kEditEnableKey, true); }
void setMz_editEnable(ui::View& view, bool enable) { setFlag(view, kEditEnableKey, enable); }
bool mz_drawViewEnable(const ui::View& view) { return viewFlag(view, kDrawViewEnableKey, false); }
void setMz_drawViewEnable(ui::View& view, bool enable) {
  setFlag(view, kDrawViewEnableKey, enable);
}
bool mz_stickerViewEnable(const ui::View& view) {
  return viewFlag(view, kStickerViewEnableKey, false);
}
void setMz_stickerViewEnable(ui::View& view, bool enable) {
  setFlag(view, kStickerViewEnableKey, enable);
}
bool mz_splashViewEnable(const ui::View& view) {
  return viewFlag(view, kSplashViewEnableKey, false);
}
void setMz_splashViewEnable(ui::View& view, bool enable) {
  setFlag(view, kSplashViewEnableKey, enable);
}
double mz_drawLineWidth(const ui::View& view) { return width(view, kDrawLineWidthKey); }
void setMz_drawLineWidth(ui::View& view, double w) { setWidth(view, kDrawLineWidthKey, w); }
std::optional<ui::Color> mz_drawLineColor(const ui::View& view) {
  auto box = std::dynamic_pointer_cast<ColorBox>(view.associatedObject(kDrawLineColorKey));
  if (!box) return std::nullopt;
  return box->color;
}
void setMz_drawLineColor(ui::View& view, std::optional<ui::Color> color) {
  // Passing nullopt stores nothing under the key, so mz_drawLineColor then returns nullopt.
  view.setAssociatedObject(kDrawLineColorKey, color ? std::make_shared<ColorBox>(*color) : nullptr,
                           objc::AssociationPolicy::Retain);
}
double mz_splashLineWidth(const ui::View& view) { return width(view, kSplashLineWidthKey); }
void setMz_splashLineWidth(ui::View& view, double w) { setWidth(view, kSplashLineWidthKey, w); }
// Drops every associated value on the view, including the layer links, flags, widths, colour and
// delegate box, not only the executor.
void clearProtocolxecutor(ui::View& view) { view.removeAssociatedObjects(); }

// The shared_ptr taken here is released on return, so the returned reference stays valid only
// while some other owner keeps the holder alive. Falls back to `view` when no holder is found.
ui::View& protocolHolder(ui::View& view) {
  if (!mz_protocolxecutor(view)) return view;
  auto holder = holderOf(view);
  return holder ? *holder : view;
}

// Saves and restores layer interaction. Disabling records each layer's current state in its flag
// and then turns it off; enabling restores from those flags.
void photoEditEnable(ui::View& view, bool enable) {
  onHolder(view, [enable](ui::View& h) {
    // This early return stops a repeated disable from overwriting the saved flags with false.
    // Because editEnable defaults to true, enabling a fresh view does nothing.
    if (enable == mz_editEnable(h)) return;
    setMz_editEnable(h, enable);
    auto draw = mz_drawLayer(h);
    auto splash = mz_splashLayer(h);
    auto sticker = mz_stickerView(h);
    if (enable) {
      if (draw) draw->setUserInteractionEnabled(mz_drawViewEnable(h));
      if (splash) splash->setUserInteractionEnabled(mz_splashViewEnable(h));
      if (sticker) sticker->setUserInteractionEnabled(mz_stickerViewEnable(h));
      return;
    }
    setMz_drawViewEnable(h, draw && draw->isUserInteractionEnabled());
    setMz_splashViewEnable(h, splash && splash->isUserInteractionEnabled());
    setMz_stickerViewEnable(h, sticker && sticker->isUserInteractionEnabled());
    if (draw) draw->setUserInteractionEnabled(false);
    if (splash) splash->setUserInteractionEnabled(false);
    if (sticker) sticker->setUserInteractionEnabled(false);
  });
}

void changeFilterType(ui::View& view, long type) {
  onHolder(view, [type](ui::View& h) {
    // Acts only when the display view implements MZFilterDataProtocol; otherwise it does nothing.
    if (auto* display = dynamic_cast<MZFilterDataProtocol*>(mz_displayView(h).get())) {
      display->setType(static_cast<unsigned long>(type));
    }
  });
}

long getFilterType(ui::View& view) {
  // Returns 0 both when there is no filter display view and when the filter type is 0.
  return onHolder(view, 0L, [](ui::View& h) {
    auto* display = dynamic_cast<MZFilterDataProtocol*>(mz_displayView(h).get());
    return display ? static_cast<long>(display->type()) : 0L;
  });
}

std::shared_ptr<ui::Image> getFilterImage(ui::View& view) {
  return onHolder(view, std::shared_ptr<ui::Image>(),
                  [](ui::View& h) -> std::shared_ptr<ui::Image> {
                    auto display = mz_displayView(h);
                    // A GIF view is checked first and yields the animated image; a context image
                    // view yields a still image; anything else yields null.
                    if (auto* gif = dynamic_cast<MZFilterGifView*>(display.get()))
                      return gif->renderedAnimatedUIImage();
                    if (auto* context = dynamic_cast<MZContextImageView*>(display.get()))
                      return context->renderedUIImage();
                    return nullptr;
                  });
}

void setDrawEnable(ui::View& view, bool enable) {
  onHolder(view, [enable](ui::View& h) {
    if (auto draw = mz_drawLayer(h)) draw->setUserInteractionEnabled(enable);
  });
}

bool drawEnable(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto draw = mz_drawLayer(h);
    return draw && draw->isUserInteractionEnabled();
  });
}

bool isDrawing(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto draw = mz_drawView(h);
    return draw && draw->isDrawing();
  });
}

bool drawCanUndo(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto draw = mz_drawView(h);
    return draw && draw->canUndo();
  });
}

void drawUndo(ui::View& view) {
  onHolder(view, [](ui::View& h) {
    if (auto draw = mz_drawView(h)) draw->undo();
  });
}

namespace {

// The palette's white is an RGB white; any white counts.
bool isWhite(const ui::Color& c) {
  // Matches only exact 1.0 components, including alpha, so a translucent white does not count.
  return c.red() == 1 && c.green() == 1 && c.blue() == 1 && c.alpha() == 1;
}

void applyDrawColor(ui::View& h) {
  auto draw = mz_drawView(h);
  MZBrush* brush = draw ? draw->brush().get() : nullptr;
  if (!brush) return;
  std::optional<ui::Color> c = mz_drawLineColor(h);
  // These brushes take no colour; the stored colour stays for the next brush.
  if (dynamic_cast<MZBlurryBrush*>(brush) || dynamic_cast<MZMosaicBrush*>(brush) ||
      dynamic_cast<MZEraserBrush*>(brush)) {
    return;
  }
  // Checks run in order and the first match wins, so a brush that passes several casts takes the
  // earliest branch.
  if (auto* fluorescent = dynamic_cast<MZFluorescentBrush*>(brush)) {
    fluorescent->setLineColor(c);
  } else if (auto* highlight = dynamic_cast<MZHighlightBrush*>(brush)) {
    highlight->setOuterLineColor(c);
    // The outer line takes the chosen colour and the core contrasts with it: black when the colour
    // is white, otherwise white. With no colour, the outer line is unset and the core is white.
    highlight->setLineColor(c && isWhite(*c) ? ui::Color::blackColor() : ui::Color::whiteColor());
  } else if (auto* paint = dynamic_cast<MZPaintBrush*>(brush)) {
    paint->setLineColor(c);
  }
}

void applyDrawLineWidth(ui::View& h) {
  auto draw = mz_drawView(h);
  MZBrush* brush = draw ? draw->brush().get() : nullptr;
  if (!brush) return;
  // Per-brush scaling of the stored width w. For w = 3: smear 60, chalk 7.5, fluorescent 13.5,
  // blurry or mosaic 15, eraser 7 (added, not multiplied), and any other brush 3, with a highlight
  // outer line of 1.875.
  double w = mz_drawLineWidth(h);
  if (dynamic_cast<MZSmearBrush*>(brush)) {
    brush->setLineWidth(w * 20);
  } else if (dynamic_cast<MZChalkBrush*>(brush)) {
    brush->setLineWidth(w * 2.5);
  } else if (dynamic_cast<MZFluorescentBrush*>(brush)) {
    brush->setLineWidth(w * 4.5);
  } else if (dynamic_cast<MZBlurryBrush*>(brush) || dynamic_cast<MZMosaicBrush*>(brush)) {
    brush->setLineWidth(w * 5);
  } else if (dynamic_cast<MZEraserBrush*>(brush)) {
    brush->setLineWidth(w + 4);
  } else {
    brush->setLineWidth(w);
    if (auto* highlight = dynamic_cast<MZHighlightBrush*>(brush))
      highlight->setOuterLineWidth(w / 1.6);
  }
}

void applySplashLineWidth(ui::View& h) {
  auto splash = mz_splashView(h);
  MZBrush* brush = splash ? splash->brush().get() : nullptr;
  if (!brush) return;
  // Only smear (×4) and blurry or mosaic (unscaled) take the splash width. Any other brush keeps
  // its own width.
  double w = mz_splashLineWidth(h);
  if (dynamic_cast<MZSmearBrush*>(brush)) {
    brush->setLineWidth(w * 4);
  } else if (dynamic_cast<MZBlurryBrush*>(brush) || dynamic_cast<MZMosaicBrush*>(brush)) {
    brush->setLineWidth(w);
  }
}

}  // namespace

void setDrawBrush(ui::View& view, const std::shared_ptr<MZBrush>& brush) {
  // A null brush is ignored before the holder is looked up.
  if (!brush) return;
  onHolder(view, [&brush](ui::View& h) {
    auto draw = mz_drawView(h);
    if (!draw) return;
    draw->setBrush(brush);
    // Reapplies the stored width and colour so a newly chosen brush picks up the current settings.
    // The brush must be set first because both helpers read it from the draw view.
    applyDrawLineWidth(h);
    applyDrawColor(h);
  });
}

void setDrawColor(ui::View& view, std::optional<ui::Color> color) {
  onHolder(view, [&color](ui::View& h) {
    // The colour is stored even without a draw view, so a brush set later still receives it.
    setMz_drawLineColor(h, color);
    applyDrawColor(h);
  });
}

void setDrawLineWidth(ui::View& view, double width) {
  onHolder(view, [width](ui::View& h) {
    setMz_drawLineWidth(h, width);
    applyDrawLineWidth(h);
  });
}

bool stickerEnable(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto sticker = mz_stickerView(h);
    return sticker && sticker->isEnable();
  });
}

void stickerDeactivated(ui::View& view) {
  // Calls the static MZStickerViewDeactivated, which does not depend on the holder's sticker view.
  // The holder lookup only decides whether the call is made.
  onHolder(view, [](ui::View&) { MZStickerView::MZStickerViewDeactivated(); });
}

void activeSelectStickerView(ui::View& view) {
  onHolder(view, [](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->activeSelectStickerView();
  });
}

void removeSelectStickerView(ui::View& view) {
  onHolder(view, [](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->removeSelectStickerView();
  });
}

void setScreenScale(ui::View& view, double scale) {
  onHolder(view, [scale](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->setScreenScale(scale);
  });
}

double screenScale(ui::View& view) {
  // This and the other scale getters return 0.0 when there is no sticker view, which cannot be
  // told apart from a real 0.
  return onHolder(view, 0.0, [](ui::View& h) {
    auto sticker = mz_stickerView(h);
    return sticker ? sticker->screenScale() : 0.0;
  });
}

void setStickerMinScale(ui::View& view, double scale) {
  onHolder(view, [scale](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->setMinScale(scale);
  });
}

double stickerMinScale(ui::View& view) {
  return onHolder(view, 0.0, [](ui::View& h) {
    auto sticker = mz_stickerView(h);
    return sticker ? sticker->minScale() : 0.0;
  });
}

void setStickerMaxScale(ui::View& view, double scale) {
  onHolder(view, [scale](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->setMaxScale(scale);
  });
}

double stickerMaxScale(ui::View& view) {
  return onHolder(view, 0.0, [](ui::View& h) {
    auto sticker = mz_stickerView(h);
    return sticker ? sticker->maxScale() : 0.0;
  });
}

void createSticker(ui::View& view, const std::shared_ptr<MZStickerItem>& item) {
  onHolder(view, [&item](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->createStickerItem(item);
  });
}

std::shared_ptr<MZStickerItem> getSelectSticker(ui::View& view) {
  return onHolder(view, std::shared_ptr<MZStickerItem>(), [](ui::View& h) {
    auto sticker = mz_stickerView(h);
    return sticker ? sticker->getSelectStickerItem() : nullptr;
  });
}

void changeSelectSticker(ui::View& view, const std::shared_ptr<MZStickerItem>& item) {
  onHolder(view, [&item](ui::View& h) {
    if (auto sticker = mz_stickerView(h)) sticker->changeSelectStickerItem(item);
  });
}

void setSplashEnable(ui::View& view, bool enable) {
  onHolder(view, [enable](ui::View& h) {
    if (auto splash = mz_splashLayer(h)) splash->setUserInteractionEnabled(enable);
  });
}

bool splashEnable(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto splash = mz_splashLayer(h);
    return splash && splash->isUserInteractionEnabled();
  });
}

bool isSplashing(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto splash = mz_splashView(h);
    return splash && splash->isDrawing();
  });
}

bool splashCanUndo(ui::View& view) {
  return onHolder(view, false, [](ui::View& h) {
    auto splash = mz_splashView(h);
    return splash && splash->canUndo();
  });
}

void splashUndo(ui::View& view) {
  onHolder(view, [](ui::View& h) {
    if (auto splash = mz_splashView(h)) splash->undo();
  });
}

unsigned long splashStateType(ui::View& view) {
  // Maps mosaic to 0, blurry to 1 and smear to 2. No brush, or any other brush, also reads as 0,
  // the same as mosaic.
  return onHolder(view, 0UL, [](ui::View& h) {
    auto splash = mz_splashView(h);
    MZBrush* brush = splash ? splash->brush().get() : nullptr;
    if (dynamic_cast<MZMosaicBrush*>(brush)) return 0UL;
    if (dynamic_cast<MZBlurryBrush*>(brush)) return 1UL;
    if (dynamic_cast<MZSmearBrush*>(brush)) return 2UL;
    return 0UL;
  });
}

void setSplashStateType(ui::View& view, unsigned long type) {
  onHolder(view, [type](ui::View& h) {
    std::shared_ptr<MZBrush> brush;
    switch (type) {
      case 0:
        brush = std::make_shared<MZMosaicBrush>();
        break;
      case 1:
        brush = std::make_shared<MZBlurryBrush>();
        break;
      case 2:
        brush = std::make_shared<MZSmearBrush>("brush/EditImageSmearBrush@2x.png");
        break;
      default:
        // An unknown type returns early and leaves the current brush untouched.
        return;
    }
    // The brush is built and given the bundle before the splash view is checked. It is dropped if
    // there is no splash view.
    brush->setBundle(VexlorEditing::MZ_mediaEditingBundle());
    if (auto splash = mz_splashView(h)) splash->setBrush(brush);
    // Reapplies the stored splash width so the new brush matches earlier settings.
    applySplashLineWidth(h);
  });
}

void setSplashLineWidth(ui::View& view, double width) {
  onHolder(view, [width](ui::View& h) {
    setMz_splashLineWidth(h, width);
    applySplashLineWidth(h);
  });
}

std::shared_ptr<MZPhotoEditDelegate> editDelegate(ui::View& view) {
  return onHolder(view, std::shared_ptr<MZPhotoEditDelegate>(), [](ui::View& h) {
    // Null when no delegate was ever set, when a null delegate was set, or once the delegate has
    // been released.
    auto box = std::dynamic_pointer_cast<DelegateBox>(h.associatedObject(kEditDelegateKey));
    return box ? box->delegate.lock() : nullptr;
  });
}

void setEditDelegate(ui::View& view, const std::shared_ptr<MZPhotoEditDelegate>& delegate) {
  onHolder(view, [&delegate](ui::View& h) {
    // A box is stored even for a null delegate, so a later editDelegate lookup returns null.
    h.setAssociatedObject(kEditDelegateKey, std::make_shared<DelegateBox>(delegate),
                          objc::AssociationPolicy::Retain);
    auto sticker = mz_stickerView(h);
    auto draw = mz_drawView(h);
    auto splash = mz_splashView(h);
    // A null delegate clears the draw and splash begin/end callbacks and the sticker tap callback;
    // the sticker moving callbacks are not touched here.
    if (!delegate) {
      if (draw) {
        draw->setDrawBegan(nullptr);
        draw->setDrawEnded(nullptr);
      }
      if (sticker) sticker->setTapEnded(nullptr);
      if (splash) {
        splash->setDrawBegan(nullptr);
        splash->setDrawEnded(nullptr);
      }
      return;
    }
    // If the holder is not owned by a shared_ptr, `weak` is empty and every callback below does
    // nothing.
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(h.weak_from_this().lock());
    // Builds a callback that ignores its arguments, locks the holder, and looks up the delegate
    // when it fires. A later setEditDelegate is therefore picked up, and the callbacks keep
    // neither the view nor the delegate alive.
    auto report = [weak](auto call) {
      return [weak, call](auto&&...) {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = editDelegate(*self)) call(*d);
      };
    };
    if (sticker) {
      // Passes the sticker view's second argument to the delegate as the sticker's active state.
      sticker->setTapEnded([weak](const std::shared_ptr<MZStickerItem>&, bool wasActive) {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = editDelegate(*self)) d->mz_photoEditStickerDidSelectViewIsActive(wasActive);
      });
      sticker->setMovingBegan(
          report([](MZPhotoEditDelegate& d) { d.mz_photoEditStickerMovingBegan(); }));
      sticker->setMovingEnded(
          report([](MZPhotoEditDelegate& d) { d.mz_photoEditStickerMovingEnded(); }));
    }
    if (draw) {
      draw->setDrawBegan(report([](MZPhotoEditDelegate& d) { d.mz_photoEditDrawBegan(); }));
      draw->setDrawEnded(report([](MZPhotoEditDelegate& d) { d.mz_photoEditDrawEnded(); }));
    }
    if (splash) {
      splash->setDrawBegan(report([](MZPhotoEditDelegate& d) { d.mz_photoEditSplashBegan(); }));
      splash->setDrawEnded(report([](MZPhotoEditDelegate& d) { d.mz_photoEditSplashEnded(); }));
    }
  });
}

}  // namespace UIView_MZEditingProtocol
