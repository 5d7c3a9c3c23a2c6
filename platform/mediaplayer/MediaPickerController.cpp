/*
 * Shows the shared music library as a picker. loadView filters the library's items by the
 * media-type mask and the cloud setting into listed_, then builds a bar with Cancel, the prompt
 * and Done over a table fed by the nested Table class. chosen_ holds row indexes into listed_ in
 * the order they were tapped. toggleRow updates it and redraws the table; done or cancel reports
 * to the delegate once, and finished_ then blocks further toggles and reports. When only one item
 * may be picked, the first toggle ends the pick.
 */
#include "platform/mediaplayer/MediaPickerController.h"

#include <algorithm>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/mediaplayer/MediaLibrary.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"

namespace mp {
namespace {

constexpr double kBarHeight = 56;
constexpr double kMargin = 16;
constexpr const char* kCellIdentifier = "mediaItem";

}  // namespace

// The table's data source and delegate: titles, a checkmark on the chosen ones.
class MediaPickerController::Table : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  explicit Table(MediaPickerController& owner) : owner_(owner) {}

  long tableView_numberOfRowsInSection(ui::TableView&, long) override {
    // Row count and cell contents both read listed_, so the table shows the list as of the last
    // loadView.
    return static_cast<long>(owner_.listed_.size());
  }
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(
      ui::TableView& table, const ui::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    const auto row = static_cast<std::size_t>(path.item);
    cell->textLabel()->setText(owner_.listed_[row]->title());
    // A linear search of chosen_: a row shows a checkmark whenever its index is in the list.
    const bool chosen =
        std::find(owner_.chosen_.begin(), owner_.chosen_.end(), row) != owner_.chosen_.end();
    cell->setAccessoryType(chosen ? ui::TableViewCellAccessoryType::Checkmark
                                  : ui::TableViewCellAccessoryType::None);
    return cell;
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
    // The row is deselected at once so the checkmark, not the selection highlight, marks the
    // choice; toggleRow then reloads the table.
    table.deselectRowAtIndexPath(path, false);
    owner_.toggleRow(static_cast<std::size_t>(path.item));
  }

 private:
  MediaPickerController& owner_;
};

MediaPickerController::MediaPickerController(unsigned mediaTypes) : mediaTypes_(mediaTypes) {}

MediaPickerController::~MediaPickerController() = default;

void MediaPickerController::setPrompt(std::string prompt) {
  prompt_ = std::move(prompt);
  if (promptLabel_) promptLabel_->setText(prompt_);
}

void MediaPickerController::toggleRow(std::size_t row) {
  // After a pick or cancel, and for rows past the listed items, a toggle does nothing.
  if (finished_ || row >= listed_.size()) return;
  if (auto it = std::find(chosen_.begin(), chosen_.end(), row); it != chosen_.end()) {
    chosen_.erase(it);
  } else {
    chosen_.push_back(row);
  }
  if (tableView_) tableView_->reloadData();
  // With single picking, the first tap has just added its row to chosen_, so the delegate receives
  // exactly that one item.
  if (!allowsPickingMultipleItems_) done();
}

void MediaPickerController::done() {
  if (finished_) return;
  finished_ = true;
  std::vector<std::shared_ptr<MediaItem>> picked;
  for (std::size_t row : chosen_) picked.push_back(listed_[row]);
  // Holds a strong reference so the controller stays alive if the delegate dismisses and releases
  // the picker during the callback.
  auto keep = sharedAs<MediaPickerController>();
  if (auto d = delegate())
    d->mediaPicker_didPickMediaItems(*this, MediaItemCollection(std::move(picked)));
}

void MediaPickerController::cancel() {
  if (finished_) return;
  finished_ = true;
  auto keep = sharedAs<MediaPickerController>();
  if (auto d = delegate()) d->mediaPickerDidCancel(*this);
}

void MediaPickerController::loadView() {
  listed_.clear();
  for (auto& item : MediaLibrary::shared().items()) {
    if ((item->mediaType() & mediaTypes_) == 0) continue;
    if (item->isCloudItem() && !showsCloudItems_) continue;
    listed_.push_back(std::move(item));
  }
  auto root = std::make_shared<ui::View>();
  root->setBackgroundColor(ui::Color::whiteColor());
  // The button handlers hold only a weak reference, so the controller's own buttons do not keep it
  // alive, and a tap after it is gone does nothing.
  std::weak_ptr<MediaPickerController> weak = sharedAs<MediaPickerController>();
  // Captures root by reference, which is valid because the helper is called only within this
  // function.
  auto barButton = [&](const char* title, void (MediaPickerController::*action)()) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setTitle(std::string(title), ui::kControlStateNormal);
    button->setAccessibilityLabel(std::string(title));
    button->addTarget(
        [weak, action](ui::Control&) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        ui::kControlEventTouchUpInside);
    root->addSubview(button);
    return button;
  };
  cancelButton_ = barButton(kCancelTitle, &MediaPickerController::cancel);
  doneButton_ = barButton(kDoneTitle, &MediaPickerController::done);
  promptLabel_ = std::make_shared<ui::Label>();
  promptLabel_->setText(prompt_);
  promptLabel_->setFont(ui::Font::systemFontOfSize(13));
  promptLabel_->setTextAlignment(ui::TextAlignment::Center);
  root->addSubview(promptLabel_);

  // Kept in a member so the table's data source and delegate live as long as the controller.
  table_ = std::make_shared<Table>(*this);
  tableView_ = std::make_shared<ui::TableView>();
  tableView_->registerClass<ui::TableViewCell>(kCellIdentifier);
  tableView_->setDataSource(table_);
  tableView_->setDelegate(table_);
  root->addSubview(tableView_);
  setView(root);
}

void MediaPickerController::viewWillLayoutSubviews() {
  auto root = viewIfLoaded();
  // There is nothing to place before loadView has built the subviews.
  if (!root || !tableView_) return;
  const cg::Rect bounds = root->bounds();
  const double top = root->safeAreaInsets().top;
  // For example, a 390-wide view with buttons 60 and 45 wide puts Cancel at x 16, Done at
  // 390-16-45 = 329 and the prompt at x 76 with width 390-32-60-45 = 253, all 56 tall below the
  // top safe inset; the table fills the rest.
  cg::Size cancel = cancelButton_->sizeThatFits({bounds.width(), kBarHeight});
  cancelButton_->setFrame({{kMargin, top}, {cancel.width, kBarHeight}});
  cg::Size done = doneButton_->sizeThatFits({bounds.width(), kBarHeight});
  doneButton_->setFrame({{bounds.width() - kMargin - done.width, top}, {done.width, kBarHeight}});
  promptLabel_->setFrame({{kMargin + cancel.width, top},
                          {bounds.width() - 2 * kMargin - cancel.width - done.width, kBarHeight}});
  tableView_->setFrame(
      {{0, top + kBarHeight}, {bounds.width(), bounds.height() - top - kBarHeight}});
}

}  // namespace mp
