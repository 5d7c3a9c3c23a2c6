/*
 * Keeps one simulated microphone per process and its current Sound under a mutex. Choosing a sound
 * replaces it with a higher generation and a start time on the clock. A listener count lets a
 * sound chosen while nobody listens start when the next input opens. Inputs take a copy of the
 * Sound through sound() and report that they closed through inputClosed(). whyUnheard probes a
 * path ahead of use, taking WAVs by their header and anything else by opening a decoder.
 */
#include "platform/avfoundation/Microphone.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/avfoundation/AudioDecoder.h"
#include "platform/avfoundation/MicrophoneInput.h"
#include "platform/base/ProcessState.h"

namespace av {

Microphone::Microphone() = default;

// Creates the instance lazily. The reset hook clears it, so the next call after a process reset
// builds a fresh microphone, while holders of the old pointer keep theirs alive.
std::shared_ptr<Microphone> Microphone::shared() {
  static base::Mutex mutex;
  static std::shared_ptr<Microphone> instance;
  // A function-local static initialiser runs once, so the hook is registered only once however
  // many threads call.
  static const bool registered = [] {
    base::ProcessState::addResetHook("av::Microphone", [] {
      base::MutexLock lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(mutex);
  if (!instance) instance = std::make_shared<Microphone>();
  return instance;
}

void Microphone::useFile(const std::filesystem::path& path) {
  Sound sound;
  sound.kind = Sound::Kind::File;
  sound.file = path;
  choose(std::move(sound));
}

std::optional<std::string> Microphone::whyUnheard(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload never throws; when status cannot be read, exists() is false and the
  // answer is that there is no such file.
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return "there is no such file";
  if (!std::filesystem::is_regular_file(status)) return "it is not a file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "it cannot be read";
  char head[12] = {};
  in.read(head, sizeof head);
  // Twelve bytes cover RIFF at offset 0 and WAVE at offset 8.
  if (in.gcount() < static_cast<std::streamsize>(sizeof head)) return "it is too short to be audio";
  // A WAV is read without the media libraries; anything else must be audio they decode.
  if (std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "WAVE") {
    return std::nullopt;
  }
  // Opening at 8 kHz mono float only probes whether the libraries decode the file; the decoder is
  // dropped on return.
  auto decoder = AudioDecoder::open(path, PCMFormat{8000, 1, true});
  if (!decoder) return "it is not audio: " + decoder.error().localizedDescription();
  return std::nullopt;
}

void Microphone::useTone(double hertz, double amplitude) {
  Sound sound;
  sound.kind = Sound::Kind::Tone;
  // A negative frequency becomes 0 Hz, whose sine is always 0, so it is heard as silence.
  sound.hertz = std::max(0.0, hertz);
  sound.amplitude = std::clamp(amplitude, 0.0, 1.0);
  choose(std::move(sound));
}

void Microphone::useSilence() { choose(Sound{}); }

void Microphone::choose(Sound sound) {
  base::MutexLock lock(mutex_);
  // The generation rises even when the same sound is chosen again, so every input reopens the file
  // and plays it from its start.
  sound.generation = sound_.generation + 1;
  sound.origin = base::Clock::now();
  // With no listener the start is provisional. For example, a tone chosen at 5 s and first
  // listened to at 9 s gets its origin reset to 9 s in openInput.
  originPending_ = listeners_ == 0;
  sound_ = std::move(sound);
}

std::shared_ptr<MicrophoneInput> Microphone::openInput(const PCMFormat& format) {
  {
    base::MutexLock lock(mutex_);
    ++listeners_;
    // Only the first input opened after a choice restamps the origin; later inputs join the sound
    // already playing.
    if (originPending_) {
      sound_.origin = base::Clock::now();
      originPending_ = false;
    }
  }
  // shared_from_this needs the microphone to be owned by a shared_ptr, as shared() makes it.
  return std::make_shared<MicrophoneInput>(shared_from_this(), format);
}

Microphone::Sound Microphone::sound() const {
  base::MutexLock lock(mutex_);
  return sound_;
}

void Microphone::inputClosed() {
  base::MutexLock lock(mutex_);
  // Clamped so that a close with no matching open cannot drive the count below zero.
  listeners_ = std::max(0, listeners_ - 1);
}

std::string Microphone::describe() const {
  const Sound current = sound();
  std::ostringstream out;
  switch (current.kind) {
    case Sound::Kind::Silence:
      out << "silence";
      break;
    case Sound::Kind::Tone:
      out << "tone " << current.hertz << " Hz";
      break;
    case Sound::Kind::File:
      out << "file " << current.file.string();
      break;
  }
  return out.str();
}

}  // namespace av
