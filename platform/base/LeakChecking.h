#pragma once

// OMVI_LEAK_CHECKED: defined when this code is built under AddressSanitizer, whose leak checker
// runs as the process ends (GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define OMVI_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMVI_LEAK_CHECKED 1
#endif
#endif
