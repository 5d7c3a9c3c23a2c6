#include "platform/graphics/JpegBands.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/Bands.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/JpegErrors.h"

namespace cg::jpeg_bands {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;

bool isRestart(std::uint8_t code) { return code >= kRst0 && code <= kRst0 + 7; }

// Where a file's first scan data begins (after the SOS segment), or 0.
std::size_t scanStart(std::span<const std::uint8_t> file) {
  std::size_t at = 2;
  while (at + 4 <= file.size() && file[at] == kMarker) {
    const std::size_t length = (file[at + 2] << 8) | file[at + 3];
    if (file[at + 1] == kSos) return at + 2 + length;
    at += 2 + length;
  }
  return 0;
}

// Calls `found(offset)` for each restart marker in scan data [from, end), past stuffed bytes and
// fill, up to the first other marker.
template <typename Found>
void forEachRestart(const std::uint8_t* data, std::size_t from, std::size_t end, Found&& found) {
  std::size_t at = from;
  while (at + 1 < end) {
    const void* next = std::memchr(data + at, kMarker, end - at - 1);
    if (!next) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
    const std::uint8_t code = data[at + 1];
    if (code == 0 || code == kMarker) {
      ++at;
      continue;
    }
    if (!isRestart(code)) return;
    found(at);
    at += 2;
  }
}

// Restart markers count 0-7 from their scan's start: moving scan data moves their numbers.
void renumberRestarts(std::uint8_t* scan, std::size_t size, int shift) {
  forEachRestart(scan, 0, size, [&](std::size_t at) {
    scan[at + 1] = static_cast<std::uint8_t>(kRst0 + ((scan[at + 1] - kRst0 + shift) & 7));
  });
}

// Rewrites the height in a file's frame header (baseline or extended sequential).
bool setFrameHeight(std::vector<std::uint8_t>& file, int height) {
  std::size_t at = 2;
  while (at + 9 <= file.size() && file[at] == kMarker) {
    if (file[at + 1] >= 0xC0 && file[at + 1] <= 0xC2) {
      file[at + 5] = static_cast<std::uint8_t>(height >> 8);
      file[at + 6] = static_cast<std::uint8_t>(height);
      return true;
    }
    at += 2 + ((file[at + 2] << 8) | file[at + 3]);
  }
  return false;
}

// jpeg_write_scanlines takes one row at a time from the image's own memory.
bool writeRows(jpeg_compress_struct& cinfo, const Image& image, int firstRow) {
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row[1] = {const_cast<JSAMPLE*>(image.data() + (firstRow + cinfo.next_scanline) *
                                                               image.bytesPerRow())};
    if (jpeg_write_scanlines(&cinfo, row, 1) != 1) return false;
  }
  return true;
}

// The rows of MCU rows [first, end) of a decoder's image, clipped to its height.
struct McuGrid {
  int mcuHeight = 0;
  int mcusPerRow = 0;
  int mcuRows = 0;
  int height = 0;

  explicit McuGrid(const jpeg_decompress_struct& c)
      : mcuHeight(c.max_v_samp_factor * DCTSIZE),
        mcusPerRow(static_cast<int>((c.image_width + c.max_h_samp_factor * DCTSIZE - 1) /
                                    (c.max_h_samp_factor * DCTSIZE))),
        mcuRows(static_cast<int>((c.image_height + mcuHeight - 1) / mcuHeight)),
        height(static_cast<int>(c.image_height)) {}
  int row(int mcuRow) const { return std::min(height, mcuRow * mcuHeight); }
};

// One band of a decode: `stream` is a whole file whose first `skipRows` output rows come before
// the band, rows [firstRow, endRow) of the image.
bool decodeBand(std::span<const std::uint8_t> stream, int skipRows, int firstRow, int endRow,
                unsigned char* pixels, std::size_t stride) {
  jpeg_decompress_struct cinfo{};
  jpeg_errors::ErrorManager err;
  jpeg_errors::install(reinterpret_cast<jpeg_common_struct*>(&cinfo), err, true);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  if (skipRows > 0 && jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(skipRows)) !=
                          static_cast<JDIMENSION>(skipRows)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  for (int y = firstRow; y < endRow; ++y) {
    JSAMPROW row[1] = {pixels + static_cast<std::size_t>(y) * stride};
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// With a restart marker every few MCU rows a band's decoder starts one interval before its band
// (for the upsampling's context) on a copy of the headers and the scan from there on, renumbered.
bool decodeFromRestarts(std::span<const std::uint8_t> data, std::size_t scan,
                        const std::vector<std::size_t>& markers, int intervalRows,
                        const McuGrid& grid, unsigned char* pixels, std::size_t stride) {
  const int intervals = static_cast<int>(markers.size()) + 1;
  auto intervalStart = [&](int i) { return i == 0 ? scan : markers[i - 1] + 2; };
  // About a dozen bands, so busy helpers leave little idle time at the end.
  const int bandIntervals = std::max(2, (intervals + 11) / 12);
  std::atomic<bool> ok{true};
  dispatch::forEachBand(intervals, bandIntervals, [&](int first, int end) {
    if (!ok) return;
    const int entry = std::max(0, first - 1);
    // One interval past the band for the rows below its last, then an end marker.
    const int last = std::min(intervals - 1, end);
    const std::size_t from = intervalStart(entry);
    const std::size_t to = last + 1 < intervals ? markers[last] : data.size();
    std::vector<std::uint8_t> stream;
    stream.reserve(scan + (to - from) + 2);
    stream.insert(stream.end(), data.begin(), data.begin() + static_cast<long>(scan));
    stream.insert(stream.end(), data.begin() + static_cast<long>(from),
                  data.begin() + static_cast<long>(to));
    renumberRestarts(stream.data() + scan, to - from, -entry);
    // The stream's image starts at the entry row: its true height keeps the bottom edge's rows.
    const int entryRow = grid.row(entry * intervalRows);
    if (!setFrameHeight(stream, grid.height - entryRow)) {
      ok = false;
      return;
    }
    if (to != data.size()) stream.insert(stream.end(), {kMarker, kEoi});
    const int skip = grid.row((first - entry) * intervalRows);
    if (!decodeBand(stream, skip, grid.row(first * intervalRows), grid.row(end * intervalRows),
                    pixels, stride)) {
      ok = false;
    }
  });
  return ok;
}

ns::Error jpegEncodeError(const std::string& message) {
  return makeImageError(ImageErrorCode::EncodeFailed, "JPEG: " + message);
}

}  // namespace

ns::Result<std::vector<std::uint8_t>> encodeRows(const Image& image, int firstRow, int rows,
                                                 int quality, bool restartEveryRow,
                                                 std::span<const std::uint8_t> exif) {
  jpeg_compress_struct cinfo{};
  jpeg_errors::ErrorManager err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_errors::install(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpegEncodeError(err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width());
  cinfo.image_height = static_cast<JDIMENSION>(rows);
  cinfo.input_components = 4;
  // Premultiplied pixels read without their alpha are the colours composited over black.
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (restartEveryRow) cinfo.restart_in_rows = 1;
  jpeg_start_compress(&cinfo, TRUE);
  if (!exif.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  const bool written = writeRows(cinfo, image, firstRow);
  if (written) jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out;
  if (written) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!written) return jpegEncodeError("short write");
  return out;
}

ns::Result<std::vector<std::uint8_t>> encode(const Image& image, int quality,
                                             std::span<const std::uint8_t> exif) {
  // The defaults subsample chroma 2x2: MCU rows are 16 pixel rows.
  constexpr int kMcuHeight = 16;
  const int mcuRows = (image.height() + kMcuHeight - 1) / kMcuHeight;
  // About a dozen bands, each paying for its own headers and tables.
  const int bandMcuRows = std::max(4, (mcuRows + 11) / 12);
  const int bands = (mcuRows + bandMcuRows - 1) / bandMcuRows;
  std::vector<std::vector<std::uint8_t>> parts(bands);
  std::vector<std::optional<ns::Error>> errors(bands);
  std::atomic<bool> ok{true};
  dispatch::forEachBand(bands, 1, [&](int band, int) {
    const int first = band * bandMcuRows * kMcuHeight;
    const int rows = std::min(image.height(), first + bandMcuRows * kMcuHeight) - first;
    if (!ok) return;
    auto coded = encodeRows(image, first, rows, quality, true,
                            band == 0 ? exif : std::span<const std::uint8_t>{});
    if (coded) {
      parts[band] = std::move(*coded);
    } else {
      errors[band] = coded.error();
      ok = false;
    }
  });
  if (!ok) {
    // The last failed band says why.
    std::optional<ns::Error> last;
    for (auto& e : errors) {
      if (e) last = std::move(e);
    }
    return *last;
  }
  // The first band keeps its headers, with the whole image's height; the others give their scan
  // data, behind the restart marker that ends the row before them.
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (int band = 0; band < bands; ++band) {
    auto& part = parts[band];
    const std::size_t start = band == 0 ? 0 : scanStart(part);
    if (part.size() < 2 || (band > 0 && start == 0) || start + 2 > part.size()) {
      return jpegEncodeError("band without scan data");
    }
    const int firstMcuRow = band * bandMcuRows;
    if (band == 0) {
      setFrameHeight(part, image.height());
    } else {
      out.push_back(kMarker);
      out.push_back(static_cast<std::uint8_t>(kRst0 + ((firstMcuRow - 1) & 7)));
    }
    const std::size_t at = out.size();
    out.insert(out.end(), part.begin() + static_cast<long>(start), part.end() - 2);
    if (band > 0) renumberRestarts(out.data() + at, out.size() - at, firstMcuRow);
    std::vector<std::uint8_t>().swap(part);
  }
  out.push_back(kMarker);
  out.push_back(kEoi);
  return out;
}

bool decode(std::span<const std::uint8_t> data, const jpeg_decompress_struct& header,
            unsigned char* pixels, std::size_t stride) {
  if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&header))) return false;
  const McuGrid grid(header);
  if (grid.mcuRows < 8) return false;
  // The headers end where the mem source stands after jpeg_read_header: the scan starts there.
  const std::size_t scan = data.size() - header.src->bytes_in_buffer;
  // Only an interleaved scan of several components has MCUs of the frame's sampling factors.
  const bool interleaved =
      header.comps_in_scan > 1 && header.comps_in_scan == header.num_components;
  if (interleaved && header.restart_interval > 0 &&
      header.restart_interval % static_cast<unsigned>(grid.mcusPerRow) == 0) {
    const int intervalRows = static_cast<int>(header.restart_interval) / grid.mcusPerRow;
    const int intervals = (grid.mcuRows + intervalRows - 1) / intervalRows;
    std::vector<std::size_t> markers;
    forEachRestart(data.data(), scan, data.size(), [&](std::size_t at) { markers.push_back(at); });
    bool numbered = static_cast<int>(markers.size()) == intervals - 1;
    for (std::size_t i = 0; numbered && i < markers.size(); ++i) {
      numbered = data[markers[i] + 1] == kRst0 + (i & 7);
    }
    if (numbered && intervals >= 8) {
      return decodeFromRestarts(data, scan, markers, intervalRows, grid, pixels, stride);
    }
  }
  // Without markers a band's decoder would have to read the whole scan before its band: that
  // costs more than it saves on a busy machine, so such files decode in one pass.
  return false;
}

}  // namespace cg::jpeg_bands
