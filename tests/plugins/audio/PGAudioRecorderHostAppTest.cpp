// Recording through hostapp: what the page is answered and what ffprobe and ffmpeg read in the
// files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/plugins/audio/AudioFixtures.h"
#include "tests/plugins/audio/AudioPage.h"

namespace {

using namespace audio_page;

std::vector<fs::path> recordings() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dataFolder(), ec)) {
    if (entry.path().filename().string().rfind("Recorder_", 0) == 0) out.push_back(entry.path());
  }
  return out;
}

fs::path fileOf(const Json& answer) {
  const std::string relative = answer.value("message", std::string());
  EXPECT_EQ(relative.rfind("_doc/", 0), 0u) << answer.dump();
  EXPECT_EQ(fs::path(relative).filename().string().rfind("Recorder_", 0), 0u) << answer.dump();
  return docFolder() / relative.substr(5);
}

TEST(PGAudioRecorderHostAppTest, EachFormatIsRecordedAsThePageAskedAndLastsAsLongAsTheRecording) {
  Script script;
  script.event({{"event", "microphone"}, {"tone", 440}, {"amplitude", 0.5}})
      .record("wav", "cb-wav", nullptr)
      .advance(1)
      .recorder("stop", Json::array({"wav"}))
      .wait("cb-wav")
      .record("mp3", "cb-mp3",
              {{"format", "MP3"},
               {"samplerate", "44100"},
               {"channels", "stereo"},
               {"filename", "_doc/声音/"}})
      .advance(2)
      .recorder("stop", Json::array({"mp3"}))
      .wait("cb-mp3")
      .record("aac", "cb-aac", {{"format", "aac"}, {"samplerate", 22050}, {"channels", "Stereo"}})
      .advance(1.5)
      .recorder("stop", Json::array({"aac"}))
      .wait("cb-aac")
      .record("amr", "cb-amr", {{"format", "amr"}, {"samplerate", 44100}})
      .advance(1.5)
      .recorder("stop", Json::array({"amr"}))
      .wait("cb-amr");
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  struct Case {
    const char* cb;
    const char* suffix;
    const char* codec;
    int rate;
    int channels;
    double seconds;
  };
  const Case cases[] = {
      {"cb-wav", ".wav", "pcm_s16le", 8000, 1, 1.0},
      {"cb-mp3", ".mp3", "mp3", 44100, 2, 2.0},
      // "Stereo" is not "stereo": mono.
      {"cb-aac", ".aac", "aac", 22050, 1, 1.5},
      {"cb-amr", ".amr", "amr_nb", 8000, 1, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cb);
    const Json answer = run.answer(c.cb);
    ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
    const fs::path file = fileOf(answer);
    EXPECT_EQ(file.extension(), c.suffix);
    const Json facts = probe(file);
    EXPECT_EQ(facts.value("codec", ""), c.codec) << facts.dump();
    EXPECT_EQ(facts.value("rate", 0), c.rate);
    EXPECT_EQ(facts.value("channels", 0), c.channels);
    const Pcm pcm = decode(file, 8000);
    EXPECT_NEAR(pcm.seconds(), c.seconds, 0.08);
    EXPECT_NEAR(frequency(pcm, 0.2, c.seconds - 0.2), 440, 5);
  }

  // The MP3 carries its VBR tag, and nothing recorded on the way is left.
  std::ifstream mp3(fileOf(run.answer("cb-mp3")), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(mp3)), {});
  EXPECT_NE(bytes.substr(0, 4096).find("Xing"), std::string::npos);
  EXPECT_EQ(recordings().size(), 4u);
  for (const auto& path : recordings()) {
    EXPECT_NE(path.extension(), ".caf") << path;
    EXPECT_EQ(path.string().find(".amr.wav"), std::string::npos) << path;
  }
}

TEST(PGAudioRecorderHostAppTest, AnMp3RecordingThatRunsFarAheadOfItsEncoderIsAnsweredWhole) {
  // The clock runs two minutes of stereo in one step, far quicker than LAME encodes them: the
  // stop still answers only once the whole recording is in the MP3 file.
  constexpr double kSeconds = 120;
  Script script;
  script.event({{"event", "microphone"}, {"tone", 440}, {"amplitude", 0.5}})
      .record("long", "cb-long", {{"format", "mp3"}, {"samplerate", 44100}, {"channels", "stereo"}})
      .advance(kSeconds)
      .recorder("stop", Json::array({"long"}))
      .wait("cb-long", 600);
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const fs::path file = fileOf(run.answer("cb-long"));
  const Pcm pcm = decode(file, 8000);
  EXPECT_NEAR(pcm.seconds(), kSeconds, 0.08);
  EXPECT_NEAR(frequency(pcm, kSeconds - 1.2, kSeconds - 0.2), 440, 5);
  EXPECT_FALSE(fs::exists(file.string() + ".caf"));
}

// The microphone hears speech from a WAV, a different speaker on each side, and the clock runs
// the whole recording in one step, far ahead of LAME. Whether the file is read as it is (the
// recording's own rate) or resampled (another rate), every stretch of it reaches the MP3, in
// order and nothing twice.
TEST(PGAudioRecorderHostAppTest, AnMp3OfAWavMicrophoneHoldsEveryStretchInOrder) {
  constexpr int kSeconds = 20;
  constexpr int kPieceSeconds = 2;
  constexpr int kCheckRate = 8000;
  struct Case {
    const char* name;
    int fileRate;
  };
  const Case cases[] = {{"the recording's own rate", 44100}, {"another rate", 48000}};
  // Both speakers mixed to mono, as the decoded MP3 is read back.
  std::vector<double> mixed = audio_fixtures::speech(kCheckRate, kSeconds * kCheckRate, 0);
  const std::vector<double> right = audio_fixtures::speech(kCheckRate, kSeconds * kCheckRate, 1);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = (mixed[i] + right[i]) / 2;
  const std::vector<int16_t> expected = audio_fixtures::toPcm16(mixed);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dataFolder());
    const fs::path heard = workFolder() / "speech.wav";
    // A second longer than the recording, so the file does not end inside it.
    const std::size_t frames = static_cast<std::size_t>((kSeconds + 1) * c.fileRate);
    audio_fixtures::writeFile(
        heard,
        audio_fixtures::riffFile(
            {{"fmt ", audio_fixtures::fmtBody(1, 2, static_cast<uint32_t>(c.fileRate), 16)},
             {"data", audio_fixtures::samplesBody({audio_fixtures::speech(c.fileRate, frames, 0),
                                                   audio_fixtures::speech(c.fileRate, frames, 1)},
                                                  1, 16)}}));
    Script script;
    script.event({{"event", "microphone"}, {"file", heard.string()}})
        .record("s", "cb", {{"format", "mp3"}, {"samplerate", 44100}, {"channels", "stereo"}})
        .advance(kSeconds)
        .recorder("stop", Json::array({"s"}))
        .wait("cb", 600);
    const auto run = play(script);
    ASSERT_EQ(run.status, 0) << run.errors;
    const Json answer = run.answer("cb");
    ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
    const Pcm mp3 = decode(fileOf(answer), kCheckRate);
    EXPECT_NEAR(mp3.seconds(), kSeconds, 0.08);
    std::vector<double> decoded(mp3.samples.begin(), mp3.samples.end());
    const std::vector<int16_t> got = audio_fixtures::toPcm16(decoded);
    // Piece by piece, so a stretch lost or repeated anywhere shows where it happened.
    const std::size_t piece = kPieceSeconds * kCheckRate;
    for (std::size_t at = 0; at + piece <= expected.size() && at + piece <= got.size();
         at += piece) {
      SCOPED_TRACE(at / kCheckRate);
      EXPECT_GT(
          audio_fixtures::spectralSimilarity(
              {expected.begin() + static_cast<long>(at),
               expected.begin() + static_cast<long>(at + piece)},
              {got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(at + piece)}),
          0.9);
    }
  }
}

TEST(PGAudioRecorderHostAppTest, RecordedSilenceDecodesToSilence) {
  Script script;
  script.record("a", "cb-mp3", {{"format", "mp3"}})
      .advance(0.5)
      .recorder("stop", Json::array({"a"}))
      .wait("cb-mp3")
      .record("b", "cb-wav", {{"samplerate", 16000}})
      .advance(0.5)
      .recorder("pause", Json::array({"b"}))
      .advance(1)
      .recorder("stop", Json::array({"b"}))
      .wait("cb-wav");
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  // The CAF header is not encoded as sound.
  const Pcm mp3 = decode(fileOf(run.answer("cb-mp3")), 8000);
  EXPECT_NEAR(mp3.seconds(), 0.5, 0.08);
  EXPECT_LT(peak(mp3), 0.002f);
  // A pause is not recorded.
  const Pcm wav = decode(fileOf(run.answer("cb-wav")), 16000);
  EXPECT_NEAR(wav.seconds(), 0.5, 0.01);
  EXPECT_EQ(peak(wav), 0.0f);
}

TEST(PGAudioRecorderHostAppTest, RefusalsAndBadRequestsAnswerTheirErrors) {
  struct Case {
    const char* name;
    Json profile;
    Json options;
    long code;
    const char* message;
  };
  const Case cases[] = {
      {"denied", {{"permissions", {{"microphone", "denied"}}}}, nullptr, 2, "unauthorized"},
      // The user is asked and refuses a second later: what was recorded goes.
      {"refused after the prompt",
       {{"permissions", {{"microphone", "notDetermined"}}}},
       nullptr,
       2,
       "unauthorized"},
      {"web resources are read only", Json(), {{"filename", "_www/rec/"}}, 1, "Parameter error"},
      {"a rate the recorder refuses", Json(), {{"samplerate", 96000}}, 1, "Parameter error"},
      {"AAC at a rate it has no table for",
       Json(),
       {{"format", "aac"}, {"samplerate", 9000}},
       1,
       "Parameter error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dataFolder());
    Script script;
    script.event({{"event", "microphone"}, {"tone", 300}})
        .record("r", "cb", c.options)
        .advance(2)
        .recorder("stop", Json::array({"r"}));
    const auto run = play(script, c.profile);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto all = run.answers("cb");
    ASSERT_EQ(all.size(), 1u) << run.errors;
    EXPECT_EQ(all[0].value("status", 0), 2);
    EXPECT_EQ(all[0]["message"].value("code", 0L), c.code);
    EXPECT_EQ(all[0]["message"].value("message", ""), c.message);
    EXPECT_TRUE(recordings().empty());
  }
}

TEST(PGAudioRecorderHostAppTest, AnAmrRecordingTooShortToConvertAnswersMinusFive) {
  Script script;
  script.record("r", "cb", {{"format", "amr"}})
      .advance(0.01)
      .recorder("stop", Json::array({"r"}))
      .wait("cb");
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("cb").value("status", 0), 2);
  EXPECT_EQ(run.answer("cb")["message"].value("code", 0L), -5);
  EXPECT_TRUE(recordings().empty()) << "no header-only file is left";
}

TEST(PGAudioRecorderHostAppTest, AnEmptyAacRecordingIsTheFailureItIs) {
  Script script;
  script.record("r", "cb", {{"format", "aac"}, {"samplerate", 16000}})
      .recorder("stop", Json::array({"r"}))
      .wait("cb");
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto all = run.answers("cb");
  ASSERT_EQ(all.size(), 1u);
  if (all[0].value("status", 0) == 1) {
    // When a frame made it, the file is one a decoder opens.
    EXPECT_EQ(probe(fileOf(all[0])).value("codec", ""), "aac");
  } else {
    EXPECT_EQ(all[0]["message"].value("code", 0L), -5);
    EXPECT_TRUE(recordings().empty());
  }
}

TEST(PGAudioRecorderHostAppTest, ARecordWithoutOptionsRecordsWithTheDefaults) {
  Script script;
  script.event({{"event", "microphone"}, {"tone", 400}})
      .recorder("record", Json::array({"r", "cb"}))
      .advance(1)
      .recorder("stop", Json::array({"r"}))
      .wait("cb");
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto all = run.answers("cb");
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].value("status", 0), 1) << all[0].dump();
  const fs::path file = fileOf(all[0]);
  EXPECT_EQ(file.extension(), ".wav");
  const Json facts = probe(file);
  EXPECT_EQ(facts.value("rate", 0), 8000) << facts.dump();
  EXPECT_EQ(facts.value("channels", 0), 1);
  const Pcm pcm = decode(file, 8000);
  EXPECT_NEAR(pcm.seconds(), 1.0, 0.01);
  EXPECT_GT(peak(pcm), 0.1f);
}

TEST(PGAudioRecorderHostAppTest, AnsweredPromptRecordsAndASecondRecordUnderAnIdEndsTheFirst) {
  Script script;
  script.event({{"event", "microphone"}, {"tone", 500}})
      .record("r", "first", nullptr)
      .advance(0.5)
      .event({{"event", "permission"}, {"microphone", "authorized"}})
      .advance(0.5)
      .record("r", "second", {{"format", "aac"}, {"samplerate", 16000}})
      .wait("first")
      .advance(1)
      .recorder("stop", Json::array({"r"}))
      .wait("second");
  const auto run = play(script, {{"permissions", {{"microphone", "notDetermined"}}}});
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.answer("first").value("status", 0), 1) << run.answer("first").dump();
  // Silent until the user allowed it, then the tone.
  const Pcm first = decode(fileOf(run.answer("first")), 8000);
  EXPECT_NEAR(first.seconds(), 1.0, 0.01);
  const auto spans = soundSpans(first);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_NEAR(spans[0].first, 0.5, 0.02);
  ASSERT_EQ(run.answer("second").value("status", 0), 1);
  EXPECT_EQ(probe(fileOf(run.answer("second"))).value("codec", ""), "aac");
}

TEST(PGAudioRecorderHostAppTest, AMicrophoneFileItCannotHearIsToldRatherThanHeardAsSilence) {
  const fs::path missing = workFolder() / "no-such.wav";
  const fs::path text = workFolder() / "notes.wav";
  std::ofstream(text) << "these are words, not sound";
  Script script;
  script.event({{"event", "microphone"}, {"file", missing.string()}})
      .event({{"event", "microphone"}, {"file", text.string()}});
  const auto run = play(script);
  EXPECT_EQ(run.status, 1) << run.errors;
  const auto failed = run.with("line");
  ASSERT_EQ(failed.size(), 2u) << run.output();
  EXPECT_EQ(failed[0]["error"],
            "the microphone cannot hear \"" + missing.string() + "\": there is no such file");
  EXPECT_NE(failed[1]["error"].get<std::string>().find("the microphone cannot hear \"" +
                                                       text.string() + "\": it is not audio"),
            std::string::npos)
      << failed[1].dump();

  // In the device profile it stops the run before any page does anything.
  const auto refused = play(Script(), Json{{"microphone", missing.string()}});
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(refused.errors.find("the microphone cannot hear"), std::string::npos) << refused.errors;
}

// A write the file system refuses, while recording: every format ends at once with -5 (no stop
// needed) and leaves no file of the recording behind. `shellPrefix` limits hostapp's files, or
// the recordings' folder is a small full file system.
void expectRefusedWritesEndEachFormat(const std::string& shellPrefix, const fs::path& folder) {
  struct Case {
    const char* format;
  };
  for (const Case& c : {Case{"wav"}, Case{"mp3"}, Case{"aac"}, Case{"amr"}}) {
    SCOPED_TRACE(c.format);
    Script script;
    const std::string cb = std::string("cb-") + c.format;
    script.event({{"event", "microphone"}, {"tone", 440}, {"amplitude", 0.5}})
        .record(c.format, cb, {{"format", c.format}, {"filename", "_doc/rec/"}})
        .advance(30)
        .wait(cb)
        // The recording is over: its stop answers nothing more.
        .recorder("stop", Json::array({c.format}));
    const auto run =
        script.play({.data = dataFolder(), .work = workFolder(), .shellPrefix = shellPrefix});
    // Each format is checked whatever became of the one before.
    EXPECT_EQ(run.status, 0) << run.errors;
    const auto answers = run.answers(cb);
    EXPECT_EQ(answers.size(), 1u) << run.output();
    if (!answers.empty()) {
      EXPECT_EQ(answers[0]["status"], 2) << answers[0].dump();
      EXPECT_EQ(answers[0]["message"], (Json{{"code", -5}, {"message", "Failed to write file"}}))
          << answers[0].dump();
    }
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << "left behind: " << Json(left).dump();
  }
}

// hostapp killed while it records (started by exec, the script fed through a pipe it still waits
// on): nothing stands under the names the page asked for, not even a part, and the next start
// removes what the recordings were writing.
TEST(PGAudioRecorderHostAppTest, ARecordingKilledBeforeItsStopLeavesNoFileAndTheNextStartNoWork) {
  const fs::path folder = docFolder() / "rec";
  const fs::path work = dataFolder() / "tmp" / "QNWork";
  const std::vector<std::string> formats = {"wav", "aac", "mp3", "amr"};
  Script script;
  script.event({{"event", "microphone"}, {"tone", 440}, {"amplitude", 0.5}});
  for (const std::string& format : formats) {
    script.record(format, "cb-" + format,
                  {{"format", format}, {"filename", "_doc/rec/" + format + "." + format}});
  }
  // Long enough for the MP3 encoder to have written a part of its own.
  script.advance(3).execSync("Storage", "getItem", Json::array({"recorded"}));
  bool killed = false;
  const auto run =
      omvi::testing::playInPhases(script, {.data = dataFolder(), .work = workFolder()},
                                  [&](const Json& line, omvi::testing::ScriptPhases& phases) {
                                    if (line.contains("sync") && !killed)
                                      killed = ::kill(phases.pid(), SIGKILL) == 0;
                                  });
  ASSERT_TRUE(killed) << run.output() << run.errors;
  std::uintmax_t recorded = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(work, ec)) {
    if (entry.is_regular_file(ec)) recorded += entry.file_size(ec);
  }
  EXPECT_GT(recorded, 8000u) << "the recordings were under way when the process was killed";
  auto entries = [](const fs::path& in) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(in, error)) {
      names.push_back(fs::relative(entry.path(), in, error).string());
    }
    return names;
  };
  EXPECT_EQ(entries(folder), std::vector<std::string>{}) << "nothing under the page's names";

  const auto next = Script().play({.data = dataFolder(), .work = workFolder()});
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(entries(folder), std::vector<std::string>{});
  EXPECT_EQ(entries(work), std::vector<std::string>{}) << "no work left after the next start";
}

TEST(PGAudioRecorderHostAppTest, AFileSizeLimitEndsARecordingOfEachFormatWithMinusFive) {
  // 32 KB or so (the shell's blocks): a few seconds of each format.
  fs::create_directories(docFolder() / "rec");
  expectRefusedWritesEndEachFormat("trap '' XFSZ; ulimit -f 64; ", docFolder() / "rec");
}

// A small tmpfs over the recordings' folder, for as long as the test runs; nothing where the
// test may not mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=96k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

TEST(PGAudioRecorderHostAppTest, AFullFileSystemEndsARecordingOfEachFormatWithMinusFive) {
  SmallFileSystem full(docFolder() / "rec");
  if (!full.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (" << full.why()
                 << "); the file size limit test covers the refused writes";
  }
  expectRefusedWritesEndEachFormat("", docFolder() / "rec");
}

}  // namespace
