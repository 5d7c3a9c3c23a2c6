#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfoundation/AudioDecoder.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/avfoundation/MicrophoneInput.h"
#include "platform/base/Clock.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 16-bit WAV whose left channel counts up (sample i holds i) and whose right is silent.
fs::path rampWav(int rate, int frames) {
  const fs::path path = omvi::testing::sandbox() / "ramp.wav";
  std::ofstream out(path, std::ios::binary);
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t bytes = static_cast<std::uint32_t>(frames) * 4;
  out << "RIFF";
  put(36 + bytes, 4);
  out << "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate) * 4, 4);
  put(4, 2);
  put(16, 2);
  out << "data";
  put(bytes, 4);
  for (int i = 0; i < frames; ++i) {
    put(static_cast<std::uint32_t>(i * 4), 2);
    put(0, 2);
  }
  return path;
}

TEST(MicrophoneTest, AnInputHearsAtTheClocksPaceAndReadBlocksUntilTheFramesWereHeard) {
  auto input = av::Microphone::shared()->openInput({8000, 1, false});
  std::vector<std::int16_t> samples(800);
  EXPECT_EQ(input->framesAvailable(), 0u);
  EXPECT_EQ(input->readAvailable(samples.data(), 800), 0u);
  base::Clock::advance(50ms);
  EXPECT_EQ(input->framesAvailable(), 400u);

  std::size_t got = 0;
  std::thread reader([&] { got = input->read(samples.data(), 800); });
  // The read waits for the clock: 400 frames more are heard 50 ms later.
  while (base::Clock::countBlockedWaits(nullptr) == 0) std::this_thread::yield();
  base::Clock::advance(50ms);
  reader.join();
  EXPECT_EQ(got, 800u);
  EXPECT_EQ(input->framesRead(), 800);

  // Closing wakes a waiting read with what had been heard.
  base::Clock::advance(25ms);
  got = 0;
  std::thread closing([&] { got = input->read(samples.data(), 800); });
  while (base::Clock::countBlockedWaits(nullptr) == 0) std::this_thread::yield();
  input->close();
  closing.join();
  EXPECT_EQ(got, 200u);
}

TEST(MicrophoneTest, AFileIsHeardInTheFormatAskedFromWhenListeningBeginsThenSilence) {
  const fs::path file = rampWav(16000, 1600);
  auto microphone = av::Microphone::shared();
  microphone->useFile(file);
  // Nobody listens yet: the file waits.
  base::Clock::advance(1s);
  auto input = microphone->openInput({8000, 2, true});
  base::Clock::advance(200ms);
  std::vector<float> frames(1600 * 2);
  ASSERT_EQ(input->readAvailable(frames.data(), 1600), 1600u);
  // Downsampled to half: the left channel's ramp keeps its slope per second; right stays silent.
  const float step = 4.0f / 32768.0f * 2;
  EXPECT_NEAR(frames[400 * 2] - frames[399 * 2], step, step * 0.2);
  EXPECT_NEAR(frames[400 * 2 + 1], 0.0f, 1e-4);
  // 0.1 s of file, then silence.
  EXPECT_GT(frames[700 * 2], 0.05f);
  EXPECT_EQ(frames[900 * 2], 0.0f);
  EXPECT_EQ(frames[1599 * 2], 0.0f);
}

// A WAV as writers make them: 16-bit or float samples, the extensible header, chunks before the
// samples, an odd-sized chunk with its pad byte, a data size never filled in or one promising
// more than the file holds.
struct WavShape {
  const char* name;
  int rate;
  int channels;
  bool isFloat;
  bool extensible;
  bool chunkBefore;
  // 0: the true size; -1: left at 0; 1: twice the true size.
  int declaredSize;
};

std::vector<float> writeShapedWav(const fs::path& path, const WavShape& shape, int frames) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<float> heard;
  std::string data;
  auto put = [](std::string& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  for (int i = 0; i < frames * shape.channels; ++i) {
    const int v = sample(random);
    if (shape.isFloat) {
      const float f = static_cast<float>(v) / 40000.0f;
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put(data, bits, 4);
      heard.push_back(f);
    } else {
      put(data, static_cast<std::uint32_t>(v), 2);
      heard.push_back(static_cast<float>(v) / 32768.0f);
    }
  }
  const int bits = shape.isFloat ? 32 : 16;
  const int align = shape.channels * bits / 8;
  std::string fmt;
  put(fmt, shape.extensible ? 0xFFFE : (shape.isFloat ? 3 : 1), 2);
  put(fmt, static_cast<std::uint32_t>(shape.channels), 2);
  put(fmt, static_cast<std::uint32_t>(shape.rate), 4);
  put(fmt, static_cast<std::uint32_t>(shape.rate * align), 4);
  put(fmt, static_cast<std::uint32_t>(align), 2);
  put(fmt, static_cast<std::uint32_t>(bits), 2);
  if (shape.extensible) {
    put(fmt, 22, 2);
    put(fmt, static_cast<std::uint32_t>(bits), 2);
    put(fmt, shape.channels == 2 ? 3 : 4, 4);
    put(fmt, shape.isFloat ? 3 : 1, 2);
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string body = "WAVE";
  body += "fmt ";
  put(body, static_cast<std::uint32_t>(fmt.size()), 4);
  body += fmt;
  if (shape.chunkBefore) {
    body += "LIST";
    put(body, 5, 4);
    body += std::string("INFOx", 5) + '\0';
  }
  body += "data";
  const std::uint32_t size = static_cast<std::uint32_t>(data.size());
  put(body, shape.declaredSize < 0 ? 0 : shape.declaredSize > 0 ? size * 2 : size, 4);
  body += data;
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  std::string riff;
  put(riff, static_cast<std::uint32_t>(body.size()), 4);
  out << riff << body;
  return heard;
}

// A WAV in the input's own format is heard sample for sample, from where the file was when the
// input opened, then silence; where the header is honest FFmpeg's decoder hears the same.
TEST(MicrophoneTest, AWavInTheInputsFormatIsHeardExactlyFromWhereItWas) {
  const WavShape shapes[] = {
      {"16-bit stereo, a chunk before the samples", 44100, 2, false, false, true, 0},
      {"16-bit mono, data size left at 0", 8000, 1, false, false, false, -1},
      {"float stereo", 48000, 2, true, false, false, 0},
      {"extensible 16-bit stereo", 22050, 2, false, true, true, 0},
      {"extensible float mono", 16000, 1, true, true, false, 0},
      {"16-bit stereo promising more than it holds", 32000, 2, false, false, false, 1},
  };
  for (const WavShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const fs::path file = omvi::testing::sandbox() / "shaped.wav";
    const int frames = shape.rate;  // one second
    const std::vector<float> samples = writeShapedWav(file, shape, frames);
    const av::PCMFormat format{shape.rate, shape.channels, true};
    const std::size_t channels = static_cast<std::size_t>(shape.channels);

    auto microphone = av::Microphone::shared();
    auto first = microphone->openInput(format);
    microphone->useFile(file);
    base::Clock::advance(250ms);
    // Opens a quarter of a second into the file.
    auto late = microphone->openInput(format);
    base::Clock::advance(1s);

    std::vector<float> heard(static_cast<std::size_t>(frames + frames / 4) * channels);
    ASSERT_EQ(first->readAvailable(heard.data(), heard.size() / channels), heard.size() / channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(heard[i], samples[i]) << "sample " << i;
    }
    for (std::size_t i = samples.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f) << i;

    // The frame nearest a quarter of a second, as the decoder's seek lands.
    const std::size_t skipped =
        static_cast<std::size_t>(std::llround(shape.rate * 0.25)) * channels;
    std::vector<float> lateHeard(static_cast<std::size_t>(frames / 2) * channels);
    ASSERT_EQ(late->readAvailable(lateHeard.data(), frames / 2),
              static_cast<std::size_t>(frames / 2));
    for (std::size_t i = 0; i < lateHeard.size(); ++i) {
      ASSERT_EQ(lateHeard[i], samples[skipped + i]) << "sample " << i;
    }
    first->close();
    late->close();

    if (shape.declaredSize == 0) {
      auto decoder = av::AudioDecoder::open(file, format);
      ASSERT_TRUE(decoder);
      std::vector<float> decoded(samples.size() + channels);
      ASSERT_EQ(decoder.value()->read(decoded.data(), static_cast<std::size_t>(frames) + 1),
                static_cast<std::size_t>(frames));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(decoded[i], samples[i]) << "sample " << i;
      }
    }
  }
}

TEST(MicrophoneTest, WithoutPermissionEverythingIsSilence) {
  auto microphone = av::Microphone::shared();
  microphone->useTone(1000, 1.0);
  auto input = microphone->openInput({8000, 1, false});
  base::Clock::advance(10ms);
  std::vector<std::int16_t> samples(80);
  ASSERT_EQ(input->readAvailable(samples.data(), 40), 40u);
  EXPECT_NE(*std::max_element(samples.begin(), samples.begin() + 40), 0);
  av::AudioSession::sharedInstance()->setRecordPermission(av::AudioSessionRecordPermission::Denied);
  ASSERT_EQ(input->readAvailable(samples.data(), 40), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(samples[i], 0);
}

}  // namespace
