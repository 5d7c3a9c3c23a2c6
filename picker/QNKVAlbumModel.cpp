/*
 * Keeps an album's fetch result, its item models and how many of those are selected. The item
 * models may arrive asynchronously from the image manager, and the selection may be set before or
 * after them. Two flags record which has arrived, so the count is recomputed whenever both are
 * present.
 */
#include "picker/QNKVAlbumModel.h"

#include "picker/QNKVImageManager.h"

void QNKVAlbumModel::setResult(ph::FetchResult<ph::Asset> result, bool needFetchAssets) {
  result_ = std::move(result);
  if (!needFetchAssets) return;
  QNKVImageManager::manager()->getAssetsFromFetchResult(
      result_, [this](std::vector<std::shared_ptr<QNKVAssetModel>> models) {
        models_ = std::move(models);
        modelsSet_ = true;
        // Counts only if the selection arrived first; otherwise setSelectedModels counts when it
        // comes.
        if (selectedSet_) checkSelectedModels();
      });
}

void QNKVAlbumModel::setModels(std::vector<std::shared_ptr<QNKVAssetModel>> models) {
  models_ = std::move(models);
  // Does not recount; the count changes on the next setSelectedModels or checkSelectedModels.
  modelsSet_ = true;
}

void QNKVAlbumModel::setSelectedModels(std::vector<std::shared_ptr<QNKVAssetModel>> selected) {
  selectedModels_ = std::move(selected);
  selectedSet_ = true;
  if (modelsSet_) checkSelectedModels();
}

void QNKVAlbumModel::checkSelectedModels() {
  selectedCount_ = 0;
  std::vector<std::shared_ptr<objc::Object>> assets;
  assets.reserve(selectedModels_.size());
  // Compares underlying assets rather than model objects, so each of this album's items whose
  // asset the manager finds among the selected ones adds one.
  for (const auto& model : selectedModels_) assets.push_back(model->asset);
  auto manager = QNKVImageManager::manager();
  for (const auto& model : models_) {
    if (manager->isAssetsArray(assets, model->asset)) ++selectedCount_;
  }
}
