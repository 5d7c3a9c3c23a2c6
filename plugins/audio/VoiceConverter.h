#pragma once

#include <string>

// Converts whole files between WAV and single-channel AMR narrow-band (12.2 kbit/s): the recorder
// turns its WAV into AMR at stop, the player turns an AMR source into a WAV it can play.
// Stateless: conversions may run on any thread, several at once.
class VoiceConverter {
 public:
  VoiceConverter() = delete;

  // Decodes an AMR file into a 16-bit mono 8000 Hz WAV. True when at least one frame was written;
  // a file without the AMR magic gives false and no WAV.
  static bool amrToWav(const std::string& amrPath, const std::string& wavSavePath);
  // Encodes a WAV file into AMR at 12.2 kbit/s. 16-bit mono 8000 Hz samples are encoded as they
  // are; 8-, 16- or 32-bit PCM or float samples at other rates (1000 to 768000 Hz) or with up to
  // 64 channels are mixed down to mono and resampled first. True when at least one frame was
  // written; a WAV without reachable "data" or with another sample format gives false.
  static bool wavToAmr(const std::string& wavPath, const std::string& amrSavePath);
};
