// editor-lab: hostapp with the editors' lab features, "ToolkitLab" (the editing toolkit's
// components and the video editor's) and "PhotoEditorLab" (the photo editor's), for page scripts
// that test them without the gallery.
#include "app/HostPlugins.h"
#include "app/HostSession.h"
#include "app/WeakFrameworks.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/Registration.h"
#include "platform/uikit/ApplicationMain.h"
#include "runtime/core/Arguments.h"
#include "runtime/core/CoreFeatureList.h"
#include "tests/editor/photo/lab/PhotoEditorLab.h"
#include "tests/editor/video/lab/ToolkitLab.h"

int main(int argc, char** argv) {
  _omviArgc = argc;
  _omviArgv = argv;
  omvi::host::HostSession host;
  if (auto exitStatus = host.setUp(argc, argv)) return *exitStatus;
  registerHostPlugins();
  editor_toolkit::registerClasses();
  omvi::testing::ToolkitLab::registerClass();
  omvi::core::CoreFeatureList::addProcessFeature("ToolkitLab", "PGToolkitLab");
  editor_photo::registerClasses();
  omvi::testing::PhotoEditorLab::registerClass();
  omvi::core::CoreFeatureList::addProcessFeature("PhotoEditorLab", "PGPhotoEditorLab");
  loadWeakFrameworks();
  const int result = ui::ApplicationMain(argc, argv, std::nullopt, "AppDelegate");
  return host.finish(result);
}
