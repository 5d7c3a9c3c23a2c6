/*
 * Gives every preview page a black background and subscribes it to the pager scroll notification,
 * which calls the overridable photoPreviewCollectionViewDidScroll; the destructor unsubscribes
 * before the captured pointer goes stale.
 */
#include "picker/QNKVAssetPreviewCell.h"

#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/graphics/Color.h"

QNKVAssetPreviewCell::QNKVAssetPreviewCell(const cg::Rect& frame) : ui::CollectionViewCell(frame) {
  setBackgroundColor(ui::Color::blackColor());
  scrollToken_ = ns::NotificationCenter::defaultCenter().addObserver(
      kPhotoPreviewCollectionViewDidScrollNotification,
      [this](const ns::Notification&) { photoPreviewCollectionViewDidScroll(); }, this);
}

QNKVAssetPreviewCell::~QNKVAssetPreviewCell() {
  ns::NotificationCenter::defaultCenter().removeObserver(this);
}
