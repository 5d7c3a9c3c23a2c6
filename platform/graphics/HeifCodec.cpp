/*
 * Decodes HEIF images through libheif, which is loaded at run time on first use, from memory or
 * from a file read by range. open builds a Container holding the libheif context and the primary
 * image handle. readInfo, decode, decodeBytes, exifData and bytesRead then work on that container,
 * each under its mutex. decode uses a large enough embedded thumbnail when there is one, picks a
 * power-of-two reduction, checks the decode limits and reserves budget. It then averages blocks
 * either straight from 8-bit R, G and B planes or from libheif's interleaved RGBA into a cairo
 * surface, converting colour through any embedded ICC profile. The span overloads open a fresh
 * container for each call.
 */
#include "platform/graphics/HeifCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>
#include <libheif/heif.h>
#include <libheif/heif_version.h>

#include "platform/base/Mutex.h"
#include "platform/graphics/ColorManagement.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/PixelFormat.h"
#include "platform/medialibs/LibraryLoader.h"

namespace cg {
namespace {

// libheif and its codecs are large and slow to load: they are opened on the first HEIF image, not
// at every program's start.
struct Heif {
// The single list of functions taken from the library: it expands into the struct's members, the
// symbol names to look up and the assignments from the looked-up slots, all in the same order, so
// slot i always belongs to the i-th name.
#define OMVI_HEIF_FUNCTIONS(X)                        \
  X(heif_context_alloc)                               \
  X(heif_context_free)                                \
  X(heif_context_get_primary_image_handle)            \
  X(heif_context_read_from_memory_without_copy)       \
  X(heif_context_read_from_reader)                    \
  X(heif_decode_image)                                \
  X(heif_image_get_bits_per_pixel_range)              \
  X(heif_image_get_chroma_format)                     \
  X(heif_image_get_colorspace)                        \
  X(heif_image_get_height)                            \
  X(heif_image_get_plane_readonly)                    \
  X(heif_image_get_width)                             \
  X(heif_image_handle_get_chroma_bits_per_pixel)      \
  X(heif_image_handle_get_color_profile_type)         \
  X(heif_image_handle_get_height)                     \
  X(heif_image_handle_get_list_of_metadata_block_IDs) \
  X(heif_image_handle_get_list_of_thumbnail_IDs)      \
  X(heif_image_handle_get_luma_bits_per_pixel)        \
  X(heif_image_handle_get_metadata)                   \
  X(heif_image_handle_get_metadata_size)              \
  X(heif_image_handle_get_number_of_metadata_blocks)  \
  X(heif_image_handle_get_number_of_thumbnails)       \
  X(heif_image_handle_get_thumbnail)                  \
  X(heif_image_handle_get_raw_color_profile)          \
  X(heif_image_handle_get_raw_color_profile_size)     \
  X(heif_image_handle_get_width)                      \
  X(heif_image_handle_has_alpha_channel)              \
  X(heif_image_handle_release)                        \
  X(heif_image_release)
// Each member has the exact pointer type of the function declared in the headers and stays null
// until the loader fills it.
#define OMVI_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
  OMVI_HEIF_FUNCTIONS(OMVI_HEIF_MEMBER)
#undef OMVI_HEIF_MEMBER
};

// The library's functions, or nullptr when it cannot be opened; opened once, by the loader the
// media libraries share, and kept open for the life of the process.
const Heif* heif() {
  // A function-local static is initialised once, even under concurrent first calls; a failed open
  // is kept too, so later calls return nullptr without trying again.
  static const Heif* const loaded = []() -> const Heif* {
    static constexpr const char* kNames[] = {
#define OMVI_HEIF_NAME(name) #name,
        OMVI_HEIF_FUNCTIONS(OMVI_HEIF_NAME)
#undef OMVI_HEIF_NAME
    };
    // The soname carries the major version of the headers the code was built against, the top byte
    // of LIBHEIF_NUMERIC_VERSION; headers of major version 1 ask for libheif.so.1.
    const std::string sonames[] = {"libheif.so." + std::to_string(LIBHEIF_NUMERIC_VERSION >> 24)};
    std::array<void*, std::size(kNames)> slots{};
    // The loader fills `slots` in the order of `kNames`; on failure no function is taken and
    // heif() stays null.
    if (!medialibs::openLibraries("HEIF", sonames, kNames, slots)) return nullptr;
    // Static, so the returned pointer stays valid for the life of the process.
    static Heif functions;
    std::size_t slot = 0;
#define OMVI_HEIF_TAKE(name) functions.name = reinterpret_cast<decltype(&::name)>(slots[slot++]);
    OMVI_HEIF_FUNCTIONS(OMVI_HEIF_TAKE)
#undef OMVI_HEIF_TAKE
    return &functions;
  }();
  return loaded;
}
#undef OMVI_HEIF_FUNCTIONS

// Each deleter calls through heif(), which is non-null here: every context, handle and image comes
// from a container that newContainer made only after the library opened.
struct ContextDeleter {
  void operator()(heif_context* c) const { heif()->heif_context_free(c); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif()->heif_image_handle_release(h); }
};
struct ImageDeleter {
  void operator()(heif_image* i) const { heif()->heif_image_release(i); }
};

using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

// A file read by range for libheif, through a small buffer: the boxes are read in pieces of a few
// bytes, an item's data in one piece. libheif reads a file's media data through while it parses
// the boxes, only to pass it (it reads an item's data again when it decodes it): while it parses,
// large reads inside the media data boxes cost no reading.
class FileReader {
 public:
  FileReader(int fd, std::int64_t size) : fd_(fd), size_(size) {}

  // Walks at most 64 top-level boxes from the start of the file, reading only each box's 8- or
  // 16-byte header, and records the payload range of every mdat box. It stops at the first header
  // that cannot be read, or whose size is smaller than its header or runs past the file.
  void passOverMediaData() {
    std::int64_t at = 0;
    for (int boxes = 0; boxes < 64 && at + 8 <= size_; ++boxes) {
      std::uint8_t head[16] = {};
      // Fewer than 16 bytes are read when the file ends sooner; the loop condition leaves at least
      // 8.
      const std::size_t headSize = static_cast<std::size_t>(std::min<std::int64_t>(16, size_ - at));
      if (!readAt(at, head, headSize)) return;
      auto be = [&](int from, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | head[from + i];
        return v;
      };
      // Box sizes are big-endian. A size of 1 means a 64-bit size follows the type and needs all
      // 16 bytes; 0 means the box runs to the end of the file. A size of 1 with only 8 bytes read
      // stays 1 and fails the check below.
      std::uint64_t boxSize = be(0, 4);
      std::int64_t header = 8;
      if (boxSize == 1 && headSize == 16) {
        boxSize = be(8, 8);
        header = 16;
      } else if (boxSize == 0) {
        boxSize = static_cast<std::uint64_t>(size_ - at);
      }
      if (boxSize < static_cast<std::uint64_t>(header) ||
          boxSize > static_cast<std::uint64_t>(size_ - at)) {
        return;
      }
      if (std::memcmp(head + 4, "mdat", 4) == 0) {
        // Only the payload past the header is recorded: a 1000-byte box at offset 200 with an
        // 8-byte header gives bytes 208 up to 1200.
        passed_.emplace_back(at + header, at + static_cast<std::int64_t>(boxSize));
      }
      at += static_cast<std::int64_t>(boxSize);
    }
  }
  // Called once parsing ends, so that the decode, which reads the item data again, gets the real
  // bytes instead of zeros.
  void readEverything() { passed_.clear(); }
  // The reader owns the descriptor from construction and closes it when destroyed.
  ~FileReader() { ::close(fd_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Counts every byte pread returned, box header probes and buffer fills included; zero-filled
  // skips add nothing.
  std::uint64_t bytesRead() const { return bytesRead_; }

  // One callback table serves every reader, and libheif passes the FileReader back as `self`. read
  // and seek return 0 on success and 1 on failure; seek accepts any position from 0 up to and
  // including the file size.
  static const heif_reader* reader() {
    static const heif_reader functions = [] {
      heif_reader r{};
      r.reader_api_version = 1;
      r.get_position = [](void* self) { return static_cast<FileReader*>(self)->position_; };
      r.read = [](void* data, size_t size, void* self) {
        return static_cast<FileReader*>(self)->read(static_cast<std::uint8_t*>(data), size) ? 0 : 1;
      };
      r.seek = [](std::int64_t position, void* self) {
        auto* file = static_cast<FileReader*>(self);
        if (position < 0 || position > file->size_) return 1;
        file->position_ = position;
        return 0;
      };
      // The whole file is there from the start, so a requested size is either reached or past the
      // end, and nothing is ever waited for.
      r.wait_for_file_size = [](std::int64_t size, void* self) {
        return size > static_cast<FileReader*>(self)->size_
                   ? heif_reader_grow_status_size_beyond_eof
                   : heif_reader_grow_status_size_reached;
      };
      return r;
    }();
    return &functions;
  }

 private:
  // Reads under 16 KiB go through a buffer refilled with up to this many bytes; larger reads that
  // miss the buffer go straight to the file.
  static constexpr std::size_t kBufferBytes = 16 * 1024;
  // Smaller reads are item data libheif may use while it parses (an image grid's layout).
  static constexpr std::size_t kPassedBytes = 4 * 1024;

  // pread leaves the descriptor's offset alone, so no seek is needed. The loop retries short reads
  // and fails on an error or on an early end of file, where pread returns 0.
  bool readAt(std::int64_t at, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
      const ssize_t got = ::pread(fd_, out, size, at);
      if (got <= 0) return false;
      bytesRead_ += static_cast<std::uint64_t>(got);
      out += got;
      at += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // Serves libheif's read at `position_`; a request before the start or past the end of the file
  // fails. A request of 4 KiB or more that lies wholly inside one recorded mdat payload is
  // zero-filled without touching the file. Any other request is copied from the buffer, read
  // straight from the file when large, or served from a fresh buffer fill.
  bool read(std::uint8_t* out, std::size_t size) {
    if (position_ < 0 ||
        static_cast<std::uint64_t>(position_) + size > static_cast<std::uint64_t>(size_)) {
      return false;
    }
    // Example: with a payload of 208 up to 1000000, a 64 KiB read at offset 300 returns zeros and
    // moves to 65836, while a 2 KiB read there is read for real.
    if (size >= kPassedBytes) {
      const std::int64_t end = position_ + static_cast<std::int64_t>(size);
      for (const auto& [from, to] : passed_) {
        if (position_ >= from && end <= to) {
          std::memset(out, 0, size);
          position_ = end;
          return true;
        }
      }
    }
    // True when the whole request lies inside the current buffer.
    const bool buffered =
        position_ >= bufferStart_ && position_ + static_cast<std::int64_t>(size) <=
                                         bufferStart_ + static_cast<std::int64_t>(buffer_.size());
    if (!buffered && size >= kBufferBytes) {
      if (!readAt(position_, out, size)) return false;
      position_ += static_cast<std::int64_t>(size);
      return true;
    }
    // The refill starts at the requested position and is cut at the end of the file. The request
    // was checked to end within the file and is under 16 KiB here, so the refilled buffer always
    // covers it: with 100 bytes left, the buffer is 100 bytes and the request at most 100.
    if (!buffered) {
      buffer_.resize(static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(kBufferBytes), size_ - position_)));
      bufferStart_ = position_;
      if (!readAt(bufferStart_, buffer_.data(), buffer_.size())) {
        // Emptying the buffer on a failed fill keeps any later request from counting a stale range
        // as buffered.
        buffer_.clear();
        return false;
      }
    }
    std::memcpy(out, buffer_.data() + (position_ - bufferStart_), size);
    position_ += static_cast<std::int64_t>(size);
    return true;
  }

  int fd_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::int64_t bufferStart_ = 0;
  std::uint64_t bytesRead_ = 0;
  // Half-open [from, to) payload ranges whose large reads are zero-filled while the list is
  // non-empty.
  std::vector<std::pair<std::int64_t, std::int64_t>> passed_;
};

// Returns the raw ICC profile when the image carries one (prof or rICC). nclx colour information,
// and a profile that fails to read, both give an empty profile.
EmbeddedColor heifEmbeddedColor(const heif_image_handle* handle) {
  EmbeddedColor color;
  heif_color_profile_type type = heif()->heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return color;
  std::size_t size = heif()->heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0) return color;
  color.iccProfile.resize(size);
  if (heif()->heif_image_handle_get_raw_color_profile(handle, color.iccProfile.data()).code !=
      heif_error_Ok) {
    color.iccProfile.clear();
  }
  return color;
}

// Every libheif failure maps to Malformed. libheif's own message is used when it has one, and
// `otherwise` when the message is null or empty.
ns::Error heifError(const heif_error& err, const char* otherwise) {
  return makeImageError(
      ImageErrorCode::Malformed,
      std::string("HEIF: ") + (err.message && *err.message ? err.message : otherwise));
}

}  // namespace

// The reader (when from a file) outlives the context, which reads through it.
class HeifCodec::Container {
 public:
  // Serialises all use of the context and handles: every codec function taking a container locks
  // this first.
  mutable base::Mutex mutex;
  // Declared before `context`, so it is destroyed after it; null for containers opened from
  // memory.
  std::unique_ptr<FileReader> file;
  ContextPtr context;
  // Declared after `context`, so the handle is released before the context is freed.
  HandlePtr primary;
};

namespace {

using Container = HeifCodec::Container;

// Takes the result of reading the data into the context. The primary handle is asked for only when
// that read succeeded, and either failure becomes a Malformed error.
ns::Result<void> readPrimary(Container& made, heif_error err) {
  heif_image_handle* h = nullptr;
  if (err.code == heif_error_Ok)
    err = heif()->heif_context_get_primary_image_handle(made.context.get(), &h);
  if (err.code != heif_error_Ok) return heifError(err, "malformed");
  made.primary.reset(h);
  return {};
}

// Fails with Unsupported when libheif could not be loaded, before any libheif call is made.
ns::Result<std::shared_ptr<Container>> newContainer() {
  if (!heif()) {
    return makeImageError(ImageErrorCode::Unsupported, "HEIF: decoder library not available");
  }
  auto made = std::make_shared<Container>();
  made->context.reset(heif()->heif_context_alloc());
  if (!made->context) {
    return makeImageError(ImageErrorCode::OutOfMemory, "HEIF: cannot create context");
  }
  return made;
}

}  // namespace

ns::Result<std::shared_ptr<HeifCodec::Container>> HeifCodec::open(
    std::span<const std::uint8_t> data) {
  OMVI_TRY_ASSIGN(auto made, newContainer());
  // libheif reads the bytes in place, so `data` must stay valid for as long as the container
  // lives.
  OMVI_TRY(readPrimary(*made, heif()->heif_context_read_from_memory_without_copy(
                                  made->context.get(), data.data(), data.size(), nullptr)));
  return made;
}

ns::Result<std::shared_ptr<HeifCodec::Container>> HeifCodec::open(
    const std::filesystem::path& path) {
  OMVI_TRY_ASSIGN(auto made, newContainer());
  // O_CLOEXEC keeps the descriptor out of child processes; the size from fstat bounds every later
  // read and seek.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return makeImageError(ImageErrorCode::FileUnreadable, "cannot read " + path.string());
  }
  // From here the FileReader owns `fd`. It stays in the container because libheif reads through it
  // again for each later decode.
  made->file = std::make_unique<FileReader>(fd, static_cast<std::int64_t>(st.st_size));
  // The skip ranges apply only while parsing: they are set just before it and cleared right after,
  // whether parsing succeeded or not.
  made->file->passOverMediaData();
  const heif_error parsed = heif()->heif_context_read_from_reader(
      made->context.get(), FileReader::reader(), made->file.get(), nullptr);
  made->file->readEverything();
  OMVI_TRY(readPrimary(*made, parsed));
  return made;
}

// Bytes read from disk so far for a file container; 0 for one opened from memory.
std::uint64_t HeifCodec::bytesRead(const Container& container) {
  base::MutexLock lock(container.mutex);
  return container.file ? container.file->bytesRead() : 0;
}

// Sizes come from the primary handle without decoding. One frame is reported, and a width or
// height of 0 or less is Malformed.
ns::Result<SourceInfo> HeifCodec::readInfo(const Container& container) {
  base::MutexLock lock(container.mutex);
  const heif_image_handle* handle = container.primary.get();
  SourceInfo info;
  info.width = heif()->heif_image_handle_get_width(handle);
  info.height = heif()->heif_image_handle_get_height(handle);
  info.hasAlpha = heif()->heif_image_handle_has_alpha_channel(handle) != 0;
  info.frames.assign(1, {});
  if (info.width <= 0 || info.height <= 0) {
    return makeImageError(ImageErrorCode::Malformed, "HEIF: empty image");
  }
  return info;
}

namespace {

// The smallest thumbnail the file carries whose longer side reaches `minLongSide`, if any.
HandlePtr thumbnailFor(const heif_image_handle* primary, int minLongSide) {
  const int count = heif()->heif_image_handle_get_number_of_thumbnails(primary);
  // A minLongSide of 0 or less asks for the full picture, so no thumbnail is looked for.
  if (count <= 0 || minLongSide <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed =
      heif()->heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  HandlePtr best;
  int bestSide = 0;
  for (int i = 0; i < listed; ++i) {
    heif_image_handle* h = nullptr;
    if (heif()->heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(i)], &h)
                .code != heif_error_Ok ||
        !h) {
      continue;
    }
    HandlePtr thumb(h);
    const int side =
        std::max(heif()->heif_image_handle_get_width(h), heif()->heif_image_handle_get_height(h));
    // Handles that fail to open or are not chosen are released as `thumb` leaves scope; on a tie
    // the first one listed stays.
    if (side >= minLongSide && (!best || side < bestSide)) {
      best = std::move(thumb);
      bestSide = side;
    }
  }
  return best;
}

// The largest of 1, 2, 4 and 8 that keeps the longer side at or above `minLongSide`; then
// halved further while the limits refuse the result.
int reductionFor(int width, int height, int minLongSide) {
  // Example: 4000 x 3000 with minLongSide 900 goes from 1 to 2 (2000 ≥ 900) and to 4 (1000 ≥ 900),
  // then stops before 8 (500). The second loop may go past 8, and it stops once the longer side
  // would be 1 pixel or less.
  if (minLongSide <= 0) return 1;
  int factor = 1;
  while (factor < 8 && std::max(width, height) / (factor * 2) >= minLongSide) factor *= 2;
  while (std::max(width, height) / factor > 1 &&
         !DecodeLimits::allowsFrame(std::max(1, width / factor), std::max(1, height / factor))) {
    factor *= 2;
  }
  return factor;
}

// A reduced picture of an opaque 8-bit image is made straight from the planes libheif decodes it
// into: libheif then neither interleaves nor holds the whole picture in RGBA.
bool reducesFromPlanes(const heif_image_handle* handle, int factor) {
  // Needs a real reduction and an opaque image with 8-bit luma and chroma; every other image takes
  // the RGBA path.
  return factor >= 2 && heif()->heif_image_handle_has_alpha_channel(handle) == 0 &&
         heif()->heif_image_handle_get_luma_bits_per_pixel(handle) == 8 &&
         heif()->heif_image_handle_get_chroma_bits_per_pixel(handle) == 8;
}

// What libheif holds while it decodes a picture of this size. Into RGBA: the decoded planes
// (4:2:0 at most 1.5 bytes a pixel), their full-resolution conversion and the interleaved copy
// (measured: 7.2 bytes a pixel). As planes: the decoder's pictures and libheif's conversion of
// one (measured: 4.9 bytes a pixel).
std::uint64_t heifWorkingBytes(std::uint64_t width, std::uint64_t height, bool planes) {
  // The measured 4.9 and 7.2 are rounded up to 5 and 7.5 bytes a pixel: 4000 x 3000 counts
  // 60,000,000 bytes as planes and 90,000,000 into RGBA. The count is multiplied by 15 before
  // halving, so odd pixel counts lose at most half a byte.
  return planes ? width * height * 5 : width * height * 15 / 2;
}

// The R, G and B planes, 8-bit and of the picture's size, that libheif decodes an opaque picture
// into when asked for no colour space of its own; nothing for other planes.
struct Planes {
  const std::uint8_t* data[3] = {};
  int stride[3] = {};
};

// Only RGB 4:4:4 images qualify, with all three planes present, 8 bits deep and exactly `width` x
// `height`. YCbCr planes or other depths give nothing, and the caller then decodes into RGBA.
std::optional<Planes> rgbPlanesOf(const heif_image* image, int width, int height) {
  if (heif()->heif_image_get_colorspace(image) != heif_colorspace_RGB ||
      heif()->heif_image_get_chroma_format(image) != heif_chroma_444) {
    return std::nullopt;
  }
  Planes p;
  const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
  for (int c = 0; c < 3; ++c) {
    p.data[c] = heif()->heif_image_get_plane_readonly(image, channels[c], &p.stride[c]);
    if (!p.data[c] || heif()->heif_image_get_bits_per_pixel_range(image, channels[c]) != 8 ||
        heif()->heif_image_get_width(image, channels[c]) != width ||
        heif()->heif_image_get_height(image, channels[c]) != height) {
      return std::nullopt;
    }
  }
  return p;
}

// Averages `factor` x `factor` blocks of R, G and B planes into RGBA rows, handed one by one to
// `row`.
template <class Row>
void reducePlanes(const Planes& p, int factor, int outWidth, int outHeight, Row row) {
  // `sums` holds one running total per output pixel and channel for the current output row. `rgba`
  // is reused for every row, so `row` must use it before it returns.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(outWidth) * 3);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(outWidth) * 4);
  const std::uint32_t area = static_cast<std::uint32_t>(factor * factor);
  for (int y = 0; y < outHeight; ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int c = 0; c < 3; ++c) {
      // Columns and rows beyond outWidth * factor and outHeight * factor are never read: at factor
      // 4, a 1003-pixel row gives 250 pixels and its last 3 are dropped.
      for (int dy = 0; dy < factor; ++dy) {
        const std::uint8_t* in = p.data[c] + static_cast<std::size_t>(y * factor + dy) *
                                                 static_cast<std::size_t>(p.stride[c]);
        for (int x = 0; x < outWidth; ++x, in += factor) {
          std::uint32_t sum = 0;
          for (int dx = 0; dx < factor; ++dx) sum += in[dx];
          sums[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] += sum;
        }
      }
    }
    // Rounds to nearest: at factor 2, samples 10, 11, 12 and 13 sum to 46 and give (46 + 2) / 4 =
    // 12. Alpha is set opaque, as only images without alpha come here.
    for (int x = 0; x < outWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        rgba[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(
                (sums[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] + area / 2) /
                area);
      }
      rgba[static_cast<std::size_t>(x) * 4 + 3] = 255;
    }
    row(y, rgba.data());
  }
}

// Averages `factor` x `factor` blocks of an interleaved RGBA image, rows handed one by one.
template <class Row>
void reduceInterleaved(const std::uint8_t* in, int inStride, int factor, int outWidth,
                       int outHeight, Row row) {
  // At factor 1 no buffers are made and the decoded rows are passed on as they are. Otherwise each
  // output row averages factor rows of factor pixels, treating all four channels alike, with the
  // same rounding as reducePlanes.
  std::vector<std::uint8_t> averaged(factor > 1 ? static_cast<std::size_t>(outWidth) * 4 : 0);
  std::vector<std::uint32_t> sums(factor > 1 ? static_cast<std::size_t>(outWidth) * 4 : 0);
  const std::uint32_t area = static_cast<std::uint32_t>(factor * factor);
  for (int y = 0; y < outHeight; ++y) {
    if (factor == 1) {
      row(y, in + static_cast<std::size_t>(y) * inStride);
      continue;
    }
    std::fill(sums.begin(), sums.end(), 0u);
    for (int dy = 0; dy < factor; ++dy) {
      const std::uint8_t* line = in + static_cast<std::size_t>(y * factor + dy) * inStride;
      for (int x = 0; x < outWidth; ++x) {
        const std::uint8_t* p = line + static_cast<std::size_t>(x) * factor * 4;
        std::uint32_t* sum = &sums[static_cast<std::size_t>(x) * 4];
        for (int dx = 0; dx < factor; ++dx, p += 4) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          sum[3] += p[3];
        }
      }
    }
    for (std::size_t k = 0; k < averaged.size(); ++k) {
      averaged[k] = static_cast<std::uint8_t>((sums[k] + area / 2) / area);
    }
    row(y, averaged.data());
  }
}

// A surface of the reduced picture whose RGBA rows `fill` hands to the writer it is given.
template <class Fill>
ns::Result<ImageRef> surfaceOf(int width, int height, bool alpha, const ColorConverter* converter,
                               Fill fill) {
  // cairo reports a failed allocation through the surface's status rather than by returning null,
  // so the status is checked before use.
  cairo_surface_t* surface = createImageSurface(width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return makeImageError(ImageErrorCode::OutOfMemory, "HEIF: cannot allocate pixels");
  }
  // Pixels are written straight into the surface's memory, so it is flushed before and marked
  // dirty after, as cairo requires around direct access.
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  const int outStride = cairo_image_surface_get_stride(surface);
  // When an ICC converter applies, each row is converted into this one-row scratch buffer before
  // premultiplying; without one, the source row is used unchanged.
  std::vector<std::uint8_t> converted(converter ? static_cast<std::size_t>(width) * 4 : 0);
  const bool filled = fill([&](int y, const std::uint8_t* src) {
    if (converter) {
      converter->convertRow(src, converted.data(), width);
      src = converted.data();
    }
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
    for (int x = 0; x < width; ++x) {
      dst[x] = premultipliedPixel(src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]);
    }
  });
  // A fill that reports failure leaves no half-written image: the surface is destroyed and
  // Malformed is returned.
  if (!filled) {
    cairo_surface_destroy(surface);
    return makeImageError(ImageErrorCode::Malformed, "HEIF: no pixels");
  }
  cairo_surface_mark_dirty(surface);
  return Image::adoptSurface(surface, alpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None);
}

}  // namespace

// Decodes the primary image, or a thumbnail, reduced by a power of two so its longer side stays at
// or above minLongSide; 0 decodes at full size. The limits and the budget are based on the size
// the file declares, and the decoded size is checked against it before any pixels are read.
ns::Result<ImageRef> HeifCodec::decode(const Container& container, int minLongSide) {
  base::MutexLock lock(container.mutex);
  // A thumbnail large enough spares decoding the whole picture.
  HandlePtr thumbnail = thumbnailFor(container.primary.get(), minLongSide);
  const heif_image_handle* handle = thumbnail ? thumbnail.get() : container.primary.get();
  int declaredWidth = heif()->heif_image_handle_get_width(handle);
  int declaredHeight = heif()->heif_image_handle_get_height(handle);
  // The factor planned from the declared size only chooses the path and sizes the budget; the
  // factor actually used is recomputed from the decoded size in sizeOf.
  const int plannedFactor = reductionFor(declaredWidth, declaredHeight, minLongSide);
  const bool fromPlanes = reducesFromPlanes(handle, plannedFactor);
  // The library has no reduced decode: a picture past the limits may still be read whole when
  // a reduced one was asked for and its working memory stays within the budget for it.
  const std::uint64_t working =
      heifWorkingBytes(std::max(declaredWidth, 0), std::max(declaredHeight, 0), fromPlanes);
  const bool reducible =
      minLongSide > 0 &&
      DecodeLimits::allowsReducedSource(std::max(declaredWidth, 0), std::max(declaredHeight, 0)) &&
      working <= DecodeLimits::maxWorkingBytes();
  // Refused when the declared size holds no pixels, or when it is beyond the frame limits and a
  // reduced decode does not fit as above.
  if (declaredWidth <= 0 || declaredHeight <= 0 ||
      (!DecodeLimits::allowsFrame(declaredWidth, declaredHeight) && !reducible)) {
    return makeImageError(ImageErrorCode::TooLarge, "HEIF: image too large to decode");
  }
  // Reserves the working estimate plus the result at 4 bytes a pixel: 4000 x 3000 at factor 4
  // through planes needs 60,000,000 + 1000 x 750 x 4 = 63,000,000 bytes. A refusal returns its
  // error before any decoding, and the reservation is held in a local for the whole decode.
  auto reserved = DecodeBudget::reserve(
      working + std::uint64_t(std::max(1, declaredWidth / plannedFactor)) *
                    std::uint64_t(std::max(1, declaredHeight / plannedFactor)) * 4);
  if (!reserved) return reserved.error();
  const bool alpha = heif()->heif_image_handle_has_alpha_channel(handle) != 0;
  // Built once from the handle's ICC profile and used for every output row; a null converter
  // leaves the colours as decoded.
  const auto converter = ColorConverter::forImage(heifEmbeddedColor(handle), ColorLayout::RGBA);
  // The image is owned before the error is checked, so one returned alongside an error is still
  // released.
  auto decodeAs = [&](heif_colorspace colorspace, heif_chroma chroma) -> ns::Result<HeifImagePtr> {
    heif_image* decoded = nullptr;
    heif_error err = heif()->heif_decode_image(handle, &decoded, colorspace, chroma, nullptr);
    HeifImagePtr image(decoded);
    if (err.code != heif_error_Ok || !image) return heifError(err, "cannot decode");
    return image;
  };
  // The decoded size, checked against the declared one before any use.
  auto sizeOf = [&](const heif_image* image, heif_channel channel, int& width,
                    int& height) -> ns::Result<int> {
    width = heif()->heif_image_get_width(image, channel);
    height = heif()->heif_image_get_height(image, channel);
    // Rejects a decoded picture with more pixels than the declared one, because the limits and the
    // reservation were sized from the declared size.
    if (width <= 0 || height <= 0 ||
        std::uint64_t(width) * std::uint64_t(height) >
            std::uint64_t(declaredWidth) * declaredHeight) {
      return makeImageError(ImageErrorCode::Malformed, "HEIF: no pixels");
    }
    // The factor is recomputed from the decoded size, and its reduced output is checked against
    // the frame limits again.
    const int factor = reductionFor(width, height, minLongSide);
    if (!DecodeLimits::allowsFrame(std::max(1, width / factor), std::max(1, height / factor))) {
      return makeImageError(ImageErrorCode::TooLarge, "HEIF: image too large to decode");
    }
    return factor;
  };
  int width = 0, height = 0;
  if (fromPlanes) {
    // Planes as libheif makes them when asked for none of its own: R, G and B, which it
    // does not interleave.
    OMVI_TRY_ASSIGN(HeifImagePtr decoded,
                    decodeAs(heif_colorspace_undefined, heif_chroma_undefined));
    // A failure here is not returned: with no factor `planes` stays empty, and the code falls back
    // to the RGBA decode, which repeats the check.
    auto factor = sizeOf(decoded.get(), heif_channel_R, width, height);
    const auto planes = factor ? rgbPlanesOf(decoded.get(), width, height) : std::nullopt;
    // The output is opaque, since this path is taken only for images without alpha.
    if (planes && *factor >= 2) {
      const int outWidth = std::max(1, width / *factor);
      const int outHeight = std::max(1, height / *factor);
      return surfaceOf(outWidth, outHeight, false, converter.get(), [&](auto&& row) {
        reducePlanes(*planes, *factor, outWidth, outHeight, row);
        return true;
      });
    }
    // Other planes (another depth or layout): decoded into RGBA.
  }
  // The planes image from the block above is released at its closing brace, before this second
  // decode allocates.
  OMVI_TRY_ASSIGN(HeifImagePtr image, decodeAs(heif_colorspace_RGB, heif_chroma_interleaved_RGBA));
  OMVI_TRY_ASSIGN(const int factor, sizeOf(image.get(), heif_channel_interleaved, width, height));
  int inStride = 0;
  const std::uint8_t* in =
      heif()->heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &inStride);
  if (!in) return makeImageError(ImageErrorCode::Malformed, "HEIF: no pixels");
  // A reduced picture is averaged straight from the decoded pixels, never held at full size.
  const int outWidth = std::max(1, width / factor);
  const int outHeight = std::max(1, height / factor);
  return surfaceOf(outWidth, outHeight, alpha, converter.get(), [&](auto&& row) {
    reduceInterleaved(in, inStride, factor, outWidth, outHeight, row);
    return true;
  });
}

// Computes the amount decode reserves for the same handle, through the same thumbnail choice,
// factor and working estimate, without decoding or checking limits. A handle reporting 0 x 0 gives
// 0 working bytes plus a 1 x 1 result of 4 bytes.
ns::Result<std::uint64_t> HeifCodec::decodeBytes(const Container& container, int minLongSide) {
  base::MutexLock lock(container.mutex);
  HandlePtr thumbnail = thumbnailFor(container.primary.get(), minLongSide);
  const heif_image_handle* decoded = thumbnail ? thumbnail.get() : container.primary.get();
  const int width = std::max(0, heif()->heif_image_handle_get_width(decoded));
  const int height = std::max(0, heif()->heif_image_handle_get_height(decoded));
  const int factor = reductionFor(width, height, minLongSide);
  const std::uint64_t result =
      std::uint64_t(std::max(1, width / factor)) * std::uint64_t(std::max(1, height / factor)) * 4;
  return heifWorkingBytes(width, height, reducesFromPlanes(decoded, factor)) + result;
}

// Only the first Exif block is used. The result is the TIFF data found past the block's offset,
// with the six-byte Exif header in front; any failure gives an empty vector.
std::vector<std::uint8_t> HeifCodec::exifData(const Container& container) {
  base::MutexLock lock(container.mutex);
  std::vector<std::uint8_t> exif;
  const heif_image_handle* handle = container.primary.get();
  const int count = heif()->heif_image_handle_get_number_of_metadata_blocks(handle, "Exif");
  if (count <= 0) return exif;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  heif()->heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", ids.data(), count);
  const std::size_t size = heif()->heif_image_handle_get_metadata_size(handle, ids[0]);
  std::vector<std::uint8_t> block(size);
  // Checking the size first also keeps `size - 4` below from wrapping around.
  if (size < 4 ||
      heif()->heif_image_handle_get_metadata(handle, ids[0], block.data()).code != heif_error_Ok) {
    return exif;
  }
  // The block starts with the offset of the TIFF header past its own four bytes.
  const std::size_t offset = (std::size_t{block[0]} << 24) | (std::size_t{block[1]} << 16) |
                             (std::size_t{block[2]} << 8) | block[3];
  // Example: an offset of 6 skips 6 bytes after the first four and copies from byte 10 on; an
  // offset equal to size - 4 yields only the six-byte header.
  if (offset > size - 4) return exif;
  static constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  exif.assign(std::begin(kHeader), std::end(kHeader));
  exif.insert(exif.end(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset), block.end());
  return exif;
}

// Each span overload opens its own container from `data` and drops it on return, so the bytes need
// only outlive the call.
ns::Result<SourceInfo> HeifCodec::readInfo(std::span<const std::uint8_t> data) {
  OMVI_TRY_ASSIGN(auto container, open(data));
  return readInfo(*container);
}

// A minLongSide of 0 decodes the primary image at full size, with no thumbnail.
ns::Result<ImageRef> HeifCodec::decode(std::span<const std::uint8_t> data) {
  return decode(data, 0);
}

ns::Result<ImageRef> HeifCodec::decode(std::span<const std::uint8_t> data, int minLongSide) {
  OMVI_TRY_ASSIGN(auto container, open(data));
  return decode(*container, minLongSide);
}

ns::Result<std::uint64_t> HeifCodec::decodeBytes(std::span<const std::uint8_t> data,
                                                 int minLongSide) {
  OMVI_TRY_ASSIGN(auto container, open(data));
  return decodeBytes(*container, minLongSide);
}

std::vector<std::uint8_t> HeifCodec::exifData(std::span<const std::uint8_t> data) {
  auto container = open(data);
  // A failure to open gives no Exif data rather than an error.
  return container ? exifData(**container) : std::vector<std::uint8_t>{};
}

}  // namespace cg
