#pragma once

// Page data and every JSON value of the system: insertion order is kept, as the device's
// dictionaries serialise in the order the code built them.
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
