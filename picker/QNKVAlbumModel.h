#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "picker/QNKVAssetModel.h"
#include "platform/photos/Asset.h"
#include "platform/photos/FetchResult.h"

// One album as the picker lists it: its fetch result, its item models and how many of them are
// selected. Used on the main thread (filled on the album page's background queue).
class QNKVAlbumModel {
 public:
  // Empty when never set.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  long count = 0;
  bool isCameraRoll = false;

  const ph::FetchResult<ph::Asset>& result() const { return result_; }
  // Stores the result; with `needFetchAssets` also builds the item models through the manager.
  void setResult(ph::FetchResult<ph::Asset> result, bool needFetchAssets);

  const std::vector<std::shared_ptr<QNKVAssetModel>>& models() const { return models_; }
  void setModels(std::vector<std::shared_ptr<QNKVAssetModel>> models);
  bool hasModels() const { return modelsSet_; }

  const std::vector<std::shared_ptr<QNKVAssetModel>>& selectedModels() const {
    return selectedModels_;
  }
  // Recounts when the item models are there.
  void setSelectedModels(std::vector<std::shared_ptr<QNKVAssetModel>> selected);
  std::size_t selectedCount() const { return selectedCount_; }
  void checkSelectedModels();

 private:
  std::string name_;
  ph::FetchResult<ph::Asset> result_;
  std::vector<std::shared_ptr<QNKVAssetModel>> models_;
  bool modelsSet_ = false;
  std::vector<std::shared_ptr<QNKVAssetModel>> selectedModels_;
  bool selectedSet_ = false;
  std::size_t selectedCount_ = 0;
};
