/*
 * Reads, decodes and writes GIF through giflib. Walker reads records from an in-memory span; with
 * decoding on, it composites each frame onto a premultiplied canvas, which may be a reduced grid
 * sampled at pixel centres. readInfo runs a Walker without decoding to collect the size, frame
 * delays, loop count and alpha. FrameReader keeps a decoding Walker between calls and starts over
 * from the first byte when an earlier frame is asked for. encode quantizes each frame to a palette
 * of its own and writes full-screen frames after an optional loop extension.
 */
#include "platform/graphics/GifCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include <cairo.h>
#include <gif_lib.h>

#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/PixelFormat.h"

namespace cg {
namespace {

struct GifReader {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
};

// Copies at most what is left, so a short read tells giflib the data ran out; a negative length
// copies nothing. For example, with 10 bytes left and a request for 16, it copies 10 and returns
// 10.
int readFn(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                        r->data.size() - r->offset);
  std::memcpy(out, r->data.data() + r->offset, n);
  r->offset += n;
  return static_cast<int>(n);
}

// Appends to the vector passed to EGifOpen as UserData and always reports the whole length as
// written.
int writeFn(GifFileType* gif, const GifByteType* in, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), in, in + length);
  return length;
}

// Falls back to a plain word when giflib has no text for the code.
std::string gifMessage(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "error");
}

// Walks the records of a GIF one image at a time. With `decode` set each image is composited
// onto the canvas (only the canvas and the area a "restore previous" frame needs are held);
// otherwise the image data is skipped. The canvas may be smaller than the logical screen: each of
// its pixels then shows the screen pixel at its centre, frames composited line by line as they
// are read, so a huge screen costs only the canvas asked for.
class Walker {
 public:
  // `canvasLongSide` 0 composites at the screen's own size.
  Walker(std::span<const std::uint8_t> data, bool decode, int canvasLongSide = 0)
      : reader_{data}, decode_(decode), canvasLongSide_(canvasLongSide) {}
  // The destructor closes the giflib handle, so a copy would close it twice.
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  ~Walker() {
    if (gif_) {
      int err = 0;
      DGifCloseFile(gif_, &err);
    }
  }

  enum class Step { Image, End };

  // Must succeed before next() is called. Canvas sizes round up and are at least 1: a 1000x300
  // screen with canvasLongSide 100 gives (100000+999)/1000 = 100 by (30000+999)/1000 = 30.
  ns::Result<void> open() {
    int err = 0;
    gif_ = DGifOpen(&reader_, readFn, &err);
    if (!gif_) return fail(ImageErrorCode::Malformed, gifMessage(err));
    width_ = gif_->SWidth;
    height_ = gif_->SHeight;
    if (width_ <= 0 || height_ <= 0) {
      return fail(ImageErrorCode::Malformed, "GIF: empty logical screen");
    }
    canvasWidth_ = width_;
    canvasHeight_ = height_;
    const int longSide = std::max(width_, height_);
    // Only shrinks; a long side at or above the screen's keeps the screen size.
    if (canvasLongSide_ > 0 && canvasLongSide_ < longSide) {
      canvasWidth_ = std::max(
          1, static_cast<int>((std::int64_t{width_} * canvasLongSide_ + longSide - 1) / longSide));
      canvasHeight_ = std::max(
          1, static_cast<int>((std::int64_t{height_} * canvasLongSide_ + longSide - 1) / longSide));
    }
    // Decoding checks the canvas it is about to allocate; reading info checks only the screen
    // against the reduced-source limit.
    const bool fits = decode_ ? DecodeLimits::allowsFrame(canvasWidth_, canvasHeight_)
                              : DecodeLimits::allowsReducedSource(width_, height_);
    if (!fits) return fail(ImageErrorCode::TooLarge, "GIF: image too large to decode");
    info_.format = ImageFormat::GIF;
    info_.width = width_;
    info_.height = height_;
    // Stays 1 unless a NETSCAPE2.0 or ANIMEXTS1.0 extension carries a loop sub-block.
    info_.loopCount = 1;
    if (decode_) {
      // The canvas starts fully transparent, as 0 is transparent black in premultiplied pixels.
      canvas_.assign(static_cast<std::size_t>(canvasWidth_) * canvasHeight_, 0);
      columnSource_ = centres(canvasWidth_, width_);
      rowSource_ = centres(canvasHeight_, height_);
    }
    return {};
  }

  int canvasWidth() const { return canvasWidth_; }
  int canvasHeight() const { return canvasHeight_; }

  // Reads up to and through the next image. When it is composited, `snapshot` receives a copy of
  // the canvas as that image left it on screen.
  ns::Result<Step> next(ImageRef* snapshot) {
    // Reset on each call, so a control extension applies only to the image that follows it.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    while (true) {
      GifRecordType type;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
        // A file cut after its last whole frame still shows those frames.
        if (!info_.frames.empty() && reader_.offset == reader_.data.size()) return Step::End;
        return fail(ImageErrorCode::Malformed, gifMessage(gif_->Error));
      }
      if (type == TERMINATE_RECORD_TYPE) return Step::End;
      if (type == EXTENSION_RECORD_TYPE) {
        if (!readExtension(gcb)) return fail(ImageErrorCode::Malformed, gifMessage(gif_->Error));
        continue;
      }
      // Any other record type is passed over.
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(gif_) == GIF_ERROR) {
        return fail(ImageErrorCode::Malformed, gifMessage(gif_->Error));
      }
      const GifImageDesc& desc = gif_->Image;
      // A frame is read a line at a time: its size bounds the work, not the memory.
      if (desc.Width <= 0 || desc.Height <= 0 ||
          !DecodeLimits::allowsReducedSource(desc.Width, desc.Height)) {
        return fail(ImageErrorCode::TooLarge, "GIF: frame too large to decode");
      }
      // A nonzero gif_->Error set by decodeFrame or by giflib supplies the message.
      if (decode_ ? !decodeFrame(desc, gcb, snapshot) : !skipFrame()) {
        return fail(ImageErrorCode::Malformed, gifMessage(gif_->Error));
      }
      // DelayTime counts hundredths of a second (7 gives 0.07). The raw value is kept next to the
      // one SourceInfo::clampedDelay gives.
      double delay = gcb.DelayTime / 100.0;
      info_.frames.push_back({SourceInfo::clampedDelay(delay), delay});
      // A transparent index, or a frame that leaves part of the screen uncovered, can let the
      // transparent canvas show through.
      if (gcb.TransparentColor != NO_TRANSPARENT_COLOR || desc.Left != 0 || desc.Top != 0 ||
          desc.Width < width_ || desc.Height < height_) {
        info_.hasAlpha = true;
      }
      return Step::Image;
    }
  }

  // Reads every record without decoding. A file with no image fails, even if its header is whole.
  ns::Result<SourceInfo> run() {
    OMVI_TRY(open());
    for (;;) {
      OMVI_TRY_ASSIGN(Step step, next(nullptr));
      if (step != Step::Image) break;
    }
    if (info_.frames.empty()) return fail(ImageErrorCode::Malformed, "GIF: no frames");
    info_.animated = info_.frames.size() > 1;
    return std::move(info_);
  }

  // FrameReader uses this count as the index of the next image that next() will read.
  std::size_t imagesRead() const { return info_.frames.size(); }

 private:
  ns::Error fail(ImageErrorCode code, const std::string& message) {
    return makeImageError(code, message);
  }

  // The screen line or column at the centre of each of `count` canvas ones, over `screen`.
  static std::vector<int> centres(int count, int screen) {
    std::vector<int> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      out[static_cast<std::size_t>(i)] = static_cast<int>(
          std::min<std::int64_t>(screen - 1, (2 * std::int64_t{i} + 1) * screen / (2 * count)));
    }
    return out;
  }
  // The canvas range [first, last) whose centres fall on screen lines [from, to).
  static std::pair<int, int> canvasRange(const std::vector<int>& centres, int from, int to) {
    auto first = std::lower_bound(centres.begin(), centres.end(), from);
    auto last = std::lower_bound(first, centres.end(), to);
    return {static_cast<int>(first - centres.begin()), static_cast<int>(last - centres.begin())};
  }

  // A control block is 4 bytes, with its length in ext[0]. In a loop sub-block (ext[1] == 1), the
  // count is little-endian in ext[2] and ext[3].
  bool readExtension(GraphicsControlBlock& gcb) {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) return false;
    bool netscape = false;
    if (ext && code == GRAPHICS_EXT_FUNC_CODE && ext[0] == 4) {
      DGifExtensionToGCB(4, ext + 1, &gcb);
    } else if (ext && code == APPLICATION_EXT_FUNC_CODE && ext[0] == 11 &&
               (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 ||
                std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0)) {
      netscape = true;
    }
    // Every remaining sub-block is read up to the null one, so that the next record type is read
    // from the right offset.
    while (ext) {
      if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) return false;
      if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
        info_.loopCount = ext[2] | (ext[3] << 8);
        netscape = false;
      }
    }
    return true;
  }

  // Reads the compressed blocks without decompressing them, which keeps reading info cheap.
  bool skipFrame() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return false;
    while (block) {
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return false;
    }
    return true;
  }

  bool decodeFrame(const GifImageDesc& desc, const GraphicsControlBlock& gcb, ImageRef* snapshot) {
    // The frame's local map wins over the global one. The error is stored in gif_ so that next()
    // can report it.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    if (!map) {
      gif_->Error = D_GIF_ERR_NO_COLOR_MAP;
      return false;
    }
    // The palette turned into canvas pixels once, not once per pixel.
    std::array<std::uint32_t, 256> colors;
    // Entries at or above colorCount are never written, and composite skips those indices, so the
    // unset part of `colors` is never read.
    const int colorCount = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < colorCount; ++i) {
      const GifColorType& c = map->Colors[i];
      colors[static_cast<std::size_t>(i)] = premultipliedPixel(c.Red, c.Green, c.Blue, 255);
    }
    // The frame's area on the screen, then on the canvas.
    const std::pair<int, int> columns = canvasRange(columnSource_, std::max(desc.Left, 0),
                                                    std::min(desc.Left + desc.Width, width_));
    const std::pair<int, int> rows =
        canvasRange(rowSource_, std::max(desc.Top, 0), std::min(desc.Top + desc.Height, height_));
    const int x0 = columns.first, x1 = columns.second, y0 = rows.first, y1 = rows.second;
    // Saved before drawing, because disposal restores the area as it was before this frame.
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) saveArea(x0, y0, x1, y1);
    line_.resize(static_cast<std::size_t>(desc.Width));
    auto composite = [&](int y) {
      // The canvas lines that show this screen line.
      const std::pair<int, int> shown = canvasRange(rowSource_, desc.Top + y, desc.Top + y + 1);
      for (int cy = std::max(shown.first, y0); cy < std::min(shown.second, y1); ++cy) {
        std::uint32_t* dst = canvas_.data() + static_cast<std::size_t>(cy) * canvasWidth_;
        for (int cx = x0; cx < x1; ++cx) {
          // columnSource_[cx] lies in [Left, Left+Width) because x0..x1 came from that range, so
          // the index stays inside line_.
          int index = line_[static_cast<std::size_t>(columnSource_[cx] - desc.Left)];
          // A transparent or out-of-palette index leaves the canvas pixel as it was.
          if (index == gcb.TransparentColor || index >= colorCount) continue;
          dst[cx] = colors[static_cast<std::size_t>(index)];
        }
      }
    };
    auto readLine = [&](int y) {
      if (DGifGetLine(gif_, line_.data(), desc.Width) == GIF_ERROR) return false;
      composite(y);
      return true;
    };
    // Interlaced rows are stored in four passes: every eighth row from 0, then from 4, then every
    // fourth row from 2, then the odd rows.
    if (desc.Interlace) {
      static constexpr int offsets[] = {0, 4, 2, 1};
      static constexpr int steps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < desc.Height; y += steps[pass]) {
          if (!readLine(y)) return false;
        }
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) {
        if (!readLine(y)) return false;
      }
    }
    // Copied before disposal, so the snapshot shows the frame as displayed; disposal then readies
    // the canvas for the next frame.
    if (snapshot) {
      *snapshot = Image::createWithPixels(
          canvasWidth_, canvasHeight_, reinterpret_cast<const std::uint8_t*>(canvas_.data()),
          static_cast<std::size_t>(canvasWidth_) * 4, ImageAlphaInfo::PremultipliedFirst);
      if (!*snapshot) {
        gif_->Error = D_GIF_ERR_NOT_ENOUGH_MEM;
        return false;
      }
    }
    // Background disposal clears the frame's area to transparent; no background colour is used.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = y0; y < y1; ++y) {
        std::fill(canvas_.begin() + static_cast<std::ptrdiff_t>(y) * canvasWidth_ + x0,
                  canvas_.begin() + static_cast<std::ptrdiff_t>(y) * canvasWidth_ + x1, 0u);
      }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      restoreArea(x0, y0, x1, y1);
    }
    return true;
  }

  // Only the frame's own area changes, so only that area is kept for restoring.
  void saveArea(int x0, int y0, int x1, int y1) {
    saved_.clear();
    for (int y = y0; y < y1; ++y) {
      auto row = canvas_.begin() + static_cast<std::ptrdiff_t>(y) * canvasWidth_;
      saved_.insert(saved_.end(), row + x0, row + x1);
    }
  }
  // Reads saved_ row by row, so the rectangle must be the one passed to saveArea, as it is in
  // decodeFrame.
  void restoreArea(int x0, int y0, int x1, int y1) {
    auto from = saved_.begin();
    for (int y = y0; y < y1; ++y, from += x1 - x0) {
      std::copy(from, from + (x1 - x0),
                canvas_.begin() + static_cast<std::ptrdiff_t>(y) * canvasWidth_ + x0);
    }
  }

  GifReader reader_;
  bool decode_;
  int canvasLongSide_ = 0;
  // Null until open() succeeds; the destructor closes it.
  GifFileType* gif_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  // Collected while walking; run() moves it out.
  SourceInfo info_;
  // Premultiplied pixels, row-major, canvasWidth_ to a row, handed out as PremultipliedFirst
  // images.
  std::vector<std::uint32_t> canvas_;
  // The area saved for a restore-previous frame, canvasWidth_-independent rows of x1-x0 pixels.
  std::vector<std::uint32_t> saved_;
  std::vector<GifByteType> line_;
  std::vector<int> columnSource_;  // per canvas column, the screen column it shows
  std::vector<int> rowSource_;     // per canvas line, the screen line it shows
};

// A palette for one frame and the index of every pixel.
struct Quantized {
  std::vector<GifColorType> palette;  // entries 0..n-1
  // Set to the last palette entry when transparency is needed; otherwise no index is transparent.
  int transparentIndex = NO_TRANSPARENT_COLOR;
  // One palette index per pixel, row-major at the encoded width.
  std::vector<GifByteType> indices;
};

// The centre of a histogram cell, with the number of pixels in that cell.
struct BoxColor {
  int r, g, b;
  std::uint32_t count;
};

// Median cut over a 5-bit-per-channel histogram.
std::vector<GifColorType> medianCut(const std::vector<std::uint32_t>& histogram, int maxColors) {
  std::vector<BoxColor> colors;
  for (int key = 0; key < 32768; ++key) {
    if (!histogram[key]) continue;
    // The key holds red in bits 10-14, green in 5-9 and blue in 0-4. Each cell maps to its centre,
    // so red 31 becomes 252.
    colors.push_back({((key >> 10) & 31) * 8 + 4, ((key >> 5) & 31) * 8 + 4, (key & 31) * 8 + 4,
                      histogram[key]});
  }
  struct Box {
    std::size_t begin, end;
  };
  std::vector<Box> boxes{{0, colors.size()}};
  auto channel = [](const BoxColor& c, int ch) { return ch == 0 ? c.r : ch == 1 ? c.g : c.b; };
  // Each round splits the box with the widest range on one channel. Boxes with fewer than two
  // colours cannot split, and the loop ends at maxColors or when none can.
  while (static_cast<int>(boxes.size()) < maxColors) {
    int best = -1, bestRange = 0, bestChannel = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      for (int ch = 0; ch < 3; ++ch) {
        int lo = 255, hi = 0;
        for (std::size_t k = boxes[i].begin; k < boxes[i].end; ++k) {
          lo = std::min(lo, channel(colors[k], ch));
          hi = std::max(hi, channel(colors[k], ch));
        }
        if (hi - lo > bestRange) {
          bestRange = hi - lo;
          best = static_cast<int>(i);
          bestChannel = ch;
        }
      }
    }
    if (best < 0) break;
    Box box = boxes[best];
    std::sort(colors.begin() + static_cast<std::ptrdiff_t>(box.begin),
              colors.begin() + static_cast<std::ptrdiff_t>(box.end),
              [&](const BoxColor& a, const BoxColor& b) {
                return channel(a, bestChannel) < channel(b, bestChannel);
              });
    std::uint64_t total = 0;
    for (std::size_t k = box.begin; k < box.end; ++k) total += colors[k].count;
    std::uint64_t running = 0;
    // Splits at the weighted median. With counts 1,1,4 (total 6), the running sums 1 and 2 stay
    // under half, so split ends at 2, giving [0,2) and [2,3). Both halves are never empty.
    std::size_t split = box.begin + 1;
    for (std::size_t k = box.begin; k < box.end - 1; ++k) {
      running += colors[k].count;
      split = k + 1;
      if (running * 2 >= total) break;
    }
    boxes[best] = {box.begin, split};
    boxes.push_back({split, box.end});
  }
  std::vector<GifColorType> palette;
  for (const Box& box : boxes) {
    std::uint64_t r = 0, g = 0, b = 0, n = 0;
    for (std::size_t k = box.begin; k < box.end; ++k) {
      r += static_cast<std::uint64_t>(colors[k].r) * colors[k].count;
      g += static_cast<std::uint64_t>(colors[k].g) * colors[k].count;
      b += static_cast<std::uint64_t>(colors[k].b) * colors[k].count;
      n += colors[k].count;
    }
    // An empty histogram leaves one empty box, which adds no colour.
    if (!n) continue;
    palette.push_back({static_cast<GifByteType>(r / n), static_cast<GifByteType>(g / n),
                       static_cast<GifByteType>(b / n)});
  }
  return palette;
}

Quantized quantize(const Image& image, int width, int height) {
  Quantized q;
  q.indices.assign(static_cast<std::size_t>(width) * height, 0);
  // Pixels outside the image read as transparent, so a smaller frame is padded and a larger one
  // cropped to the first frame's size.
  auto pixel = [&](int x, int y) -> StraightRGBA {
    if (x >= image.width() || y >= image.height()) return {0, 0, 0, 0};
    std::uint32_t px;
    std::memcpy(&px, image.data() + y * image.bytesPerRow() + 4 * x, 4);
    return straightPixel(px);
  };
  bool transparent = false;
  std::unordered_map<std::uint32_t, int> exact;
  bool fits = true;
  // First pass: alpha under 128 counts as transparent. Finding a 256th distinct opaque colour
  // stops the scan and switches to median cut.
  for (int y = 0; y < height && fits; ++y) {
    for (int x = 0; x < width; ++x) {
      StraightRGBA c = pixel(x, y);
      if (c.a < 128) {
        transparent = true;
        continue;
      }
      std::uint32_t key = (c.r << 16) | (c.g << 8) | c.b;
      if (exact.count(key)) continue;
      if (exact.size() >= 255) {
        fits = false;
        break;
      }
      exact.emplace(key, 0);
    }
  }
  if (fits) {
    // Sorted, so that equal frames give equal bytes whatever the hashing order.
    std::vector<std::uint32_t> keys;
    for (auto& entry : exact) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    for (std::uint32_t key : keys) {
      exact[key] = static_cast<int>(q.palette.size());
      q.palette.push_back({static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8),
                           static_cast<GifByteType>(key)});
    }
  } else {
    // Histogram of 5-bit-per-channel cells over opaque pixels. Median cut gets at most 255
    // colours, which leaves room for a transparent entry.
    std::vector<std::uint32_t> histogram(32768, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        StraightRGBA c = pixel(x, y);
        if (c.a < 128) continue;
        ++histogram[((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)];
      }
    }
    q.palette = medianCut(histogram, 255);
  }
  // An all-transparent frame also gets this entry, since a palette needs at least one colour.
  if (transparent || q.palette.empty()) {
    q.transparentIndex = static_cast<int>(q.palette.size());
    q.palette.push_back({0, 0, 0});
  }
  // Per histogram cell, the palette entry nearest its centre. It is filled lazily, with -1 meaning
  // not yet found, and only on the median-cut path.
  std::vector<std::int16_t> nearest(fits ? 0 : 32768, -1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      StraightRGBA c = pixel(x, y);
      GifByteType& out = q.indices[static_cast<std::size_t>(y) * width + x];
      if (c.a < 128) {
        out = static_cast<GifByteType>(q.transparentIndex);
        continue;
      }
      if (fits) {
        out = static_cast<GifByteType>(exact[(c.r << 16) | (c.g << 8) | c.b]);
        continue;
      }
      int key = ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
      if (nearest[key] < 0) {
        int best = 0;
        long bestDistance = -1;
        // The transparent entry sits last and is left out of the search.
        int count = static_cast<int>(q.palette.size()) - (q.transparentIndex >= 0 ? 1 : 0);
        int kr = ((key >> 10) & 31) * 8 + 4, kg = ((key >> 5) & 31) * 8 + 4,
            kb = (key & 31) * 8 + 4;
        for (int i = 0; i < count; ++i) {
          long dr = kr - q.palette[i].Red, dg = kg - q.palette[i].Green,
               db = kb - q.palette[i].Blue;
          long d = dr * dr + dg * dg + db * db;
          if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
          }
        }
        nearest[key] = static_cast<std::int16_t>(best);
      }
      out = static_cast<GifByteType>(nearest[key]);
    }
  }
  return q;
}

}  // namespace

// Walks the whole file without decoding any pixels.
ns::Result<SourceInfo> GifCodec::readInfo(std::span<const std::uint8_t> data) {
  Walker walker(data, false);
  return walker.run();
}

struct GifCodec::FrameReader::State {
  State(std::span<const std::uint8_t> data, int canvasLongSide)
      : walker(data, true, canvasLongSide) {}
  Walker walker;
};

GifCodec::FrameReader::FrameReader(std::span<const std::uint8_t> data, int canvasLongSide)
    : data_(data), canvasLongSide_(canvasLongSide) {}
GifCodec::FrameReader::~FrameReader() = default;

// Returns the cached frame on a repeat request. The walker only moves forward, so an index below
// imagesRead() starts over from the first frame: after frame 3, asking for 1 composites 0 again
// and copies 1.
ns::Result<ImageRef> GifCodec::FrameReader::frameAt(std::size_t index) {
  if (last_ && lastIndex_ == index) return last_;
  if (!state_ || state_->walker.imagesRead() > index) {
    last_ = nullptr;
    state_ = std::make_unique<State>(data_, canvasLongSide_);
    if (auto opened = state_->walker.open(); !opened) {
      state_.reset();
      return opened.error();
    }
  }
  // The canvas and the copy each frame is handed out as.
  auto share = DecodeBudget::reserve(std::uint64_t(state_->walker.canvasWidth()) *
                                     std::uint64_t(state_->walker.canvasHeight()) * 8);
  if (!share) return share.error();
  // Frames before the one asked for are composited but not copied out.
  while (state_->walker.imagesRead() <= index) {
    const bool wanted = state_->walker.imagesRead() == index;
    ImageRef frame;
    auto step = state_->walker.next(wanted ? &frame : nullptr);
    // Running out of images before the index drops the walker, so the next call starts over.
    if (!step || *step != Walker::Step::Image) {
      state_.reset();
      if (!step) return step.error();
      return makeImageError(ImageErrorCode::Malformed, "frame missing from image data");
    }
    if (wanted) {
      last_ = std::move(frame);
      lastIndex_ = index;
    }
  }
  return last_;
}

// Every frame is written at the first frame's size.
ns::Result<void> GifCodec::encode(const std::vector<Frame>& frames, int loopCount,
                                  std::vector<std::uint8_t>& out) {
  if (frames.empty() || !frames.front().image) {
    return makeImageError(ImageErrorCode::EncodeFailed, "GIF: no images");
  }
  int width = frames.front().image->width();
  int height = frames.front().image->height();
  out.clear();
  int err = 0;
  GifFileType* gif = EGifOpen(&out, writeFn, &err);
  if (!gif) {
    return makeImageError(ImageErrorCode::EncodeFailed, gifMessage(err));
  }
  // Takes gif->Error before closing, because closing frees the handle.
  auto failed = [&]() {
    int code = gif->Error;
    EGifCloseFile(gif, &err);
    return makeImageError(ImageErrorCode::EncodeFailed, gifMessage(code));
  };
  // Asks for GIF89, which the extension blocks need.
  EGifSetGifVersion(gif, true);
  // The screen declares 8 bits of colour resolution and no global map; each frame carries its own.
  if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_ERROR) return failed();
  if (frames.size() > 1) {
    // The count is little-endian after the sub-block id 1: 300 gives bytes 44 and 1.
    GifByteType loop[3] = {1, static_cast<GifByteType>(loopCount & 0xFF),
                           static_cast<GifByteType>((loopCount >> 8) & 0xFF)};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
      return failed();
    }
  }
  for (const Frame& frame : frames) {
    if (!frame.image) return failed();
    Quantized q = quantize(*frame.image, width, height);
    GraphicsControlBlock gcb{};
    // A frame with transparent pixels is cleared after showing, so that the next frame's
    // transparent pixels do not reveal it.
    gcb.DisposalMode = q.transparentIndex >= 0 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    // Clamped to what 16 bits of hundredths hold; 0.125 s becomes lround(12.5) = 13.
    gcb.DelayTime = static_cast<int>(std::lround(std::clamp(frame.delayTime, 0.0, 655.35) * 100));
    gcb.TransparentColor = q.transparentIndex;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_ERROR) return failed();
    // Map sizes must be powers of two of at least 2; 5 colours pad to 8 with black.
    int mapSize = 2;
    while (mapSize < static_cast<int>(q.palette.size())) mapSize *= 2;
    q.palette.resize(static_cast<std::size_t>(mapSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(mapSize, q.palette.data());
    if (!map) return failed();
    // Every frame covers the whole screen from 0,0 and is not interlaced.
    bool ok = EGifPutImageDesc(gif, 0, 0, width, height, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < height; ++y) {
      ok = EGifPutLine(gif, q.indices.data() + static_cast<std::size_t>(y) * width, width) !=
           GIF_ERROR;
    }
    GifFreeMapObject(map);
    if (!ok) return failed();
  }
  // Closing writes the trailer; a failure here reports the close's own error code.
  if (EGifCloseFile(gif, &err) == GIF_ERROR) {
    return makeImageError(ImageErrorCode::EncodeFailed, gifMessage(err));
  }
  return {};
}

}  // namespace cg
