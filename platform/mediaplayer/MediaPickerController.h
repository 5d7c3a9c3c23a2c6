#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mediaplayer/MediaItem.h"
#include "platform/uikit/ViewController.h"

namespace ui {
class Button;
class Label;
class TableView;
}  // namespace ui

namespace mp {

class MediaPickerController;

// Hears the user's pick or cancel. The picker stays on screen: the delegate dismisses it.
class MediaPickerControllerDelegate {
 public:
  virtual void mediaPicker_didPickMediaItems(MediaPickerController& picker,
                                             const MediaItemCollection& collection) = 0;
  virtual void mediaPickerDidCancel(MediaPickerController& picker) = 0;

 protected:
  ~MediaPickerControllerDelegate() = default;
};

// The system's music picker over the simulated music library: a table of the titles of the
// kinds asked for under a bar with "Cancel", the prompt and "Done". A tap toggles a title (with
// one item allowed, the tap picks it at once); "Done" hands the chosen ones over in the order
// they were chosen. Items only in the cloud are listed when cloud items are shown. Main thread.
class MediaPickerController : public ui::ViewController {
 public:
  static constexpr const char* kCancelTitle = "Cancel";
  static constexpr const char* kDoneTitle = "Done";

  explicit MediaPickerController(unsigned mediaTypes = kMediaTypeAnyAudio);
  ~MediaPickerController() override;

  unsigned mediaTypes() const { return mediaTypes_; }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt);
  bool showsCloudItems() const { return showsCloudItems_; }
  void setShowsCloudItems(bool shows) { showsCloudItems_ = shows; }
  bool allowsPickingMultipleItems() const { return allowsPickingMultipleItems_; }
  void setAllowsPickingMultipleItems(bool allows) { allowsPickingMultipleItems_ = allows; }
  std::shared_ptr<MediaPickerControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MediaPickerControllerDelegate> d) { delegate_ = std::move(d); }

  // The titles listed and the rows chosen so far (in the order chosen).
  const std::vector<std::shared_ptr<MediaItem>>& listedItems() const { return listed_; }
  const std::vector<std::size_t>& chosenRows() const { return chosen_; }
  void toggleRow(std::size_t row);
  void done();
  void cancel();

  void loadView() override;
  void viewWillLayoutSubviews() override;

 private:
  class Table;

  unsigned mediaTypes_;
  std::string prompt_;
  bool showsCloudItems_ = true;
  bool allowsPickingMultipleItems_ = false;
  std::weak_ptr<MediaPickerControllerDelegate> delegate_;
  std::vector<std::shared_ptr<MediaItem>> listed_;
  std::vector<std::size_t> chosen_;
  bool finished_ = false;
  std::shared_ptr<Table> table_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Button> cancelButton_, doneButton_;
  std::shared_ptr<ui::Label> promptLabel_;
};

}  // namespace mp
