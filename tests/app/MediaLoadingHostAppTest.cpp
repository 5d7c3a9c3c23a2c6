// hostapp opens the media libraries where a page first needs them: a page that has only started
// has none mapped; recording MP3 brings LAME, compressing a video brings FFmpeg, decoding a TIFF
// or a WebP its codec, drawing text pango, decoding Base64 libcrypto, storage SQLite, unzipping
// libzip and cutting typed text at a grapheme ICU, and all of them work. The editors' images are
// drawn when an editor first shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/CommandOutput.h"
#include "testing/EditClip.h"
#include "testing/ExportClip.h"
#include "testing/MediaProbe.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ZipEntries.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;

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
  using omvi::testing::exec;
  using omvi::testing::execSync;
  using omvi::testing::PageScript;
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  omvi::testing::clip::writeClip(doc / "clip.mp4", {320, 240, 30, 60, true, std::nullopt});
  const fs::path heard = omvi::testing::sandbox() / "heard.wav";
  writeMicrophoneToneWav(heard, 2.5);

  std::vector<std::string> started, recorded, compressed;
  const HostRun run = omvi::testing::playInPhases(
      execSync("Storage", "getItem", Json::array({"missing"})),
      {.data = data, .waitForIdle = false},
      [&](const Json& line, omvi::testing::ScriptPhases& phases) {
        if (line.contains("sync") && started.empty()) {
          started = mappedLibraries(phases.pid());
          phases.write(PageScript()
                           .event("microphone", {{"file", heard.string()}})
                           .exec("Audio", "RecorderExecMethod",
                                 {"record",
                                  {"rec",
                                   "recorded",
                                   {{"filename", "_doc/voice.mp3"},
                                    {"format", "mp3"},
                                    {"samplerate", 44100}}}})
                           .advance(2)
                           .exec("Audio", "RecorderExecMethod", {"stop", {"rec"}})
                           .wait("recorded", 60));
        } else if (line.value("callback", "") == "recorded") {
          recorded = mappedLibraries(phases.pid());
          phases.write(
              exec("Zip", "compressVideo", {{{"src", "_doc/clip.mp4"}, {"quality", "low"}}, "v"})
                  .wait("v", 120));
        } else if (line.value("callback", "") == "v") {
          compressed = mappedLibraries(phases.pid());
          phases.finish();
        }
      });
  const std::string output = run.output();
  ASSERT_EQ(run.status, 0) << output;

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
  const auto voice = omvi::testing::MediaProbe::of(doc / "voice.mp3");
  EXPECT_EQ(voice.first("audio").codec, "mp3");
  EXPECT_NEAR(voice.duration, 2.0, 0.1);
  const Json answer = run.answers("v").empty() ? Json() : run.answers("v").back();
  ASSERT_EQ(answer["status"], 1) << output;
  const auto probe =
      omvi::testing::MediaProbe::of(answer["message"]["tempFilePath"].get<std::string>());
  EXPECT_EQ(probe.first("video").codec, "h264");
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
}

// Pixels of the editing resources' drawn shapes (their three colours, plain and highlighted).
int editingShapePixels(const fs::path& png) {
  auto source = cg::ImageSource::createWithFile(png);
  auto shot = source ? source->createImageAtIndex(0) : nullptr;
  if (!shot) return -1;
  static const int kShapes[3][3] = {{242, 89, 77}, {64, 153, 242}, {77, 204, 102}};
  int count = 0;
  for (int y = 0; y < shot->height(); ++y) {
    for (int x = 0; x < shot->width(); ++x) {
      const cg::Pixel p = shot->pixelAt(x, y);
      for (const auto& shape : kShapes) {
        for (double dim : {1.0, 0.6}) {
          if (std::abs(p.r - shape[0] * dim) < 8 && std::abs(p.g - shape[1] * dim) < 8 &&
              std::abs(p.b - shape[2] * dim) < 8)
            ++count;
        }
      }
    }
  }
  return count;
}

// The libraries a start leaves alone, and the calls that bring each: a page script fed a phase at
// a time through a pipe, the maps read once the phase's last answer came. The editors' drawn
// images wait for the first editor too.
TEST(MediaLoadingHostAppTest, CodecsTextStorageAndUnzipAreMappedOnlyOnceUsed) {
  using omvi::testing::exec;
  using omvi::testing::execSync;
  using omvi::testing::line;
  using omvi::testing::waitFor;
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  for (const char* name : {"photo.tif", "photo.webp", "photo.png"}) {
    omvi::testing::commandOutput("convert -size 64x48 xc:'#3366cc' '" + (doc / name).string() +
                                 "' 2>&1");
    ASSERT_TRUE(fs::exists(doc / name)) << "ImageMagick made no " << name;
  }
  // An archive only libzip reads: bytes after its end record.
  ASSERT_TRUE(omvi::testing::buildStoredArchive(doc / "kept.zip", {{"kept.txt", "kept"}}));
  std::ofstream(doc / "kept.zip", std::ios::binary | std::ios::app) << std::string(64, '\0');
  omvi::testing::edit::writeClip((doc / "grey.mp4").string(),
                                 {.width = 64,
                                  .height = 48,
                                  .fps = 10,
                                  .seconds = 2,
                                  .sound = omvi::testing::edit::ClipOptions::Sound::None,
                                  .secondSteps = true});
  // The PNG as a page sends a picture it holds: a data URL.
  std::ifstream pngFile(doc / "photo.png", std::ios::binary);
  const std::string pngBytes{std::istreambuf_iterator<char>(pngFile), {}};
  const std::string pngDataUrl = "data:image/png;base64," + ns::Base64::encode(pngBytes);
  const fs::path editingBundle = data / "App.app" / "QNMediaEditingController.bundle";
  const fs::path shot = omvi::testing::sandbox() / "text.png";
  const fs::path editorShot = omvi::testing::sandbox() / "editor.png";
  struct Phase {
    const char* name;
    omvi::testing::PageScript script;
    // What ends the phase: the answer to this callback, or with none its synchronous answers.
    std::string callback;
    std::vector<const char*> mapped;
  };
  const Json whole = {{"top", "0px"}, {"left", "0px"}, {"width", "100%"}, {"height", "100%"}};
  const std::vector<Phase> phases = {
      // A picture sent as Base64 text: OpenSSL decodes it (libzip brings it too, so before that).
      // First, before a wait lets the clock reach the push client's registration, which digests.
      {"base64",
       exec("NativeObj", "Bitmap", {"b3", "page-b3"}) +
           exec("NativeObj", "loadBase64Data", {"b3", pngDataUrl, "decoded"}) + waitFor("decoded"),
       "decoded",
       {"libcrypto.so"}},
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
      // The archiver reads the archives it writes itself; libzip only comes for one it does not.
      {"unzip",
       exec("Zip", "compress", {"_doc/photo.tif", "_doc/photo.zip", "zipped"}) + waitFor("zipped") +
           exec("Zip", "decompress", {"_doc/photo.zip", "_doc/out", "unzipped"}) +
           waitFor("unzipped") + exec("Zip", "decompress", {"_doc/kept.zip", "_doc/kept", "kept"}) +
           waitFor("kept"),
       "kept",
       {"libzip.so"}},
      // Deleting a character of a typed text finds its last grapheme, an emoji with its skin
      // tone: ICU's break rules, which plain ASCII text never needed.
      {"graphemes",
       exec("NativeUI", "prompt", {nullptr, {"Your name?", "typed", "Hello", "Name here"}}) +
           line({{"tap", "Name here"}}) +
           line({{"type",
                  "Stra\xC3\x9F"
                  "e\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}}) +
           line({{"deleteBackward", 1}}) + line({{"tap", "OK"}}) + waitFor("typed"),
       "typed",
       {"libicuuc.so"}},
      // The video editor's first opening draws the editing images it shows.
      {"editor",
       line({{"videoEditor",
              {{"callback", "edited"}, {"src", "_doc/grey.mp4"}, {"dst", "_doc/edited.mp4"}}}}) +
           line({{"wait", "idle"}, {"timeout", 30}}) + line({{"tap", "Swipe for more tools"}}) +
           line({{"wait", "idle"}, {"timeout", 30}}) + line({{"screenshot", editorShot.string()}}) +
           line({{"tap", "Cancel"}}) + waitFor("edited", 30),
       "edited",
       {}},
  };

  std::size_t next = 0;  // the phase written last is next - 1
  int syncAnswers = 0, syncExpected = 1;
  std::vector<std::vector<std::string>> maps;  // at the start, then after each phase
  std::vector<bool> drawn;                     // whether the editing images were there
  const HostRun run = omvi::testing::playInPhases(
      execSync("NativeObj", "getItems", Json::array()), {.data = data, .waitForIdle = false},
      [&](const Json& answer, omvi::testing::ScriptPhases& played) {
        if (answer.contains("sync")) ++syncAnswers;
        const std::string callback = next == 0 ? "" : phases[next - 1].callback;
        // A callback that stays open (keepCallback) has not finished its phase.
        const bool ends = callback.empty() ? syncAnswers == syncExpected
                                           : answer.value("callback", "") == callback &&
                                                 !answer["result"].value("keepCallback", false);
        if (!ends) return;
        maps.push_back(mappedLibraries(played.pid()));
        drawn.push_back(fs::exists(editingBundle / "EditImageCropToolBtn@2x.png"));
        if (next == phases.size()) {
          played.finish();
          return;
        }
        const omvi::testing::PageScript& phase = phases[next++].script;
        const std::string& phaseScript = phase.text();
        syncAnswers = 0;
        syncExpected = 0;
        for (std::size_t at = phaseScript.find("\"execSync\""); at != std::string::npos;
             at = phaseScript.find("\"execSync\"", at + 1))
          ++syncExpected;
        played.write(phase);
      });
  const std::string output = run.output();
  ASSERT_EQ(run.status, 0) << output;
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

  // The picture sent as text was read.
  ASSERT_FALSE(run.answers("decoded").empty()) << output;
  EXPECT_EQ(run.answers("decoded").back()["status"], 1) << output;

  // Only the editor drew the editing images, and its screen shows them.
  for (std::size_t i = 0; i + 1 < drawn.size(); ++i) {
    EXPECT_FALSE(drawn[i]) << "editing images drawn by the time of phase " << i;
  }
  EXPECT_TRUE(drawn.back());
  EXPECT_GT(editingShapePixels(editorShot), 200) << "no drawn tool image on the editor's screen";

  // Each road did its work.
  for (const char* id : {"tiff", "webp", "zipped", "unzipped", "typed"}) {
    EXPECT_EQ(run.answer(id).value("status", 0), 1) << id << ": " << output;
  }
  EXPECT_EQ(run.answer("typed")["message"], (Json{{"message",
                                                   "Stra\xC3\x9F"
                                                   "e"},
                                                  {"index", 0}}));
  EXPECT_EQ(run.answer("edited").value("status", 0), 2) << output;  // cancelled
  EXPECT_EQ(run.answers("kept").back()["status"], 1) << output;
  EXPECT_TRUE(fs::exists(doc / "kept" / "kept.txt")) << output;
  EXPECT_TRUE(fs::exists(doc / "out" / "photo.tif")) << output;
  EXPECT_EQ(fs::file_size(doc / "out" / "photo.tif"), fs::file_size(doc / "photo.tif"));
  EXPECT_NE(output.find("string:hello"), std::string::npos) << output;
  // Dark text pixels on the white view.
  const std::string dark = omvi::testing::commandOutput(
      "convert '" + shot.string() + "' -threshold 50% -negate -format '%[fx:mean]' info: 2>&1");
  EXPECT_GT(std::atof(dark.c_str()), 0.001) << dark;
}

}  // namespace
