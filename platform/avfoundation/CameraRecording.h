#pragma once

#include <filesystem>
#include <functional>

#include "platform/foundation/OnceFunction.h"

namespace av {

// What the simulated camera records (ui::CameraSimulation's recording writer): as many seconds
// as the recording ran, taken from the clip the camera sees from its start, and round again from
// its start while the recording runs longer than the clip. Each track of the clip is laid end to
// end in a composition and exported at the clip's picture size, as the device's camera writes its
// movie. Thread-safe.
class CameraRecording {
 public:
  CameraRecording() = delete;

  // Writes `seconds` (at least one frame) of `clip` to `target`: a QuickTime movie when its
  // extension is ".mov", else MPEG-4. `done` is called once, on a background queue, with whether
  // the file was written; a failed export leaves no file.
  static void write(const std::filesystem::path& clip, double seconds,
                    const std::filesystem::path& target, ns::OnceFunction<void(bool written)> done);
};

}  // namespace av
