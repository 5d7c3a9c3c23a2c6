#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/mediaplayer/MediaPickerController.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/View.h"

class MZAudioItem;
class MZAudioTrackBar;
namespace ui {
class Button;
class Image;
class TableView;
}  // namespace ui

// Hears the bar's OK with the edited list, or its cancel. Both optional. The delegate is a view
// controller: the bar presents the music picker on it.
class MZAudioTrackBarDelegate {
 public:
  virtual void mz_audioTrackBar_didFinishAudioUrls(
      MZAudioTrackBar& bar, const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls) {
    (void)bar;
    (void)audioUrls;
  }
  virtual void mz_audioTrackBarDidCancel(MZAudioTrackBar& bar) { (void)bar; }

 protected:
  ~MZAudioTrackBarDelegate() = default;
};

// The full-screen panel where the user decides what an edited video sounds like: the original
// sound in the first section, background tracks from the music library in the next (with a
// header), each switched on and off by a tap, all at once or inverted from the tool row, deleted
// by a swipe, and added through the music picker. It works on copies of the entries it is given
// and hands them back on OK, so a cancel leaves the owner's list as it was. Main thread.
class MZAudioTrackBar : public ui::View,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public mp::MediaPickerControllerDelegate {
 public:
  static constexpr const char* kCellIdentifier = "audioTrackCellIdentifier";
  using Layout = std::function<void(MZAudioTrackBar&)>;

  // The layout block runs before anything is built, so it can set titles, colours and heights.
  static std::shared_ptr<MZAudioTrackBar> create(const cg::Rect& frame,
                                                 const Layout& layout = nullptr);
  explicit MZAudioTrackBar(const cg::Rect& frame);

  std::optional<ui::Color> oKButtonTitleColorNormal, cancelButtonTitleColorNormal;
  std::string oKButtonTitle, cancelButtonTitle;
  double customTopbarHeight = 64;
  double naviHeight = 44;
  double customToolbarHeight = 44;

  std::shared_ptr<MZAudioTrackBarDelegate> delegate() const { return delegate_.lock(); }
  // The delegate is a view controller adopting the protocol; it presents the picker.
  void setDelegate(std::weak_ptr<MZAudioTrackBarDelegate> d) { delegate_ = std::move(d); }

  // Every entry of every section in order.
  std::vector<std::shared_ptr<MZAudioItem>> audioUrls() const;
  // Copies of the entries: original ones form the first section, the others the next, each only
  // when not empty.
  void setAudioUrls(const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls);
  const std::vector<std::vector<std::shared_ptr<MZAudioItem>>>& sections() const {
    return sections_;
  }

  void cancelButtonClick();
  void finishButtonClick();
  void audioTrackAllSelect(ui::Button& button);
  void audioTrackInverseSelect();
  void audioTrackAdd();
  // Removes every enabled entry that is not the original sound.
  void audioTrackTrash();

  const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<ui::Button>& allSelectButton() const { return allSelectButton_; }
  const std::shared_ptr<ui::Button>& inverseSelectButton() const { return inverseSelectButton_; }
  const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }

  long numberOfSectionsInTableView(ui::TableView& tableView) override;
  long tableView_numberOfRowsInSection(ui::TableView& tableView, long section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  bool tableView_canEditRowAtIndexPath(ui::TableView& tableView,
                                       const ui::IndexPath& indexPath) override;
  void tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView& tableView,
                                                      ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& indexPath) override;
  std::optional<double> tableView_heightForHeaderInSection(ui::TableView& tableView,
                                                           long section) override;
  std::shared_ptr<ui::View> tableView_viewForHeaderInSection(ui::TableView& tableView,
                                                             long section) override;
  ui::TableViewCellEditingStyle tableView_editingStyleForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& tableView,
                                         const ui::IndexPath& indexPath) override;

  void mediaPicker_didPickMediaItems(mp::MediaPickerController& picker,
                                     const mp::MediaItemCollection& collection) override;
  void mediaPickerDidCancel(mp::MediaPickerController& picker) override;

 private:
  void customInit();
  void checkAllSelectState();

  std::weak_ptr<MZAudioTrackBarDelegate> delegate_;
  std::vector<std::vector<std::shared_ptr<MZAudioItem>>> sections_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Button> allSelectButton_, inverseSelectButton_, addButton_;
  std::shared_ptr<ui::Image> selectCacheImage_, noSelectCacheImage_;
  bool built_ = false;
};
