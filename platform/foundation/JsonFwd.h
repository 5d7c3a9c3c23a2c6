#pragma once

// Forward declaration of Json for headers that only pass it along.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
