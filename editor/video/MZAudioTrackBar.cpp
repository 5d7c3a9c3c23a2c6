/*
 * Builds and runs the panel for choosing an edited video's audio: a top bar with cancel and OK, a
 * table of entries, and a tool row with all-select, inverse-select and add. The entries live in
 * sections_, copies of what setAudioUrls receives: original-sound entries first, then background
 * tracks, each section present only when it has entries. Taps, swipes and the music picker change
 * only these copies, and OK hands the flattened list to the delegate. After each change,
 * checkAllSelectState keeps the tool buttons in step with the sections. create must be used,
 * because building needs shared_from_this and runs the layout block first.
 */
#include "editor/video/MZAudioTrackBar.h"

#include <algorithm>

#include "editor/toolkit/VexlorEditing.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZAudioTrackCell.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

namespace {

using VexlorEditing::MZME_audioTrackImageNamed;
using VexlorEditing::MZME_localizedStringForKey;

constexpr double kButtonSize = 44;
constexpr double kHeaderHeight = 44;

ui::Color barBackground() { return ui::Color::colorWithWhite(0.2, 1); }

}  // namespace

// The layout block runs before customInit because the build reads the titles, colours and heights
// once; setting them afterwards does not move views already built.
std::shared_ptr<MZAudioTrackBar> MZAudioTrackBar::create(const cg::Rect& frame,
                                                         const Layout& layout) {
  auto bar = std::make_shared<MZAudioTrackBar>(frame);
  if (layout) layout(*bar);
  bar->customInit();
  return bar;
}

MZAudioTrackBar::MZAudioTrackBar(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZAudioTrackBar");
}

void MZAudioTrackBar::customInit() {
  // std::exchange turns any second call into a no-op, so the views are built only once.
  if (std::exchange(built_, true)) return;
  setBackgroundColor(barBackground());
  selectCacheImage_ = MZME_audioTrackImageNamed("EditImageSelectd.png");
  noSelectCacheImage_ = MZME_audioTrackImageNamed("EditImageNoSelect.png");
  const double width = bounds().width(), height = bounds().height();
  auto self = std::static_pointer_cast<MZAudioTrackBar>(shared_from_this());
  // Controls hold only a weak pointer, because the bar owns them through its subviews and a strong
  // capture would keep it alive in a cycle.
  std::weak_ptr<MZAudioTrackBar> weak = self;
  // Turns a member function into a control handler that does nothing once the bar is gone.
  auto action = [weak](void (MZAudioTrackBar::*method)()) {
    return [weak, method](ui::Control&) {
      if (auto bar = weak.lock()) ((*bar).*method)();
    };
  };

  // Top bar: cancel on the left, OK on the right, in the row at its bottom.
  auto topbar = std::make_shared<ui::View>(cg::Rect::make(0, 0, width, customTopbarHeight));
  topbar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                              ui::kViewAutoresizingFlexibleBottomMargin);
  topbar->setBackgroundColor(ui::Color::clearColor());
  const ui::Font font = ui::Font::systemFontOfSize(15);
  // Measures the title as one line in the 15-point font, bounded by naviHeight, so each button
  // fits its text.
  auto titleWidth = [&](const std::string& title) {
    ui::TextAttributes attributes;
    attributes.font = font;
    return ui::TextLayout::boundingRectWithSize(ns::AttributedString(title, attributes),
                                                {0, naviHeight})
        .width();
  };
  // Puts the buttons in the bottom naviHeight points of the top bar; with the defaults, 64 − 44 =
  // 20.
  const double y = customTopbarHeight - naviHeight;
  auto topButton = [&](const std::string& title, const std::optional<ui::Color>& color, double x,
                       double w, unsigned margins) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::Rect::make(x, y, w, naviHeight));
    button->setAutoresizingMask(margins | ui::kViewAutoresizingFlexibleTopMargin |
                                ui::kViewAutoresizingFlexibleBottomMargin);
    button->titleLabel()->setFont(font);
    button->setTitle(title, ui::kControlStateNormal);
    button->setTitleColor(color, ui::kControlStateNormal);
    topbar->addSubview(button);
    return button;
  };
  // Text width plus 30 points of padding. Cancel sits 8 points from the left, and its flexible
  // right margin keeps it there.
  const double cancelWidth = titleWidth(cancelButtonTitle) + 30;
  topButton(cancelButtonTitle, cancelButtonTitleColorNormal, 8, cancelWidth,
            ui::kViewAutoresizingFlexibleRightMargin)
      ->addTarget(action(&MZAudioTrackBar::cancelButtonClick), ui::kControlEventTouchUpInside);
  // OK ends 8 points from the right edge: with width 375 and a text width of 20, okWidth is 50 and
  // x is 317. Its flexible left margin keeps it on the right.
  const double okWidth = titleWidth(oKButtonTitle) + 30;
  topButton(oKButtonTitle, oKButtonTitleColorNormal, width - okWidth - 8, okWidth,
            ui::kViewAutoresizingFlexibleLeftMargin)
      ->addTarget(action(&MZAudioTrackBar::finishButtonClick), ui::kControlEventTouchUpInside);
  addSubview(topbar);

  // Fills the space between the top bar and the toolbar: with a height of 667 and the default
  // heights, 667 − 64 − 44 = 559.
  tableView_ = std::make_shared<ui::TableView>(
      cg::Rect::make(0, customTopbarHeight, width,
                     height - customTopbarHeight - customToolbarHeight),
      ui::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                  ui::kViewAutoresizingFlexibleBottomMargin);
  tableView_->setBackgroundColor(ui::Color::clearColor());
  tableView_->setCellLayoutMarginsFollowReadableWidth(false);
  tableView_->setSeparatorInset({0, 0, 0, 0});
  tableView_->setContentInsetAdjustmentBehavior(
      ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  tableView_->setTableFooterView(std::make_shared<ui::View>());
  // Zero estimates make the table use the exact header heights returned by
  // tableView_heightForHeaderInSection.
  tableView_->setEstimatedRowHeight(0);
  tableView_->setEstimatedSectionHeaderHeight(0);
  tableView_->setEstimatedSectionFooterHeight(0);
  // Registering the class lets the dequeue in tableView_cellForRowAtIndexPath always return a
  // cell.
  tableView_->registerClass<MZAudioTrackCell>(kCellIdentifier);
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  addSubview(tableView_);

  auto toolbar = std::make_shared<ui::View>(
      cg::Rect::make(0, height - customToolbarHeight, width, customToolbarHeight));
  toolbar->setBackgroundColor(ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));
  auto toolButton = [&](double x,
                        std::initializer_list<std::pair<const char*, ui::ControlState>> images) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::Rect::make(x, 0, kButtonSize, kButtonSize));
    for (const auto& [name, state] : images)
      button->setImage(MZME_audioTrackImageNamed(name), state);
    toolbar->addSubview(button);
    return button;
  };
  // The selected state shows the unselect images. It means every background track is on, so the
  // next tap turns them all off.
  allSelectButton_ = toolButton(
      10, {{"EditImageAllSelect.png", ui::kControlStateNormal},
           {"EditImageAllSelect_HL.png", ui::kControlStateHighlighted},
           {"EditImageUnSelect.png", ui::kControlStateSelected},
           {"EditImageUnSelect_HL.png", ui::kControlStateSelected | ui::kControlStateHighlighted}});
  // Stays disabled until checkAllSelectState finds a second section.
  allSelectButton_->setEnabled(false);
  // Uses its own handler rather than action because audioTrackAllSelect needs the button it flips.
  allSelectButton_->addTarget(
      [weak](ui::Control& control) {
        if (auto bar = weak.lock()) bar->audioTrackAllSelect(static_cast<ui::Button&>(control));
      },
      ui::kControlEventTouchUpInside);
  inverseSelectButton_ =
      toolButton(74, {{"EditImageInverseSelect.png", ui::kControlStateNormal},
                      {"EditImageInverseSelect_HL.png", ui::kControlStateHighlighted},
                      {"EditImageInverseSelect_HL.png", ui::kControlStateSelected}});
  inverseSelectButton_->setEnabled(false);
  inverseSelectButton_->addTarget(action(&MZAudioTrackBar::audioTrackInverseSelect),
                                  ui::kControlEventTouchUpInside);
  // Sits 10 points in from the right edge. Unlike the other two tool buttons, it is always
  // enabled.
  addButton_ = toolButton(width - kButtonSize - 10,
                          {{"EditImageAddBtn.png", ui::kControlStateNormal},
                           {"EditImageAddBtn_HL.png", ui::kControlStateHighlighted},
                           {"EditImageAddBtn_HL.png", ui::kControlStateSelected}});
  addButton_->addTarget(action(&MZAudioTrackBar::audioTrackAdd), ui::kControlEventTouchUpInside);
  addSubview(toolbar);
}

// Flattens the sections in order, so original-sound entries come before background tracks.
std::vector<std::shared_ptr<MZAudioItem>> MZAudioTrackBar::audioUrls() const {
  std::vector<std::shared_ptr<MZAudioItem>> all;
  for (const auto& section : sections_) all.insert(all.end(), section.begin(), section.end());
  return all;
}

void MZAudioTrackBar::setAudioUrls(const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls) {
  std::vector<std::shared_ptr<MZAudioItem>> originals, others;
  // Null entries are dropped.
  for (const auto& item : audioUrls) {
    if (!item) continue;
    // Copies: toggles reach the owner only through OK.
    (item->isOriginal() ? originals : others).push_back(item->copyItem());
  }
  // Because empty sections are skipped, a list with no original sound puts its tracks in section
  // 0, which has no header.
  sections_.clear();
  if (!originals.empty()) sections_.push_back(std::move(originals));
  if (!others.empty()) sections_.push_back(std::move(others));
  // tableView_ is null until customInit has run.
  if (tableView_) tableView_->reloadData();
  checkAllSelectState();
}

// The tool buttons work only with at least two sections. All-select shows as selected when every
// entry of the last section is enabled, and an empty last section counts as all enabled, since
// std::all_of returns true on an empty range.
void MZAudioTrackBar::checkAllSelectState() {
  // Nothing to update before the views exist.
  if (!allSelectButton_) return;
  if (sections_.size() < 2) {
    allSelectButton_->setSelected(false);
    allSelectButton_->setEnabled(false);
    inverseSelectButton_->setEnabled(false);
    return;
  }
  allSelectButton_->setEnabled(true);
  inverseSelectButton_->setEnabled(true);
  const auto& last = sections_.back();
  allSelectButton_->setSelected(
      std::all_of(last.begin(), last.end(), [](const auto& item) { return item->isEnable; }));
}

// Delegates are optional and held weakly; with none, the tap does nothing.
void MZAudioTrackBar::cancelButtonClick() {
  if (auto d = delegate()) d->mz_audioTrackBarDidCancel(*this);
}

void MZAudioTrackBar::finishButtonClick() {
  if (auto d = delegate()) d->mz_audioTrackBar_didFinishAudioUrls(*this, audioUrls());
}

// The button's state flips first and becomes the target state, so no recheck follows. The original
// sound is never switched.
void MZAudioTrackBar::audioTrackAllSelect(ui::Button& button) {
  button.setSelected(!button.isSelected());
  for (auto& section : sections_) {
    for (auto& item : section) {
      if (!item->isOriginal()) item->isEnable = button.isSelected();
    }
  }
  tableView_->reloadData();
}

// Original-sound entries are left as they are, while every other entry flips. The recheck then
// updates the all-select button.
void MZAudioTrackBar::audioTrackInverseSelect() {
  for (auto& section : sections_) {
    for (auto& item : section) {
      if (!item->isOriginal()) item->isEnable = !item->isEnable;
    }
  }
  tableView_->reloadData();
  checkAllSelectState();
}

// std::erase_if returns the number removed. Sections stay even when emptied, and the table reloads
// only when something went.
void MZAudioTrackBar::audioTrackTrash() {
  bool removed = false;
  for (auto& section : sections_) {
    removed |= std::erase_if(section, [](const auto& item) {
                 return item->isEnable && !item->isOriginal();
               }) > 0;
  }
  if (!removed) return;
  tableView_->reloadData();
  checkAllSelectState();
}

void MZAudioTrackBar::audioTrackAdd() {
  // The picker needs a view controller to present it, so a delegate of any other kind makes this a
  // no-op.
  auto presenter = std::dynamic_pointer_cast<ui::ViewController>(delegate());
  if (!presenter) return;
  auto picker = std::make_shared<mp::MediaPickerController>(mp::kMediaTypeAnyAudio);
  picker->setPrompt(MZME_localizedStringForKey("_MZME_MediaPicker_prompt"));
  picker->setShowsCloudItems(true);
  picker->setAllowsPickingMultipleItems(true);
  picker->setDelegate(std::static_pointer_cast<mp::MediaPickerControllerDelegate>(
      std::static_pointer_cast<MZAudioTrackBar>(shared_from_this())));
  presenter->presentViewController(picker, true);
}

void MZAudioTrackBar::mediaPicker_didPickMediaItems(mp::MediaPickerController& picker,
                                                    const mp::MediaItemCollection& collection) {
  // Picked tracks go to the last section; one is added when fewer than two exist.
  if (sections_.size() < 2) sections_.emplace_back();
  auto& section = sections_.back();
  // Duplicates are dropped within this pick, compared by absolute URL string. Entries already in
  // the section are not compared.
  std::vector<std::string> taken;
  bool added = false;
  for (const auto& item : collection.items()) {
    // Items not stored on the device have no asset URL and cannot be played.
    if (!item || !item->assetURL()) continue;
    const std::string url = item->assetURL()->absoluteString();
    if (std::find(taken.begin(), taken.end(), url) != taken.end()) continue;
    taken.push_back(url);
    // New entries start enabled and take the library item's title.
    section.push_back(std::make_shared<MZAudioItem>(item->title(), item->assetURL(), true));
    added = true;
  }
  if (added) {
    tableView_->reloadData();
    checkAllSelectState();
  }
  // The picker is dismissed whether or not anything was added.
  picker.dismissViewControllerAnimated(true);
}

void MZAudioTrackBar::mediaPickerDidCancel(mp::MediaPickerController& picker) {
  picker.dismissViewControllerAnimated(true);
}

long MZAudioTrackBar::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<long>(sections_.size());
}

long MZAudioTrackBar::tableView_numberOfRowsInSection(ui::TableView&, long section) {
  // Out-of-range sections report no rows.
  if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
  return static_cast<long>(sections_[section].size());
}

std::shared_ptr<ui::TableViewCell> MZAudioTrackBar::tableView_cellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
  const auto& item = sections_[path.section][path.item];
  cell->textLabel()->setText(item->title);
  // The image shows the entry's on or off state.
  cell->imageView()->setImage(item->isEnable ? selectCacheImage_ : noSelectCacheImage_);
  cell->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  return cell;
}

// Every row can be swiped away, the original sound included.
bool MZAudioTrackBar::tableView_canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return true;
}

ui::TableViewCellEditingStyle MZAudioTrackBar::tableView_editingStyleForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return ui::TableViewCellEditingStyle::Delete;
}

void MZAudioTrackBar::tableView_commitEditingStyle_forRowAtIndexPath(
    ui::TableView& table, ui::TableViewCellEditingStyle style, const ui::IndexPath& path) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  // Stale index paths are ignored rather than indexed.
  if (path.section < 0 || path.section >= static_cast<long>(sections_.size())) return;
  auto& section = sections_[path.section];
  if (path.item < 0 || path.item >= static_cast<long>(section.size())) return;
  // The section stays, possibly empty.
  section.erase(section.begin() + path.item);
  // Deletes the row with an animation instead of reloading, which matches the one erase above.
  table.deleteRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
  checkAllSelectState();
}

std::optional<double> MZAudioTrackBar::tableView_heightForHeaderInSection(ui::TableView&,
                                                                          long section) {
  // The first section, whichever entries it holds, has no header; every later one is 44 points
  // tall.
  return section == 0 ? 0.0 : kHeaderHeight;
}

// The section is ignored, so every header shows the same prompt.
std::shared_ptr<ui::View> MZAudioTrackBar::tableView_viewForHeaderInSection(ui::TableView& table,
                                                                            long) {
  auto header =
      std::make_shared<ui::View>(cg::Rect::make(0, 0, table.bounds().width(), kHeaderHeight));
  header->setBackgroundColor(barBackground());
  auto label = std::make_shared<ui::Label>(
      cg::Rect::make(10, 0, table.bounds().width() - 20, kHeaderHeight));
  label->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                             ui::kViewAutoresizingFlexibleHeight);
  label->setNumberOfLines(1);
  label->setTextColor(ui::Color::whiteColor());
  label->setText(MZME_localizedStringForKey("_MZME_AudioTackTitle_prompt"));
  header->addSubview(label);
  return header;
}

void MZAudioTrackBar::tableView_didSelectRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) {
  // Deselecting at once leaves no highlight behind, since the tap means a toggle and not a
  // selection.
  table.deselectRowAtIndexPath(path, false);
  // The flip and the row reload happen inside one update block, so the row redraws with its new
  // image.
  table.beginUpdates();
  auto& item = sections_[path.section][path.item];
  item->isEnable = !item->isEnable;
  table.reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
  table.endUpdates();
  checkAllSelectState();
}
