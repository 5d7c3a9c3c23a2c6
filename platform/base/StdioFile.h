#pragma once

#include <cstdio>
#include <memory>

namespace base {

// A stdio stream that closes when its owner lets it go.
struct StdioFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

}  // namespace base
