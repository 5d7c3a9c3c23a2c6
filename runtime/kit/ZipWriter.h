#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace omvi::kit {

// Writes a standard ZIP archive (deflate level 6, ZIP64 where sizes or counts need it) on every
// core: files are cut into pieces of at most a megabyte that worker threads deflate side by side
// into memory, each piece primed with the 32 KB before it and ended on a byte boundary, so the
// pieces of one file join into a single deflate stream; the calling thread writes them in order.
// A file that does not shrink is stored. At most a few pieces per worker wait in memory. Any
// thread; no shared state.
class ZipWriter {
 public:
  struct Entry {
    std::string name;            // "a/b.txt", folders "a/"
    std::filesystem::path file;  // empty for folders
    mode_t mode = 0;             // type and permission bits
    std::uint64_t size = 0;      // of the file when listed
    std::time_t mtime = 0;
  };

  // Writes the archive to `fd` (an empty, seekable file). False when a file cannot be read whole
  // or the output cannot be written.
  static bool write(int fd, const std::vector<Entry>& entries);
};

}  // namespace omvi::kit
