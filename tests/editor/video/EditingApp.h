#pragma once

#include <filesystem>

#include "app/EditingResources.h"
#include "platform/foundation/Bundle.h"
#include "tests/support/TestSandbox.h"

namespace video_test {

// An app in the test's sandbox holding the editing resources, made the main bundle afterwards: the
// bundle reads its localisations once, so it must see the texts already written.
inline void useEditingApp() {
  const std::filesystem::path app = omvi::testing::sandbox() / "App.app";
  std::filesystem::create_directories(app);
  app::installEditingResources(app);
  ns::Bundle::setMainBundlePath(app);
}

}  // namespace video_test
