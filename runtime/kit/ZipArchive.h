#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"

namespace omvi::kit {

// The runtime's zip archiver (standard ZIP archives, deflate level 6; writing on all cores through
// ZipWriter; reading plain archives itself, their entries on two threads, and any other on
// libzip). It works on descriptors and places (ns::RootedPlace), never on
// path texts: what it reads is opened beneath the descriptor of the folder it was given, and what
// it writes is made with openat/mkdirat beneath the descriptor of the folder it writes into.
// Creating writes the archive to a work file beside its place and renames it over the place when
// it is whole. Unzipping never writes outside the destination: an archive holding an entry that is
// absolute, climbs out with "..", or is a symbolic link is refused as a whole before anything is
// written; each entry's name is walked a component at a time from the destination's descriptor
// and links on disk are never followed (a link where a folder is needed is in the way; a replaced
// file replaces the link itself). Any thread; no shared state.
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

  // A file to zip: an open descriptor of a regular file (not owned) and the name it is stored
  // under.
  struct FileToZip {
    int fd = -1;
    std::string name;
  };
  // An archive of regular files, each under its name, at `archive` (replacing a file there).
  static ns::Result<void> createZipFileAtPlace(const ns::RootedPlace& archive,
                                               const std::vector<FileToZip>& files);
  // An archive of everything inside the open folder `folder`, named relative to it (folders end
  // with "/"), each file opened beneath the folder's descriptor. The archive itself (and its work
  // file) is left out when it lies in that folder. Symbolic links to files inside the folder are
  // stored as those files; other links are left out, so nothing from outside the folder enters
  // the archive.
  static ns::Result<void> createZipFileAtPlace(const ns::RootedPlace& archive, int folder);

  // Where an unzip extracts: the folder `place`, or, when folders on the way are missing, the
  // deepest place a walk reached and the names of the folders still to be made below it, in
  // turn. Missing folders are made by the unzip and removed again when it fails.
  struct Destination {
    ns::RootedPlace place;
    std::vector<std::string> below;
  };
  // The destination an absolute path text names, walked by `find` (a walk that refuses missing
  // folders on the way but not a missing last name): the place itself when every folder on the
  // way is there, else the deepest place `find` reaches with plain names after it. Fails as the
  // walk of the whole text failed when no shorter text helps ("x/../y" with "x" missing).
  static ns::Result<Destination> destinationFor(
      const std::string& text,
      const std::function<ns::Result<ns::RootedPlace>(const std::string&)>& find);

  // Extracts every entry of the archive open at `archive` under `destination`. Existing files are
  // replaced when `overwrite` is set, else kept. File modes and modification times are restored.
  // All or nothing: every entry is checked first (safe name, readable method, not encrypted
  // unless a password is given, no file/folder clash in the archive or with the destination,
  // room on the file system), files are written and their checksums verified in a staging folder
  // (in the work session when it is on the destination's file system, else beside the
  // destination), and only then moved into place; on any failure the destination is left exactly
  // as it was and the error says why. An entry that inflates to more (or fewer) bytes than it
  // declares is damaged: nothing beyond its declared size is written.
  static ns::Result<void> unzipFileToPlace(int archive, const Destination& destination,
                                           bool overwrite,
                                           const std::optional<std::string>& password);

  // Puts the destination of an unzip that died while moving files into place back as it was,
  // from the journal in its staging folder; does nothing for any other folder. The folder itself
  // is left for the caller to remove.
  static void finishInterruptedUnzip(const std::string& stagingFolder);
};

}  // namespace omvi::kit
