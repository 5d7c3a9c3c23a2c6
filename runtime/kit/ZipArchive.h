#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace omvi::kit {

// The runtime's zip archiver (standard ZIP archives, deflate level 6; writing on all cores through
// ZipWriter, reading on libzip). Creating writes a new archive in the work folder
// (WorkFolder) and renames it over a file of that name when it is whole. Unzipping never writes
// outside the destination: an archive holding an entry that is absolute, climbs out with "..", or
// is a symbolic link is refused as a whole before anything is written, and links already inside
// the destination are never followed (a replaced file replaces the link itself). Any thread; no
// shared state.
class ZipArchive {
 public:
  static constexpr const char* kErrorDomain = "QNZipArchiveErrorDomain";
  enum ErrorCode : long {
    kErrorOpenFailed = -1,        // the archive cannot be opened or is not a zip archive
    kErrorUnsafeEntry = -2,       // an entry would land outside the destination
    kErrorWriteFailed = -3,       // a folder or file of the destination cannot be made
    kErrorReadFailed = -4,        // an entry's data is damaged or encrypted with another password
    kErrorUnsupportedEntry = -5,  // encrypted without a password, or compressed in a way
                                  // libzip cannot read
    kErrorClash = -6,             // a path would be both a file and a folder
    kErrorNoSpace = -7,           // the entries' sizes exceed the free space
  };

  // An archive of regular files, each stored under its own name (the last path component).
  static bool createZipFileAtPath(const std::string& path, const std::vector<std::string>& paths);
  // An archive of everything inside `directoryPath`, named relative to it (folders end with "/").
  // The archive itself is left out when it lies in that folder. Symbolic links to files inside
  // the folder are stored as those files; other links are left out, so nothing from outside the
  // folder enters the archive.
  static bool createZipFileAtPath(const std::string& path, const std::string& directoryPath);

  // Extracts every entry under `destination` (created when missing). Existing files are replaced
  // when `overwrite` is set, else kept. File modes and modification times are restored.
  // All or nothing: every entry is checked first (safe name, readable method, not encrypted
  // unless a password is given, no file/folder clash in the archive or with the destination,
  // room on the file system), files are written and their checksums verified in a staging folder
  // in the work folder, and only then moved into place; on any failure the destination is
  // left exactly as it was and the error says why. An entry that inflates to more (or fewer)
  // bytes than it declares is damaged: nothing beyond its declared size is written.
  static ns::Result<void> unzipFileAtPath(const std::string& path, const std::string& destination,
                                          bool overwrite,
                                          const std::optional<std::string>& password);

  // Puts the destination of an unzip that died while moving files into place back as it was,
  // from the journal in its staging folder; does nothing for any other folder. The folder itself
  // is left for the caller to remove.
  static void finishInterruptedUnzip(const std::string& stagingFolder);
};

}  // namespace omvi::kit
