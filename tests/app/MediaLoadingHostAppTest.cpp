// hostapp opens the media libraries where a page first needs them: a page that has only started
// has none mapped; recording MP3 brings LAME, compressing a video brings FFmpeg, decoding a TIFF
// or a WebP its codec, drawing text pango, storage SQLite and unzipping libzip, and all of them
// work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "testing/CommandOutput.h"
#include "testing/ExportClip.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScriptPipe.h"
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

// 44.1 kHz mono 16-bit WAV of a 440 Hz tone: what a recording of that format hears as it is.
void writeMicrophoneToneWav(const fs::path& path, double seconds) {
  const std::uint32_t rate = 44100;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::ofstream out(path, std::ios::binary);
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  out << "RIFF";
  put(36 + frames * 2, 4);
  out << "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out << "data";
  put(frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    put(static_cast<std::uint32_t>(static_cast<std::int16_t>(
            std::lround(12000 * std::sin(2 * std::numbers::pi * 440 * i / rate)))),
        2);
  }
}

// The script comes through a pipe, a phase at a time: each phase is written once the one before
// has answered, and the maps are read while hostapp waits for the next line.
TEST(MediaLoadingHostAppTest, MediaLibrariesAreMappedOnlyOnceAPageUsesThem) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  omvi::testing::clip::writeClip(doc / "clip.mp4", {320, 240, 30, 60, true, std::nullopt});
  const fs::path heard = omvi::testing::sandbox() / "heard.wav";
  writeMicrophoneToneWav(heard, 2.5);
  omvi::testing::ScriptPipe pipe(omvi::testing::sandbox() / "script.fifo");
  ASSERT_TRUE(pipe.isOpen());
  auto write = [&](const std::string& lines) { pipe.write(lines); };
  auto finish = [&] { pipe.finish(); };

  write(R"({"execSync": "Storage", "action": "getItem", "args": ["missing"]})"
        "\n");
  int pid = -1;
  std::vector<std::string> started, recorded, compressed;
  std::vector<Json> lines;
  const int status = omvi::testing::streamHostApp(
      OMVI_HOSTAPP_PATH, data, pipe.path(), omvi::testing::sandbox() / "stderr.txt",
      {.waitForIdle = false, .extraArguments = "--manual-clock"}, [&](int p) { pid = p; },
      [&](const std::string& text) {
        Json line = Json::parse(text, nullptr, false);
        lines.push_back(line);
        if (!line.is_object() || line.contains("error") || line.contains("line")) {
          finish();
        } else if (line.contains("sync") && started.empty()) {
          started = mappedLibraries(pid);
          write(Json{{"event", "microphone"}, {"file", heard.string()}}.dump() + "\n");
          write(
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
  // The microphone hears a WAV of the recording's own format without FFmpeg.
  for (const char* library : {"libavcodec.so", "libavformat.so", "libswresample.so"}) {
    EXPECT_FALSE(hasLibrary(recorded, library)) << library << " mapped to record MP3";
  }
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
  const auto voice = omvi::testing::clip::probe(doc / "voice.mp3");
  EXPECT_EQ(voice.audioCodec, "mp3");
  EXPECT_NEAR(voice.duration, 2.0, 0.1);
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

// The libraries a start leaves alone, and the calls that bring each: a page script fed a phase at
// a time through a pipe, the maps read once the phase's last answer came.
TEST(MediaLoadingHostAppTest, CodecsTextStorageAndUnzipAreMappedOnlyOnceUsed) {
  using omvi::testing::exec;
  using omvi::testing::execSync;
  using omvi::testing::line;
  using omvi::testing::waitFor;
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  for (const char* name : {"photo.tif", "photo.webp"}) {
    omvi::testing::commandOutput("convert -size 64x48 xc:'#3366cc' '" + (doc / name).string() +
                                 "' 2>&1");
    ASSERT_TRUE(fs::exists(doc / name)) << "ImageMagick made no " << name;
  }
  const fs::path shot = omvi::testing::sandbox() / "text.png";
  struct Phase {
    const char* name;
    omvi::testing::PageScript script;
    // What ends the phase: the answer to this callback, or with none its synchronous answers.
    std::string callback;
    std::vector<const char*> mapped;
  };
  const Json whole = {{"top", "0px"}, {"left", "0px"}, {"width", "100%"}, {"height", "100%"}};
  const std::vector<Phase> phases = {
      {"tiff",
       exec("NativeObj", "Bitmap", {"b1", "page-b1"}) +
           exec("NativeObj", "load", {"b1", "_doc/photo.tif", "tiff"}) + waitFor("tiff"),
       "tiff",
       {"libtiff.so"}},
      {"webp",
       exec("NativeObj", "Bitmap", {"b2", "page-b2"}) +
           exec("NativeObj", "load", {"b2", "_doc/photo.webp", "webp"}) + waitFor("webp"),
       "webp",
       // libtiff brings libwebp itself; the demuxer only the WebP decoder does.
       {"libwebpdemux.so"}},
      {"text",
       exec("NativeObj", "View",
            {"text-view",
             "t1",
             {{"top", "0px"},
              {"left", "0px"},
              {"width", "100%"},
              {"height", "100%"},
              {"backgroundColor", "#FFFFFF"}}}) +
           exec("NativeObj", "show", {nullptr, "t1"}) +
           exec("NativeObj", "drawText",
                {nullptr, "t1", "Wg", whole, {{"size", "96px"}, {"color", "#000000"}}, "words"}) +
           line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}}) +
           execSync("NativeObj", "isVisible", {nullptr, "t1"}),
       "",
       {"libpango-1.0.so", "libharfbuzz.so"}},
      {"storage",
       execSync("Storage", "setItem", {"greeting", "hello"}) +
           execSync("Storage", "getItem", {"greeting"}),
       "",
       {"libsqlite3.so"}},
      {"unzip",
       exec("Zip", "compress", {"_doc/photo.tif", "_doc/photo.zip", "zipped"}) + waitFor("zipped") +
           exec("Zip", "decompress", {"_doc/photo.zip", "_doc/out", "unzipped"}) +
           waitFor("unzipped"),
       "unzipped",
       {"libzip.so"}},
  };

  omvi::testing::ScriptPipe pipe(omvi::testing::sandbox() / "script.fifo");
  ASSERT_TRUE(pipe.isOpen());
  auto write = [&](const std::string& lines) { pipe.write(lines); };
  auto finish = [&] { pipe.finish(); };
  write(execSync("NativeObj", "getItems", Json::array()).text());
  int pid = -1;
  std::size_t next = 0;  // the phase written last is next - 1
  int syncAnswers = 0, syncExpected = 1;
  std::vector<std::vector<std::string>> maps;  // at the start, then after each phase
  std::vector<Json> lines;
  const int status = omvi::testing::streamHostApp(
      OMVI_HOSTAPP_PATH, data, pipe.path(), omvi::testing::sandbox() / "stderr.txt",
      {.waitForIdle = false, .extraArguments = "--manual-clock"}, [&](int p) { pid = p; },
      [&](const std::string& text) {
        Json answer = Json::parse(text, nullptr, false);
        lines.push_back(answer);
        if (!answer.is_object() || answer.contains("error") || answer.contains("line")) {
          finish();
          return;
        }
        if (answer.contains("sync")) ++syncAnswers;
        const std::string callback = next == 0 ? "" : phases[next - 1].callback;
        const bool ends = callback.empty() ? syncAnswers == syncExpected
                                           : answer.value("callback", "") == callback;
        if (!ends) return;
        maps.push_back(mappedLibraries(pid));
        if (next == phases.size()) {
          finish();
          return;
        }
        const std::string phaseScript = phases[next++].script.text();
        syncAnswers = 0;
        syncExpected = 0;
        for (std::size_t at = phaseScript.find("\"execSync\""); at != std::string::npos;
             at = phaseScript.find("\"execSync\"", at + 1))
          ++syncExpected;
        write(phaseScript);
      });
  finish();
  std::string output;
  for (const auto& line : lines) output += line.dump() + "\n";
  ASSERT_EQ(status, 0) << output;
  ASSERT_EQ(maps.size(), phases.size() + 1) << output;

  for (std::size_t i = 0; i < phases.size(); ++i) {
    SCOPED_TRACE(phases[i].name);
    for (const char* library : phases[i].mapped) {
      // Mapped by the phase that needs it and by none before.
      for (std::size_t before = 0; before <= i; ++before) {
        EXPECT_FALSE(hasLibrary(maps[before], library))
            << library << " mapped before the " << phases[i].name << " phase";
      }
      EXPECT_TRUE(hasLibrary(maps[i + 1], library)) << library;
    }
  }

  // Each road did its work.
  auto callback = [&](const std::string& id) {
    for (const auto& line : lines) {
      if (line.is_object() && line.value("callback", "") == id) return line["result"];
    }
    return Json();
  };
  for (const char* id : {"tiff", "webp", "zipped", "unzipped"}) {
    EXPECT_EQ(callback(id).value("status", 0), 1) << id << ": " << output;
  }
  EXPECT_TRUE(fs::exists(doc / "out" / "photo.tif")) << output;
  EXPECT_EQ(fs::file_size(doc / "out" / "photo.tif"), fs::file_size(doc / "photo.tif"));
  EXPECT_NE(output.find("string:hello"), std::string::npos) << output;
  // Dark text pixels on the white view.
  const std::string dark = omvi::testing::commandOutput(
      "convert '" + shot.string() + "' -threshold 50% -negate -format '%[fx:mean]' info: 2>&1");
  EXPECT_GT(std::atof(dark.c_str()), 0.001) << dark;
}

}  // namespace
