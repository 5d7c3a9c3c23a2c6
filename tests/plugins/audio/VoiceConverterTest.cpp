/*
 * Checks VoiceConverter's two conversions against hand-built files. wavToAmr walks a WAV file's
 * RIFF chunks, brings its samples to 8 kHz mono, and writes AMR-NB frames after the "#!AMR\n"
 * magic. amrToWav decodes those frames into an 8 kHz mono 16-bit WAV whose 48-byte header is sized
 * by the frames decoded. Inputs come from the audio_fixtures helpers or from the opencore-amrnb
 * encoder called directly. Outputs are checked by exact bytes, sizes, frame headers, probing or
 * spectral similarity, and each call returns true only when at least one frame was converted.
 */
#include "plugins/audio/VoiceConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

#include "tests/plugins/audio/AudioFixtures.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace audio_fixtures;

// wavToAmr writes these six bytes even when no frame follows, and amrToWav needs them exactly
// before it writes anything.
const std::string kMagic = "#!AMR\n";

fs::path inSandbox(const std::string& name) { return omvi::testing::sandbox() / name; }

// Samples come out as seconds × 8000, so 1.1 s gives 8800; voice picks one of the fixture's speech
// signals.
std::vector<int16_t> speech8k(double seconds, int voice = 0) {
  return toPcm16(speech(8000, static_cast<size_t>(seconds * 8000), voice));
}

// Encodes one frame of 160 samples per entry of `modes` with the library directly, as other
// recorders write AMR.
std::string encodeWithModes(const std::vector<int16_t>& samples, const std::vector<Mode>& modes,
                            int dtx) {
  // The tests pass dtx 1 for the mixed-mode file and 0 for steady MR122 frames.
  void* encoder = Encoder_Interface_init(dtx);
  std::string out = kMagic;
  for (size_t f = 0; f < modes.size(); ++f) {
    unsigned char frame[64];
    const int size =
        Encoder_Interface_Encode(encoder, modes[f], samples.data() + f * 160, frame, 0);
    out.append(reinterpret_cast<const char*>(frame), size);
  }
  Encoder_Interface_exit(encoder);
  return out;
}

// The frame modes of an AMR file, walked by the sizes of the storage format.
std::vector<int> frameModes(const std::string& amr) {
  static const int sizes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
  std::vector<int> modes;
  for (size_t at = kMagic.size(); at < amr.size();) {
    // The mode is bits 3 to 6 of the frame's first byte: 0x3C gives 7, whose size is 32 bytes.
    const int mode = (static_cast<uint8_t>(amr[at]) >> 3) & 0x0F;
    // A size of zero ends the walk, so later frames go unlisted; a last frame cut short is still
    // listed, as only its first byte is read.
    if (sizes[mode] == 0) break;
    modes.push_back(mode);
    at += sizes[mode];
  }
  return modes;
}

std::string expectedWavHeader(uint32_t frames) {
  // 48 header bytes: 12 for RIFF, 8 + 20 for a format chunk ending in four zero bytes, 8 for the
  // data header. Each frame is 160 samples of 2 bytes, so 5 frames give data 1600 and RIFF size 40
  // + 1600 = 1640.
  return "RIFF" + le32(40 + 320 * frames) + "WAVEfmt " + le32(20) + le16(1) + le16(1) + le32(8000) +
         le32(16000) + le16(2) + le16(16) + le32(0) + "data" + le32(320 * frames);
}

// WAV to AMR -------------------------------------------------------------------------------------

TEST(VoiceConverterTest, OneSecondOfMonoEightKilohertzGivesFiftyFramesOfTwelveKilobits) {
  writeFile(inSandbox("in.wav"), wav8k(speech8k(1)));
  EXPECT_TRUE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")));
  const std::string amr = readFile(inSandbox("out.amr"));
  // One second is 8000 samples, 50 frames of 160; at 32 bytes each after the 6-byte magic that is
  // 1606.
  ASSERT_EQ(amr.size(), 1606u);
  EXPECT_EQ(amr.substr(0, 6), kMagic);
  // Every header byte is 0x3C, mode 7 by frameModes' reading, so one mode is kept throughout.
  for (size_t at = 6; at < amr.size(); at += 32) EXPECT_EQ(static_cast<uint8_t>(amr[at]), 0x3C);
}

TEST(VoiceConverterTest, PartialLastFrameIsDropped) {
  const struct {
    size_t samples;
    size_t frames;
  } cases[] = {{0, 0}, {159, 0}, {160, 1}, {8159, 50}, {8160, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples);
    std::vector<int16_t> samples = speech8k(1.1);
    samples.resize(c.samples);
    writeFile(inSandbox("in.wav"), wav8k(samples));
    EXPECT_EQ(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")), c.frames > 0);
    // With no frame converted the output is the magic alone, 6 bytes, and the call returns false.
    EXPECT_EQ(fs::file_size(inSandbox("out.amr")), 6 + 32 * c.frames);
  }
}

TEST(VoiceConverterTest, ChunksBeforeDataAreWalkedBySize) {
  // The plain file's output is the reference each layout below must match byte for byte, including
  // the last case, which has no fmt chunk at all.
  const std::string data = samplesBody({speech(8000, 8000)}, 1, 16);
  writeFile(inSandbox("plain.wav"), riffFile({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", data}}));
  ASSERT_TRUE(VoiceConverter::wavToAmr(inSandbox("plain.wav"), inSandbox("plain.amr")));
  const std::string expected = readFile(inSandbox("plain.amr"));

  const struct {
    const char* name;
    std::vector<Chunk> chunks;
  } cases[] = {
      {"format of 18 bytes", {{"fmt ", fmtBody(1, 1, 8000, 16, 18)}, {"data", data}}},
      {"extensible format of 40 bytes", {{"fmt ", fmtBody(1, 1, 8000, 16, 40)}, {"data", data}}},
      {"filler before the format",
       {{"JUNK", std::string(28, '\0')}, {"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", data}}},
      {"odd-sized chunk and its pad byte",
       {{"fmt ", fmtBody(1, 1, 8000, 16)}, {"LIST", "INFOISFT\x05\0\0\0omvi!"}, {"data", data}}},
      {"chunk holding the bytes of a data header",
       {{"fmt ", fmtBody(1, 1, 8000, 16)}, {"note", "data\x10\0\0\0xyz"}, {"data", data}}},
      {"no format chunk", {{"data", data}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(inSandbox("in.wav"), riffFile(c.chunks));
    EXPECT_TRUE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")));
    EXPECT_EQ(readFile(inSandbox("out.amr")), expected);
  }
}

// Only the data chunk's declared bytes are samples: a chunk written after them (tags, cue
// points) would otherwise be encoded as a burst of noise.
TEST(VoiceConverterTest, ChunksAfterTheSamplesAreNotHeard) {
  const std::string data = samplesBody({speech(8000, 8000)}, 1, 16);
  writeFile(inSandbox("plain.wav"), riffFile({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", data}}));
  ASSERT_TRUE(VoiceConverter::wavToAmr(inSandbox("plain.wav"), inSandbox("plain.amr")));
  const std::string expected = readFile(inSandbox("plain.amr"));
  // Read as 16-bit samples, 6400 bytes of 0x7f are 3200 values of 32639, near full scale: 20
  // frames that would change the output if encoded.
  const std::string loud(6400, '\x7f');
  const struct {
    const char* name;
    std::vector<Chunk> chunks;
  } cases[] = {
      {"tags after the samples",
       {{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", data}, {"LIST", "INFOISFT" + loud}}},
      {"a second data chunk", {{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", data}, {"data", loud}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(inSandbox("in.wav"), riffFile(c.chunks));
    EXPECT_TRUE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")));
    EXPECT_EQ(readFile(inSandbox("out.amr")), expected);
  }
}

TEST(VoiceConverterTest, WavWithoutReachableDataGivesNoFrames) {
  // A complete 16-byte format chunk with its 8-byte header, built by hand because these files are
  // assembled byte by byte.
  const std::string fmt = "fmt " + le32(16) + fmtBody(1, 1, 8000, 16);
  const std::string samples(3200, '\x11');
  // In the last three cases a chunk declares more bytes than the file holds; the samples placed
  // after it must not be reached, even where 0xFFFFFFFF plus its pad byte would wrap to 0 in 32
  // bits.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"cut inside the RIFF header", "RIFF\x10\0\0\0WA"},
      {"RIFF header alone", "RIFF\x04\0\0\0WAVE"},
      {"ends after the format", "RIFF" + le32(28) + "WAVE" + fmt},
      {"ends inside a chunk header", "RIFF" + le32(32) + "WAVE" + fmt + "da"},
      {"chunk size past the end",
       "RIFF" + le32(0) + "WAVE" + "JUNK" + le32(0xFFFFFFF0) + "data" + le32(3200) + samples},
      {"largest chunk size", "RIFF" + le32(0) + "WAVE" + fmt + "LIST" + le32(0xFFFFFFFF) + samples},
      {"format size past the end", "RIFF" + le32(0) + "WAVE" + "fmt " + le32(0x7FFFFFFF) +
                                       fmtBody(1, 1, 8000, 16) + "data" + le32(3200) + samples},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(inSandbox("in.wav"), c.bytes);
    EXPECT_FALSE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")));
    // A failed conversion still leaves the output holding the magic alone.
    EXPECT_EQ(readFile(inSandbox("out.amr")), kMagic);
  }
}

TEST(VoiceConverterTest, MissingInputOrUnwritableOutputGivesNoFrames) {
  writeFile(inSandbox("in.wav"), wav8k(speech8k(0.5)));
  EXPECT_FALSE(VoiceConverter::wavToAmr(inSandbox("absent.wav"), inSandbox("out.amr")));
  // A missing input leaves no output file at all, unlike the malformed WAVs above.
  EXPECT_FALSE(fs::exists(inSandbox("out.amr")));
  EXPECT_FALSE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("no/such/dir/out.amr")));
}

TEST(VoiceConverterTest, OtherRatesLayoutsAndSampleFormatsBecomeEightKilohertzMono) {
  const struct {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    uint16_t tag;
    uint16_t bits;
  } cases[] = {
      {"44.1 kHz stereo", 44100, 2, 1, 16}, {"8 kHz stereo", 8000, 2, 1, 16},
      {"16 kHz mono", 16000, 1, 1, 16},     {"48 kHz mono float", 48000, 1, 3, 32},
      {"22.05 kHz 8-bit", 22050, 1, 1, 8},  {"11.025 kHz 32-bit stereo", 11025, 2, 1, 32},
      {"32 kHz double", 32000, 1, 3, 64},   {"8 kHz mono 8-bit", 8000, 1, 1, 8},
  };
  const double seconds = 2;
  // Two different voices on two channels: the result must hold their mean, not one channel.
  const std::vector<int16_t> reference = [&] {
    std::vector<double> a = speech(8000, 16000, 0), b = speech(8000, 16000, 1);
    for (size_t i = 0; i < a.size(); ++i) a[i] = (a[i] + b[i]) / 2;
    return toPcm16(a);
  }();
  const std::vector<int16_t> monoReference = speech8k(seconds);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t frames = static_cast<size_t>(seconds * c.rate);
    std::vector<std::vector<double>> channels = {speech(c.rate, frames, 0)};
    if (c.channels == 2) channels.push_back(speech(c.rate, frames, 1));
    // In the WAV format tag 1 is integer PCM and 3 IEEE float, so the float and double cases pair
    // tag 3 with 32 and 64 bits.
    writeFile(inSandbox("in.wav"), riffFile({{"fmt ", fmtBody(c.tag, c.channels, c.rate, c.bits)},
                                             {"data", samplesBody(channels, c.tag, c.bits)}}));
    ASSERT_TRUE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")));

    // Any input layout gives 2 s as 100 frames of 32 bytes after the magic, 3206 bytes.
    EXPECT_EQ(fs::file_size(inSandbox("out.amr")), 6 + 32 * 100u);
    const auto probed = audio_fixtures::probe(inSandbox("out.amr"));
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->codec, "amr_nb");
    EXPECT_NEAR(probed->seconds, seconds, 1e-9);

    // Decoding back to 8 kHz lets the signal be compared with the reference above.
    ASSERT_TRUE(VoiceConverter::amrToWav(inSandbox("out.amr"), inSandbox("back.wav")));
    const auto decoded = wavSamples(readFile(inSandbox("back.wav")));
    const auto& expected = c.channels == 2 ? reference : monoReference;
    EXPECT_GT(spectralSimilarity(expected, decoded), 0.95);
  }
}

TEST(VoiceConverterTest, UnreadableSampleFormatsGiveNoFrames) {
  // Tag 6 is A-law in the WAV format; the other cases are PCM with a depth, channel count or rate
  // the converter refuses.
  const struct {
    const char* name;
    std::string fmt;
  } cases[] = {
      {"24-bit", fmtBody(1, 1, 8000, 24)},
      {"A-law", fmtBody(6, 1, 8000, 8)},
      {"no channels", fmtBody(1, 0, 8000, 16)},
      {"more channels than can be mixed", fmtBody(1, 65, 8000, 16)},
      {"65535 channels", fmtBody(1, 65535, 8000, 16)},
      {"a rate of 1 Hz", fmtBody(1, 1, 1, 16)},
      {"a rate of 4 GHz", fmtBody(1, 1, 4000000000u, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(inSandbox("in.wav"),
              riffFile({{"fmt ", c.fmt}, {"data", std::string(16000, '\x21')}}));
    EXPECT_FALSE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("out.amr")));
    EXPECT_EQ(readFile(inSandbox("out.amr")), kMagic);
  }
}

// AMR to WAV -------------------------------------------------------------------------------------

TEST(VoiceConverterTest, ModeZeroFramesConvertWithPatchedHeader) {
  std::mt19937 random(7);
  std::string amr = kMagic;
  for (int f = 0; f < 5; ++f) {
    // Header byte 0x04 is mode 0, sized 13 in frameModes' table: this byte and the 12 random ones.
    amr += '\x04';
    for (int i = 0; i < 12; ++i) amr += static_cast<char>(random());
  }
  writeFile(inSandbox("in.amr"), amr);
  EXPECT_TRUE(VoiceConverter::amrToWav(inSandbox("in.amr"), inSandbox("out.wav")));
  const std::string wav = readFile(inSandbox("out.wav"));
  // Five frames of 160 samples: 48 + 1600 bytes, with the header sizes patched to exactly five.
  ASSERT_EQ(wav.size(), 48u + 5 * 320);
  EXPECT_EQ(wav.substr(0, 48), expectedWavHeader(5));
}

TEST(VoiceConverterTest, FileWithoutMagicGivesNoWav) {
  // The wide-band magic shares its first five bytes with "#!AMR\n" but has '-' where '\n' is
  // needed.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut magic", "#!AMR"},
      {"wide-band magic", "#!AMR-WB\n" + std::string(64, '\x0C')},
      {"a WAV", wav8k(speech8k(0.1))},
      {"frames without magic", std::string(320, '\x3C')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(inSandbox("in.amr"), c.bytes);
    EXPECT_FALSE(VoiceConverter::amrToWav(inSandbox("in.amr"), inSandbox("out.wav")));
    // Without the magic no WAV is written, whereas a magic with no frames still gives a 48-byte
    // header.
    EXPECT_FALSE(fs::exists(inSandbox("out.wav")));
  }
  EXPECT_FALSE(VoiceConverter::amrToWav(inSandbox("absent.amr"), inSandbox("out.wav")));
  EXPECT_FALSE(fs::exists(inSandbox("out.wav")));
}

TEST(VoiceConverterTest, EachFrameHeaderGivesItsOwnSize) {
  // Modes changing every frame and, with discontinuous transmission in the pauses, comfort-noise
  // and no-data frames: a file of another recorder.
  const std::vector<int16_t> samples = speech8k(4);
  std::vector<Mode> modes;
  // f % 8 requests modes 0 to 7 in turn, one change per frame.
  for (int f = 0; f < 200; ++f) modes.push_back(static_cast<Mode>(f % 8));
  const std::string amr = encodeWithModes(samples, modes, 1);
  const std::vector<int> written = frameModes(amr);
  ASSERT_EQ(written.size(), 200u);
  // The file must really hold frames of mode 8 and 15, which none of the requested modes asks for,
  // so their 6- and 1-byte sizes are exercised.
  ASSERT_NE(std::count(written.begin(), written.end(), 8), 0);
  ASSERT_NE(std::count(written.begin(), written.end(), 15), 0);
  writeFile(inSandbox("in.amr"), amr);

  EXPECT_TRUE(VoiceConverter::amrToWav(inSandbox("in.amr"), inSandbox("out.wav")));
  const std::string wav = readFile(inSandbox("out.wav"));
  EXPECT_EQ(wav.substr(0, 48), expectedWavHeader(200));
  EXPECT_GT(spectralSimilarity(samples, wavSamples(wav)), 0.95);
}

TEST(VoiceConverterTest, FramesEndAtModeWithoutSizeOrCutFrame) {
  // 0.2 s is 1600 samples, exactly ten MR122 frames of 32 bytes; three keeps the magic and the
  // first three, 102 bytes.
  const std::string frames = encodeWithModes(speech8k(0.2), std::vector<Mode>(10, MR122), 0);
  const std::string three = frames.substr(0, 6 + 3 * 32);
  // 0x4C reads as mode 9 and 0x64 as mode 12, both with no size; like a cut frame or a lone 0x3C
  // header, they end the walk, keeping the frames before.
  const struct {
    const char* name;
    std::string bytes;
    uint32_t frames;
  } cases[] = {
      {"magic alone", kMagic, 0},
      {"first frame of mode 9", kMagic + std::string(32, '\x4C'), 0},
      {"mode 12 after three frames", three + std::string(1, '\x64') + frames.substr(6 + 3 * 32), 3},
      {"cut fourth frame", three + frames.substr(6 + 3 * 32, 20), 3},
      {"cut first frame", kMagic + frames.substr(6, 31), 0},
      {"header byte alone at the end", three + "\x3C", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(inSandbox("in.amr"), c.bytes);
    EXPECT_EQ(VoiceConverter::amrToWav(inSandbox("in.amr"), inSandbox("out.wav")), c.frames > 0);
    const std::string wav = readFile(inSandbox("out.wav"));
    // Even with no frame decoded the WAV is written, as a 48-byte header for zero frames.
    EXPECT_EQ(wav.size(), 48 + 320 * c.frames);
    EXPECT_EQ(wav.substr(0, 48), expectedWavHeader(c.frames));
  }
}

// Both directions ------------------------------------------------------------------------------

TEST(VoiceConverterTest, RoundTripKeepsLengthAndSignal) {
  // 3 s give 24000 samples in 150 frames; the decoded length must match exactly.
  const std::vector<int16_t> samples = speech8k(3);
  writeFile(inSandbox("in.wav"), wav8k(samples));
  ASSERT_TRUE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("voice.amr")));
  ASSERT_TRUE(VoiceConverter::amrToWav(inSandbox("voice.amr"), inSandbox("out.wav")));

  const std::string wav = readFile(inSandbox("out.wav"));
  EXPECT_EQ(wav.substr(0, 48), expectedWavHeader(150));
  const std::vector<int16_t> decoded = wavSamples(wav);
  ASSERT_EQ(decoded.size(), samples.size());
  EXPECT_GT(spectralSimilarity(samples, decoded), 0.95);
  // Loudness is checked apart from spectral shape; doubles keep the sums of 24000 squares of up to
  // 32767² from overflowing an int.
  double inEnergy = 0, outEnergy = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    inEnergy += double(samples[i]) * samples[i];
    outEnergy += double(decoded[i]) * decoded[i];
  }
  EXPECT_NEAR(outEnergy / inEnergy, 1.0, 0.3);
}

TEST(VoiceConverterTest, LibavformatReadsWrittenFilesWithTheirDuration) {
  writeFile(inSandbox("in.wav"), wav8k(speech8k(3)));
  ASSERT_TRUE(VoiceConverter::wavToAmr(inSandbox("in.wav"), inSandbox("voice.amr")));
  ASSERT_TRUE(VoiceConverter::amrToWav(inSandbox("voice.amr"), inSandbox("out.wav")));

  // probe reads the files with libavformat, so the written headers must give an independent reader
  // exactly 3 s.
  const auto amr = audio_fixtures::probe(inSandbox("voice.amr"));
  ASSERT_TRUE(amr);
  EXPECT_EQ(amr->format, "amr");
  EXPECT_EQ(amr->codec, "amr_nb");
  EXPECT_EQ(amr->sampleRate, 8000);
  EXPECT_EQ(amr->channels, 1);
  EXPECT_NEAR(amr->seconds, 3.0, 1e-9);

  const auto wav = audio_fixtures::probe(inSandbox("out.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->format, "wav");
  EXPECT_EQ(wav->codec, "pcm_s16le");
  EXPECT_EQ(wav->sampleRate, 8000);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_NEAR(wav->seconds, 3.0, 1e-9);
}

TEST(VoiceConverterTest, PathsOutsideAsciiConvert) {
  // Names in Cyrillic, Chinese and accented Latin must pass through both conversions; the sizes
  // match the ASCII case, 1606 bytes for 1 s of AMR and 48 + 50 × 320 for its WAV.
  const fs::path folder = inSandbox("Записи 录音");
  fs::create_directory(folder);
  writeFile(folder / "voix é.wav", wav8k(speech8k(1)));
  EXPECT_TRUE(VoiceConverter::wavToAmr(folder / "voix é.wav", folder / "声音.amr"));
  EXPECT_EQ(fs::file_size(folder / "声音.amr"), 1606u);
  EXPECT_TRUE(VoiceConverter::amrToWav(folder / "声音.amr", folder / "retour ü.wav"));
  EXPECT_EQ(fs::file_size(folder / "retour ü.wav"), 48u + 50 * 320);
}

}  // namespace
