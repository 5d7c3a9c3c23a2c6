#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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
