#include "platform/avfoundation/Composition.h"

namespace av {

std::shared_ptr<Composition> Composition::compositionWithAsset(
    const std::shared_ptr<Asset>& source) {
  if (!source) return nullptr;
  return std::make_shared<Composition>(source->path());
}

}  // namespace av
