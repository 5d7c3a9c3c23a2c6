#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/objc/Object.h"

namespace ui {
class Image;
}

// One offered filter: its name and thumbnail once the data source gave them. Main thread.
class JRFilterModel : public objc::Object {
 public:
  std::optional<std::string> name;
  std::shared_ptr<ui::Image> image;
  long effectType = 0;
};
