/*
 * Registers the PGFile class, then declares to OptionKeys, for six of its operations, the argument
 * positions (`at`) and the option key names that belong to each.
 */
#include "plugins/file/Registration.h"

#include "plugins/file/PGFile.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::file {

void registerClasses() {
  PGFile::registerClass();
  // getFile and getDirectory share the same positions and keys; each of the other four operations
  // names only position 1.
  omvi::core::OptionKeys::declare(
      "PGFile", {{.operation = "getFile", .at = {1, 2}, .keys = {"create", "exclusive"}},
                 {.operation = "getDirectory", .at = {1, 2}, .keys = {"create", "exclusive"}},
                 {.operation = "getFileInfo", .at = {1}, .keys = {"filePath", "digestAlgorithm"}},
                 {.operation = "getAudioInfo", .at = {1}, .keys = {"filePath"}},
                 {.operation = "getVideoInfo", .at = {1}, .keys = {"filePath"}},
                 {.operation = "chooseFile", .at = {1}, .keys = {"multiple", "filename"}}});
}

}  // namespace plugins::file
