#pragma once

// What an archive holds, as libzip reads it after its full consistency check.

#include <zip.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace omvi::testing {

// Entry names in archive order; nothing when the archive fails the check.
inline std::optional<std::vector<std::string>> checkedEntries(const std::filesystem::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) return std::nullopt;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(archive);
  return names;
}

}  // namespace omvi::testing
