#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace omvi::kit {

// Writes a standard ZIP archive (deflate level 6, ZIP64 where sizes or counts need it) on every
// core: files are cut into pieces of at most a megabyte that worker threads deflate side by side
// into memory, each piece primed with the 32 KB before it and ended on a byte boundary, so the
// pieces of one file join into a single deflate stream; the calling thread writes them in order.
// A file that does not shrink is stored. At most a few pieces per worker wait in memory. Files are
// read from descriptors, or opened beneath a folder's descriptor with the kernel keeping the
// walk beneath it, never by a path from the root. Any thread; no shared state.
class ZipWriter {
 public:
  struct Entry {
    std::string name;  // "a/b.txt", folders "a/"
    // A file's data: an open descriptor (not owned) when there is one, else `file`, a path beneath
    // the folder write() is given.
    int fd = -1;
    std::string file;
    // Links on the way to `file` are followed (beneath the folder all the same); without, a link
    // anywhere on the way fails the archive.
    bool followLinks = false;
    mode_t mode = 0;         // type and permission bits
    std::uint64_t size = 0;  // of the file when listed
    std::time_t mtime = 0;
  };

  // Writes the archive to `fd` (an empty, seekable file), the entries' files read from their
  // descriptors or beneath `folder`. False when a file cannot be read whole or the output cannot
  // be written.
  static bool write(int fd, const std::vector<Entry>& entries, int folder = -1);

  // Opens `path` beneath the folder `folder` in one call, the kernel refusing any step that
  // would leave it (by "..", an absolute link or a link leading out) and, unless `followLinks`,
  // any link at all; -1 with errno set when it cannot.
  static int openBeneath(int folder, const std::string& path, int flags, bool followLinks);
};

}  // namespace omvi::kit
