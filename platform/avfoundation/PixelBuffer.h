#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/graphics/CGImage.h"

namespace av {

// The device's pixel-format codes for the two layouts video frames come in here.
enum class PixelFormat : std::uint32_t {
  BGRA32 = 0x42475241,                     // 'BGRA': one plane of premultiplied B, G, R, A bytes
  YCbCr420BiPlanarFullRange = 0x34323066,  // '420f': a Y plane, then interleaved Cb Cr at half size
  YCbCr420BiPlanarVideoRange = 0x34323076,  // '420v': the same with luma 16-235, chroma 16-240
};

inline constexpr bool isBiPlanar(PixelFormat format) {
  return format == PixelFormat::YCbCr420BiPlanarFullRange ||
         format == PixelFormat::YCbCr420BiPlanarVideoRange;
}

class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// One video frame's pixels in memory (the device's CVPixelBuffer). The writer fills the planes
// before handing the buffer on; readers only read. Shared by pointer.
class PixelBuffer {
 public:
  // nullptr for a side of 0 or less, an odd side of a 4:2:0 buffer, or a frame too big to hold.
  static PixelBufferRef create(int width, int height, PixelFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat pixelFormatType() const { return format_; }
  int planeCount() const { return static_cast<int>(planes_.size()); }
  int widthOfPlane(int plane) const;
  int heightOfPlane(int plane) const;
  std::size_t bytesPerRowOfPlane(int plane) const;
  std::uint8_t* baseAddressOfPlane(int plane);
  const std::uint8_t* baseAddressOfPlane(int plane) const;

  // The frame as a bitmap: BGRA as stored, 4:2:0 converted with the BT.601 matrix of its range.
  // nullptr when the conversion cannot be set up.
  cg::ImageRef newCGImage() const;

 private:
  struct Plane {
    int width = 0, height = 0;
    std::size_t bytesPerRow = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
  };
  friend class PixelBufferPool;
  PixelBuffer() = default;
  // `zeroed` false leaves the planes as the allocator hands them, for a writer that covers them.
  static std::unique_ptr<PixelBuffer> allocate(int width, int height, PixelFormat format,
                                               bool zeroed);

  int width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::BGRA32;
  std::vector<Plane> planes_;
};

// Frames of one size and pixel format that go back to the pool when their last user lets go
// and come out again as they are (the device's CVPixelBufferPool): a new frame's pixels are
// unspecified once the pool has one to reuse. Idle frames are kept until the pool goes, never
// more than were in use at once. Thread-safe.
class PixelBufferPool {
 public:
  PixelBufferPool(int width, int height, PixelFormat format);

  // nullptr when the size is empty.
  PixelBufferRef createPixelBuffer() const;
  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat pixelFormatType() const { return format_; }

 private:
  struct Shelf {
    base::Mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer>> idle GUARDED_BY(mutex);
  };
  int width_, height_;
  PixelFormat format_;
  std::shared_ptr<Shelf> shelf_;
};

class SampleBuffer;
using SampleBufferRef = std::shared_ptr<const SampleBuffer>;

// A timed media sample (the device's CMSampleBuffer): one video frame, or a run of interleaved
// 16-bit PCM frames. Immutable.
class SampleBuffer {
 public:
  // nullptr without a pixel buffer.
  static SampleBufferRef createForImageBuffer(PixelBufferRef imageBuffer, Time presentationTime);
  // nullptr without samples or channels.
  static SampleBufferRef createForAudio(std::vector<std::int16_t> interleaved, int channels,
                                        int sampleRate, Time presentationTime);

  const PixelBufferRef& imageBuffer() const { return imageBuffer_; }
  Time presentationTimeStamp() const { return presentationTime_; }
  // For audio: PCM frames, channels, rate and the samples; the duration is frames / rate.
  long numSamples() const;
  int channelCount() const { return channels_; }
  int sampleRate() const { return sampleRate_; }
  const std::vector<std::int16_t>& audioSamples() const { return audio_; }
  Time duration() const;

 private:
  SampleBuffer(PixelBufferRef imageBuffer, Time presentationTime)
      : imageBuffer_(std::move(imageBuffer)), presentationTime_(presentationTime) {}
  SampleBuffer() = default;

  PixelBufferRef imageBuffer_;
  Time presentationTime_;
  std::vector<std::int16_t> audio_;
  int channels_ = 0;
  int sampleRate_ = 0;
};

}  // namespace av
