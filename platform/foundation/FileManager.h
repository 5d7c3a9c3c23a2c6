#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace ns {

// The file operations the system does through the device's file manager and data objects, on
// the real file system. Every failure is an ns::Error in the Cocoa domain with the device's code
// for what went wrong (errno mapped by errorFromErrno), the path under "NSFilePath" and the errno
// under "NSUnderlyingError". Like the device, nothing here ever replaces an existing item by
// moving or copying onto it. The cloud drive is simulated: it is there unless the device profile
// says otherwise. A path that holds a NUL (see isWholePath) is refused with EINVAL, never cut
// short. Thread-safe.
class FileManager {
 public:
  // Which side of an operation failed: reading (opening, listing, attributes, the source of a
  // copy) or changing the file system (writing, creating, removing, moving).
  enum class Access { kRead, kWrite };
  enum class FileType { kRegular, kDirectory, kSymbolicLink, kOther };
  struct Attributes {
    std::uint64_t size = 0;
    Date modificationDate;
    FileType type = FileType::kOther;
  };

  // Follows symbolic links.
  static bool fileExists(const std::filesystem::path& path, bool* isDirectory = nullptr);
  static Result<void> createDirectory(const std::filesystem::path& path,
                                      bool withIntermediateDirectories);
  // Writes the file atomically, replacing one that exists; false on failure.
  static bool createFile(const std::filesystem::path& path, const Data& contents = {});
  // Removes a file, a link or a directory with everything in it.
  static Result<void> removeItem(const std::filesystem::path& path);
  static Result<void> moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // Puts `replacement` in the place of the item at `original` in one step (a rename), so
  // `original` holds either the old or the new item, never nothing; `replacement` is gone after.
  static Result<void> replaceItem(const std::filesystem::path& original,
                                  const std::filesystem::path& replacement);
  // Copies a directory recursively (links as links, modification dates kept); a failed copy
  // leaves nothing at the destination.
  static Result<void> copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // Names of the items in a directory, in the order the file system gives them.
  static Result<std::vector<std::string>> contentsOfDirectory(const std::filesystem::path& path);
  // Of the item itself: a symbolic link is not followed.
  static Result<Attributes> attributesOfItem(const std::filesystem::path& path);

  static Result<Data> readData(const std::filesystem::path& path);
  // Atomically: written to a temporary file beside the target and renamed over it, so the
  // target holds either the old or the new bytes, never a part. Otherwise in place; a write that
  // fails then leaves nothing half written under the name (the file is removed).
  static Result<void> writeData(const Data& data, const std::filesystem::path& path,
                                bool atomically);
  // Writes the whole of the bytes given, false once a write has failed.
  using ByteWriter = std::function<bool(std::span<const std::uint8_t>)>;
  // The atomic write of bytes made while they are written, so they are never held whole:
  // `produce` hands them to the writer in order and returns whether it made them all. The target
  // changes only when it did and every write went through; otherwise the work file is removed
  // and the target is left as it was.
  static Result<void> writeAtomically(const std::filesystem::path& path,
                                      const std::function<bool(const ByteWriter&)>& produce);

  // The file URL of an app's cloud container (the default one without an identifier); nothing
  // when the device has no cloud drive.
  static std::optional<std::string> URLForUbiquityContainerIdentifier(
      const std::optional<std::string>& containerIdentifier);
  static void setCloudDriveAvailable(bool available);

  // The device's code for an errno on the given side.
  static long cocoaCode(int errnum, Access access);
  static Error errorFromErrno(int errnum, Access access, const std::filesystem::path& path);
};

}  // namespace ns
