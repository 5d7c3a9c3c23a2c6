// hostapp opens the media libraries where a page first needs them: a page that has only started
// has none mapped; recording MP3 brings LAME, compressing a video brings FFmpeg, and both work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "testing/ExportClip.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

// The libraries of /proc/<pid>/maps, by file name.
std::vector<std::string> mappedLibraries(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
      out.push_back(line.substr(slash + 1));
  }
  return out;
}

bool hasLibrary(const std::vector<std::string>& libraries, const std::string& prefix) {
  for (const auto& name : libraries) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

const char* const kMediaLibraries[] = {"libavcodec.so",  "libavformat.so",     "libavutil.so",
                                       "libavfilter.so", "libswscale.so",      "libswresample.so",
                                       "libmp3lame.so",  "libpocketsphinx.so", "libsphinxbase.so",
                                       "libheif.so",     "libx264.so",         "libx265.so"};

// The script comes through a pipe, a phase at a time: each phase is written once the one before
// has answered, and the maps are read while hostapp waits for the next line.
TEST(MediaLoadingHostAppTest, MediaLibrariesAreMappedOnlyOnceAPageUsesThem) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  omvi::testing::clip::writeClip(doc / "clip.mp4", {320, 240, 30, 60, true, std::nullopt});
  const fs::path fifo = omvi::testing::sandbox() / "script.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read and write: opening never blocks, and hostapp's reads wait for the next phase. Not
  // inherited, so that closing it ends the script.
  int script = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(script, 0);
  auto write = [&](const std::string& lines) {
    ASSERT_EQ(::write(script, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  };
  auto finish = [&] {
    if (script >= 0) ::close(script);
    script = -1;
  };

  write(R"({"execSync": "Storage", "action": "getItem", "args": ["missing"]})"
        "\n");
  int pid = -1;
  std::vector<std::string> started, recorded, compressed;
  std::vector<Json> lines;
  const int status = omvi::testing::streamHostApp(
      OMVI_HOSTAPP_PATH, data, fifo, omvi::testing::sandbox() / "stderr.txt",
      {.waitForIdle = false, .extraArguments = "--manual-clock"}, [&](int p) { pid = p; },
      [&](const std::string& text) {
        Json line = Json::parse(text, nullptr, false);
        lines.push_back(line);
        if (!line.is_object() || line.contains("error") || line.contains("line")) {
          finish();
        } else if (line.contains("sync") && started.empty()) {
          started = mappedLibraries(pid);
          write(
              R"({"event": "microphone", "tone": 440})"
              "\n"
              R"({"exec": "Audio", "action": "RecorderExecMethod", "args": ["record", ["rec", "recorded", {"filename": "_doc/voice.mp3", "format": "mp3", "samplerate": 44100}]]})"
              "\n"
              R"({"advance": 2})"
              "\n"
              R"({"exec": "Audio", "action": "RecorderExecMethod", "args": ["stop", ["rec"]]})"
              "\n"
              R"({"wait": "callback", "callback": "recorded", "timeout": 60})"
              "\n");
        } else if (line.value("callback", "") == "recorded") {
          recorded = mappedLibraries(pid);
          write(
              R"({"exec": "Zip", "action": "compressVideo", "args": [{"src": "_doc/clip.mp4", "quality": "low"}, "v"]})"
              "\n"
              R"({"wait": "callback", "callback": "v", "timeout": 120})"
              "\n");
        } else if (line.value("callback", "") == "v") {
          compressed = mappedLibraries(pid);
          finish();
        }
      });
  finish();
  std::string output;
  for (const auto& line : lines) output += line.dump() + "\n";
  ASSERT_EQ(status, 0) << output;

  ASSERT_FALSE(started.empty()) << output;
  for (const char* library : kMediaLibraries) {
    EXPECT_FALSE(hasLibrary(started, library)) << library << " mapped before any page used it";
  }
  ASSERT_FALSE(recorded.empty()) << output;
  EXPECT_TRUE(hasLibrary(recorded, "libmp3lame.so"));
  ASSERT_FALSE(compressed.empty()) << output;
  EXPECT_TRUE(hasLibrary(compressed, "libavcodec.so"));
  EXPECT_TRUE(hasLibrary(compressed, "libavformat.so"));

  // Both roads did their work.
  std::ifstream mp3(doc / "voice.mp3", std::ios::binary);
  std::string head(3, '\0');
  ASSERT_TRUE(mp3.read(head.data(), 3));
  EXPECT_TRUE(head == "ID3" || (static_cast<unsigned char>(head[0]) == 0xFF &&
                                (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0));
  EXPECT_GT(fs::file_size(doc / "voice.mp3"), 8000u);  // two seconds at LAME's default rate
  Json answer;
  for (const auto& line : lines) {
    if (line.is_object() && line.value("callback", "") == "v") answer = line["result"];
  }
  ASSERT_EQ(answer["status"], 1) << output;
  const auto probe =
      omvi::testing::clip::probe(answer["message"]["tempFilePath"].get<std::string>());
  EXPECT_EQ(probe.videoCodec, "h264");
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
}

}  // namespace
