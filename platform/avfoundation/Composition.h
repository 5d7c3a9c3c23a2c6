#pragma once

#include <filesystem>
#include <memory>

#include "platform/avfoundation/Asset.h"

namespace av {

// A composition of media: here the whole of one source file, as the photo library hands out a
// slow-motion clip (the device's AVComposition of its tracks). It reads like its source, has no
// URL of its own for the photo library's callers, and exports like any asset. Thread-safe.
class Composition : public Asset {
 public:
  // The whole time range of `source`.
  static std::shared_ptr<Composition> compositionWithAsset(const std::shared_ptr<Asset>& source);

  explicit Composition(std::filesystem::path sourcePath) : Asset(std::move(sourcePath)) {}
};

}  // namespace av
