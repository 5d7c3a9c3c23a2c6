#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class QNKVAlbumModel;
class QNKVImagePickerController;
class iOS14GalleryAdapter;
namespace ui {
class TableView;
}

// The picker's root page: the library's albums (camera roll first), loaded on every appearance
// (the first time twice: quickly, then with the item models) and when access arrives; a row
// opens the album's grid. Main thread; albums load on a global queue.
class QNKVAlbumPickerController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "KVAlbumCell";

  long columnNumber = 4;
  bool isFirstAppear = true;
  std::vector<std::shared_ptr<QNKVAlbumModel>> albumArr;
  std::shared_ptr<iOS14GalleryAdapter> adapter;

  void configTableView();
  const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  long tableView_numberOfRowsInSection(ui::TableView& tableView, long section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& tableView,
                                         const ui::IndexPath& indexPath) override;

 private:
  std::shared_ptr<QNKVImagePickerController> picker() const;

  std::shared_ptr<ui::TableView> tableView_;
};
