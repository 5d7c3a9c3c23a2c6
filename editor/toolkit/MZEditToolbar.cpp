/*
 * Builds and runs the editor's bottom toolbar: a scrolling main row of tool buttons, picked by the
 * bits of the type mask, plus draw, splash and rate sub menus that slide up above it. initWithType
 * must create it, because building the bars needs shared_from_this. A cell tap reaches
 * edit_toolBar_buttonClick. That method toggles the matching sub menu through showMenuView and
 * tracks the open tool in selectButton_. Brush, stamp, colour, splash and rate choices go to the
 * delegate, and public setters let callers drive the same state from code. Controls are kept as
 * weak references and closures capture the toolbar weakly.
 */
#include "editor/toolkit/MZEditToolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/toolkit/MZChalkBrush.h"
#include "editor/toolkit/MZEraserBrush.h"
#include "editor/toolkit/MZFluorescentBrush.h"
#include "editor/toolkit/MZHighlightBrush.h"
#include "editor/toolkit/MZStampBrush.h"
#include "editor/toolkit/MZToolCollectionItem.h"
#include "editor/toolkit/MZToolCollectionViewCell.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Slider.h"

namespace {

// These are the heights of the main tool row and of a sub menu. The toolbar's base height is their
// sum, 99, before the bottom safe-area inset is added.
constexpr double kMainHeight = 44;
constexpr double kSubHeight = 55;
// Tags of the two tools whose sub menus carry an undo button, held as signed values so they
// compare directly with control tags.
constexpr long kSplashTool = MZEditToolbarType_splash;
constexpr long kDrawTool = MZEditToolbarType_draw;

ui::Color barColor() { return ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.85); }
ui::Color okColor() { return ui::Color::colorWithRed(26 / 255.0, 173 / 255.0, 25 / 255.0, 1); }

std::shared_ptr<ui::Image> image(const std::string& name) {
  return VexlorEditing::MZME_imageNamed(name);
}

// Gives the rate button title with one decimal; for example, 1.26 becomes "x 1.3".
std::string rateTitle(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "x %.1f", rate);
  return text;
}

bool isPad() {
  return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// The tools in the order of their buttons: bit and image index.
struct Tool {
  unsigned long bit;
  // Index into mainImageNormals_ and mainImageHighlighted_, which need not match the button order:
  // filter sits fifth but uses 7.
  int index;
};
// Only tools whose bit is set in the type mask get a button, and they keep this order.
constexpr Tool kTools[] = {
    {MZEditToolbarType_draw, 0},   {MZEditToolbarType_sticker, 1}, {MZEditToolbarType_text, 2},
    {MZEditToolbarType_splash, 3}, {MZEditToolbarType_filter, 7},  {MZEditToolbarType_crop, 4},
    {MZEditToolbarType_audio, 5},  {MZEditToolbarType_rate, 8},    {MZEditToolbarType_clip, 6}};

// Indexed by brush type 0 to 5; its six entries bound the types setEdit_drawMenu_brushType
// accepts.
const char* const kBrushImages[] = {
    "EditImagePenTool_Paint.png", "EditImagePenTool_Highlight.png",
    "EditImagePenTool_Chalk.png", "EditImagePenTool_Fluorescent.png",
    "EditImagePenTool_Stamp.png", "EditImagePenTool_Eraser.png"};

}  // namespace

// The only shown way to build a toolbar. customInit calls shared_from_this, which needs the object
// to be owned by a shared_ptr already, so it cannot run inside the constructor.
std::shared_ptr<MZEditToolbar> MZEditToolbar::initWithType(unsigned long type) {
  auto toolbar = std::make_shared<MZEditToolbar>(type);
  toolbar->customInit();
  return toolbar;
}

// Starts as a full-width 99-point strip at the bottom of the main screen. layoutSubviews later
// pins it to the superview and adds the bottom inset.
MZEditToolbar::MZEditToolbar(unsigned long type) : type_(type) {
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  setFrame(cg::Rect::make(0, screen.height() - 99, screen.width(), 99));
}

double MZEditToolbar::bottomInset() const { return safeAreaInsets().bottom; }

void MZEditToolbar::customInit() {
  // Both image name arrays must be filled before buildMainBar, because its configure block indexes
  // them by each tool's index.
  mainImageNormals_ = {
      "EditImagePenToolBtn.png",    "EditImageEmotionToolBtn.png", "EditImageTextToolBtn.png",
      "EditImageMosaicToolBtn.png", "EditImageCropToolBtn.png",    "EditImageAudioToolBtn.png",
      "EditVideoCropToolBtn.png",   "EditImageFilterToolBtn.png",  "EditImageRateToolBtn.png"};
  mainImageHighlighted_ = {"EditImagePenToolBtn_HL.png",  "EditImageEmotionToolBtn_HL.png",
                           "EditImageTextToolBtn_HL.png", "EditImageMosaicToolBtn_HL.png",
                           "EditImageCropToolBtn_HL.png", "EditImageAudioToolBtn_HL.png",
                           "EditVideoCropToolBtn_HL.png", "EditImageFilterToolBtn_HL.png",
                           "EditImageRateToolBtn_HL.png"};
  // The main bar is built first because makeSubMenu inserts each sub menu below it. A sub menu is
  // built only when its tool bit is in the type.
  buildMainBar();
  if (type_ & MZEditToolbarType_draw) buildDrawMenu();
  if (type_ & MZEditToolbarType_splash) buildSplashMenu();
  if (type_ & MZEditToolbarType_rate) buildRateMenu();
}

void MZEditToolbar::buildMainBar() {
  const double width = bounds().width();
  // Sits at y = kSubHeight, under the sub menu band, and is made taller by the bottom inset so its
  // colour fills the area below the buttons.
  auto menu =
      std::make_shared<ui::View>(cg::Rect::make(0, kSubHeight, width, kMainHeight + bottomInset()));
  menu->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                            ui::kViewAutoresizingFlexibleTopMargin);
  menu->setBackgroundColor(barColor());
  addSubview(menu);
  editMenu_ = menu;

  std::vector<MZEditCollectionView::Item> tools;
  for (const Tool& tool : kTools) {
    if (!(type_ & tool.bit)) continue;
    auto item = std::make_shared<MZToolCollectionItem>();
    item->tag = static_cast<long>(tool.bit);
    item->index = tool.index;
    tools.push_back(item);
  }
  // Counts the tools the mask enabled. With none, the row is never created and scrollMenu_ stays
  // empty.
  items_ = tools.size();
  if (items_ > 0) {
    auto row = std::make_shared<MZEditCollectionView>(menu->bounds());
    row->setBounces(false);
    row->setShowsHorizontalScrollIndicator(false);
    row->setShowsVerticalScrollIndicator(false);
    row->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    row->setBackgroundColor(ui::Color::clearColor());
    // At most six cells fit across the width; with more, the row scrolls. For a width of 375 with
    // nine tools each cell is 62.5 wide; with three tools each is 125.
    row->setItemSize(
        {width / static_cast<double>(std::min<unsigned long>(items_, 6)), kMainHeight});
    row->setSectionInset({});
    row->setMinimumLineSpacing(0);
    row->setMinimumInteritemSpacing(0);
    row->registerClass<MZToolCollectionViewCell>(MZToolCollectionViewCell::identifier());
    // One section holds all the tool items; selectMainMenuIndex and edit_toolBar_buttonClick read
    // section 0 back.
    row->setDataSources({tools});
    // The toolbar receives the row's scroll callbacks so it can snap the row; the row keeps it
    // only weakly.
    row->setDelegate(std::static_pointer_cast<MZEditToolbar>(shared_from_this()));
    std::weak_ptr<MZEditToolbar> weak = std::static_pointer_cast<MZEditToolbar>(shared_from_this());
    // Every cell uses one identifier. The configure block captures the toolbar weakly because the
    // row, which the toolbar owns, keeps the block.
    row->callbackCellIdentifier_configureCell_didSelectItemAtIndexPath(
        [](const ui::IndexPath&) { return MZToolCollectionViewCell::identifier(); },
        [weak](const ui::IndexPath&, const MZEditCollectionView::Item& item,
               ui::CollectionViewCell& cell) {
          auto self = weak.lock();
          auto* toolCell = dynamic_cast<MZToolCollectionViewCell*>(&cell);
          auto tool = std::dynamic_pointer_cast<MZToolCollectionItem>(item);
          // Skips the cell if the toolbar is gone or if the cell or the item is of another class.
          if (!self || !toolCell || !tool) return;
          toolCell->setItem(tool);
          // Makes the toolbar the cell's delegate; mz_edit_toolBar_buttonClick takes such a cell.
          toolCell->setDelegate(std::static_pointer_cast<MZEditToolbar>(self));
          if (auto button = toolCell->mz_button()) {
            // The item's index picks both images. Highlighted and selected share one image, so an
            // open tool looks pressed.
            auto i = static_cast<std::size_t>(tool->index);
            button->setImage(image(self->mainImageNormals_[i]), ui::kControlStateNormal);
            button->setImage(image(self->mainImageHighlighted_[i]), ui::kControlStateHighlighted);
            button->setImage(image(self->mainImageHighlighted_[i]), ui::kControlStateSelected);
          }
        },
        [](const ui::IndexPath&, const MZEditCollectionView::Item&) {});
    menu->addSubview(row);
    scrollMenu_ = row;
  }
  // One-point divider along the top edge of the main bar.
  auto line = std::make_shared<ui::View>(cg::Rect::make(0, 0, width, 1));
  line->setBackgroundColor(ui::Color::colorWithRed(40 / 255.0, 40 / 255.0, 40 / 255.0, 1));
  line->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                            ui::kViewAutoresizingFlexibleBottomMargin);
  menu->addSubview(line);
}

// Rounds the row's horizontal offset to the nearest whole cell so that no button is left half
// shown.
void MZEditToolbar::snapRow() {
  auto row = scrollMenu_.lock();
  if (!row) return;
  double item = row->itemSize().width;
  if (item <= 0) return;
  cg::Point offset = row->contentOffset();
  // For example, with cells 62.5 wide, an offset of 100 gives 1.6, which rounds to 2, so the row
  // animates to 125. The vertical offset is kept.
  row->setContentOffset({item * std::round(offset.x / item), offset.y}, true);
}

// If the drag ends with no momentum, the row snaps now. Otherwise scrollViewDidEndDecelerating
// snaps it once it stops.
void MZEditToolbar::scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) {
  if (!decelerate) snapRow();
}

void MZEditToolbar::scrollViewDidEndDecelerating(ui::ScrollView&) { snapRow(); }

// Each sub menu starts hidden: it is transparent and parked at y = kSubHeight behind the main bar.
// From there showMenuView slides it up to y = 0.
std::shared_ptr<ui::View> MZEditToolbar::makeSubMenu() {
  auto menu =
      std::make_shared<ui::View>(cg::Rect::make(0, kSubHeight, bounds().width(), kSubHeight));
  menu->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                            ui::kViewAutoresizingFlexibleBottomMargin);
  menu->setBackgroundColor(barColor());
  menu->setAlpha(0);
  // Inserted below the main bar so a hidden menu parked at the same height stays covered. Without
  // a main bar the menu is simply added.
  if (auto main = editMenu_.lock()) {
    insertSubviewBelow(menu, main.get());
  } else {
    addSubview(menu);
  }
  // Absorbs touches on the menu's empty parts.
  auto absorber = ui::Button::buttonWithType(ui::ButtonType::Custom);
  absorber->setFrame(menu->bounds());
  absorber->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleHeight);
  menu->addSubview(absorber);
  return menu;
}

// Adds the right-hand undo button and its divider to menu. The button is tagged with the tool bit
// that its action passes to the delegate.
std::shared_ptr<ui::Button> MZEditToolbar::revokeButtonWithType(ui::View& menu,
                                                                unsigned long tool) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  // The button is 44 points wide and sits 5 points from the right edge.
  button->setFrame(cg::Rect::make(menu.bounds().width() - 49, 0, 44, kSubHeight));
  button->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                              ui::kViewAutoresizingFlexibleRightMargin |
                              ui::kViewAutoresizingFlexibleWidth);
  button->setImage(image("EditImageRevokeBtn.png"), ui::kControlStateNormal);
  button->setImage(image("EditImageRevokeBtn_HL.png"), ui::kControlStateHighlighted);
  button->setImage(image("EditImageRevokeBtn_HL.png"), ui::kControlStateSelected);
  button->setTag(static_cast<long>(tool));
  std::weak_ptr<MZEditToolbar> weak = std::static_pointer_cast<MZEditToolbar>(shared_from_this());
  button->addTarget(
      [weak, tool](ui::Control& sender) {
        auto self = weak.lock();
        if (!self) return;
        auto delegate = self->delegate();
        if (!delegate) return;
        delegate->mz_editToolbar_subDidRevokeAtIndex(*self, tool);
        // After the undo, the delegate decides whether more steps remain, and the button disables
        // itself when none do.
        sender.setEnabled(delegate->mz_editToolbar_canRevokeAtIndex(*self, tool));
      },
      ui::kControlEventTouchUpInside);
  menu.addSubview(button);
  // A two-point divider 7 points left of the button, centred vertically: (55 - 25) / 2 = 15.
  auto separator = std::make_shared<ui::ImageView>(
      cg::Rect::make(button->frame().minX() - 7, (kSubHeight - 25) / 2, 2, 25));
  separator->setImage(image("AlbumCommentLine.png"));
  menu.addSubview(separator);
  return button;
}

void MZEditToolbar::buildDrawMenu() {
  auto menu = makeSubMenu();
  drawMenu_ = menu;
  auto revoke = revokeButtonWithType(*menu, kDrawTool);
  drawRevoke_ = revoke;
  std::weak_ptr<MZEditToolbar> weak = std::static_pointer_cast<MZEditToolbar>(shared_from_this());

  // The left button only shows the current brush. It starts disabled with the same image for the
  // normal and disabled states, and setDrawBrushWait changes its enabled state.
  auto brush = ui::Button::buttonWithType(ui::ButtonType::Custom);
  brush->setFrame(cg::Rect::make(5, 0, 44, kSubHeight));
  brush->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                             ui::kViewAutoresizingFlexibleRightMargin |
                             ui::kViewAutoresizingFlexibleWidth);
  brush->setImage(image(kBrushImages[0]), ui::kControlStateNormal);
  brush->setImage(image(kBrushImages[0]), ui::kControlStateDisabled);
  brush->setEnabled(false);
  menu->addSubview(brush);
  brushButton_ = brush;

  // The colour slider fills the gap between the brush button and the undo divider, less o on each
  // side. It is capped at 350 points and centred in the gap.
  const double l = brush->frame().maxX();
  const double o = isPad() ? 85 : 25;
  const double s = revoke->frame().minX() - 7;
  const double f = s - 2 * o - l;
  const double w = std::min(f, 350.0);
  // On a phone with width 375: l = 49, s = 319, f = 319 - 50 - 49 = 220, so w = 220 at x = 74. On
  // a pad with width 768: s = 712, f = 493, w = 350, x = 49 + 85 + 71.5 = 205.5.
  const cg::Rect sliderFrame = cg::Rect::make(l + o + (f - w) / 2, (kSubHeight - 34) / 2, w, 34);
  auto rgb = [](int r, int g, int b) {
    return ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1);
  };
  auto slider = JRPickColorView::create(
      sliderFrame,
      {rgb(255, 255, 255), rgb(0, 0, 0), rgb(235, 51, 16), rgb(245, 181, 71), rgb(248, 229, 7),
       rgb(185, 243, 46), rgb(4, 170, 11), rgb(36, 199, 243), rgb(24, 117, 243), rgb(1, 53, 190),
       rgb(141, 87, 240), rgb(244, 147, 244), rgb(242, 102, 139), rgb(236, 36, 179)});
  slider->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                              ui::kViewAutoresizingFlexibleRightMargin);
  // The toolbar is the slider's delegate and implements JRPickColorViewDidSelectColor below.
  slider->delegate = std::static_pointer_cast<MZEditToolbar>(shared_from_this());
  slider->setMagnifierMaskImage(image("EditImageWaterDrop.png"));
  menu->addSubview(slider);
  colorSlider_ = slider;

  // The stamp picker takes the slider's frame and swaps visibility with it;
  // setEdit_drawMenu_brushType shows the picker only for brush type 4.
  auto stamps = std::make_shared<ui::View>(sliderFrame);
  stamps->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                              ui::kViewAutoresizingFlexibleRightMargin);
  stamps->setHidden(true);
  const double q = stamps->bounds().width() / 4;
  const char* const stampImages[] = {"EditImageStampBrushAnimal.png",
                                     "EditImageStampBrushFruit.png",
                                     "EditImageStampBrushHeart.png"};
  for (int i = 0; i < 3; ++i) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Buttons are centred on the quarter points of the picker's width. With a width of 220, q = 55
    // and the x values are 39, 94 and 149.
    button->setFrame(
        cg::Rect::make(q * (i + 1) - 16, (stamps->bounds().height() - 30) / 2, 33, 33));
    button->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                                ui::kViewAutoresizingFlexibleRightMargin);
    button->setImage(VexlorEditing::MZME_brushImageNamed(stampImages[i]), ui::kControlStateNormal);
    // Tags run 1 to 3, the stamp type plus one; stampClick and setDrawBrushAtIndex convert between
    // the two.
    button->setTag(i + 1);
    button->layer()->setBorderWidth(2);
    // The button that matches the current stampType_ starts selected with a green border and
    // becomes stampButton_.
    bool current = static_cast<unsigned long>(i) == stampType_;
    button->setSelected(current);
    button->layer()->setBorderColor(current ? okColor() : ui::Color::whiteColor());
    if (current) stampButton_ = button;
    button->addTarget(
        [weak](ui::Control& sender) {
          if (auto self = weak.lock()) self->stampClick(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchUpInside);
    stamps->addSubview(button);
  }
  menu->addSubview(stamps);
  stampView_ = stamps;
}

// Moves the selection mark from the old stamp button to this one and stores the new stamp type
// from the tag. It then rebuilds the current brush so a stamp brush picks up the new patterns.
void MZEditToolbar::stampClick(ui::Button& button) {
  auto old = stampButton_.lock();
  // Tapping the already selected stamp changes nothing and sends nothing to the delegate.
  if (old.get() == &button) return;
  if (old) {
    old->setSelected(false);
    old->layer()->setBorderColor(ui::Color::whiteColor());
  }
  button.setSelected(true);
  button.layer()->setBorderColor(okColor());
  stampType_ = static_cast<unsigned long>(button.tag() - 1);
  stampButton_ = std::static_pointer_cast<ui::Button>(button.shared_from_this());
  // The brush is rebuilt even when it is not the stamp brush, so the delegate still hears of a
  // brush change.
  setEdit_drawMenu_brushType(brushType_);
}

void MZEditToolbar::setEdit_drawMenu_brushType(unsigned long brushType) {
  // Out-of-range brush types fall back to paint (0). So does the stamp brush when stampType_ has
  // no entry in the three-element tables below.
  if (brushType > 5 || (brushType == 4 && stampType_ > 2)) brushType = 0;
  brushType_ = brushType;
  // Only the stamp brush hides the colour slider and shows the stamp picker.
  if (auto slider = colorSlider_.lock()) slider->setHidden(brushType == 4);
  if (auto stamps = stampView_.lock()) stamps->setHidden(brushType != 4);
  std::shared_ptr<MZBrush> brush;
  switch (brushType) {
    case 1:
      brush = std::make_shared<MZHighlightBrush>();
      break;
    case 2:
      brush = std::make_shared<MZChalkBrush>("brush/EditImageChalkBrush@2x.png");
      break;
    case 3:
      brush = std::make_shared<MZFluorescentBrush>();
      break;
    case 4: {
      // Per stamp type, these give the image folder, the number of numbered patterns, and the
      // scale passed to the brush.
      static const char* const folders[] = {"animal", "fruit", "heart"};
      static const int counts[] = {5, 6, 5};
      static const double scales[] = {10.0, 8.0, 4.0};
      auto stamp = std::make_shared<MZStampBrush>();
      std::vector<std::string> patterns;
      for (int i = 1; i <= counts[stampType_]; ++i) {
        patterns.push_back(std::string("brush/") + folders[stampType_] + "/" + std::to_string(i) +
                           "@2x.png");
      }
      stamp->setPatterns(patterns);
      stamp->setScale(scales[stampType_]);
      brush = stamp;
      break;
    }
    case 5:
      brush = std::make_shared<MZEraserBrush>();
      break;
    default:
      brush = std::make_shared<MZPaintBrush>();
      break;
  }
  // Every brush loads its images from the media editing bundle.
  brush->setBundle(VexlorEditing::MZ_mediaEditingBundle());
  // The brush button mirrors the brush. brushType is within 0 to 5 here, matching the size of
  // kBrushImages.
  if (auto button = brushButton_.lock()) {
    button->setImage(image(kBrushImages[brushType]), ui::kControlStateNormal);
    button->setImage(image(kBrushImages[brushType]), ui::kControlStateDisabled);
  }
  // The delegate gets a new brush object on every call, even when the type has not changed.
  if (auto delegate = this->delegate()) delegate->mz_editToolbar_drawBrushDidChange(*this, brush);
}

// Sets the brush and stamp together. brushType_ is stored first so that, when the stamp changes,
// stampClick rebuilds with the new brush type; otherwise the brush is applied directly.
void MZEditToolbar::setDrawBrushAtIndex(unsigned long brushType, unsigned long stampType) {
  // Types of 6 and above are ignored rather than clamped.
  if (brushType >= 6) return;
  brushType_ = brushType;
  auto stamps = stampView_.lock();
  // A stamp button is looked up by tag only when the stamp type differs. An unknown stamp type
  // finds no button and leaves stampType_ unchanged.
  auto button = stamps && stampType != stampType_
                    ? std::dynamic_pointer_cast<ui::Button>(
                          stamps->viewWithTag(static_cast<long>(stampType) + 1))
                    : nullptr;
  if (button) {
    stampClick(*button);
  } else {
    setEdit_drawMenu_brushType(brushType);
  }
}

void MZEditToolbar::buildSplashMenu() {
  auto menu = makeSubMenu();
  splashMenu_ = menu;
  auto revoke = revokeButtonWithType(*menu, kSplashTool);
  splashRevoke_ = revoke;
  // The three buttons share the space left of the undo button and are centred on its quarter
  // points. With u = 326 their x values are 59.5, 141 and 222.5.
  const double u = revoke->frame().minX();
  const char* const normals[] = {"EditImageTraditionalMosaicBtn.png", "EditImageBrushBlurryBtn.png",
                                 "EditImageBrushMosaicBtn.png"};
  const char* const highlighted[] = {"EditImageTraditionalMosaicBtn_HL.png",
                                     "EditImageBrushBlurryBtn_HL.png",
                                     "EditImageBrushMosaicBtn_HL.png"};
  std::weak_ptr<MZEditToolbar> weak = std::static_pointer_cast<MZEditToolbar>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::Rect::make((u / 4) * (i + 1) - 22, (kSubHeight - 30) / 2, 44, 30));
    button->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                                ui::kViewAutoresizingFlexibleRightMargin);
    button->setTag(i + 1);
    button->setImage(image(normals[i]), ui::kControlStateNormal);
    button->setImage(image(highlighted[i]), ui::kControlStateHighlighted);
    button->setImage(image(highlighted[i]), ui::kControlStateSelected);
    // The first splash mode starts selected without a delegate call.
    if (i == 0) {
      button->setSelected(true);
      splashButton_ = button;
    }
    button->addTarget(
        [weak](ui::Control& sender) {
          if (auto self = weak.lock()) self->splashClick(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchUpInside);
    menu->addSubview(button);
  }
}

// Gives the splash buttons radio behaviour. Tapping the current one is ignored; otherwise the mark
// moves to the tapped button and the delegate is told.
void MZEditToolbar::splashClick(ui::Button& button) {
  auto old = splashButton_.lock();
  if (old.get() == &button) return;
  if (old) old->setSelected(false);
  button.setSelected(true);
  splashButton_ = std::static_pointer_cast<ui::Button>(button.shared_from_this());
  if (auto delegate = this->delegate()) {
    // Reported as row tag - 1 (0 to 2) in section kSplashTool.
    delegate->mz_editToolbar_subDidSelectAtIndex(
        *this, ui::IndexPath::forRow(button.tag() - 1, kSplashTool));
  }
}

void MZEditToolbar::buildRateMenu() {
  auto menu = makeSubMenu();
  rateMenu_ = menu;
  // Side margin, wider on iPad.
  const double e = isPad() ? 85 : 25;
  std::weak_ptr<MZEditToolbar> weak = std::static_pointer_cast<MZEditToolbar>(shared_from_this());
  auto tips = ui::Button::buttonWithType(ui::ButtonType::Custom);
  tips->setFrame(cg::Rect::make(e, 0, 40, kSubHeight));
  // Starts as "x 1.0"; tapping the button resets the rate to 1.
  tips->setTitle(rateTitle(1.0), ui::kControlStateNormal);
  tips->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  menu->addSubview(tips);
  rateTips_ = tips;
  const double right = tips->frame().maxX();
  // The slider takes the width left after the title button and a margin on each side of it. Its
  // range is 0.5 to 2.
  auto slider = std::make_shared<ui::Slider>(
      cg::Rect::make(right + e, (kSubHeight - 34) / 2, menu->bounds().width() - right - 2 * e, 34));
  slider->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin |
                              ui::kViewAutoresizingFlexibleRightMargin);
  slider->setMinimumValue(0.5);
  slider->setMaximumValue(2.0);
  slider->setValue(1.0);
  menu->addSubview(slider);
  rateSlider_ = slider;
  tips->addTarget(
      [weak](ui::Control&) {
        auto self = weak.lock();
        if (!self) return;
        // The reset is reported at once, using the value the slider holds after setRate.
        self->setRate(1.0f);
        if (auto delegate = self->delegate())
          delegate->mz_editToolbar_rateDidChange(*self, self->rate());
      },
      ui::kControlEventTouchUpInside);
  // While the user drags, only the title follows the value; the delegate is not told until the
  // touch ends.
  slider->addTarget(
      [weak](ui::Control&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto t = self->rateTips_.lock(); t && self->rateSlider_.lock())
          t->setTitle(rateTitle(self->rateSlider_.lock()->value()), ui::kControlStateNormal);
      },
      ui::kControlEventValueChanged);
  // On release, inside or outside, the value is rounded to one decimal the same way the title
  // prints it, so the reported value matches what is shown: 1.26 becomes 1.3.
  slider->addTarget(
      [weak](ui::Control&) {
        auto self = weak.lock();
        if (!self) return;
        auto s = self->rateSlider_.lock();
        if (!s) return;
        // Rounded to one decimal as the title shows it.
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", s->value());
        float rounded = std::strtof(text, nullptr);
        if (auto delegate = self->delegate())
          delegate->mz_editToolbar_rateDidChange(*self, rounded);
        // The slider snaps to the reported value only after the delegate has been called.
        s->setValue(rounded);
      },
      ui::kControlEventTouchUpInside | ui::kControlEventTouchUpOutside);
}

// Only one sub menu is open at a time. Any open one is sent back and animated down and out.
// Passing null, or the open menu again, just closes it, which makes a second tap on a tool a
// toggle.
void MZEditToolbar::showMenuView(const std::shared_ptr<ui::View>& menu) {
  auto current = selectMenu_.lock();
  if (current) {
    sendSubviewToBack(current.get());
    ui::View::animateWithDuration(0.25, [current] {
      cg::Rect f = current->frame();
      current->setFrame(cg::Rect::make(f.minX(), kSubHeight, f.width(), f.height()));
      current->setAlpha(0);
    });
  }
  if (!menu || current == menu) {
    selectMenu_.reset();
    return;
  }
  // The new menu is raised and slides from y = kSubHeight up to y = 0 while fading in over 0.25
  // seconds.
  selectMenu_ = menu;
  bringSubviewToFront(menu.get());
  ui::View::animateWithDuration(0.25, [menu] {
    cg::Rect f = menu->frame();
    menu->setFrame(cg::Rect::make(f.minX(), 0, f.width(), f.height()));
    menu->setAlpha(1);
  });
}

// Entry point for the cell delegate: forwards the cell's button, and edit_toolBar_buttonClick
// reads the tool from its tag.
void MZEditToolbar::mz_edit_toolBar_buttonClick(MZToolCollectionViewCell& cell) {
  if (auto button = cell.mz_button()) edit_toolBar_buttonClick(*button);
}

// Handles a tap on a main tool. Only draw, splash and rate have sub menus; for those the menu is
// toggled and the button's selected state flips with it. Any tool tap is then reported to the
// delegate.
void MZEditToolbar::edit_toolBar_buttonClick(ui::Button& button) {
  const long tag = button.tag();
  auto delegate = this->delegate();
  if (tag == MZEditToolbarType_rate) showMenuView(rateMenu_.lock());
  if (tag == kDrawTool || tag == kSplashTool) {
    showMenuView(tag == kDrawTool ? drawMenu_.lock() : splashMenu_.lock());
    // If the button is not yet selected, the menu is about to open, so the undo button is
    // refreshed from the delegate. With no delegate it is disabled.
    if (!button.isSelected()) {
      auto revoke = tag == kDrawTool ? drawRevoke_.lock() : splashRevoke_.lock();
      if (revoke)
        revoke->setEnabled(delegate && delegate->mz_editToolbar_canRevokeAtIndex(
                                           *this, static_cast<unsigned long>(tag)));
    }
  }
  if (tag == kDrawTool || tag == kSplashTool || tag == MZEditToolbarType_rate) {
    button.setSelected(!button.isSelected());
    auto previous = selectButton_.lock();
    // Opening a different tool closes the previous one: its button flips back and the item behind
    // it is updated too. Tapping the open tool again clears selectButton_.
    if (previous.get() != &button) {
      if (previous) {
        previous->setSelected(!previous->isSelected());
        // The item behind the other button follows, so a reused cell shows it right.
        if (auto row = scrollMenu_.lock(); row && !row->dataSources().empty()) {
          for (const auto& entry : row->dataSources()[0]) {
            auto item = std::dynamic_pointer_cast<MZToolCollectionItem>(entry);
            if (item && item->tag == previous->tag()) item->setSelected(previous->isSelected());
          }
        }
      }
      selectButton_ = std::static_pointer_cast<ui::Button>(button.shared_from_this());
    } else {
      selectButton_.reset();
    }
  }
  // Sent for every tool, including those without a sub menu, after the selection state has
  // changed.
  if (delegate)
    delegate->mz_editToolbar_mainDidSelectAtIndex(*this, static_cast<unsigned long>(tag));
}

// Opens a tool from code. It finds the item with this tool bit, scrolls it to the middle of the
// row, and fires its button's touch-up-inside actions as a tap would. An unknown bit does nothing.
void MZEditToolbar::selectMainMenuIndex(unsigned long index) {
  auto row = scrollMenu_.lock();
  if (!row || row->dataSources().empty()) return;
  const auto& tools = row->dataSources()[0];
  for (std::size_t i = 0; i < tools.size(); ++i) {
    auto item = std::dynamic_pointer_cast<MZToolCollectionItem>(tools[i]);
    if (!item || item->tag != static_cast<long>(index)) continue;
    auto path = ui::IndexPath::forItem(static_cast<long>(i), 0);
    row->scrollToItemAtIndexPath(path, ui::kCollectionViewScrollPositionCenteredHorizontally,
                                 false);
    auto cell = row->cellForItemAtIndexPath(path);
    // A cell that was just scrolled into view may not exist until the row lays out, so one layout
    // pass is forced before retrying.
    if (!cell) {
      row->layoutIfNeeded();
      cell = row->cellForItemAtIndexPath(path);
    }
    auto toolCell = std::dynamic_pointer_cast<MZToolCollectionViewCell>(cell);
    if (auto button = toolCell ? toolCell->mz_button() : nullptr)
      button->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    return;
  }
}

// Returns the tool bit of the open tool, or -1 when no sub menu is open.
long MZEditToolbar::mainSelectAtIndex() const {
  auto button = selectButton_.lock();
  return button ? button->tag() : -1;
}

// Only draw and splash have undo buttons; other values do nothing. This method only enables;
// disabling happens in the button's action after an undo.
void MZEditToolbar::setRevokeAtIndex(unsigned long index) {
  auto revoke = index == kDrawTool     ? drawRevoke_.lock()
                : index == kSplashTool ? splashRevoke_.lock()
                                       : nullptr;
  if (revoke) revoke->setEnabled(true);
}

// Moves the colour slider to index and reports the resulting colour, as a user pick would. Does
// nothing without a draw menu.
void MZEditToolbar::setDrawSliderColorAtIndex(std::size_t index) {
  auto slider = colorSlider_.lock();
  if (!slider) return;
  slider->setIndex(index);
  if (auto delegate = this->delegate())
    delegate->mz_editToolbar_drawColorDidChange(*this, slider->color());
}

void MZEditToolbar::JRPickColorViewDidSelectColor(JRPickColorView&, const ui::Color& color) {
  if (auto delegate = this->delegate()) delegate->mz_editToolbar_drawColorDidChange(*this, color);
}

// Selects splash mode index from code through splashClick, so the delegate is told unless that
// mode was already selected.
void MZEditToolbar::setSplashIndex(unsigned long index) {
  auto menu = splashMenu_.lock();
  auto button =
      menu ? std::dynamic_pointer_cast<ui::Button>(menu->viewWithTag(static_cast<long>(index) + 1))
           : nullptr;
  if (button) splashClick(*button);
}

// While wait is true, replaces the splash button for index with a spinner in the same frame; when
// wait is false, the button is restored.
void MZEditToolbar::setSplashWait(bool wait, unsigned long index) {
  auto menu = splashMenu_.lock();
  auto button =
      menu ? std::dynamic_pointer_cast<ui::Button>(menu->viewWithTag(static_cast<long>(index) + 1))
           : nullptr;
  if (!button) return;
  // Spinner tags are the button tag plus 100 (101 to 103), kept apart from the button tags 1 to 3.
  // Index 0 uses 101.
  const long spinnerTag = button->tag() + 100;
  // One spinner per button: an earlier one goes first.
  if (auto old = menu->viewWithTag(spinnerTag)) old->removeFromSuperview();
  button->setHidden(wait);
  if (!wait) return;
  auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
  spinner->setFrame(button->frame());
  spinner->setTag(spinnerTag);
  spinner->startAnimating();
  menu->addSubview(spinner);
}

void MZEditToolbar::setDrawBrushWait(bool wait) {
  if (auto button = brushButton_.lock()) button->setEnabled(!wait);
}

// Returns 0 when there is no rate menu.
float MZEditToolbar::rate() const {
  auto slider = rateSlider_.lock();
  return slider ? static_cast<float>(slider->value()) : 0.0f;
}

// Sets the slider without telling the delegate. The title reads the value back from the slider
// rather than using rate.
void MZEditToolbar::setRate(float rate) {
  auto slider = rateSlider_.lock();
  if (!slider) return;
  slider->setValue(rate);
  if (auto tips = rateTips_.lock())
    tips->setTitle(rateTitle(slider->value()), ui::kControlStateNormal);
}

// Keeps the toolbar pinned to the bottom of its superview at full width. The height is both bars
// plus the bottom inset: with an inset of 34 that is 133, placed at parent height - 133.
void MZEditToolbar::layoutSubviews() {
  ui::View::layoutSubviews();
  auto parent = superview();
  if (!parent) return;
  const double h = kMainHeight + kSubHeight + bottomInset();
  cg::Rect wanted = cg::Rect::make(0, parent->bounds().height() - h, parent->bounds().width(), h);
  // The frame is set only when it differs, so an unchanged frame is not reassigned on every layout
  // pass.
  if (frame() != wanted) setFrame(wanted);
  // The main bar grows by the inset, while the sub menus keep their height.
  if (auto menu = editMenu_.lock())
    menu->setFrame(cg::Rect::make(0, kSubHeight, bounds().width(), h - kSubHeight));
}

// A hit on this view itself returns null, so the toolbar's own background takes no touches and
// only its subviews do.
std::shared_ptr<ui::View> MZEditToolbar::hitTest(const cg::Point& point, const ui::Event* event) {
  auto hit = ui::View::hitTest(point, event);
  return hit.get() == this ? nullptr : hit;
}
