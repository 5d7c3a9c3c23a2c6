// The audio plug-in in process, for what a page script cannot see: the missing recorder module
// with its tip, the session's category, encoder failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/uikit/Driver.h"
#include "plugins/audio/Mp3Encoder.h"
#include "plugins/audio/PGAudio.h"
#include "plugins/audio/Registration.h"
#include "runtime/kit/H5PUIToast.h"
#include "runtime/media/PGRecord.h"
#include "testing/PluginHarness.h"
#include "tests/plugins/audio/AudioPage.h"
#include "tests/support/TestSandbox.h"

using omvi::audio::Mp3Encoder;

namespace {

namespace fs = std::filesystem;
using omvi::testing::PluginHarness;
using namespace std::chrono_literals;

// Packs an operation name and its argument list into the two-element array that each
// RecorderExecMethod call in this file passes.
Json recorder(const char* op, Json args) { return Json::array({op, std::move(args)}); }

// PGRecord::registerClass is not called here, unlike the other plug-in tests, so recording must be
// refused with status 2, error code 1 and an on-screen tip.
TEST(PGAudioTest, WithoutTheRecorderModuleRecordingAnswersErrorOneAndShowsTheTip) {
  PluginHarness harness;
  plugins::audio::registerClasses();
  auto answer = harness.call("Audio", "RecorderExecMethod",
                             recorder("record", {"r", "cb", Json::object()}), "cb");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 2);
  EXPECT_EQ(answer->message()["code"], 1);
  EXPECT_EQ(answer->message()["message"],
            "record module is not added when packaging, please refer to "
            "https://omvi.example/doc/packaging#record");
  // The tip's wording differs from the message sent back to the page; each is checked in its own
  // form.
  EXPECT_TRUE(ui::Driver().findByText("This app does not include the record feature"));
  // Players work without it.
  auto created = harness.execSync("Audio", "AudioSyncExecMethod",
                                  Json::array({"CreatePlayer", {"p", Json::object()}}));
  // CreatePlayer answers synchronously with the literal null, showing players still work with only
  // the audio classes registered.
  EXPECT_EQ(created.syncText, "null");
}

// The category goes from the Ambient set here to PlayAndRecord while recording, and after the only
// recording stops it becomes Playback rather than returning to Ambient.
TEST(PGAudioTest, StoppingTheLastRecordingLeavesThePlaybackCategory) {
  PluginHarness harness;
  PGRecord::registerClass();
  plugins::audio::registerClasses();
  auto session = av::AudioSession::sharedInstance();
  // A player is created first so that setSessionCategory has the id "p" to act on.
  harness.execSync("Audio", "AudioSyncExecMethod",
                   Json::array({"CreatePlayer", {"p", Json::object()}}));
  harness.exec("Audio", "AudioExecMethod", Json::array({"setSessionCategory", {"p", "Ambient"}}));
  EXPECT_EQ(session->category(), av::kAudioSessionCategoryAmbient);
  harness.exec("Audio", "RecorderExecMethod", recorder("record", {"r", "cb", Json::object()}));
  EXPECT_EQ(session->category(), av::kAudioSessionCategoryPlayAndRecord);
  // A predicate that is never true makes pumpUntil run the full 500 ms, letting the recording run
  // before the stop.
  harness.pumpUntil([] { return false; }, 500ms);
  harness.exec("Audio", "RecorderExecMethod", recorder("stop", {"r"}));
  // The stop answers the record call's own callback "cb", with status 1 where the refused
  // recording above got 2.
  auto answer = harness.waitForAnswer("cb");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 1);
  EXPECT_EQ(session->category(), av::kAudioSessionCategoryPlayback);
  EXPECT_EQ(harness.plugin<PGAudio>("Audio")->recordingCount(), 0u);
}

// A record call's reply waits with its recording: the stop (or a new recording under the same
// id) answers it once, closing the recorders closes it quietly; a play of no player is refused
// at once. No reply is left behind unanswered.
TEST(PGAudioTest, EachRecordAndPlayIsAnsweredOnceOrClosedQuietly) {
  using Steps = void (*)(PluginHarness&);
  // Each case holds a name, a capture-free lambda stored as a plain function pointer, and the
  // answers expected per callback id; an id mapped to 0 must receive none.
  const struct {
    const char* name;
    Steps steps;
    std::map<std::string, std::size_t> answers;
  } cases[] = {
      {"WAV recorded and stopped",
       [](PluginHarness& h) {
         h.exec("Audio", "RecorderExecMethod", recorder("record", {"r", "a", Json::object()}));
         h.pumpUntil([] { return false; }, 300ms);
         h.exec("Audio", "RecorderExecMethod", recorder("stop", {"r"}));
       },
       {{"a", 1}}},
      {"AMR recorded and stopped",
       [](PluginHarness& h) {
         h.exec("Audio", "RecorderExecMethod",
                recorder("record", {"r", "a", Json{{"format", "amr"}}}));
         h.pumpUntil([] { return false; }, 300ms);
         h.exec("Audio", "RecorderExecMethod", recorder("stop", {"r"}));
       },
       {{"a", 1}}},
      {"a second recording under the same id",
       [](PluginHarness& h) {
         h.exec("Audio", "RecorderExecMethod", recorder("record", {"r", "a", Json::object()}));
         h.pumpUntil([] { return false; }, 300ms);
         // A second record under "r" while "a" is running answers "a" once; the later stop answers
         // "b", so each id gets exactly one.
         h.exec("Audio", "RecorderExecMethod", recorder("record", {"r", "b", Json::object()}));
         h.pumpUntil([] { return false; }, 300ms);
         h.exec("Audio", "RecorderExecMethod", recorder("stop", {"r"}));
       },
       {{"a", 1}, {"b", 1}}},
      {"recorders closed",
       [](PluginHarness& h) {
         h.exec("Audio", "RecorderExecMethod", recorder("record", {"r", "a", Json::object()}));
         h.pumpUntil([] { return false; }, 300ms);
         // Closing the recorders mid-recording must leave "a" with no answer at all, while
         // droppedCallbacks below must still be empty.
         h.plugin<PGAudio>("Audio")->closeRecorder();
       },
       {{"a", 0}}},
      {"play of no player",
       [](PluginHarness& h) {
         // No player "nobody" exists, so the play is refused at once with a single answer to "p".
         h.exec("Audio", "AudioExecMethod", Json::array({"play", {"nobody", "p"}}));
       },
       {{"p", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness per case keeps answers to reused ids such as "a" from carrying into the next
    // case; the classes are registered again each time.
    PluginHarness harness;
    PGRecord::registerClass();
    plugins::audio::registerClasses();
    c.steps(harness);
    for (const auto& [id, count] : c.answers) {
      // Only ids expecting answers are waited on, up to 5 s for count of them; ids expecting none
      // are checked after the pause below.
      if (count > 0) {
        EXPECT_TRUE(harness.waitForAnswer(id, 5s, count)) << id;
      }
    }
    // A further full second of pumping gives a late duplicate answer time to arrive before the
    // exact counts are compared.
    harness.pumpUntil([] { return false; }, 1s);
    for (const auto& [id, count] : c.answers) {
      EXPECT_EQ(harness.answers(id).size(), count) << id;
    }
    EXPECT_TRUE(harness.droppedCallbacks().empty());
  }
}

TEST(PGAudioTest, ClosingThePlugInFinishesAnMp3StillBeingEncoded) {
  PluginHarness harness;
  PGRecord::registerClass();
  plugins::audio::registerClasses();
  av::Microphone::shared()->useTone(440);
  harness.exec("Audio", "RecorderExecMethod",
               recorder("record", {"r", "cb", {{"format", "mp3"}, {"filename", "_doc/a.mp3"}}}));
  harness.pumpUntil([] { return false; }, 1s);
  // The recorder is closed while the MP3 is still being encoded, after one second of recording.
  harness.plugin<PGAudio>("Audio")->closeRecorder();
  const fs::path doc = omvi::testing::sandbox() / "apps" / "omviapp" / "doc";
  // Put in place whole once finished, with nothing of its work left beside it.
  ASSERT_TRUE(harness.pumpUntil([&] { return fs::exists(doc / "a.mp3"); }));
  EXPECT_GT(fs::file_size(doc / "a.mp3"), 1000u);
  // Exactly one entry in the folder: the MP3 itself, with no leftover file from the encoding
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(doc), fs::directory_iterator()), 1);
  // Closing finishes the file but sends nothing to "cb".
  EXPECT_TRUE(harness.answers("cb").empty());
}

TEST(PGAudioTest, ASeekBeforeThePlayerIsReadyDoesNothing) {
  PluginHarness harness;
  plugins::audio::registerClasses();
  const fs::path doc = omvi::testing::sandbox() / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  audio_page::writeToneWav(doc / "a.wav", 440, 0.5, 8000);
  harness.execSync("Audio", "AudioSyncExecMethod",
                   Json::array({"CreatePlayer", {"p", {{"src", "_doc/a.wav"}}}}));
  for (const char* event : {"canplay", "seeking", "seeked"}) {
    // Each event gets its own callback id, "p-" plus its name, so answers can be counted per
    // event.
    harness.exec("Audio", "AudioExecMethod",
                 Json::array({"addEventListener", {"p", event, std::string("p-") + event}}));
  }
  // The item reports on the main queue, which has not run yet.
  harness.exec("Audio", "AudioExecMethod", Json::array({"seekTo", {"p", 0.2}}));
  // drain runs the queued work; the seek sent before the player could play must not have raised
  // seeking.
  harness.drain();
  EXPECT_TRUE(harness.answers("p-seeking").empty());
  EXPECT_TRUE(harness.waitForAnswer("p-canplay"));
  // Once canplay has arrived, the same seek takes effect, raising exactly one seeking and a
  // seeked.
  harness.exec("Audio", "AudioExecMethod", Json::array({"seekTo", {"p", 0.2}}));
  EXPECT_TRUE(harness.waitForAnswer("p-seeked"));
  EXPECT_EQ(harness.answers("p-seeking").size(), 1u);
}

TEST(Mp3EncoderTest, AFileThatCannotBeOpenedStillRaisesTheFinishFlag) {
  auto job = std::make_shared<Mp3Encoder::Job>();
  const fs::path folder = omvi::testing::sandbox();
  // The input does not exist, yet the job's finish flag is still raised and waitUntilFinished
  // reports false.
  Mp3Encoder::encode(folder / "none.caf", folder / "none.mp3", 8000, 1, job);
  EXPECT_FALSE(job->waitUntilFinished());
  // An output in a folder that does not exist must not make the encoder create that folder.
  Mp3Encoder::encode(folder / "none.caf", folder / "missing" / "a.mp3", 8000, 1,
                     std::make_shared<Mp3Encoder::Job>());
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The MP3 file is a link to /dev/full: every write reaches a full device, but only its flush (or
// close) says so, as a nearly full disk does with buffered writes.
TEST(Mp3EncoderTest, AnMp3FileTheDiskRefusesFailsTheEncodingAndLeavesNoFile) {
  const fs::path folder = omvi::testing::sandbox();
  const fs::path caf = folder / "heard.caf";
  {
    std::ofstream out(caf, std::ios::binary);
    // A header of kCafHeaderBytes zero bytes precedes the samples.
    out << std::string(Mp3Encoder::kCafHeaderBytes, '\0');
    // A second of a square wave, mono 16-bit.
    for (int i = 0; i < 8000; ++i) {
      // The sign flips every 20 samples, a 40-sample period: 200 Hz at 8000 samples per second,
      // amplitude 8000.
      const std::int16_t sample = (i / 20) % 2 ? 8000 : -8000;
      out.write(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
  }
  const fs::path mp3 = folder / "full.mp3";
  fs::create_symlink("/dev/full", mp3);
  auto job = std::make_shared<Mp3Encoder::Job>();
  bool told = false;
  job->failed = [&told] { told = true; };
  // The recording has stopped: the encoder reads the whole file at once.
  {
    base::MutexLock lock(job->mutex);
    job->recording = false;
  }
  Mp3Encoder::encode(caf, mp3, 8000, 1, job);
  // The full device is reported at flush or close, and that failure makes waitUntilFinished return
  // false.
  EXPECT_FALSE(job->waitUntilFinished());
  EXPECT_FALSE(told) << "a stopped recording is answered by its stop";
  // symlink_status tests the link itself; plain exists would follow it to /dev/full, which is
  // always there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(mp3))) << "the failed MP3 is removed";
  // The source CAF is removed as well.
  EXPECT_FALSE(fs::exists(caf));
}

}  // namespace
