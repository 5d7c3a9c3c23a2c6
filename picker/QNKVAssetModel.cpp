/*
 * Builds QNKVAssetModel values. The two-argument factory sets only asset and type; the
 * three-argument one adds the duration text and, for videos backed by a photo-library asset, the
 * slow-motion flag. Every other field keeps its default.
 */
#include "picker/QNKVAssetModel.h"

#include "platform/photos/Asset.h"

std::shared_ptr<QNKVAssetModel> QNKVAssetModel::modelWithAsset(
    std::shared_ptr<objc::Object> asset, omvi::picker::AssetModelMediaType type) {
  auto model = std::make_shared<QNKVAssetModel>();
  model->asset = std::move(asset);
  model->type = type;
  return model;
}

std::shared_ptr<QNKVAssetModel> QNKVAssetModel::modelWithAsset(
    std::shared_ptr<objc::Object> asset, omvi::picker::AssetModelMediaType type,
    std::string timeLength) {
  auto model = modelWithAsset(std::move(asset), type);
  model->timeLength = std::move(timeLength);
  if (type == omvi::picker::AssetModelMediaType::Video) {
    if (auto photo = std::dynamic_pointer_cast<ph::Asset>(model->asset)) {
      model->isSlowMotionVideo = photo->mediaSubtypes() == ph::kAssetMediaSubtypeVideoHighFrameRate;
    }
  }
  return model;
}
