/*
 * Runs the picker's album list page. On each appearance it loads every album through the image
 * manager on a global queue, then on the main queue stores them, gives each the navigation
 * controller's current selection, and builds the table on the first non-empty result or reloads it
 * afterwards. The first load skips the item models and then starts a second load that fetches
 * them. Titles, cancel, the progress HUD, the selection and the cell blocks all come from the
 * navigation controller, which must be a QNKVImagePickerController; selecting a row pushes a grid
 * for that album.
 */
#include "picker/QNKVAlbumPickerController.h"

#include "picker/Bundle.h"
#include "picker/QNKVAlbumCell.h"
#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPickerController.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/View.h"

// Null when the navigation controller is not of that type; each caller here checks.
std::shared_ptr<QNKVImagePickerController> QNKVAlbumPickerController::picker() const {
  return std::dynamic_pointer_cast<QNKVImagePickerController>(navigationController());
}

void QNKVAlbumPickerController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  isFirstAppear = true;
  view()->setBackgroundColor(ui::Color::whiteColor());
  auto nav = picker();
  std::weak_ptr<QNKVImagePickerController> weak = nav;
  // Without a picker the item gets no title; the action holds the picker weakly.
  auto cancel = std::make_shared<ui::BarButtonItem>(
      nav ? std::optional<std::string>(nav->cancelBtnTitleStr) : std::nullopt,
      ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto picker = weak.lock()) picker->cancelButtonClick();
      });
  navigationItem()->setRightBarButtonItem(cancel);
}

void QNKVAlbumPickerController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  auto nav = picker();
  if (!nav) return;
  nav->hideProgressHUD();
  // Image picking wins: with both allowed the title is Photos; with neither, the title stays as it
  // was.
  if (nav->allowPickingImage()) {
    setTitle(omvi::picker::Bundle::qnkv_localizedStringForKey("Photos"));
  } else if (nav->allowPickingVideo()) {
    setTitle(omvi::picker::Bundle::qnkv_localizedStringForKey("Videos"));
  }
  // Only on the first appearance, and only when the owner set no back-button block, does this page
  // set the plain back item shown by pages pushed above it.
  if (isFirstAppear && !nav->navLeftBarButtonSettingBlock) {
    navigationItem()->setBackBarButtonItem(std::make_shared<ui::BarButtonItem>(
        omvi::picker::Bundle::qnkv_localizedStringForKey("navi_back"),
        ui::BarButtonItemStyle::Plain));
  }
  configTableView();
}

void QNKVAlbumPickerController::configTableView() {
  auto manager = QNKVImageManager::manager();
  // Without library access nothing loads, and the page stays empty until a later call.
  if (!manager->authorizationStatusAuthorized()) return;
  auto nav = picker();
  if (!nav) return;
  if (isFirstAppear) nav->showProgressHUD();
  const bool video = nav->allowPickingVideo();
  const bool image = nav->allowPickingImage();
  // The first pass loads albums without their item models; later passes also fetch the models.
  const bool fetchAssets = !isFirstAppear;
  auto self = std::static_pointer_cast<QNKVAlbumPickerController>(shared_from_this());
  std::weak_ptr<QNKVAlbumPickerController> weak = self;
  // Only copies go to the background: the flags, the manager and a weak page reference, so a page
  // released meanwhile just drops the result.
  dispatch::globalQueue()->async([weak, manager, video, image, fetchAssets] {
    manager->getAllAlbums(video, image, fetchAssets, [weak](auto albums) {
      dispatch::MainQueue::shared()->async([weak, albums = std::move(albums)] {
        auto page = weak.lock();
        if (!page) return;
        auto nav = page->picker();
        // An empty result leaves the existing list and table as they were.
        if (albums.empty()) {
          if (nav) nav->hideProgressHUD();
          return;
        }
        page->albumArr = albums;
        for (const auto& album : page->albumArr) {
          // Each album counts its selected items now if its models are there, otherwise when they
          // arrive.
          if (nav) album->setSelectedModels(nav->selectedModels);
        }
        if (nav) nav->hideProgressHUD();
        // Clearing the flag before the second call makes that call fetch item models, skip the HUD
        // and not call again.
        if (page->isFirstAppear) {
          page->isFirstAppear = false;
          page->configTableView();
        }
        // Later results only reload; the table is created once, on the first non-empty result.
        if (page->tableView_) {
          page->tableView_->reloadData();
          return;
        }
        page->tableView_ =
            std::make_shared<ui::TableView>(page->view()->bounds(), ui::TableViewStyle::Plain);
        page->tableView_->setRowHeight(70);
        page->tableView_->setTableFooterView(std::make_shared<ui::View>());
        // The page itself serves rows and handles taps.
        page->tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(page));
        page->tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(page));
        page->tableView_->registerClass<QNKVAlbumCell>(kCellIdentifier);
        page->view()->addSubview(page->tableView_);
        // Asks for layout so viewDidLayoutSubviews gives the new table its frame.
        page->view()->setNeedsLayout();
      });
    });
  });
}

void QNKVAlbumPickerController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // Before the first non-empty load there is no table to place.
  if (!tableView_) return;
  auto size = view()->bounds().size;
  auto nav = navigationController();
  double top = 0;
  bool translucent = false;
  // With a translucent bar the table starts below the bar and any visible status bar: a 44-point
  // bar and 20-point status bar in an 800-point view give y 64 and height 736; otherwise the table
  // fills the view.
  if (nav) {
    top = nav->navigationBar()->frame().size.height;
    if (!ui::Application::sharedApplication()->isStatusBarHidden()) {
      top += QNKVCommonTools::kv_statusBarHeight();
    }
    translucent = nav->navigationBar()->isTranslucent();
  }
  tableView_->setFrame(translucent ? cg::Rect{{0, top}, {size.width, size.height - top}}
                                   : cg::Rect{{0, 0}, size});
}

long QNKVAlbumPickerController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(albumArr.size());
}

std::shared_ptr<ui::TableViewCell> QNKVAlbumPickerController::tableView_cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  // Cells come from the class registered under kCellIdentifier; anything else yields no cell.
  auto cell = std::dynamic_pointer_cast<QNKVAlbumCell>(
      tableView.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
  if (!cell) return nullptr;
  if (auto nav = picker()) {
    // Copies the owner's blocks on every dequeue, before setModel, so the model block already runs
    // on this fill.
    cell->albumCellDidLayoutSubviewsBlock = nav->albumCellDidLayoutSubviewsBlock;
    cell->albumCellDidSetModelBlock = nav->albumCellDidSetModelBlock;
  }
  auto row = static_cast<std::size_t>(indexPath.row());
  // A row beyond the list leaves the cell with its previous model.
  if (row < albumArr.size()) cell->setModel(albumArr[row]);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void QNKVAlbumPickerController::tableView_didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, false);
  auto row = static_cast<std::size_t>(indexPath.row());
  auto nav = picker();
  // A missing picker or an index past the list does nothing.
  if (!nav || row >= albumArr.size()) return;
  auto grid = std::make_shared<QNKVPhotoPickerController>();
  // The grid takes this page's column count, 4 unless changed.
  grid->columnNumber = columnNumber;
  grid->model = albumArr[row];
  nav->pushViewController(grid, true);
}
