/*
 * Tests the editing side of the av layer: Time arithmetic across timescales, composition track IDs
 * and segment edits, images from assets and compositions, audio mix volume curves, and asset
 * readers over compositions and video compositions. Clips come from edit::writeClip, which marks
 * each frame with its own index. Several tests read that index back from a decoded picture to
 * prove which source frame a given time produced. One helper opens a clip directly with
 * libavformat to confirm that its decoder reorders frames.
 */
#include "platform/avfoundation/Composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/AssetReader.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/foundation/Json.h"
#include "testing/EditClip.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace edit = omvi::testing::edit;
using av::Time;
using av::TimeRange;

// Equal times, whatever their timescales.
bool same(const TimeRange& a, const TimeRange& b) {
  // Compares values, not fields, so 1/2 and 300/600 count as the same time.
  return av::compare(a.start, b.start) == 0 && av::compare(a.duration, b.duration) == 0;
}

TEST(TimeTest, ArithmeticAndOrderAcrossTimescales) {
  // 1/30 + 1/25 = 5/150 + 6/150: the sum lands on the common timescale 150.
  EXPECT_EQ(Time::make(1, 30) + Time::make(1, 25), Time::make(11, 150));
  EXPECT_EQ(Time::make(1, 1) - Time::make(1, 3), Time::make(2, 3));
  EXPECT_EQ(av::compare(Time::make(1, 2), Time::make(300, 600)), 0);
  EXPECT_LT(av::compare(Time::make(299, 600), Time::make(1, 2)), 0);
  EXPECT_GT(av::compare(Time::infinity(), Time::make(1LL << 60, 1)), 0);
  EXPECT_EQ(Time::make(5, 1) + Time::infinity(), Time::infinity());
  EXPECT_FALSE((Time::infinity() - Time::infinity()).isValid());
  EXPECT_FALSE((Time::invalid() + Time::make(1, 1)).isValid());
  EXPECT_EQ(av::multiplyByRatio(Time::make(600, 600), 1, 3), Time::make(200, 600));
  // 1001/30000 s is 20.02 ticks of 1/600, so converting it gives 20.
  EXPECT_EQ(Time::make(1001, 30000).convertScale(600), Time::make(20, 600));
  EXPECT_TRUE(std::isinf(Time::infinity().seconds()));

  const TimeRange a{Time::make(1, 1), Time::make(4, 1)}, b{Time::make(3, 1), Time::infinity()};
  // a covers [1, 5) and b covers [3, ∞), so they meet in start 3, duration 2. The start is inside
  // a range and its end is not.
  EXPECT_EQ(a.intersection(b), (TimeRange{Time::make(3, 1), Time::make(2, 1)}));
  EXPECT_TRUE(a.containsTime(Time::make(1, 1)));
  EXPECT_FALSE(a.containsTime(Time::make(5, 1)));
  EXPECT_TRUE(b.containsTime(Time::make(1LL << 40, 1)));
}

// A preferred ID is kept when free. 0 asks for the smallest unused ID from 1 up. A taken preferred
// ID or an unsupported media type gives nullptr. A removed track's ID is free again.
TEST(CompositionTest, TrackIDsPreferredOrTheSmallestUnused) {
  auto composition = av::MutableComposition::composition();
  auto video = composition->addMutableTrackWithMediaType(av::kMediaTypeVideo, 100);
  auto audio = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio, 200);
  auto first = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio, 0);
  auto second = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio, 0);
  EXPECT_EQ(video->trackID(), 100);
  EXPECT_EQ(audio->trackID(), 200);
  EXPECT_EQ(first->trackID(), 1);
  EXPECT_EQ(second->trackID(), 2);
  EXPECT_EQ(composition->addMutableTrackWithMediaType(av::kMediaTypeVideo, 100), nullptr);
  EXPECT_EQ(composition->addMutableTrackWithMediaType(av::kMediaTypeSubtitle), nullptr);
  composition->removeTrack(first);
  EXPECT_EQ(composition->addMutableTrackWithMediaType(av::kMediaTypeAudio)->trackID(), 1);
  EXPECT_EQ(composition->trackWithTrackID(200), audio);
}

TEST(CompositionTest, InsertingAndScalingMovePiecesExactly) {
  auto path = omvi::testing::sandbox() / "clip.mp4";
  edit::writeClip(path, {.seconds = 2, .sound = edit::ClipOptions::Sound::None});
  auto asset = av::Asset::assetWithPath(path);
  auto source = asset->tracksWithMediaType(av::kMediaTypeVideo).at(0);
  const std::int32_t scale = asset->duration().timescale;
  // Times are built on the asset's own timescale, so these quarter-second steps line up with the
  // source's times.
  auto at = [&](double seconds) { return Time::makeWithSeconds(seconds, scale); };

  auto composition = av::MutableComposition::composition();
  auto track = composition->addMutableTrackWithMediaType(av::kMediaTypeVideo);
  ASSERT_TRUE(track->insertTimeRange({at(0.5), at(1)}, source, Time::zero()));
  // In front of it, pushing it back; then a gap up to a piece past the end.
  ASSERT_TRUE(track->insertTimeRange({at(0), at(0.25)}, source, Time::zero()));
  // The track ends at 1.25 after the first two inserts, so inserting at 2 leaves an empty piece
  // from 1.25 to 2.
  ASSERT_TRUE(track->insertTimeRange({at(1.5), at(0.5)}, source, at(2)));
  auto pieces = track->segments();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_TRUE(same(pieces[0].source, {at(0), at(0.25)}));
  EXPECT_TRUE(same(pieces[1].target, {at(0.25), at(1)}));
  EXPECT_TRUE(pieces[2].isEmpty());
  EXPECT_TRUE(same(pieces[2].target, {at(1.25), at(0.75)}));
  EXPECT_TRUE(same(pieces[3].target, {at(2), at(0.5)}));

  // Half speed over the first second: the piece spanning 1 s is cut there.
  track->scaleTimeRange({Time::zero(), at(1)}, at(2));
  // Pieces 0–0.25 and 0.25–1 double to 0–0.5 and 0.5–2. The cut-off 1–1.25 moves to 2–2.25, the
  // gap to 2.25–3 and the last piece to 3–3.5: five pieces ending at 3.5.
  pieces = track->segments();
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(av::compare(pieces[0].target.duration, at(0.5)), 0);
  EXPECT_EQ(av::compare(pieces[1].target.end(), at(2)), 0);
  EXPECT_EQ(av::compare(pieces[1].source.end(), at(1.25)), 0);
  EXPECT_EQ(av::compare(pieces[2].target.start, at(2)), 0);
  EXPECT_EQ(av::compare(track->duration(), at(3.5)), 0);
  // A source range that starts before zero is refused.
  EXPECT_FALSE(track->insertTimeRange({at(-1), at(1)}, source, Time::zero()));
}

// The frame index a clip of edit::writeClip carries along its top, read from a picture of it.
int pictureIndex(const cg::Image& picture) {
  // The picture is split into kIndexBits equal blocks, and each block's centre is sampled a sixth
  // of the way down. Green above 170 sets that bit, and 80 or less clears it. Anything between
  // returns -1, so a picture where frames blend cannot pass for an index. For example, only blocks
  // 0 and 1 bright gives 3.
  int index = 0;
  const int block = picture.width() / edit::kIndexBits;
  for (int bit = 0; bit < edit::kIndexBits; ++bit) {
    const cg::Pixel p = picture.pixelAt(bit * block + block / 2, picture.height() / 6);
    if (p.g > 170) {
      index |= 1 << bit;
    } else if (p.g > 80) {
      return -1;
    }
  }
  return index;
}

// A clip's poster is its first frame, decoded alone; a piece that starts inside the file shows
// its own first frame, which is no key frame, at its start.
TEST(AssetImageGeneratorTest, APosterIsTheFirstFrameAndAPieceStartsWithItsOwn) {
  auto path = omvi::testing::sandbox() / "poster.mp4";
  // Key frames every second: frames 0 and 30.
  edit::writeClip(path, {.width = 320,
                         .height = 180,
                         .fps = 30,
                         .seconds = 2,
                         .sound = edit::ClipOptions::Sound::None});
  auto asset = av::Asset::assetWithPath(path);
  auto source = asset->tracksWithMediaType(av::kMediaTypeVideo).at(0);
  const std::int32_t scale = asset->duration().timescale;
  auto at = [&](double seconds) { return Time::makeWithSeconds(seconds, scale); };
  auto composition = av::MutableComposition::composition();
  auto piece = composition->addMutableTrackWithMediaType(av::kMediaTypeVideo);
  // The piece takes 0.5 s of the source from 1.1 s, which at 30 fps starts at frame 33.
  ASSERT_TRUE(piece->insertTimeRange({at(1.1), at(0.5)}, source, Time::zero()));

  struct Case {
    const char* name;
    std::shared_ptr<av::Asset> asset;
    double seconds;
    int index;
  };
  // 0.5 s into the 30 fps clip is frame 15.
  for (const Case& c : {Case{"poster", asset, 0, 0}, Case{"inside the clip", asset, 0.5, 15},
                        Case{"a piece from frame 33", composition, 0, 33}}) {
    SCOPED_TRACE(c.name);
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(c.asset);
    // A 320×180 clip fitted into 160×160 keeps its shape: 160×90.
    generator->setMaximumSize({160, 160});
    ns::Error error;
    auto picture =
        generator->copyCGImageAtTime(Time::makeWithSeconds(c.seconds, 600), nullptr, &error);
    ASSERT_TRUE(picture) << error.localizedDescription();
    EXPECT_EQ(picture->width(), 160);
    EXPECT_EQ(picture->height(), 90);
    EXPECT_EQ(pictureIndex(*picture), c.index);
  }
}

// How many frames a decoder of the clip's first video stream holds back to put them in order.
int reorderDepth(const std::filesystem::path& path) {
  // Returns -1 if the file cannot be opened, or if it has no video stream whose stream info can be
  // found. Otherwise it returns that stream's video_delay. The input is closed on every path after
  // a successful open.
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  int depth = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) depth = format->streams[index]->codecpar->video_delay;
  }
  avformat_close_input(&format);
  return depth;
}

// A phone's clip puts its frames out of order (B-frames): its poster is still its first frame,
// and decoding it costs that one key frame, not the key frames after it.
TEST(AssetImageGeneratorTest, APosterOfAClipWithBFramesDecodesItsFirstKeyFrameAlone) {
  auto path = omvi::testing::sandbox() / "phone.mp4";
  // Key frames every second: frames 0, 30, 60 and 90.
  edit::writeClip(path, {.width = 320,
                         .height = 180,
                         .fps = 30,
                         .seconds = 4,
                         .sound = edit::ClipOptions::Sound::Tone,
                         .h264 = true});
  // Without reordering, the single-packet check below would prove nothing, so the test stops here.
  ASSERT_GE(reorderDepth(path), 1) << "the clip has no B-frames";
  auto generator =
      av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::assetWithPath(path));
  generator->setMaximumSize({160, 160});
  // packetsDecoded is read before and after, so only packets sent while making this one picture
  // are counted.
  const std::uint64_t before = av::pipeline::packetsDecoded();
  ns::Error error;
  auto picture = generator->copyCGImageAtTime(Time::zero(), nullptr, &error);
  const std::uint64_t sent = av::pipeline::packetsDecoded() - before;
  ASSERT_TRUE(picture) << error.localizedDescription();
  EXPECT_EQ(picture->width(), 160);
  EXPECT_EQ(picture->height(), 90);
  EXPECT_EQ(pictureIndex(*picture), 0);
  EXPECT_EQ(sent, 1u) << "packets handed to the decoder";
}

TEST(AudioMixTest, VolumesStepAndRampLinearly) {
  av::AudioMixInputParameters parameters(7);
  // Before any volume is set, a track plays at 1.
  EXPECT_FLOAT_EQ(parameters.volumeAtTime(Time::make(3, 1)), 1.0f);
  parameters.setVolumeRamp(1.0f, 0.3f, {Time::zero(), Time::make(10, 1)});
  parameters.setVolume(0.5f, Time::make(20, 1));
  const std::pair<double, float> cases[] = {
      {0, 1.0f}, {5, 0.65f}, {10, 0.3f}, {15, 0.3f}, {25, 0.5f}};
  for (const auto& [t, v] : cases) {
    // The ramp from 1 to 0.3 over 0–10 s gives 1 + (0.3 − 1) × 5/10 = 0.65 at 5 s. After 10 s it
    // holds 0.3 until the step to 0.5 at 20 s.
    EXPECT_NEAR(parameters.volumeAtTime(Time::makeWithSeconds(t, 600)), v, 1e-5) << t;
  }
  av::MutableAudioMix mix;
  mix.setInputParameters({parameters});
  EXPECT_NE(mix.parametersForTrackID(7), nullptr);
  EXPECT_EQ(mix.parametersForTrackID(8), nullptr);
}

// PCM frames of a reader output: left channel as floats.
std::vector<float> readAll(const std::shared_ptr<av::AssetReaderOutput>& output) {
  // The samples are interleaved stereo, so even positions are the left channel. Dividing by 32768
  // maps 16-bit values into [−1, 1). The loop ends when the output returns no buffer.
  std::vector<float> left;
  while (auto sample = output->copyNextSampleBuffer()) {
    EXPECT_EQ(sample->channelCount(), 2);
    EXPECT_EQ(sample->sampleRate(), 44100);
    const auto& pcm = sample->audioSamples();
    for (std::size_t i = 0; i < pcm.size(); i += 2) left.push_back(pcm[i] / 32768.0f);
  }
  return left;
}

TEST(AssetReaderTest, MixedTracksAreSummedRampedAndClippedWithVanishedIDsIgnored) {
  auto path = omvi::testing::sandbox() / "bursts.m4a";
  edit::writeClip(path, {.seconds = 3,
                         .video = false,
                         .sound = edit::ClipOptions::Sound::Bursts,
                         .bursts = {0.5, 2.0}});
  auto asset = av::Asset::assetWithPath(path);
  auto source = asset->tracksWithMediaType(av::kMediaTypeAudio).at(0);
  auto composition = av::MutableComposition::composition();
  std::vector<std::shared_ptr<av::AssetTrack>> tracks;
  for (int i = 0; i < 3; ++i) {
    auto track = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio);
    ASSERT_TRUE(track->insertTimeRange({Time::zero(), Time::make(3, 1)}, source, Time::zero()));
    tracks.push_back(track);
  }
  // Only the third copy is ramped, from 1 down to 0 over the whole 3 s. The other two play at full
  // volume.
  av::AudioMixInputParameters ramp(tracks[2]->trackID());
  ramp.setVolumeRamp(1.0f, 0.0f, {Time::zero(), Time::make(3, 1)});
  av::MutableAudioMix mix;
  // No track has ID 999, so its parameters must be ignored rather than make reading fail.
  mix.setInputParameters({ramp, av::AudioMixInputParameters(999)});

  auto reader = av::AssetReader::assetReaderWithAsset(composition);
  const Json pcm{{av::kAVFormatIDKey, av::kAudioFormatLinearPCM}};
  auto output =
      av::AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(tracks, &pcm);
  output->setAudioMix(std::make_shared<av::MutableAudioMix>(mix));
  ASSERT_TRUE(reader->canAddOutput(output));
  reader->addOutput(output);
  ASSERT_TRUE(reader->startReading());
  auto left = readAll(output);
  EXPECT_EQ(reader->status(), av::AssetReaderStatus::Completed);
  ASSERT_NEAR(static_cast<double>(left.size()), 3 * 44100, 2);
  auto peak = [&](double from, double to) {
    float p = 0;
    for (auto i = std::size_t(from * 44100); i < std::size_t(to * 44100); ++i)
      p = std::max(p, std::abs(left[i]));
    return p;
  };
  // At 0.5 s: 0.5 + 0.5 + 0.5 × 5/6, clipped to full scale; at 2 s: 0.5 + 0.5 + 0.5 × 1/3.
  EXPECT_GT(peak(0.5, 0.75), 0.99f);
  EXPECT_NEAR(peak(2.0, 2.25), 1.0f, 0.02f);
  // Between the bursts, all three copies are silent.
  EXPECT_LT(peak(1.0, 1.9), 0.01f);
}

TEST(AssetReaderTest, ScaledPiecesKeepTheirFramesAndTheSoundItsLength) {
  auto path = omvi::testing::sandbox() / "clip.mp4";
  edit::writeClip(path, {.seconds = 2});
  auto asset = av::Asset::assetWithPath(path);
  auto video = asset->tracksWithMediaType(av::kMediaTypeVideo).at(0);
  auto audio = asset->tracksWithMediaType(av::kMediaTypeAudio).at(0);
  auto composition = av::MutableComposition::composition();
  auto v = composition->addMutableTrackWithMediaType(av::kMediaTypeVideo);
  auto a = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio);
  // This range starts at 0.5 s, which at 30 fps is frame 15, and lasts 1 s.
  const TimeRange second{Time::make(1, 2), Time::make(1, 1)};
  ASSERT_TRUE(v->insertTimeRange(second, video, Time::zero()));
  ASSERT_TRUE(a->insertTimeRange(second, audio, Time::zero()));
  // Stretching that one second to two doubles each frame's duration to 2/30 s without adding
  // frames.
  v->scaleTimeRange({Time::zero(), Time::make(1, 1)}, Time::make(2, 1));
  a->scaleTimeRange({Time::zero(), Time::make(1, 1)}, Time::make(2, 1));

  auto reader = av::AssetReader::assetReaderWithAsset(composition);
  auto frames = av::AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(v, nullptr);
  const Json pcm{{av::kAVFormatIDKey, av::kAudioFormatLinearPCM}};
  auto sound = av::AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(a, &pcm);
  reader->addOutput(frames);
  reader->addOutput(sound);
  ASSERT_TRUE(reader->startReading());
  int n = 0;
  while (auto sample = frames->copyNextSampleBuffer()) {
    ASSERT_EQ(sample->imageBuffer()->pixelFormatType(),
              av::PixelFormat::YCbCr420BiPlanarVideoRange);
    EXPECT_NEAR(sample->presentationTimeStamp().seconds(), n * 2.0 / 30, 1e-3);
    // The index blocks survive the conversion: frame 15 + n of the source.
    auto image = sample->imageBuffer()->newCGImage();
    // Same index blocks as pictureIndex, but sampled at row 10 and with no check for in-between
    // values.
    const int block = image->width() / edit::kIndexBits;
    int index = 0;
    for (int bit = 0; bit < edit::kIndexBits; ++bit) {
      if (image->pixelAt(bit * block + block / 2, 10).g > 170) index |= 1 << bit;
    }
    EXPECT_EQ(index, 15 + n);
    ++n;
  }
  EXPECT_EQ(n, 30);
  auto left = readAll(sound);
  EXPECT_NEAR(static_cast<double>(left.size()) / 44100, 2.0, 1e-3);
  double sum = 0;
  for (auto i = std::size_t(0.2 * 44100); i < std::size_t(1.8 * 44100); ++i)
    sum += left[i] * left[i];
  // A sine of peak 0.3 has RMS 0.3/√2. The sum skips the first and last 0.2 s.
  EXPECT_NEAR(std::sqrt(sum / (1.6 * 44100)), 0.3 / std::sqrt(2.0), 0.03);
}

// A composition at a lower rate than the source's shows at each of its times the source frame
// due then: every frame a different one, none repeated in place of the next.
TEST(AssetReaderTest, AVideoCompositionAtALowerRateShowsTheFrameDueAtEachTime) {
  auto path = omvi::testing::sandbox() / "indexed.mp4";
  edit::writeClip(path, {.fps = 30, .seconds = 4, .sound = edit::ClipOptions::Sound::None});
  auto asset = av::Asset::assetWithPath(path);
  auto tracks = asset->tracksWithMediaType(av::kMediaTypeVideo);
  auto composition = std::make_shared<av::VideoComposition>();
  composition->setRenderSize({160, 90});
  composition->setFrameDuration(Time::make(1, 12));
  // The reader is built on the asset itself, not a composition, and the video composition alone
  // sets rate and size.
  auto reader = av::AssetReader::assetReaderWithAsset(asset);
  auto output =
      av::AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
          tracks, nullptr);
  output->setVideoComposition(composition);
  reader->addOutput(output);
  ASSERT_TRUE(reader->startReading());
  int n = 0;
  while (auto sample = output->copyNextSampleBuffer()) {
    SCOPED_TRACE("frame " + std::to_string(n));
    auto image = sample->imageBuffer()->newCGImage();
    const int block = image->width() / edit::kIndexBits;
    int index = 0;
    for (int bit = 0; bit < edit::kIndexBits; ++bit) {
      if (image->pixelAt(bit * block + block / 2, 10).g > 170) index |= 1 << bit;
    }
    // Frame n at n/12 s: source frame 2.5 n, rounded down.
    EXPECT_EQ(index, n * 5 / 2);
    ++n;
  }
  // 4 s at a frame duration of 1/12 s gives 48 frames.
  EXPECT_EQ(n, 48);
}

TEST(AssetReaderTest, AVideoCompositionDrawsEveryFrameDurationThroughItsHandler) {
  auto path = omvi::testing::sandbox() / "turned.mp4";
  edit::writeClip(path, {.fps = 10,
                         .seconds = 0.5,
                         .transform = std::array<double, 4>{0, 1, -1, 0},
                         .sound = edit::ClipOptions::Sound::None});
  auto asset = av::Asset::assetWithPath(path);
  std::vector<double> times;
  auto composition =
      av::VideoComposition::videoCompositionWithAsset(asset, [&](av::VideoCompositionRequest& r) {
        times.push_back(r.compositionTime().seconds());
        EXPECT_EQ(r.sourceFrame()->width(), 90);
        EXPECT_EQ(r.sourceFrame()->height(), 160);
        r.finishWithComposedVideoFrame(r.sourceFrame());
      });
  // The render size derived from the asset is the turned picture, 90 wide and 160 high.
  EXPECT_EQ(composition->renderSize(), (cg::Size{90, 160}));
  auto reader = av::AssetReader::assetReaderWithAsset(asset);
  auto output =
      av::AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
          asset->tracksWithMediaType(av::kMediaTypeVideo), nullptr);
  output->setVideoComposition(composition);
  reader->addOutput(output);
  ASSERT_TRUE(reader->startReading());
  int n = 0;
  while (auto sample = output->copyNextSampleBuffer()) {
    EXPECT_EQ(sample->imageBuffer()->pixelFormatType(),
              av::PixelFormat::YCbCr420BiPlanarVideoRange);
    ++n;
  }
  // Fifteen calls over 0.5 s mean the derived frame duration is 1/30 s, so the last call falls at
  // 14/30.
  EXPECT_EQ(n, 15);
  ASSERT_EQ(times.size(), 15u);
  EXPECT_NEAR(times[14], 14.0 / 30, 1e-9);
}

}  // namespace
