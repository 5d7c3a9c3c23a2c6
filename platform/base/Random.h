#pragma once

#include <cstdint>

namespace base {

// The device's `arc4random`: 32-bit random numbers. Seeded from the system at first use, or with
// a fixed seed (tests) so that a run repeats exactly; a reset of the
// process state reseeds from the system. Thread-safe.
std::uint32_t arc4random();
void seedRandom(std::uint32_t seed);

}  // namespace base
