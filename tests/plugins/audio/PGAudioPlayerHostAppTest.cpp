// Playback through hostapp: the events pages hear, and what the speaker played, read from the
// WAV it writes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/audio/VoiceConverter.h"
#include "tests/plugins/audio/AudioPage.h"

namespace {

using namespace audio_page;

// The WAV file that hostapp writes what it plays into, once withSpeaker's first line has named it.
fs::path speaker() { return workFolder() / "speaker.wav"; }

// The "audioOutput" event must come first, so every sound the script plays reaches speaker().
// Tests that decode the speaker start from this script.
Script withSpeaker() {
  Script script;
  script.event({{"event", "audioOutput"}, {"file", speaker().string()}});
  return script;
}

// Collects, in output order, the event names of callbacks named "<id>-<event>". Matching on id
// plus "-" keeps "a" from also taking the callbacks of an id such as "ab".
std::vector<std::string> delivered(const omvi::testing::HostRun& run, const std::string& id) {
  std::vector<std::string> events;
  for (const auto& line : run.lines) {
    const std::string cb = line.value("callback", "");
    if (cb.rfind(id + "-", 0) == 0) events.push_back(cb.substr(id.size() + 1));
  }
  return events;
}

TEST(PGAudioPlayerHostAppTest, ATonePlaysForItsDurationAtItsFrequency) {
  writeToneWav(docFolder() / "tone.wav", 1000, 2.0);
  Script script = withSpeaker();
  // Play starts at 0.5 s and the 2 s tone ends at 2.5 s. The clock stops at 3.0 s (0.5 + 2.5), the
  // length the speaker file is checked against.
  script.open("p", {{"src", "_doc/tone.wav"}}, {"canplay", "play", "ended"})
      .advance(0.5)
      .player("play", Json::array({"p", "cb-play"}))
      .advance(2.5)
      .sync("getDuration", Json::array({"p"}))
      .sync("getPaused", Json::array({"p"}));
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(delivered(run, "p"), (std::vector<std::string>{"canplay", "play", "ended"}));
  EXPECT_EQ(run.answer("cb-play")["message"], 0);
  EXPECT_EQ(run.answer("p-ended")["message"], R"({"status":1,"message":0,"keepCallback":false})");
  // "null" answers the CreatePlayer inside open(); then come the duration and, after "ended",
  // paused.
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"null", "2.0", "true"}));

  const Json facts = probe(speaker());
  EXPECT_EQ(facts.value("rate", 0), 48000);
  EXPECT_EQ(facts.value("channels", 0), 2);
  EXPECT_NEAR(facts.value("duration", 0.0), 3.0, 0.001);
  const Pcm pcm = decode(speaker());
  const auto spans = soundSpans(pcm);
  ASSERT_EQ(spans.size(), 1u);
  // The 0.011 tolerance is just over one 10 ms window of soundSpans.
  EXPECT_NEAR(spans[0].first, 0.5, 0.011);
  EXPECT_NEAR(spans[0].second, 2.5, 0.011);
  // Measuring from 0.6 to 2.4 keeps 0.1 s away from each edge of the sound, so partial cycles at
  // the start and stop don't skew the crossing count.
  EXPECT_NEAR(frequency(pcm, 0.6, 2.4), 1000, 3);
}

TEST(PGAudioPlayerHostAppTest, APlayWithoutACallbackPlaysAndHugeNumbersStayInRange) {
  writeToneWav(docFolder() / "tone.wav", 600, 2.0);
  Script script = withSpeaker();
  script.open("p", {{"src", "_doc/tone.wav"}}, {"play", "seeking", "seeked", "ended"})
      .advance(0.5)
      .player("play", Json::array({"p"}))
      .advance(0.5)
      // Far past the end: the sound ends instead of starting over.
      .player("seekTo", Json::array({"p", 1e300}))
      .advance(0.5)
      .player("setStyles", Json::array({"p", {{"startTime", 1e300}}}))
      .sync("getStyles", Json::array({"p", "startTime"}))
      .player("setStyles", Json::array({"p", {{"startTime", -1e300}}}))
      .sync("getStyles", Json::array({"p", "startTime"}));
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto events = delivered(run, "p");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "play");
  EXPECT_NE(std::find(events.begin(), events.end(), "ended"), events.end());
  const auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 3u);
  // answers[0] is CreatePlayer's null; [1] and [2] are startTime after the huge positive and
  // negative values.
  EXPECT_GT(std::stod(answers[1]), 1e11) << "kept large, never wrapped to a negative time";
  EXPECT_LT(std::stod(answers[2]), -1e11);
  const auto spans = soundSpans(decode(speaker()));
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_NEAR(spans[0].first, 0.5, 0.011);
  // The seek at 1.0 s lands past the end, so the sound stops there. The tolerance is wider than
  // one window to allow for the seek's handling.
  EXPECT_NEAR(spans[0].second, 1.0, 0.03);
}

TEST(PGAudioPlayerHostAppTest, PauseResumeSeekAndStopMoveThroughTheSound) {
  writeToneWav(docFolder() / "tone.wav", 700, 2.0);
  Script script = withSpeaker();
  script
      .open("p", {{"src", "_doc/tone.wav"}},
            {"play", "pause", "seeking", "seeked", "stop", "ended", "waiting"})
      .advance(0.5)
      .player("play", Json::array({"p", "cb-play"}))
      .advance(0.5)
      .player("pause", Json::array({"p"}))
      .sync("getPosition", Json::array({"p"}))
      .advance(1)
      .player("resume", Json::array({"p"}))
      .advance(0.5)
      .player("seekTo", Json::array({"p", "1.8"}))
      .advance(1)
      .player("play", Json::array({"p", "cb-play2"}))
      .advance(0.3)
      .player("stop", Json::array({"p"}))
      .sync("getPosition", Json::array({"p"}))
      .advance(0.5);
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Timeline: play at 0.5, pause at 1.0, resume at 2.0, seek at 2.5 from position 1.0 to 1.8. That
  // leaves 0.2 s, so it ends at 2.7. Play again at 3.5 starts over, and stop comes at 3.8. Resume
  // reports "play".
  EXPECT_EQ(delivered(run, "p"), (std::vector<std::string>{"play", "pause", "play", "seeking",
                                                           "seeked", "ended", "play", "stop"}));
  // "0.5" is the position at the pause, since it played from 0.5 to 1.0. "0.0" is the position
  // after stop.
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"null", "0.5", "0.0"}));
  const auto spans = soundSpans(decode(speaker()));
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_NEAR(spans[0].first, 0.5, 0.011);
  EXPECT_NEAR(spans[0].second, 1.0, 0.011);
  // Resumed at 2.0, sought to 1.8 at 2.5: 0.2 s more.
  EXPECT_NEAR(spans[1].first, 2.0, 0.011);
  // The seek happens inside this span without a 40 ms gap, so soundSpans keeps it as one span
  // ending 0.2 s after 2.5.
  EXPECT_NEAR(spans[1].second, 2.7, 0.03);
  // Played again from the start until stop.
  EXPECT_NEAR(spans[2].first, 3.5, 0.011);
  EXPECT_NEAR(spans[2].second, 3.8, 0.011);
}

TEST(PGAudioPlayerHostAppTest, RateLoopAndVolumeChangeWhatIsHeard) {
  writeToneWav(docFolder() / "long.wav", 1000, 2.0);
  writeToneWav(docFolder() / "short.wav", 500, 0.5);
  // `seconds` is how long the clock runs, `heard` the expected seconds of sound, and a `hertz` of
  // 0 skips the pitch check.
  struct Case {
    const char* name;
    Json options;
    double seconds;
    double heard;
    double hertz;
    // Where the pitch is measured.
    double from, to;
  };
  // Loop: the 0.5 s file restarts at 0, 0.5, 1.0 and 1.5, so all 1.6 s are heard. That gives three
  // play/ended pairs and a fourth play.
  const Case cases[] = {
      // 0.1 s at rate 1 before the rate is applied, then twice as fast at the same pitch.
      {"rate 2", {{"src", "_doc/long.wav"}, {"playbackRate", 2}}, 2.0, 1.05, 1000, 0.2, 0.9},
      {"loop", {{"src", "_doc/short.wav"}, {"loop", true}}, 1.6, 1.6, 500, 0.05, 0.45},
      {"muted", {{"src", "_doc/long.wav"}, {"volume", 0}}, 1.0, 0.0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so each case reads only what its own run wrote.
    fs::remove(speaker());
    Script script = withSpeaker();
    script.create("p", c.options)
        .listen("p", {"play", "ended"})
        .player("play", Json::array({"p", "cb"}))
        .advance(c.seconds)
        .sync("getVolume", Json::array({"p"}))
        .sync("getStyles", Json::array({"p", "volume"}));
    const auto run = play(script);
    ASSERT_EQ(run.status, 0) << run.errors;
    const Pcm pcm = decode(speaker());
    // 0.04 s is four 10 ms windows.
    EXPECT_NEAR(soundSeconds(pcm), c.heard, 0.04);
    if (c.hertz > 0) {
      // The pitch may be off by 2%, e.g. 20 Hz at 1000 Hz.
      EXPECT_NEAR(frequency(pcm, c.from, c.to), c.hertz, 0.02 * c.hertz);
    }
    if (std::string(c.name) == "loop") {
      EXPECT_EQ(delivered(run, "p"), (std::vector<std::string>{"play", "ended", "play", "ended",
                                                               "play", "ended", "play"}));
    }
    if (std::string(c.name) == "muted") {
      // CreatePlayer's null, then volume 0 from both getVolume and getStyles.
      EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"null", "0.0", "0.0"}));
    }
  }
}

TEST(PGAudioPlayerHostAppTest, AnAmrSourceInCapitalsPlaysThroughATemporaryWav) {
  fs::create_directories(docFolder());
  writeToneWav(workFolder() / "voice.wav", 400, 1.0, 8000);
  // The converted file gets an upper-case ".AMR" suffix, so the player must recognise it whatever
  // the case.
  ASSERT_TRUE(VoiceConverter::wavToAmr((workFolder() / "voice.wav").string(),
                                       (docFolder() / "voice.AMR").string()));
  Script script = withSpeaker();
  script.open("p", {{"src", "_doc/voice.AMR"}, {"autoplay", true}}, {"canplay", "play", "error"})
      .advance(1.5);
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(delivered(run, "p"), (std::vector<std::string>{"canplay", "play"}));
  const Pcm pcm = decode(speaker());
  EXPECT_NEAR(soundSeconds(pcm), 1.0, 0.06);
  EXPECT_NEAR(frequency(pcm, 0.2, 0.8), 400, 10);
  bool kept = false;
  for (const auto& entry : fs::recursive_directory_iterator(dataFolder())) {
    kept |= entry.path().filename() == "voice.wav";
  }
  EXPECT_TRUE(kept);
}

// Each failing source answers both its play callback and its "error" listener with the same code.
// An id that was never created answers -99.
TEST(PGAudioPlayerHostAppTest, SourcesThatCannotPlayAnswerTheirCodes) {
  fs::create_directories(docFolder());
  // Text under a .wav name: the file opens but can't be decoded.
  std::ofstream(docFolder() / "notes.wav") << "not a sound";
  Script script;
  script.create("missing", {{"src", "_doc/none.mp3"}})
      .listen("missing", {"error"})
      .player("play", Json::array({"missing", "cb-missing"}))
      .create("text", {{"src", "_doc/notes.wav"}})
      .listen("text", {"error"})
      .player("play", Json::array({"text", "cb-text"}))
      .wait("cb-text")
      .create("refused", {{"src", "http://127.0.0.1:9/a.wav"}})
      .listen("refused", {"error"})
      .player("play", Json::array({"refused", "cb-refused"}))
      .wait("cb-refused")
      .player("play", Json::array({"nobody", "cb-nobody"}));
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  struct Case {
    const char* cb;
    long code;
  };
  for (const Case& c : {Case{"cb-missing", -4}, Case{"missing-error", -4}, Case{"cb-text", -3},
                        Case{"text-error", -3}, Case{"cb-refused", -6}, Case{"refused-error", -6},
                        Case{"cb-nobody", -99}}) {
    SCOPED_TRACE(c.cb);
    const Json answer = run.answer(c.cb);
    EXPECT_EQ(answer["message"].value("code", 0L), c.code) << answer.dump();
    EXPECT_FALSE(answer["message"].value("message", "").empty());
  }
  // The play to an unknown id fails with status 2, and an "error" listener keeps its callback for
  // later errors.
  EXPECT_EQ(run.answer("cb-nobody").value("status", 0), 2);
  EXPECT_EQ(run.answer("missing-error").value("keepCallback", false), true);
  // A file that is no sound is a read that cannot be decoded, not a failed write.
  EXPECT_EQ(run.answer("cb-text")["message"], (Json{{"code", -3}, {"message", "Not supported"}}));
  EXPECT_EQ(run.answer("cb-missing")["message"],
            (Json{{"code", -4}, {"message", "File not found"}}));
}

// A source outside the sandbox, named or reached by a link, is refused at its open with the one
// refusal text, to the play and to the "error" listener alike.
TEST(PGAudioPlayerHostAppTest, ASourceOutsideTheSandboxIsRefusedWithThePathText) {
  fs::create_directories(docFolder());
  const fs::path canary = workFolder() / "canary.wav";
  writeToneWav(canary, 500, 0.5);
  // The link lies inside _doc/ but points at a file outside the data folder.
  fs::create_symlink(canary, docFolder() / "out.wav");
  Script script;
  script.create("link", {{"src", "_doc/out.wav"}})
      .listen("link", {"error"})
      .player("play", Json::array({"link", "cb-link"}))
      .create("named", {{"src", canary.string()}})
      .player("play", Json::array({"named", "cb-named"}));
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json refused = {{"code", -4},
                        {"message", "File not found: the path is outside the app's sandbox"}};
  // Each is answered exactly once. "named" has no listener, so only its play answers.
  for (const char* cb : {"cb-link", "link-error", "cb-named"}) {
    SCOPED_TRACE(cb);
    const auto answers = run.answers(cb);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["message"], refused);
  }
  EXPECT_EQ(run.answer("cb-link").value("status", 0), 2);
}

// An AMR file that cannot be converted answers the play waiting for it, once.
TEST(PGAudioPlayerHostAppTest, AnAmrSourceThatCannotBeConvertedAnswersThePlay) {
  fs::create_directories(docFolder());
  // One file is an AMR header with no frames, the other is not AMR at all; both must fail as "Not
  // supported".
  std::ofstream(docFolder() / "broken.amr") << "#!AMR\n";
  std::ofstream(docFolder() / "text.amr") << "not an amr file at all";
  Script script;
  script.create("broken", {{"src", "_doc/broken.amr"}})
      .player("play", Json::array({"broken", "cb-broken"}))
      .create("text", {{"src", "_doc/text.amr"}})
      .listen("text", {"error"})
      .player("play", Json::array({"text", "cb-text"}))
      .wait("cb-broken")
      .wait("cb-text")
      .advance(1)
      // Once known, a later play is answered at once.
      .player("play", Json::array({"text", "cb-again"}));
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json notDecoded = {{"code", -3}, {"message", "Not supported"}};
  // Exactly once each: "cb-again" comes after the failure is known and is answered at once, not
  // again later.
  for (const char* cb : {"cb-broken", "cb-text", "text-error", "cb-again"}) {
    SCOPED_TRACE(cb);
    const auto answers = run.answers(cb);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["message"], notDecoded);
  }
  // A play callback is answered for the last time, unlike an "error" listener.
  EXPECT_EQ(run.answer("cb-broken").value("keepCallback", true), false);
}

// A loopback web server: the file whole, or its first bytes and then nothing more until the
// test ends.
class SoundServer {
 public:
  // stallAfter is a byte offset. The default npos means the whole body is sent.
  explicit SoundServer(std::string body, std::size_t stallAfter = std::string::npos)
      : body_(std::move(body)), stallAfter_(stallAfter) {
    server_.Get("/sound.wav", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          body_.size(), "audio/wav",
          [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Once the stall point is reached, the provider blocks until the destructor sets
            // stopping_, then returns false to end the response. Until then the client gets no
            // more bytes and no close.
            if (offset >= stallAfter_) {
              std::unique_lock lock(mutex_);
              cv_.wait(lock, [this] { return stopping_; });
              return false;
            }
            // Chunks are at most 16 KB and never cross stallAfter_. With 66194, and requests of at
            // least 16384 bytes, that gives four 16384-byte chunks and then 658 bytes, which reach
            // the stall point exactly.
            const std::size_t n = std::min({length, std::size_t{16384}, stallAfter_ - offset});
            sink.write(body_.data() + offset, n);
            return true;
          });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from the bind on; early connections wait in its backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stopping_ is set under the lock and waiters are woken before stop() and join(). Otherwise a
  // provider stuck at the stall would keep its handler busy and join() would not return.
  ~SoundServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/sound.wav"; }

 private:
  httplib::Server server_;
  std::string body_;
  std::size_t stallAfter_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Guarded by mutex_; it only ever turns true, in the destructor.
  bool stopping_ = false;
  int port_ = 0;
  std::thread thread_;
};

// A mono 16-bit WAV at 22050 Hz: 44100 bytes per second after writeToneWav's 44-byte header.
std::string toneBytes(double seconds) {
  const fs::path path = workFolder() / "web.wav";
  writeToneWav(path, 800, seconds, 22050);
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The tone is 1 s long and the clock runs 1.5 s after the play event, so all of it should be
// heard.
TEST(PGAudioPlayerHostAppTest, AWebSourceWithAutoplayIsReadyThenPlays) {
  SoundServer server(toneBytes(1.0));
  Script script = withSpeaker();
  script.open("p", {{"src", server.url()}, {"autoplay", true}}, {"canplay", "play"})
      .wait("p-play")
      .advance(1.5);
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(delivered(run, "p"), (std::vector<std::string>{"canplay", "play"}));
  EXPECT_NEAR(soundSeconds(decode(speaker())), 1.0, 0.04);
}

TEST(PGAudioPlayerHostAppTest, AStallingServerLeavesThePlayerWaiting) {
  const std::string body = toneBytes(4.0);
  // The header and about a second and a half of sound.
  SoundServer server(body, 44 + 22050 * 2 * 3 / 2);
  Script script = withSpeaker();
  script.open("p", {{"src", server.url()}, {"autoplay", true}}, {"canplay", "play", "waiting"})
      .wait("p-play")
      .advance(3)
      .wait("p-waiting")
      .sync("getPaused", Json::array({"p"}));
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(delivered(run, "p"), (std::vector<std::string>{"canplay", "play", "waiting"}));
  const double heard = soundSeconds(decode(speaker()));
  // The limits around 1.5 s allow for what the player does with the last bytes it holds before it
  // waits.
  EXPECT_GT(heard, 1.2);
  EXPECT_LT(heard, 1.6);
}

TEST(PGAudioPlayerHostAppTest, InterruptionsAndALostRoutePauseEveryPlayer) {
  writeToneWav(docFolder() / "a.wav", 300, 5.0);
  Script script = withSpeaker();
  for (const char* id : {"a", "b"}) {
    // Both players use the same file. Their sound overlaps, so each interval shows as one span.
    script.open(id, {{"src", "_doc/a.wav"}, {"autoplay", true}}, {"play", "pause"});
  }
  // An interruption's end and a new device don't resume anything, but a lost device pauses again.
  // Sound is heard 0 to 0.5 and 1.0 to 1.5, two spans of 0.5 s.
  script.advance(0.5)
      .event({{"event", "audioInterruption"}, {"type", "began"}})
      .event({{"event", "audioInterruption"}, {"type", "ended"}})
      .advance(0.5)
      .player("resume", Json::array({"a"}))
      .player("resume", Json::array({"b"}))
      .event({{"event", "audioRouteChange"}, {"reason", "newDeviceAvailable"}})
      .advance(0.5)
      .event({{"event", "audioRouteChange"}, {"reason", "oldDeviceUnavailable"}})
      .advance(0.5);
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* id : {"a", "b"}) {
    SCOPED_TRACE(id);
    // Only the resume and the two pausing events report, so each player gets exactly play, pause,
    // play, pause.
    EXPECT_EQ(delivered(run, id), (std::vector<std::string>{"play", "pause", "play", "pause"}));
  }
  const auto spans = soundSpans(decode(speaker()));
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].second - spans[0].first, 0.5, 0.02);
  EXPECT_NEAR(spans[1].second - spans[1].first, 0.5, 0.02);
}

}  // namespace
