#pragma once

#include <optional>
#include <string>

namespace ph {

// How a resource joins a new asset. Plain value.
struct AssetResourceCreationOptions {
  // The name the item keeps ("filename"); by default the file's own name, or a camera-style name
  // for data.
  std::optional<std::string> originalFilename;
  std::optional<std::string> uniformTypeIdentifier;
  // The file leaves its place for the library's.
  bool shouldMoveFile = false;
};

}  // namespace ph
