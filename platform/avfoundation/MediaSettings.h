/*
 * String keys and values, plus two four-character audio format codes, that readers and writers
 * look up in their settings dictionaries, spelled as the device spells them. It holds constants
 * only, with no state and no order of use. The pixel format key and the two size keys describe
 * pixel buffers. The keys with the AV prefix describe audio and video output. Callers compare
 * against these exact strings, so changing a spelling changes which entries a dictionary is read
 * with.
 */
#pragma once

#include <cstdint>

namespace av {

// The device's keys and values of the settings dictionaries readers and writers take.
inline constexpr const char* kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
// Pixel buffer width and height, matched by their short spellings rather than by prefixed names.
inline constexpr const char* kCVPixelBufferWidthKey = "Width";
inline constexpr const char* kCVPixelBufferHeightKey = "Height";

// Takes one of the four-character codes below as its value, such as linear PCM or AAC.
inline constexpr const char* kAVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* kAVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* kAVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* kAVChannelLayoutKey = "AVChannelLayoutKey";
// An audio bit rate, kept apart from the video average bit rate further down, which has its own
// short key.
inline constexpr const char* kAVEncoderBitRateKey = "AVEncoderBitRateKey";
inline constexpr const char* kAVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* kAVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr const char* kAVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
inline constexpr const char* kAVLinearPCMIsNonInterleaved = "AVLinearPCMIsNonInterleaved";
// Four-character codes.
inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
inline constexpr std::uint32_t kAudioFormatMPEG4AAC = 0x61616320;   // 'aac '

// The only video codec value defined here is the one below.
inline constexpr const char* kAVVideoCodecKey = "AVVideoCodecKey";
inline constexpr const char* kAVVideoCodecTypeH264 = "avc1";
inline constexpr const char* kAVVideoWidthKey = "AVVideoWidthKey";
inline constexpr const char* kAVVideoHeightKey = "AVVideoHeightKey";
inline constexpr const char* kAVVideoScalingModeKey = "AVVideoScalingModeKey";
// The one scaling mode value defined, for use under the scaling mode key.
inline constexpr const char* kAVVideoScalingModeResizeAspectFill =
    "AVVideoScalingModeResizeAspectFill";
// The compression keys after this one are spelled without the AV prefix, unlike the constant names
// that hold them, so they are matched by those short strings.
inline constexpr const char* kAVVideoCompressionPropertiesKey = "AVVideoCompressionPropertiesKey";
inline constexpr const char* kAVVideoAverageBitRateKey = "AverageBitRate";
inline constexpr const char* kAVVideoProfileLevelKey = "ProfileLevel";
inline constexpr const char* kAVVideoProfileLevelH264HighAutoLevel = "H264_High_AutoLevel";
inline constexpr const char* kAVVideoAllowFrameReorderingKey = "AllowFrameReordering";
inline constexpr const char* kAVVideoExpectedSourceFrameRateKey = "ExpectedFrameRate";
inline constexpr const char* kAVVideoAverageNonDroppableFrameRateKey =
    "AverageNonDroppableFrameRate";

}  // namespace av
