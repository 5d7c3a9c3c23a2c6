#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/MetadataItem.h"
#include "platform/avfoundation/PixelBuffer.h"
#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/AffineTransform.h"

namespace dispatch {
class Queue;
}

namespace av {

class AssetWriter;

// With the device's numbering.
enum class AssetWriterStatus { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

// One track of a file being written (the device's AVAssetWriterInput), with the device's
// settings dictionary: H.264 video (width, height, compression properties) or AAC sound.
// Appending encodes on the caller's thread. Thread-safe.
class AssetWriterInput : public std::enable_shared_from_this<AssetWriterInput> {
 public:
  static std::shared_ptr<AssetWriterInput> assetWriterInputWithMediaType(
      const std::string& mediaType, const Json* outputSettings);
  ~AssetWriterInput();

  const std::string& mediaType() const { return mediaType_; }
  bool expectsMediaDataInRealTime() const { return realTime_; }
  void setExpectsMediaDataInRealTime(bool realTime) { realTime_ = realTime; }
  // How players turn the video track (its display matrix); set before writing starts.
  cg::AffineTransform transform() const { return transform_; }
  void setTransform(const cg::AffineTransform& transform) { transform_ = transform; }

  // False once finished, when the writer is not writing, or while this input runs ahead of
  // another unfinished one (so the file interleaves without holding much back).
  bool isReadyForMoreMediaData() const;
  // Calls `block` on `queue` whenever the input is ready, until it is marked finished or the
  // writer stops.
  void requestMediaDataWhenReadyOnQueue(std::shared_ptr<dispatch::Queue> queue,
                                        std::function<void()> block);
  // False when the writer failed (its error says why) or is not writing.
  bool appendSampleBuffer(const SampleBufferRef& sample);
  void markAsFinished();

  struct Encoder;

 private:
  friend class AssetWriter;
  friend class AssetWriterInputPixelBufferAdaptor;
  AssetWriterInput(std::string mediaType, const Json* settings);
  bool appendFrame(const PixelBufferRef& buffer, const Time& time);
  // Into the encoder's own picture: scaled, cropped to fill or converted as the settings ask.
  ns::Result<void> convertFrame(const PixelBuffer& buffer, Encoder& e);
  void schedule();

  std::string mediaType_;
  std::shared_ptr<const Json> settings_;
  bool realTime_ = false;
  cg::AffineTransform transform_;
  std::weak_ptr<AssetWriter> writer_;
  std::unique_ptr<Encoder> encoder_;  // made when writing starts
  mutable base::Mutex mutex_;         // the encoder's
  std::shared_ptr<dispatch::Queue> queue_;
  std::function<void()> block_;
  bool scheduled_ = false;
  bool finished_ = false;
  double lastTime_ = -1e300;  // seconds of the last append
};

// Appends pixel buffers with their times to a video input (the device's pixel buffer adaptor);
// its pool hands out frames of the attributes' size and format (BGRA by default).
class AssetWriterInputPixelBufferAdaptor {
 public:
  static std::shared_ptr<AssetWriterInputPixelBufferAdaptor>
  assetWriterInputPixelBufferAdaptorWithAssetWriterInput(std::shared_ptr<AssetWriterInput> input,
                                                         const Json* sourcePixelBufferAttributes);

  const std::shared_ptr<AssetWriterInput>& assetWriterInput() const { return input_; }
  // nullptr before the writer starts writing (as on the device) or without a size.
  std::shared_ptr<PixelBufferPool> pixelBufferPool() const;
  bool appendPixelBuffer(const PixelBufferRef& buffer, const Time& presentationTime);

 private:
  AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input,
                                     const Json* attributes);
  std::shared_ptr<AssetWriterInput> input_;
  std::shared_ptr<PixelBufferPool> pool_;
};

// Writes an MPEG-4 or QuickTime file from its inputs' samples (the device's AVAssetWriter):
// times are written relative to the session's start; optimised for network use the index goes
// in front. A failed or cancelled writer leaves no file. Thread-safe.
class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
 public:
  // nullptr with the error for an unknown file type or an existing file.
  static std::shared_ptr<AssetWriter> assetWriterWithURL(const std::filesystem::path& url,
                                                         const std::string& fileType,
                                                         ns::Error* error = nullptr);
  ~AssetWriter();

  const std::filesystem::path& outputURL() const { return url_; }
  bool shouldOptimizeForNetworkUse() const;
  void setShouldOptimizeForNetworkUse(bool optimize);
  std::vector<MetadataItem> metadata() const;
  void setMetadata(std::vector<MetadataItem> metadata);

  bool canAddInput(const std::shared_ptr<AssetWriterInput>& input) const;
  void addInput(std::shared_ptr<AssetWriterInput> input);
  std::vector<std::shared_ptr<AssetWriterInput>> inputs() const;

  // Opens the encoders and the file; false with status failed and the error.
  bool startWriting();
  void startSessionAtSourceTime(const Time& time);
  // Flushes the encoders and closes the file on a background queue, then calls `handler` there.
  void finishWritingWithCompletionHandler(ns::OnceFunction<void()> handler);
  // The same, blocking, for callers already on a worker thread; false when it failed.
  bool finishWriting();
  // Stops writing and removes the file.
  void cancelWriting();

  AssetWriterStatus status() const;
  std::optional<ns::Error> error() const;

  AssetWriter(std::filesystem::path url, std::string container);

 private:
  friend class AssetWriterInput;
  struct Muxer;
  bool writePacket(void* packet);  // AVPacket*
  void fail(ns::Error error);
  double sessionStart() const;
  void inputProgressed();
  bool inputMayAppend(const AssetWriterInput& input) const REQUIRES(mutex_);

  std::filesystem::path url_;
  std::string container_;
  mutable base::Mutex mutex_;
  base::Mutex muxMutex_;
  bool optimize_ GUARDED_BY(mutex_) = false;
  std::vector<MetadataItem> metadata_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<AssetWriterInput>> inputs_ GUARDED_BY(mutex_);
  AssetWriterStatus status_ GUARDED_BY(mutex_) = AssetWriterStatus::Unknown;
  std::optional<ns::Error> error_ GUARDED_BY(mutex_);
  std::unique_ptr<Muxer> muxer_;  // set up under mutex_, then used under muxMutex_
  Time sessionStart_ GUARDED_BY(mutex_) = Time::invalid();
};

}  // namespace av
