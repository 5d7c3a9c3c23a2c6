/*
 * Sums the sizes of files under a path with std::filesystem, passing every error through error
 * codes so nothing throws. Entries are judged by symlink_status, so links are counted as files but
 * add no bytes and are never followed.
 */
#include "runtime/kit/PTFSUtil.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::uint64_t PTFSUtil::folderSizeAtPath(const std::string& path) {
  return folderSizeAtPath(path, true, nullptr, nullptr);
}

std::uint64_t PTFSUtil::folderSizeAtPath(const std::string& path, bool deep, long* dirCount,
                                         long* fileCount) {
  long dirs = 0;
  long files = 0;
  std::uint64_t size = 0;
  std::error_code ec;
  // Because symlink_status is used here, a path that is itself a link is neither a file nor a
  // folder and measures 0.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::is_regular_file(status)) {
    size = fs::file_size(path, ec);
    if (ec) size = 0;
  } else if (fs::is_directory(status)) {
    const auto options = fs::directory_options::skip_permission_denied;
    // Recursion is driven by hand so that `deep` decides and links are never entered.
    fs::recursive_directory_iterator it(path, options, ec);
    // increment(ec) stops the walk at the first error, and the counts and bytes gathered before it
    // are still returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::file_status entry = it->symlink_status(ec);
      if (ec) break;
      if (fs::is_directory(entry)) {
        ++dirs;
        // Without deep, a subfolder is counted but not entered: a folder holding files a and b and
        // a subfolder s with file c gives 1 folder, 2 files.
        if (!deep) it.disable_recursion_pending();
      } else {
        ++files;
        if (fs::is_regular_file(entry)) {
          std::error_code sizeError;
          const std::uintmax_t bytes = it->file_size(sizeError);
          if (!sizeError) size += bytes;
        }
      }
    }
  }
  if (dirCount) *dirCount = dirs;
  if (fileCount) *fileCount = files;
  return size;
}
