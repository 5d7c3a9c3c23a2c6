#pragma once

// What the gallery's page-script tests of the grid and the preview pages share: script lines and
// the files a pick answers with.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageSource.h"

namespace gallery_test {

inline std::string line(const Json& json) { return json.dump() + "\n"; }

inline std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file a file URL text names.
inline std::filesystem::path fileOf(const Json& url) {
  auto parsed = ns::Url::urlWithString(url.get<std::string>());
  return parsed ? std::filesystem::path(parsed->path()) : std::filesystem::path();
}

inline cg::ImageRef decode(const std::filesystem::path& file) {
  auto source = cg::ImageSource::createWithFile(file);
  return source ? source->createImageAtIndex(0) : nullptr;
}

}  // namespace gallery_test
