#pragma once

#include <cstdint>
#include <string>

// The runtime's file-system measurements. Symbolic links are counted as the links themselves and
// never followed, so a link inside a folder cannot make it measure what lies outside. Any
// thread.
class PTFSUtil {
 public:
  // Bytes of the files in `path` and every folder below it; a file answers its own size, a path
  // that does not exist 0.
  static std::uint64_t folderSizeAtPath(const std::string& path);
  // The same, going into sub-folders only when `deep`. `dirCount` and `fileCount` (either may be
  // nullptr) receive how many folders and files were counted, the folder itself not included.
  static std::uint64_t folderSizeAtPath(const std::string& path, bool deep, long* dirCount,
                                        long* fileCount);
};
