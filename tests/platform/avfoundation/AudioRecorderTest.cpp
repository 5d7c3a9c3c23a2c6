/*
 * Tests av::AudioRecorder, plus one av::PlayerItem check, against a simulated microphone and a
 * clock that only the main loop driver advances. Because recording time passes only through
 * advanceClock, the size of a written file follows exactly from sample rate, channel count and
 * elapsed time. The fixture sets the shared audio session and microphone before each test, since
 * other tests leave them changed. Two helpers read a file whole and decode little-endian header
 * fields.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioRecorder.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Reads four bytes at `at` as little-endian, looping from the most significant byte down and
// shifting each in. For example, bytes 10 27 00 00 give 0x2710 = 10000. The string must hold at
// least at + 4 bytes.
std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

class AudioRecorderTest : public ::testing::Test {
 protected:
  // The session and microphone are shared instances, and PlayerItemTest below switches them to
  // Record and silence, so each fixture test sets them back here.
  void SetUp() override {
    av::AudioSession::sharedInstance()->setCategory(av::kAudioSessionCategoryPlayAndRecord);
    av::Microphone::shared()->useTone(440, 0.5);
  }
  // Advancing the simulated clock is the only way recorded time passes.
  void pass(std::chrono::milliseconds time) { dispatch::MainLoopDriver::advanceClock(time); }
  fs::path path(const char* name) { return omvi::testing::sandbox() / name; }
};

// At 8000 Hz and 2 bytes per frame, 350 ms holds three whole tenths: 2400 frames, or 4800 bytes
// after the 44-byte header.
TEST_F(AudioRecorderTest, AWavIsValidWhileItGrowsAndCompleteWhenReleasedWithoutStop) {
  auto made = av::AudioRecorder::create(path("a.wav"), {{av::kAVSampleRateKey, 8000.0}});
  ASSERT_TRUE(made);
  auto recorder = made.value();
  ASSERT_TRUE(recorder->record());
  pass(350ms);
  const std::string growing = bytesOf(path("a.wav"));
  // Whole steps of a tenth of a second are in the file, and its header says so.
  EXPECT_EQ(growing.size(), 44u + 2 * 2400);
  // The WAV data size sits at offset 40. The RIFF size at offset 4 is that size plus 36.
  EXPECT_EQ(le32(growing, 40), 2 * 2400u);
  EXPECT_EQ(le32(growing, 4), 36 + 2 * 2400u);
  pass(150ms);
  // Destroying the recorder without stop still completes the file: after 500 ms in all, it holds
  // 4000 frames, or 8000 bytes.
  recorder.reset();
  const std::string done = bytesOf(path("a.wav"));
  EXPECT_EQ(done.size(), 44u + 2 * 4000);
  EXPECT_EQ(le32(done, 40), 2 * 4000u);
}

// At 16000 Hz in stereo, 100 ms are recorded, the paused second adds nothing, and 100 ms more are
// recorded. That is 3200 frames × 2 channels × 2 bytes after byte 4096.
TEST_F(AudioRecorderTest, ACafKeepsItsSamplesFromByte4096) {
  auto recorder = av::AudioRecorder::create(path("a.caf"), {{av::kAVSampleRateKey, 16000.0},
                                                            {av::kAVNumberOfChannelsKey, 2}})
                      .value();
  ASSERT_TRUE(recorder->record());
  pass(100ms);
  recorder->pause();
  pass(1s);
  EXPECT_TRUE(recorder->record());
  pass(100ms);
  recorder->stop();
  EXPECT_FALSE(recorder->isRecording());
  const std::string caf = bytesOf(path("a.caf"));
  EXPECT_EQ(caf.substr(0, 4), "caff");
  // The data chunk's type, size and edit count fill the 16 bytes before its samples.
  EXPECT_EQ(caf.substr(4096 - 16, 4), "data");
  EXPECT_EQ(caf.size(), 4096u + 2 * 2 * 3200);
}

TEST_F(AudioRecorderTest, SettingsItCannotRecordAndASessionThatDoesNotRecordAreRefused) {
  struct Case {
    const char* name;
    const char* file;
    Json settings;
  };
  const Case cases[] = {
      {"rate too high", "a.wav", {{av::kAVSampleRateKey, 96000}}},
      {"rate too low", "a.wav", {{av::kAVSampleRateKey, 4000}}},
      {"three channels", "a.wav", {{av::kAVNumberOfChannelsKey, 3}}},
      {"24-bit", "a.wav", {{av::kAVLinearPCMBitDepthKey, 24}}},
      {"AAC at 9 kHz",
       "a.aac",
       {{av::kAVFormatIDKey, av::kAudioFormatMPEG4AAC}, {av::kAVSampleRateKey, 9000}}},
      {"AAC into a WAV", "a.wav", {{av::kAVFormatIDKey, av::kAudioFormatMPEG4AAC}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = av::AudioRecorder::create(path(c.file), c.settings);
    // Each bad setting makes create itself fail, so the recorder is never made.
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().domain, "NSOSStatusErrorDomain");
  }
  // This changes the shared session for later tests; the fixture's SetUp restores it.
  av::AudioSession::sharedInstance()->setCategory(av::kAudioSessionCategoryPlayback);
  auto recorder = av::AudioRecorder::create(path("b.wav"), Json::object()).value();
  // Under a playback-only category, create succeeds but record refuses to start.
  EXPECT_FALSE(recorder->record());
}

TEST(PlayerItemTest, AnItemOfAnAssetHasTheAssetsDuration) {
  const fs::path file = omvi::testing::sandbox() / "a.wav";
  {
    av::AudioSession::sharedInstance()->setCategory(av::kAudioSessionCategoryRecord);
    av::Microphone::shared()->useSilence();
    auto recorder = av::AudioRecorder::create(file, {{av::kAVSampleRateKey, 8000.0}}).value();
    ASSERT_TRUE(recorder->record());
    dispatch::MainLoopDriver::advanceClock(1500ms);
    recorder->stop();
  }
  av::PlayerItem item(av::Asset::assetWithPath(file));
  EXPECT_EQ(item.asset()->path(), file);
  // 1.5 s of simulated time at 8000 Hz gives exactly 1.5 s, so an exact comparison is used.
  EXPECT_DOUBLE_EQ(item.duration().seconds(), 1.5);
  // An item that was never played keeps status Unknown.
  EXPECT_EQ(item.status(), av::PlayerItemStatus::Unknown);
}

}  // namespace
