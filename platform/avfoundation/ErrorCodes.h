#pragma once

// The device's media error domains and the codes the stand-ins report.
namespace av {

inline constexpr const char* kAVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr long kAVErrorUnknown = -11800;
inline constexpr long kAVErrorFileAlreadyExists = -11823;
inline constexpr long kAVErrorNoDataCaptured = -11805;
inline constexpr long kAVErrorInvalidVideoComposition = -11841;
inline constexpr long kAVErrorFileFormatNotRecognized = -11828;

inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr long kAudioFormatUnsupportedDataFormatError = 0x666d743f;  // 'fmt?'

}  // namespace av
