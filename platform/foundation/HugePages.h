#pragma once

#include <cstddef>

namespace ns {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages when
// they are first touched: a buffer of many megabytes written once (a download's bytes, its text,
// the answer carrying it) then costs one fault per 2 MiB instead of one per 4 KiB, and fresh pages
// are what such buffers cost most. Smaller ranges, and systems without the advice, are left as
// they are. Any thread.
void adviseHugePages(const void* data, std::size_t bytes);

}  // namespace ns
