#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

// Encodes a recording to MP3 with LAME while it grows: the recorder writes 16-bit PCM into a
// CAF file (samples from byte 4096), the encoder reads it in steps of 8192 frames as it fills,
// and once the recording has stopped reads the rest, flushes, writes the VBR tag into the MP3
// file and deletes the CAF file. Runs on a background queue; one encoder per recording.
class Mp3Encoder {
 public:
  static constexpr int kFrames = 8192;
  static constexpr long kCafHeaderBytes = 4096;
  // Between looks at a file that has not grown enough.
  static constexpr double kPollSeconds = 0.05;

  // Shared by the recording's entry (which ends it) and its encoder (which raises `finished`).
  // Made before the encoder is queued.
  struct Job {
    std::mutex mutex;
    std::condition_variable cv;
    // Cleared when the recording stops.
    bool recording = true;
    // The recording was refused: both files go.
    bool discard = false;
    bool finished = false;
    // The MP3 file holds the whole recording.
    bool succeeded = false;

    void stop(bool discardFiles);
    // Waits on the clock until the encoder has finished; answers whether it succeeded.
    bool waitUntilFinished();
  };

  // Encodes the CAF file at `cafPath` into `mp3Path` until `job` says the recording stopped.
  // Always raises `job->finished` at the end, also when a file cannot be opened or LAME fails
  // (then `succeeded` stays false and nothing more is written).
  static void encode(const std::filesystem::path& cafPath, const std::filesystem::path& mp3Path,
                     int sampleRate, int channels, const std::shared_ptr<Job>& job);
};
