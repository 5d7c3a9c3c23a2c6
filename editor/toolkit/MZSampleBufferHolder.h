#pragma once

#include <memory>

#include "platform/avfoundation/PixelBuffer.h"

// Keeps one pending video sample until an image view draws it; the sample lives as long as the
// holder keeps it.
class MZSampleBufferHolder {
 public:
  MZSampleBufferHolder() = default;
  explicit MZSampleBufferHolder(av::SampleBufferRef sampleBuffer)
      : sampleBuffer_(std::move(sampleBuffer)) {}

  static std::shared_ptr<MZSampleBufferHolder> sampleBufferHolderWithSampleBuffer(
      av::SampleBufferRef sampleBuffer) {
    return std::make_shared<MZSampleBufferHolder>(std::move(sampleBuffer));
  }

  const av::SampleBufferRef& sampleBuffer() const { return sampleBuffer_; }
  void setSampleBuffer(av::SampleBufferRef sampleBuffer) {
    sampleBuffer_ = std::move(sampleBuffer);
  }

 private:
  av::SampleBufferRef sampleBuffer_;
};
