#pragma once

#include "platform/uikit/TiledLayer.h"

// The tiled layer of the large-image view: tiles appear at once.
class MZLTiledLayer : public ca::TiledLayer {
 public:
  double fadeDuration() const override { return 0; }
};
