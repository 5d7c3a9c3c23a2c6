/*
 * Writes a recording of a requested length from a sample clip. The clip's first video and first
 * audio tracks are each repeated in a composition until they fill that length, and the composition
 * is exported asynchronously to the target, as a QuickTime movie for a .mov name and as MPEG-4
 * otherwise. done hears the outcome: failures before the export are logged and report false on the
 * global queue, and the export handler reports whether the export completed.
 */
#include "platform/avfoundation/CameraRecording.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/MediaType.h"
#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"

namespace av {

namespace {

// Time units per second for the requested length.
constexpr std::int32_t kTimescale = 600;

// Case-insensitive, so "clip.MOV" also counts as a QuickTime name.
bool isQuickTimeName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mov";
}

}  // namespace

void CameraRecording::write(const std::filesystem::path& clip, double seconds,
                            const std::filesystem::path& target,
                            ns::OnceFunction<void(bool written)> done) {
  // Moves done away, so it may run only on a path that returns right after and before done goes to
  // the export handler.
  auto fail = [&done](const std::string& why) {
    base::log(base::LogLevel::kError, "the camera's recording was not written: " + why);
    dispatch::globalQueue()->async([done = std::move(done)]() mutable { std::move(done)(false); });
  };
  auto source = Asset::assetWithPath(clip);
  const Time period = source->duration();
  if (!period.isNumeric() || period.value <= 0) return fail("the clip has no length");
  // The clip's tracks keep step: each is repeated on the clip's whole length.
  auto composition = MutableComposition::composition();
  auto video = source->tracksWithMediaType(kMediaTypeVideo);
  // Never less than one frame: a recording stopped at once still holds a picture.
  double shortest = 0;
  if (!video.empty() && video.front()->nominalFrameRate() > 0) {
    shortest = 1.0 / video.front()->nominalFrameRate();
  }
  const Time length = Time::makeWithSeconds(std::max(seconds, shortest), kTimescale);
  bool any = false;
  for (const char* type : {kMediaTypeVideo, kMediaTypeAudio}) {
    auto tracks = source->tracksWithMediaType(type);
    // A media type the clip lacks is skipped; only the first track of each type is used.
    if (tracks.empty()) continue;
    auto track = composition->addMutableTrackWithMediaType(type, 0);
    if (!track) continue;
    track->setPreferredTransform(tracks.front()->preferredTransform());
    ns::Error error;
    // The clip's whole range is laid down over and over from zero until the requested length is
    // filled, so video and audio loop in step.
    if (!track->insertTimeRangeRepeatedly(TimeRange::make(Time::zero(), period), tracks.front(),
                                          length, Time::zero(), &error)) {
      return fail(error.localizedDescription());
    }
    any = true;
  }
  // Fails when no track was added, or when the length rounds to zero, for example 0 seconds with
  // no video frame rate.
  if (!any || length.value <= 0) return fail("the clip has no picture or sound");
  auto session =
      AssetExportSession::exportSessionWithAsset(composition, kAssetExportPresetHighestQuality);
  if (!session) return fail("no export session");
  session->setOutputURL(target);
  session->setOutputFileType(isQuickTimeName(target) ? kFileTypeQuickTimeMovie : kFileTypeMPEG4);
  // The handler captures the session so it stays alive until the export finishes and its status
  // can be read.
  session->exportAsynchronouslyWithCompletionHandler([session, done = std::move(done)]() mutable {
    const bool written = session->status() == AssetExportSessionStatus::Completed;
    if (!written) {
      base::log(base::LogLevel::kError,
                "the camera's recording was not written: " +
                    (session->error() ? session->error()->localizedDescription() : std::string()));
    }
    std::move(done)(written);
  });
}

}  // namespace av
