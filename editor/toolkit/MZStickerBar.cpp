/*
 * Builds the sticker picker: a light blur, a full-size catcher button, and a JRStickerDisplayView
 * filled with sticker sources. A bar made from cached resources hands them straight to the display
 * view. Otherwise setUp starts loading, asking first for photo-library permission when it is
 * undetermined and some group reads albums. load turns each titled group's elements into a flat
 * source list on the concurrent queue, and the results are stored and shown on the main queue.
 * Picks reach the delegate through weak references, so a freed bar or delegate simply ignores
 * them.
 */
#include "editor/toolkit/MZStickerBar.h"

#include <algorithm>
#include <filesystem>

#include "editor/toolkit/JRStickerDisplayView.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/FetchOptions.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/VisualEffectView.h"

namespace fs = std::filesystem;

namespace {

ph::FetchOptions imagesNewestFirst() {
  ph::FetchOptions options;
  // Only image assets, newest creation date first.
  options.predicate =
      "mediaType == " + std::to_string(static_cast<long>(ph::AssetMediaType::Image));
  options.sortDescriptors = {{"creationDate", false}};
  return options;
}

void addAssets(const ph::AssetCollection& collection,
               std::vector<omvi::editor::StickerSource>& list) {
  auto assets = ph::Asset::fetchAssetsInAssetCollection(collection, imagesNewestFirst());
  for (std::size_t i = 0; i < assets.count(); ++i) list.emplace_back(assets.objectAtIndex(i));
}

void addAlbum(const std::string& title, std::vector<omvi::editor::StickerSource>& list) {
  using Type = ph::AssetCollectionType;
  using Subtype = ph::AssetCollectionSubtype;
  // Searched in this order; the first collection whose title matches exactly wins, and a title
  // found nowhere adds nothing.
  const std::pair<Type, Subtype> searches[] = {
      {Type::SmartAlbum, Subtype::SmartAlbumUserLibrary},
      {Type::Album, Subtype::AlbumMyPhotoStream},
      {Type::Album, Subtype::AlbumSyncedAlbum},
      {Type::Album, Subtype::AlbumCloudShared},
      {Type::SmartAlbum, Subtype::Any},
      {Type::Album, Subtype::Any},
  };
  for (const auto& [type, subtype] : searches) {
    auto collections = ph::AssetCollection::fetchAssetCollectionsWithType(type, subtype);
    for (std::size_t i = 0; i < collections.count(); ++i) {
      auto collection = collections.objectAtIndex(i);
      if (collection->localizedTitle() == title) return addAssets(*collection, list);
    }
  }
}

// The visible entries of a folder (not hidden, not inside sub-folders), in file-name order.
std::vector<fs::path> entriesOf(const fs::path& folder, bool imagesOnly) {
  std::vector<fs::path> entries;
  std::error_code error;
  // The error code keeps this from throwing: a missing or unreadable folder yields no entries.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    if (imagesOnly) {
      const std::string ext = ns::str::lowercased(entry.path().extension().string());
      // The extension is lowercased first, so PHOTO.JPG counts as an image.
      if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".gif") continue;
    }
    entries.push_back(entry.path());
  }
  // Stable sort by file name using the localized standard comparison, so names that compare equal
  // keep their listed order.
  std::stable_sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    return ns::str::localizedStandardCompare(a.filename().string(), b.filename().string()) < 0;
  });
  return entries;
}

void addFolder(const fs::path& folder, bool imagesOnly,
               std::vector<omvi::editor::StickerSource>& list) {
  for (const auto& path : entriesOf(folder, imagesOnly)) {
    std::error_code error;
    // Each entry becomes a file URL marked as a folder or not. With imagesOnly false, sub-folders
    // and non-image files are listed too.
    list.emplace_back(ns::Url::fileUrlWithPath(path, fs::is_directory(path, error)));
  }
}

}  // namespace

std::shared_ptr<MZStickerBar> MZStickerBar::initWithFrame_resources(
    const cg::Rect& frame, std::vector<std::shared_ptr<MZStickerContent>> resources) {
  // Owned by a shared_ptr before setUp, because setUp and later steps call shared_from_this, which
  // needs an owner to exist.
  std::shared_ptr<MZStickerBar> bar(new MZStickerBar(frame));
  bar->resources_ = std::move(resources);
  bar->setUp();
  return bar;
}

std::shared_ptr<MZStickerBar> MZStickerBar::initWithFrame_cacheResources(const cg::Rect& frame,
                                                                         std::any cacheResources) {
  std::shared_ptr<MZStickerBar> bar(new MZStickerBar(frame));
  bar->cacheResources_ = std::move(cacheResources);
  bar->setUp();
  return bar;
}

std::shared_ptr<MZStickerBar> MZStickerBar::initWithFrame(const cg::Rect& frame) {
  std::shared_ptr<MZStickerBar> bar(new MZStickerBar(frame));
  bar->setUp();
  return bar;
}

void MZStickerBar::setUp() {
  queue_ = dispatch::ConcurrentQueue::create("com.MZStickerBar.concurrentQueue");
  // The blur goes in first, then the catcher, and the display view later still, so each one sits
  // above the one before.
  setBackgroundColor(ui::Color::clearColor());
  // The light blur behind the stickers.
  auto blur = std::make_shared<ui::VisualEffectView>(ui::BlurEffectStyle::Light, bounds());
  blur->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                            ui::kViewAutoresizingFlexibleHeight);
  addSubview(blur);
  // Takes every touch on the bar's background.
  auto catcher = ui::Button::buttonWithType(ui::ButtonType::Custom);
  catcher->setFrame(bounds());
  addSubview(catcher);
  // Cached resources skip both loading and the permission request.
  if (cacheResources_.has_value()) {
    makeDisplayView();
    return;
  }
  // Permission is requested only when it is undetermined and some group reads albums; any other
  // status starts loading at once.
  if (ph::PhotoLibrary::authorizationStatus() == ph::AuthorizationStatus::NotDetermined &&
      containsAlbumData(resources_)) {
    std::weak_ptr<MZStickerBar> weak = std::static_pointer_cast<MZStickerBar>(shared_from_this());
    // Answered on a background queue; only an authorised answer loads.
    ph::PhotoLibrary::requestAuthorization([weak](ph::AuthorizationStatus status) {
      // A refusal leaves the bar with no display view.
      if (status != ph::AuthorizationStatus::Authorized) return;
      if (auto bar = weak.lock()) bar->startLoading();
    });
    return;
  }
  startLoading();
}

bool MZStickerBar::containsAlbumData(const std::vector<std::shared_ptr<MZStickerContent>>& groups) {
  for (const auto& group : groups) {
    // Untitled groups are skipped here just as in load, so they never cause a permission prompt.
    if (!group || group->title().empty()) continue;
    for (const auto& element : group->contents()) {
      if (const auto* text = std::get_if<std::string>(&element)) {
        // rfind at position 0 is a prefix test: any text that starts with the custom-album token
        // counts.
        if (*text == kMZStickerContentAllAlbum ||
            text->rfind(kMZStickerContentCustomAlbum, 0) == 0) {
          return true;
        }
      } else if (std::holds_alternative<std::shared_ptr<ph::Asset>>(element)) {
        return true;
      }
    }
  }
  return false;
}

MZStickerBar::Loaded MZStickerBar::load(
    const std::vector<std::shared_ptr<MZStickerContent>>& groups) {
  Loaded loaded;
  for (const auto& group : groups) {
    // Null and untitled groups get neither a title nor a list, which keeps titles and lists the
    // same length and in step.
    if (!group || group->title().empty()) continue;
    loaded.titles.push_back(group->title());
    std::vector<omvi::editor::StickerSource> list;
    for (const auto& element : group->contents()) {
      if (const auto* text = std::get_if<std::string>(&element)) {
        const std::string custom = kMZStickerContentCustomAlbum;
        // The prefix is tested first, and the rest of the text is the album title that addAlbum
        // matches.
        if (text->rfind(custom, 0) == 0) {
          addAlbum(text->substr(custom.size()), list);
        } else if (*text == kMZStickerContentDefaultSticker) {
          // With no stickers path nothing is added; otherwise the folder is listed without the
          // image filter.
          if (auto path = VexlorEditing::MZME_stickersPath()) addFolder(*path, false, list);
        } else if (*text == kMZStickerContentAllAlbum) {
          auto libraries = ph::AssetCollection::fetchAssetCollectionsWithType(
              ph::AssetCollectionType::SmartAlbum,
              ph::AssetCollectionSubtype::SmartAlbumUserLibrary);
          // Only the first user-library collection is read.
          if (libraries.count() > 0) addAssets(*libraries.objectAtIndex(0), list);
        }
      } else if (const auto* url = std::get_if<ns::Url>(&element)) {
        // The scheme is lowercased and tested as a prefix, so FILE and file both count.
        if (ns::str::lowercased(url->scheme()).rfind("file", 0) == 0) {
          // Read through the decoded path: a folder named with a space is still found.
          const fs::path path = url->path();
          std::error_code error;
          // A path that doesn't exist is dropped; an existing folder adds its image files, and a
          // file adds itself.
          if (!fs::exists(path, error)) continue;
          if (fs::is_directory(path, error)) {
            addFolder(path, true, list);
          } else {
            list.emplace_back(*url);
          }
        } else {
          // URLs with other schemes are passed on unchecked.
          list.emplace_back(*url);
        }
      } else if (const auto* asset = std::get_if<std::shared_ptr<ph::Asset>>(&element)) {
        // Null assets and assets that are not images are dropped.
        if (*asset && (*asset)->mediaType() == ph::AssetMediaType::Image) list.emplace_back(*asset);
      }
    }
    // A titled group whose elements all drop out still gets an empty list.
    loaded.lists.push_back(std::move(list));
  }
  return loaded;
}

void MZStickerBar::startLoading() {
  // Also reached from the authorisation answer's queue: resources_ is only read here, never
  // changed after creation.
  std::weak_ptr<MZStickerBar> weak = std::static_pointer_cast<MZStickerBar>(shared_from_this());
  // The group list is copied into the task, so the background work doesn't read the bar.
  auto groups = resources_;
  queue_->async([weak, groups] {
    auto loaded = std::make_shared<Loaded>(load(groups));
    dispatch::MainQueue::shared()->async([weak, loaded] {
      // A bar freed during loading drops the result.
      auto bar = weak.lock();
      if (!bar) return;
      bar->allStickerTitles_ = loaded->titles;
      bar->allStickers_ = loaded->lists;
      bar->makeDisplayView();
    });
  });
}

void MZStickerBar::makeDisplayView() {
  // Sized to the bar's bounds; layoutSubviews then trims its height.
  auto display = std::make_shared<JRStickerDisplayView>(
      cg::Rect::make(0, 0, bounds().width(), bounds().height()));
  display->setBackgroundColor(ui::Color::clearColor());
  display->setItemSize({80, 80});
  display->setItemMargin(10);
  display->setNormalTitleColor(ui::Color::whiteColor());
  display->setSelectTitleColor(ui::Color::colorWithRed(52 / 255.0, 230 / 255.0, 92 / 255.0, 1));
  display->setNormalImage(VexlorEditing::MZME_imageNamed("StickerDisplayPlaceholder.png"));
  display->setFailureImage(VexlorEditing::MZME_imageNamed("StickerDisplayFail.png"));
  std::weak_ptr<MZStickerBar> weak = std::static_pointer_cast<MZStickerBar>(shared_from_this());
  display->setDidSelectBlock(
      [weak](std::shared_ptr<const ns::Data>, std::shared_ptr<ui::Image> image) {
        auto bar = weak.lock();
        if (!bar) return;
        if (auto d = bar->delegate()) d->mz_stickerBar_didSelectImage(*bar, std::move(image));
      });
  addSubview(display);
  // Held weakly, since the bar's subviews keep it alive.
  display_ = display;
  if (cacheResources_.has_value()) {
    display->setCacheData(cacheResources_);
  } else {
    // Titles and lists loaded earlier, which are empty for a bar without groups.
    display->setTitles_contents(allStickerTitles_, allStickers_);
  }
  // Asks for a layout pass so that the height fits the safe area straight away.
  setNeedsLayout();
}

std::any MZStickerBar::cacheResources() const {
  auto display = stickerDisplayView();
  if (!display) return {};
  return display->cacheData();
}

void MZStickerBar::layoutSubviews() {
  ui::View::layoutSubviews();
  if (auto display = stickerDisplayView()) {
    cg::Rect frame = display->frame();
    // Only the height changes: a bar 300 high with a bottom inset of 34 gives a display view 266
    // high.
    frame.size.height = bounds().height() - safeAreaInsets().bottom;
    display->setFrame(frame);
  }
}
