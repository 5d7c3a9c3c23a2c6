#pragma once

#include <string>
#include <vector>

namespace omvi::bridge {

// The keys of a "videoEditor" line's request (docs/reference.md, "Video editor"); a line with
// another key fails.
const std::vector<std::string>& videoEditorKeys();

}  // namespace omvi::bridge
