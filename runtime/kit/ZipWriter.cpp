#include "runtime/kit/ZipWriter.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/base/Mutex.h"

namespace {

constexpr int kLevel = 6;
constexpr std::uint64_t kPieceBytes = 1u << 20;
constexpr std::uint64_t kDictionaryBytes = 32u << 10;
constexpr std::size_t kPiecesPerWorker = 4;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
// Files at least this large get ZIP64 sizes in their local header, which is written before their
// compressed size is known; deflate never grows data by this much.
constexpr std::uint64_t kZip64LocalBytes = 0xF0000000u;

using ZipEntry = omvi::kit::ZipWriter::Entry;

struct Piece {
  std::size_t entry = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool last = false;
  // Result.
  bool done = false;
  bool stored = false;  // the raw bytes: the file, in one piece, did not shrink
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> data;
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool readAt(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset) {
  while (length > 0) {
    ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

class Deflater {
 public:
  Deflater() {
    ok_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }

  bool run(const std::vector<ZipEntry>& entries, int folder, Piece& piece) {
    if (!ok_ || deflateReset(&stream_) != Z_OK) return false;
    const ZipEntry& entry = entries[piece.entry];
    FdCloser file{entry.fd >= 0 ? -1
                                : omvi::kit::ZipWriter::openBeneath(folder, entry.file, O_RDONLY,
                                                                    entry.followLinks)};
    const int from = entry.fd >= 0 ? entry.fd : file.fd;
    if (from < 0) return false;
    const std::uint64_t primed = std::min(kDictionaryBytes, piece.offset);
    input_.resize(static_cast<std::size_t>(primed + piece.length));
    if (!readAt(from, input_.data(), input_.size(), piece.offset - primed)) return false;
    if (primed > 0 &&
        deflateSetDictionary(&stream_, input_.data(), static_cast<uInt>(primed)) != Z_OK) {
      return false;
    }
    const std::uint8_t* in = input_.data() + primed;
    const auto length = static_cast<std::size_t>(piece.length);
    piece.crc = static_cast<std::uint32_t>(crc32(0, in, static_cast<uInt>(length)));
    piece.data.resize(deflateBound(&stream_, static_cast<uLong>(length)) + 64);
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(length);
    stream_.next_out = piece.data.data();
    stream_.avail_out = static_cast<uInt>(piece.data.size());
    const int result = deflate(&stream_, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool finished = piece.last ? result == Z_STREAM_END : result == Z_OK;
    if (!finished || stream_.avail_in != 0 || stream_.avail_out == 0) return false;
    piece.data.resize(piece.data.size() - stream_.avail_out);
    if (piece.offset == 0 && piece.last && piece.data.size() >= length) {
      piece.stored = true;
      piece.data.assign(in, in + length);
    }
    piece.data.shrink_to_fit();
    return true;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
  std::vector<std::uint8_t> input_;
};

// Output with a buffer for the small records; large pieces go straight through.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}

  std::uint64_t position() const { return position_; }
  bool ok() const { return ok_; }

  void put16(std::uint32_t v) {
    buffer_.push_back(static_cast<std::uint8_t>(v));
    buffer_.push_back(static_cast<std::uint8_t>(v >> 8));
    position_ += 2;
  }
  void put32(std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  }
  void put64(std::uint64_t v) {
    put32(static_cast<std::uint32_t>(v));
    put32(static_cast<std::uint32_t>(v >> 32));
  }
  void put(std::string_view bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    position_ += bytes.size();
  }
  void putLarge(const std::vector<std::uint8_t>& bytes) {
    if (buffer_.size() + bytes.size() < kFlushBytes) {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
      position_ += bytes.size();
      return;
    }
    flush();
    writeAll(bytes.data(), bytes.size());
    position_ += bytes.size();
  }
  void maybeFlush() {
    if (buffer_.size() >= kFlushBytes) flush();
  }
  void flush() {
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  // Overwrites bytes already written (flushed first).
  void patch(std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
    flush();
    for (std::size_t done = 0; ok_ && done < bytes.size();) {
      ssize_t n =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok_ = false;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }

 private:
  static constexpr std::size_t kFlushBytes = 1u << 20;
  void writeAll(const std::uint8_t* data, std::size_t length) {
    while (ok_ && length > 0) {
      ssize_t n = ::write(fd_, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        return;
      }
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }

  int fd_;
  bool ok_ = true;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
};

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putLe64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  putLe32(out, static_cast<std::uint32_t>(v));
  putLe32(out, static_cast<std::uint32_t>(v >> 32));
}

std::pair<std::uint16_t, std::uint16_t> dosDateTime(std::time_t when) {
  std::tm local{};
  if (!::localtime_r(&when, &local) || local.tm_year < 80) return {0, (1 << 5) | 1};
  const auto time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  const auto date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) |
                                               ((local.tm_mon + 1) << 5) | local.tm_mday);
  return {time, date};
}

bool needsUtf8Flag(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
}

// What the central directory needs of one written entry.
struct Written {
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  bool deflated = false;
  bool zip64Local = false;
};

constexpr std::uint16_t kMadeBy = (3 << 8) | 45;  // Unix, 4.5

// The pieces of every file in archive order: entry i owns pieces [firstPiece[i], firstPiece[i+1]).
struct PiecePlan {
  std::vector<Piece> pieces;
  std::vector<std::size_t> firstPiece;
};

// Cuts every file into pieces of at most kPieceBytes; folders and empty files have none.
PiecePlan cutIntoPieces(const std::vector<ZipEntry>& entries) {
  PiecePlan plan;
  plan.firstPiece.assign(entries.size() + 1, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    plan.firstPiece[i] = plan.pieces.size();
    const ZipEntry& entry = entries[i];
    if (S_ISDIR(entry.mode) || entry.size == 0) continue;
    for (std::uint64_t offset = 0; offset < entry.size; offset += kPieceBytes) {
      Piece piece;
      piece.entry = i;
      piece.offset = offset;
      piece.length = std::min(kPieceBytes, entry.size - offset);
      piece.last = offset + piece.length == entry.size;
      plan.pieces.push_back(std::move(piece));
    }
  }
  plan.firstPiece[entries.size()] = plan.pieces.size();
  return plan;
}

// Worker threads, one per core at most, that deflate the pieces in order while the writer takes
// them. A worker starts a piece only while fewer than a few pieces per worker wait beyond the last
// one taken, so memory stays bounded. The first piece that fails stops them all.
class PieceDeflaters {
 public:
  PieceDeflaters(const std::vector<ZipEntry>& entries, int folder, std::vector<Piece>& pieces)
      : entries_(entries), folder_(folder), pieces_(pieces) {
    const std::size_t workers =
        std::min<std::size_t>(pieces_.size(), std::max(1u, std::thread::hardware_concurrency()));
    window_ = std::max<std::size_t>(workers * kPiecesPerWorker, 1);
    for (std::size_t w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
  }
  // Stops the workers still waiting (there are some only when the writer gave up) and joins them.
  ~PieceDeflaters() {
    {
      base::MutexLock lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  PieceDeflaters(const PieceDeflaters&) = delete;
  PieceDeflaters& operator=(const PieceDeflaters&) = delete;

  // Waits until piece `index` is deflated and hands it over, making room for the workers to go on;
  // nothing when a piece failed.
  std::optional<Piece> take(std::size_t index) {
    std::optional<Piece> piece;
    {
      base::UniqueMutexLock lock(mutex_);
      lock.wait(changed_, [&] { return stopped_ || pieces_[index].done; });
      if (stopped_) return std::nullopt;
      piece = std::move(pieces_[index]);
      pieces_[index].data = {};
      consumed_ = index + 1;
    }
    changed_.notify_all();
    return piece;
  }

 private:
  // Deflates the next piece, in order, until none is left or a piece failed.
  void work() {
    Deflater deflater;
    for (;;) {
      std::size_t index = 0;
      {
        base::UniqueMutexLock lock(mutex_);
        lock.wait(changed_, [&] {
          return stopped_ || next_ >= pieces_.size() || next_ < consumed_ + window_;
        });
        if (stopped_ || next_ >= pieces_.size()) return;
        index = next_++;
      }
      Piece result;
      {
        base::MutexLock lock(mutex_);
        result.entry = pieces_[index].entry;
        result.offset = pieces_[index].offset;
        result.length = pieces_[index].length;
        result.last = pieces_[index].last;
      }
      const bool ok = deflater.run(entries_, folder_, result);
      {
        base::MutexLock lock(mutex_);
        if (ok) {
          result.done = true;
          pieces_[index] = std::move(result);
        } else {
          stopped_ = true;
        }
      }
      changed_.notify_all();
    }
  }

  const std::vector<ZipEntry>& entries_;
  int folder_;
  std::vector<Piece>& pieces_;
  std::size_t window_ = 1;
  base::Mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;      // the next piece a worker starts
  std::size_t consumed_ = 0;  // pieces the writer has taken
  bool stopped_ = false;      // a piece failed, or the writer is done
  std::vector<std::thread> threads_;
};

// The extended timestamp extra field: the modification time in seconds.
void putTimestampField(Output& out, std::time_t mtime) {
  out.put16(0x5455);
  out.put16(5);
  out.put(std::string_view("\x01", 1));
  out.put32(static_cast<std::uint32_t>(mtime));
}

// An entry's local header. The CRC and sizes are final for a file known whole and left zero for
// a larger one until its data is written; a file large enough to need ZIP64 sizes carries a ZIP64
// field from the start, as its header is written before its compressed size is known.
void writeLocalHeader(Output& out, const ZipEntry& entry, const Written& w) {
  const auto [dosTime, dosDate] = dosDateTime(entry.mtime);
  out.put32(0x04034b50);
  out.put16(w.zip64Local ? 45 : 20);
  out.put16(needsUtf8Flag(entry.name) ? 1u << 11 : 0);
  out.put16(w.deflated ? 8 : 0);
  out.put16(dosTime);
  out.put16(dosDate);
  out.put32(w.crc);
  out.put32(w.zip64Local ? kMax32 : static_cast<std::uint32_t>(w.compressed));
  out.put32(w.zip64Local ? kMax32 : static_cast<std::uint32_t>(w.size));
  out.put16(static_cast<std::uint32_t>(entry.name.size()));
  out.put16(9 + (w.zip64Local ? 20 : 0));
  out.put(entry.name);
  putTimestampField(out, entry.mtime);
  if (w.zip64Local) {
    out.put16(0x0001);
    out.put16(16);
    out.put64(w.size);
    out.put64(0);
  }
}

// Takes a file's pieces in order and writes them behind its header: their deflate streams join
// into one, their CRCs combine and their sizes add up. False when a piece failed.
bool writePieces(Output& out, PieceDeflaters& deflaters, std::size_t first, std::size_t end,
                 Written& w) {
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  for (std::size_t p = first; p < end; ++p) {
    std::optional<Piece> piece = deflaters.take(p);
    if (!piece) return false;
    crc = static_cast<std::uint32_t>(
        crc32_combine(crc, piece->crc, static_cast<z_off_t>(piece->length)));
    compressed += piece->data.size();
    out.putLarge(piece->data);
  }
  w.crc = crc;
  w.compressed = compressed;
  return true;
}

// Writes the CRC and sizes, known once the data is written, into the local header at `headerAt`
// (the sizes into its ZIP64 field when it has one). False when the compressed size outgrew a
// header without one.
bool patchLocalHeader(Output& out, const ZipEntry& entry, std::uint64_t headerAt,
                      const Written& w) {
  if (!w.zip64Local && w.compressed >= kMax32) return false;
  std::vector<std::uint8_t> fields;
  putLe32(fields, w.crc);
  if (w.zip64Local) {
    out.patch(headerAt + 14, fields);
    fields.clear();
    putLe64(fields, w.size);
    putLe64(fields, w.compressed);
    out.patch(headerAt + 30 + entry.name.size() + 9 + 4, fields);
  } else {
    putLe32(fields, static_cast<std::uint32_t>(w.compressed));
    putLe32(fields, static_cast<std::uint32_t>(w.size));
    out.patch(headerAt + 14, fields);
  }
  return true;
}

// Writes one entry, its local header and then its data (the entry's pieces
// [first, end)), and fills in what the central directory needs of it. False when a piece failed
// or the output cannot be written.
bool writeEntry(Output& out, const ZipEntry& entry, PieceDeflaters& deflaters, std::size_t first,
                std::size_t end, Written& w) {
  w.offset = out.position();
  w.size = entry.size;
  // A file in one piece is known whole before its header; a larger one gets its header patched
  // after its data.
  std::optional<Piece> single;
  if (end - first == 1) {
    single = deflaters.take(first);
    if (!single) return false;
    w.crc = single->crc;
    w.compressed = single->data.size();
    w.deflated = !single->stored;
  } else {
    w.deflated = end > first;
    w.zip64Local = entry.size >= kZip64LocalBytes;
  }
  const std::uint64_t headerAt = out.position();
  writeLocalHeader(out, entry, w);
  if (single) {
    out.putLarge(single->data);
  } else if (end > first) {
    if (!writePieces(out, deflaters, first, end, w) || !patchLocalHeader(out, entry, headerAt, w)) {
      return false;
    }
  }
  out.maybeFlush();
  return out.ok();
}

// An entry's central directory record; sizes or an offset that do not fit 32 bits go to a ZIP64
// extra field.
void writeCentralRecord(Output& out, const ZipEntry& entry, const Written& w) {
  const bool bigSize = w.size >= kMax32 || w.compressed >= kMax32;
  const bool bigOffset = w.offset >= kMax32;
  std::vector<std::uint8_t> zip64;
  if (bigSize) {
    putLe64(zip64, w.size);
    putLe64(zip64, w.compressed);
  }
  if (bigOffset) putLe64(zip64, w.offset);
  const auto [dosTime, dosDate] = dosDateTime(entry.mtime);
  out.put32(0x02014b50);
  out.put16(kMadeBy);
  out.put16(!zip64.empty() || w.zip64Local ? 45 : 20);
  out.put16(needsUtf8Flag(entry.name) ? 1u << 11 : 0);
  out.put16(w.deflated ? 8 : 0);
  out.put16(dosTime);
  out.put16(dosDate);
  out.put32(w.crc);
  out.put32(bigSize ? kMax32 : static_cast<std::uint32_t>(w.compressed));
  out.put32(bigSize ? kMax32 : static_cast<std::uint32_t>(w.size));
  out.put16(static_cast<std::uint32_t>(entry.name.size()));
  out.put16(9 + (zip64.empty() ? 0 : 4 + static_cast<std::uint32_t>(zip64.size())));
  out.put16(0);  // comment
  out.put16(0);  // disk
  out.put16(0);  // internal attributes
  out.put32((static_cast<std::uint32_t>(entry.mode) << 16) | (S_ISDIR(entry.mode) ? 0x10 : 0));
  out.put32(bigOffset ? kMax32 : static_cast<std::uint32_t>(w.offset));
  out.put(entry.name);
  putTimestampField(out, entry.mtime);
  if (!zip64.empty()) {
    out.put16(0x0001);
    out.put16(static_cast<std::uint32_t>(zip64.size()));
    out.put(std::string_view(reinterpret_cast<const char*>(zip64.data()), zip64.size()));
  }
}

// The end of central directory record, after a ZIP64 end record and its locator when the entry
// count, the directory's size or its offset do not fit the classic fields.
void writeEndOfDirectory(Output& out, std::uint64_t count, std::uint64_t directoryAt,
                         std::uint64_t directoryEnd) {
  const std::uint64_t directorySize = directoryEnd - directoryAt;
  if (count >= 0xFFFF || directoryAt >= kMax32 || directorySize >= kMax32) {
    out.put32(0x06064b50);
    out.put64(44);
    out.put16(kMadeBy);
    out.put16(45);
    out.put32(0);
    out.put32(0);
    out.put64(count);
    out.put64(count);
    out.put64(directorySize);
    out.put64(directoryAt);
    out.put32(0x07064b50);
    out.put32(0);
    out.put64(directoryEnd);
    out.put32(1);
  }
  out.put32(0x06054b50);
  out.put16(0);
  out.put16(0);
  out.put16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  out.put16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  out.put32(static_cast<std::uint32_t>(std::min<std::uint64_t>(directorySize, kMax32)));
  out.put32(static_cast<std::uint32_t>(std::min<std::uint64_t>(directoryAt, kMax32)));
  out.put16(0);
}

}  // namespace

int omvi::kit::ZipWriter::openBeneath(int folder, const std::string& path, int flags,
                                      bool followLinks) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NONBLOCK);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (followLinks ? 0 : RESOLVE_NO_SYMLINKS);
  const long fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS || followLinks) return static_cast<int>(fd);
  // A kernel without openat2: a name at a time, no link followed, no ".." taken.
  int current = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  std::size_t start = 0;
  while (current >= 0) {
    std::size_t slash = path.find('/', start);
    const bool last = slash == std::string::npos;
    if (last) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      ::close(current);
      errno = EXDEV;
      return -1;
    }
    const int next =
        ::openat(current, part.empty() ? "." : part.c_str(),
                 (last ? flags | O_NONBLOCK : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(current);
    errno = error;
    current = next;
    if (last) break;
    start = slash + 1;
  }
  return current;
}

bool omvi::kit::ZipWriter::write(int fd, const std::vector<Entry>& entries, int folder) {
  PiecePlan plan = cutIntoPieces(entries);
  // The workers deflate ahead while this thread writes the entries in order.
  PieceDeflaters deflaters(entries, folder, plan.pieces);
  Output out(fd);
  std::vector<Written> written(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t first = plan.firstPiece[i], end = plan.firstPiece[i + 1];
    if (!writeEntry(out, entries[i], deflaters, first, end, written[i])) return false;
  }
  const std::uint64_t directoryAt = out.position();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    writeCentralRecord(out, entries[i], written[i]);
    out.maybeFlush();
  }
  writeEndOfDirectory(out, entries.size(), directoryAt, out.position());
  out.flush();
  return out.ok();
}
