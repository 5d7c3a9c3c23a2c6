#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/base/Mutex.h"
#include "platform/dispatch/OutsideWork.h"

namespace omvi::audio {

// Encodes a recording to MP3 with LAME while it grows: the recorder writes 16-bit PCM into a
// CAF file (samples from byte 4096), the encoder reads it in steps of 8192 frames as it fills,
// and once the recording has stopped reads the rest, flushes, writes the VBR tag into the MP3
// file and deletes the CAF file. One encoder per recording, on a thread of its own (start()):
// while the recording goes on, its work does not hold back the shared clock, so on a manual
// clock the recording runs ahead and the encoder catches up beside it; from the stop on, the
// app counts as busy until the MP3 file is finished.
class Mp3Encoder {
 public:
  static constexpr int kFrames = 8192;
  static constexpr long kCafHeaderBytes = 4096;
  // The recorder's rhythm: a file short of a step has its next bytes no sooner than this.
  static constexpr double kRecorderStepSeconds = 0.1;

  // Shared by the recording's entry (which ends it) and its encoder (which raises `finished`).
  // Made before the encoder is queued.
  struct Job {
    base::Mutex mutex;
    std::condition_variable cv;
    // Cleared when the recording stops.
    bool recording GUARDED_BY(mutex) = true;
    // The recording was refused: both files go.
    bool discard GUARDED_BY(mutex) = false;
    bool finished GUARDED_BY(mutex) = false;
    // The MP3 file holds the whole recording.
    bool succeeded GUARDED_BY(mutex) = false;
    // From the stop until `finished`.
    std::optional<dispatch::OutsideWork> finishing GUARDED_BY(mutex);
    // Heard on the encoder's thread when the MP3 file cannot be written (or made) while the
    // recording goes on; set before the encoder starts, then the encoder's alone.
    std::function<void()> failed;
    // Heard on the encoder's thread at the end, before `finished`, with whether the MP3 file is
    // whole and wanted: puts it in place, answering whether it could. Set before the encoder
    // starts, then the encoder's alone.
    std::function<bool(bool whole)> finish;

    void stop(bool discardFiles);
    // Waits on the clock until the encoder has finished; answers whether it succeeded.
    bool waitUntilFinished();
  };

  // Encodes the CAF file at `cafPath` into `mp3Path` until `job` says the recording stopped.
  // Always raises `job->finished` at the end, also when a file cannot be opened, a write is
  // refused or LAME fails: then `succeeded` stays false, nothing more is written and the MP3
  // file is deleted.
  static void encode(const std::filesystem::path& cafPath, const std::filesystem::path& mp3Path,
                     int sampleRate, int channels, const std::shared_ptr<Job>& job);
  // Runs encode() on a new thread of its own and returns; the thread is joined when the process
  // ends (base::ProcessState::end), and the encoding then gives up.
  static void start(std::filesystem::path cafPath, std::filesystem::path mp3Path, int sampleRate,
                    int channels, std::shared_ptr<Job> job);
};

}  // namespace omvi::audio
