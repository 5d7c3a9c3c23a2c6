/*
 * Implements FileHandle on a raw POSIX descriptor. open is the one way to make a handle: it
 * refuses paths with an embedded NUL, opens with close-on-exec, rejects directories and answers
 * null on any failure. Reads, writes, seeks, truncation and sync then act on the descriptor's
 * offset, retry on EINTR where they loop, and turn errno into FileManager errors carrying the
 * handle's path. closeFile sets the descriptor to -1, after which the operations report EBADF and
 * the destructor closes nothing.
 */
#include "platform/foundation/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"

namespace ns {
namespace {

using Access = FileManager::Access;

// Reads are done in pieces of this size, so a buffer never runs ahead of the data.
constexpr std::size_t kReadChunk = 256 * 1024;

}  // namespace

std::shared_ptr<FileHandle> FileHandle::open(const std::filesystem::path& path, int flags) {
  // A path cut at a NUL would open another file than the one named.
  if (!isWholePath(path.native())) return nullptr;
  // O_CLOEXEC keeps the descriptor from passing into programs started with exec.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A directory opens for reading on Linux but is no file to read.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, so std::make_shared cannot reach it and the pointer from new is
  // wrapped directly.
  return std::shared_ptr<FileHandle>(new FileHandle(fd, path));
}

std::shared_ptr<FileHandle> FileHandle::fileHandleForReadingAtPath(
    const std::filesystem::path& path) {
  return open(path, O_RDONLY);
}

std::shared_ptr<FileHandle> FileHandle::fileHandleForWritingAtPath(
    const std::filesystem::path& path) {
  return open(path, O_WRONLY);
}

std::shared_ptr<FileHandle> FileHandle::fileHandleForUpdatingAtPath(
    const std::filesystem::path& path) {
  return open(path, O_RDWR);
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Data> FileHandle::readDataOfLength(std::size_t length) {
  if (fd_ < 0) return FileManager::errorFromErrno(EBADF, Access::kRead, path_);
  Data data;
  while (data.size() < length) {
    // The buffer grows by at most kReadChunk per read. Asking for SIZE_MAX on a 10-byte file
    // resizes to 256 KiB, reads 10 and shrinks to 10; the next read answers 0 and the loop ends
    // with 10 bytes.
    const std::size_t want = std::min(kReadChunk, length - data.size());
    const std::size_t old = data.size();
    data.resize(old + want);
    const ssize_t n = ::read(fd_, data.data() + old, want);
    if (n < 0) {
      if (errno == EINTR) {
        // The unfilled space is dropped before retrying, so data.size() still counts only bytes
        // really read.
        data.resize(old);
        continue;
      }
      return FileManager::errorFromErrno(errno, Access::kRead, path_);
    }
    data.resize(old + static_cast<std::size_t>(n));
    // A short read does not end the loop; only 0, the end of the file, stops it before length is
    // met.
    if (n == 0) break;
  }
  return data;
}

Result<Data> FileHandle::readDataToEndOfFile() {
  // SIZE_MAX as the length means reading until read answers 0.
  return readDataOfLength(std::numeric_limits<std::size_t>::max());
}

Result<void> FileHandle::writeData(const Data& data) { return writeData(data.data(), data.size()); }

Result<void> FileHandle::writeData(const void* bytes, std::size_t length) {
  if (fd_ < 0) return FileManager::errorFromErrno(EBADF, Access::kWrite, path_);
  const auto* next = static_cast<const std::uint8_t*>(bytes);
  while (length > 0) {
    // write may take fewer bytes than asked; the loop moves past what was written until nothing is
    // left.
    const ssize_t n = ::write(fd_, next, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileManager::errorFromErrno(errno, Access::kWrite, path_);
    }
    next += n;
    length -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::uint64_t> FileHandle::offsetInFile() const {
  const off_t offset = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
  // On a closed handle lseek is never called, so EBADF is reported instead of whatever errno
  // holds.
  if (offset < 0) return FileManager::errorFromErrno(fd_ < 0 ? EBADF : errno, Access::kRead, path_);
  return static_cast<std::uint64_t>(offset);
}

Result<void> FileHandle::seekToFileOffset(std::uint64_t offset) {
  // Offsets beyond off_t's range would turn negative in the cast, so they are refused with EINVAL
  // first.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return FileManager::errorFromErrno(EINVAL, Access::kRead, path_);
  }
  if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return FileManager::errorFromErrno(fd_ < 0 ? EBADF : errno, Access::kRead, path_);
  }
  return {};
}

Result<std::uint64_t> FileHandle::seekToEndOfFile() {
  const off_t offset = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
  if (offset < 0) return FileManager::errorFromErrno(fd_ < 0 ? EBADF : errno, Access::kRead, path_);
  return static_cast<std::uint64_t>(offset);
}

Result<void> FileHandle::truncateFileAtOffset(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return FileManager::errorFromErrno(EFBIG, Access::kWrite, path_);
  }
  if (fd_ < 0) return FileManager::errorFromErrno(EBADF, Access::kWrite, path_);
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(offset));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return FileManager::errorFromErrno(errno, Access::kWrite, path_);
  // ftruncate leaves the offset where it was, so it is moved to `offset` here as the header
  // promises.
  return seekToFileOffset(offset);
}

Result<void> FileHandle::synchronizeFile() {
  if (fd_ < 0 || ::fsync(fd_) != 0) {
    return FileManager::errorFromErrno(fd_ < 0 ? EBADF : errno, Access::kWrite, path_);
  }
  return {};
}

Result<void> FileHandle::closeFile() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // fd_ is cleared before close, so even a failed close leaves the handle closed and a second call
  // answers success at the top.
  fd_ = -1;
  if (::close(fd) != 0) return FileManager::errorFromErrno(errno, Access::kWrite, path_);
  return {};
}

}  // namespace ns
