#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ph {

struct AssetRecord;

// One key to order by.
struct SortDescriptor {
  std::string key;
  bool ascending = true;
};

// What a fetch of assets keeps and in which order. The predicate is the text of the device's
// predicate format after its arguments are filled in: comparisons of "mediaType",
// "mediaSubtypes", "pixelWidth", "pixelHeight" or "duration" with a number ("mediaType == 1"),
// joined by "AND" or "&&". Sort keys: "creationDate", "modificationDate", "duration",
// "pixelWidth", "pixelHeight". Anything else throws std::invalid_argument when the fetch runs,
// as the device raises. Plain value.
struct FetchOptions {
  std::optional<std::string> predicate;
  std::vector<SortDescriptor> sortDescriptors;
  bool includeHiddenAssets = false;
  // 0: no limit.
  std::size_t fetchLimit = 0;

  bool matches(const AssetRecord& record) const;
  // Orders records in place by the sort descriptors (a stable sort; library order breaks ties).
  void sort(std::vector<AssetRecord>& records) const;
};

}  // namespace ph
