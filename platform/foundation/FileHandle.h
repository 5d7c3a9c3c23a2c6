#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace ns {

// An open file read and written at a moving offset, the device's NSFileHandle. Opening never
// creates a file: nothing is answered for a path that does not exist or cannot be opened in that
// mode. Failures are ns::Error values of the file manager's kind (FileManager::errorFromErrno)
// instead of the device's exceptions. The file closes when the handle goes away. One thread at a
// time.
class FileHandle {
 public:
  static std::shared_ptr<FileHandle> fileHandleForReadingAtPath(const std::filesystem::path& path);
  static std::shared_ptr<FileHandle> fileHandleForWritingAtPath(const std::filesystem::path& path);
  static std::shared_ptr<FileHandle> fileHandleForUpdatingAtPath(const std::filesystem::path& path);

  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Up to `length` bytes from the offset: fewer at the end of the file, none past it. The buffer
  // grows with what is really read, so a length far beyond the file costs nothing.
  Result<Data> readDataOfLength(std::size_t length);
  Result<Data> readDataToEndOfFile();
  Result<void> writeData(const Data& data);
  Result<void> writeData(const void* bytes, std::size_t length);

  Result<std::uint64_t> offsetInFile() const;
  Result<void> seekToFileOffset(std::uint64_t offset);
  // Answers the new offset, the file's length.
  Result<std::uint64_t> seekToEndOfFile();
  // Cuts or extends (with zero bytes) the file to `offset` and moves the offset there.
  Result<void> truncateFileAtOffset(std::uint64_t offset);
  Result<void> synchronizeFile();
  // Later calls fail; closing twice is harmless.
  Result<void> closeFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  FileHandle(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  static std::shared_ptr<FileHandle> open(const std::filesystem::path& path, int flags);

  int fd_;
  std::filesystem::path path_;
};

}  // namespace ns
