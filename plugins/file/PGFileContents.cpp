// The file plug-in's contents: reading (away from the main thread), writing and truncating, each
// on the place its page path names and, once opened, on the descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/foundation/Strings.h"
#include "plugins/file/FileCodes.h"
#include "plugins/file/PGFile.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/kit/Base64.h"
#include "runtime/kit/WorkFolder.h"

using namespace plugins::file;

namespace {

// A read larger than one answer may carry.
constexpr const char* kTooLargeToReadText =
    "The bytes to read are more than one read may take (128 MiB): read the file in ranges";

// Contents are copied through memory in pieces of this size.
constexpr std::size_t kCopyChunk = 1024 * 1024;

// A byte range of a read: both ends given or none. Negative ends or an end before the start are
// a parameter error.
struct Range {
  bool valid = true;
  std::optional<std::int64_t> start;
  std::int64_t length = 0;
};

Range rangeOf(const Json& startValue, const Json& endValue) {
  Range range;
  const auto start = omvi::core::Argument::integer<std::int64_t>(startValue);
  const auto end = omvi::core::Argument::integer<std::int64_t>(endValue);
  if (!start || !end) return range;
  if (*start < 0 || *end < 0 || *end < *start) {
    range.valid = false;
    return range;
  }
  range.start = *start;
  // An end at the largest number reads to the end of the file.
  range.length = *end == std::numeric_limits<std::int64_t>::max() ? *end : *end - *start + 1;
  return range;
}

// What one read gives: the bytes, the failure that kept the file from being opened or read, or
// the word that the bytes asked for are more than one read may take.
struct ReadBytes {
  std::optional<ns::Data> data;
  std::optional<ns::Error> error;
  bool tooLarge = false;
};

// The bytes of the range (the whole file without one) of the file at `place`, opened now: a link
// swapped in there since the walk is followed under the app's rules, so one that leads out is
// refused. Only a regular file is read: a pipe or a device would never end.
ReadBytes readRange(const std::shared_ptr<omvi::core::CoreApp>& app, const ns::RootedPlace& place,
                    std::optional<std::int64_t> start, std::int64_t length) {
  ReadBytes out;
  auto file = openFollowingPlace(place, O_RDONLY | O_NONBLOCK, PTPathUtil::Access::kSandbox, app);
  if (!file) {
    out.error = file.error();
    return out;
  }
  struct stat st {};
  if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    out.error = ns::posixError(ENOENT, "read");
    return out;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto from = static_cast<std::uint64_t>(start.value_or(0));
  const std::uint64_t available = from < size ? size - from : 0;
  const std::uint64_t wanted =
      start ? std::min(static_cast<std::uint64_t>(length), available) : available;
  if (wanted > PGFile::kMostReadBytes) {
    out.tooLarge = true;
    return out;
  }
  ns::Data data(static_cast<std::size_t>(wanted));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(file->get(), data.data() + done, data.size() - done,
                              static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = ns::posixError(errno, "read");
      return out;
    }
    if (n == 0) break;  // the file grew shorter meanwhile
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  out.data = std::move(data);
  return out;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The file at a place a page writes: opened now (a link swapped in there since the walk is
// followed where the page may write), and only a regular file. Writing never creates one.
ns::Result<ns::FileDescriptor> openForUpdate(const std::shared_ptr<omvi::core::CoreApp>& app,
                                             const ns::RootedPlace& place, int flags) {
  auto file = openFollowingPlace(place, flags | O_NONBLOCK, PTPathUtil::Access::kWrite, app);
  if (!file) return file.error();
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return ns::posixError(errno, "stat");
  if (!S_ISREG(st.st_mode)) return ns::posixError(EISDIR, "write");
  return file;
}

}  // namespace

void PGFile::readAsText(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  const Range range =
      rangeOf(omvi::core::Argument::element(params, 2), omvi::core::Argument::element(params, 3));
  if (!range.valid || !PTPathUtil::isPathText(path)) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  auto place = placeOf(reply, path, PathRule{.access = PTPathUtil::Access::kSandbox});
  if (!place) return;
  readThenAnswer(std::move(reply), std::move(*place), range.start, range.length,
                 [](const ns::Data& data) -> ReadReply {
                   // Checked and escaped where it lies: a copy as text first would hold the
                   // file twice.
                   const std::string_view text(reinterpret_cast<const char*>(data.data()),
                                               data.size());
                   if (!ns::str::isValidUtf8(text)) return {kEncoding, {}};
                   return {0, SLXPluginResult::okStringJSONText({}, text)};
                 });
}

void PGFile::readAsDataURL(const std::shared_ptr<PGMethod>& command) {
  readAsEncoded(command, true);
}

void PGFile::readAsBase64(const std::shared_ptr<PGMethod>& command) {
  readAsEncoded(command, false);
}

void PGFile::readAsEncoded(const std::shared_ptr<PGMethod>& command, bool dataURL) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const auto path = omvi::core::Argument::textAt(params, 0);
  const Range range =
      rangeOf(omvi::core::Argument::element(params, 1), omvi::core::Argument::element(params, 2));
  if (!path || path->empty() || !range.valid || !PTPathUtil::isPathText(*path)) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  auto place = placeOf(reply, *path, PathRule{.access = PTPathUtil::Access::kSandbox});
  if (!place) return;
  auto mimeType = PTPathUtil::getMimeTypeFromPath(*path);
  if (!mimeType) {
    toErrorCallback(std::move(reply), kEncoding);
    return;
  }
  readThenAnswer(std::move(reply), std::move(*place), range.start, range.length,
                 [dataURL, mimeType = std::move(*mimeType)](const ns::Data& data) -> ReadReply {
                   if (data.empty()) return {kNotFound, {}};
                   const std::string base64 = omvi::kit::Base64::qn_base64EncodedString(data);
                   return {0,
                           SLXPluginResult::okStringJSONText(
                               dataURL ? "data:" + mimeType + ";base64," : std::string(), base64)};
                 });
}

void PGFile::readThenAnswer(omvi::core::PageCallback reply, ns::RootedPlace place,
                            std::optional<std::int64_t> start, std::int64_t length,
                            ReadAnswer answer) {
  // A file can be as large as the disk: it is read away from the main thread, and only as much
  // of it as one answer may carry. The read keeps the place, never the text: what was renamed
  // since can make it fail, never lead it outside.
  omvi::core::postAndReply(
      &SLXCore::runInBackgroudConcurrent, std::static_pointer_cast<PGFile>(shared_from_this()),
      std::move(reply),
      [app = appContext(), place = std::move(place), start, length, answer = std::move(answer)] {
        // The answer is decoded and escaped here too: a main thread that copies and escapes
        // 128 MiB stops the app for seconds.
        ReadBytes bytes = readRange(app, place, start, length);
        ReadOutcome outcome;
        outcome.tooLarge = bytes.tooLarge;
        outcome.error = std::move(bytes.error);
        if (outcome.tooLarge || outcome.error) return outcome;
        outcome.reply = bytes.data ? answer(*bytes.data) : ReadReply{kNotFound, {}};
        return outcome;
      },
      [](PGFile& self, omvi::core::PageCallback reply, ReadOutcome read) {
        if (read.tooLarge) {
          self.toErrorCallback(std::move(reply), kExecution, dev(kTooLargeToReadText));
        } else if (read.error) {
          self.answerFailure(std::move(reply), *read.error,
                             PathRule{.access = PTPathUtil::Access::kSandbox, .other = kNotFound});
        } else if (read.reply.error != 0) {
          self.toErrorCallback(std::move(reply), read.reply.error);
        } else {
          std::move(reply).answerText(std::move(read.reply.resultText));
        }
      });
}

void PGFile::write(const std::shared_ptr<PGMethod>& command) { writeCommand(command, false); }

void PGFile::writeAsBinary(const std::shared_ptr<PGMethod>& command) {
  writeCommand(command, true);
}

void PGFile::writeCommand(const std::shared_ptr<PGMethod>& command, bool binary) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  if (refusedPathText(reply, {path}, kSyntax)) return;
  const Json& text = omvi::core::Argument::element(params, 1);
  if (!text.is_string()) {
    toErrorCallback(std::move(reply), kTypeMismatch);
    return;
  }
  std::optional<ns::Data> decoded;
  if (binary) {
    decoded = omvi::kit::Base64::qn_dataFromBase64String(text.get_ref<const std::string&>());
    if (!decoded) {
      toErrorCallback(std::move(reply), kTypeMismatch);
      return;
    }
  }
  const std::int64_t position =
      omvi::core::Argument::integer<std::int64_t>(omvi::core::Argument::element(params, 2))
          .value_or(0);
  if (position < 0) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  // The file must be there: anything missing is an invalid edit.
  auto place = placeOf(reply, path,
                       PathRule{.access = PTPathUtil::Access::kWrite,
                                .refused = kNoModification,
                                .missing = kInvalidModification,
                                .other = kInvalidModification});
  if (!place) return;
  const std::string_view bytes =
      decoded ? std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size())
              : std::string_view(text.get_ref<const std::string&>());
  writeToFile(*place, bytes, position, std::move(reply));
}

void PGFile::writeToFile(const ns::RootedPlace& place, std::string_view data, std::int64_t pos,
                         omvi::core::PageCallback callback) {
  // Writing never creates a file: pages create it first.
  auto file = openForUpdate(appContext(), place, O_WRONLY);
  if (!file) {
    answerFailure(std::move(callback), file.error(),
                  PathRule{.refused = kNoModification,
                           .missing = kInvalidModification,
                           .other = kInvalidModification});
    return;
  }
  const auto offset = static_cast<std::uint64_t>(std::max<std::int64_t>(pos, 0));
  bool written = false;
  if (offset == 0) {
    // The whole contents change: the new ones are written aside and renamed over the file, so a
    // crash leaves the old contents or the new, never a truncated file.
    struct stat st {};
    written =
        ::fstat(file->get(), &st) == 0 &&
        omvi::kit::WorkFolder::replacePlace(
            place, [data](int fd) { return writeAll(fd, data.data(), data.size()); }, st.st_mode)
            .ok();
  } else {
    // In place: the new bytes first, then the cut after them, so a crash never loses what
    // stands before the position.
    written = writeAllAt(file->get(), data, offset) &&
              ::ftruncate(file->get(), static_cast<off_t>(offset + data.size())) == 0 &&
              ::fsync(file->get()) == 0;
  }
  if (!written) {
    toErrorCallback(std::move(callback), kExecution);
    return;
  }
  toSucessCallback(std::move(callback), static_cast<long>(data.size()));
}

void PGFile::truncate(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  auto reply = command->takeCallback();
  const Json& params = paramsOf(command);
  const std::string path = omvi::core::Argument::textAt(params, 0).value_or("");
  const std::int64_t length =
      omvi::core::Argument::integer<std::int64_t>(omvi::core::Argument::element(params, 1))
          .value_or(0);
  const std::int64_t position =
      omvi::core::Argument::integer<std::int64_t>(omvi::core::Argument::element(params, 2))
          .value_or(0);
  if (length < 0 || position < 0 || !PTPathUtil::isPathText(path)) {
    toErrorCallback(std::move(reply), kSyntax);
    return;
  }
  const PathRule rule{.access = PTPathUtil::Access::kWrite,
                      .refused = kNoModification,
                      .missing = kInvalidModification,
                      .other = kInvalidModification};
  auto place = placeOf(reply, path, rule);
  if (!place) return;
  auto offset = truncateFile(*place, position, length);
  if (!offset) {
    // Success with 0 would tell the page its file is now empty.
    answerFailure(std::move(reply), offset.error(), rule);
    return;
  }
  toSucessCallback(std::move(reply), static_cast<long>(*offset));
}

ns::Result<std::uint64_t> PGFile::truncateFile(const ns::RootedPlace& place, std::int64_t position,
                                               std::int64_t truncateSize) {
  if (position < 0 || truncateSize < 0) return ns::posixError(EINVAL, "truncate");
  auto file = openForUpdate(appContext(), place, O_RDWR);
  if (!file) return file.error();
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return ns::posixError(errno, "stat");
  const auto end = static_cast<std::uint64_t>(st.st_size);
  const auto from = static_cast<std::uint64_t>(position);
  const auto length = static_cast<std::uint64_t>(truncateSize);
  const std::uint64_t kept = from >= end ? 0 : std::min(length, end - from);
  if (from > 0) {
    // The kept bytes become the whole file: they are copied aside and renamed over it, so a
    // crash leaves the old contents or the new.
    const int source = file->get();
    auto copy = [&](int fd) {
      std::vector<char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, kept)));
      for (std::uint64_t done = 0; done < kept;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, kept - done));
        const ssize_t n = ::pread(source, piece.data(), want, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!writeAll(fd, piece.data(), static_cast<std::size_t>(n))) return false;
        done += static_cast<std::uint64_t>(n);
      }
      // A longer length is filled with zeros.
      return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    };
    if (auto replaced = omvi::kit::WorkFolder::replacePlace(place, copy, st.st_mode); !replaced) {
      return replaced.error();
    }
    return length;
  }
  // Cut after the kept bytes first, so a longer length is filled with zeros, not old bytes.
  if (::ftruncate(file->get(), static_cast<off_t>(kept)) != 0 ||
      ::ftruncate(file->get(), static_cast<off_t>(length)) != 0 || ::fsync(file->get()) != 0) {
    return ns::posixError(errno, "truncate");
  }
  return length;
}
