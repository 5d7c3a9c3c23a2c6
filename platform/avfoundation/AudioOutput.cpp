/*
 * Mixes the players that are playing into stereo frames, counted from the moment the output was
 * made, and, when a file is set, writes them as 16-bit samples through AudioFileWriter. dueLocked
 * turns elapsed clock time into the frames still owed, and renderLocked produces them in chunks;
 * both run under mutex_. Players call renderUntilNow before they change, and a timer on a serial
 * queue renders while any player plays. shared() keeps one instance, which a process reset closes.
 */
#include "platform/avfoundation/AudioOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/avfoundation/AudioFileWriter.h"
#include "platform/avfoundation/Player.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

namespace av {
namespace {

// 4800 frames is 0.1 s at 48 kHz, so mix_ never holds more than 9600 floats for stereo.
constexpr std::int64_t kOutputChunkFrames = 4800;

}  // namespace

AudioOutput::AudioOutput() : origin_(base::Clock::now()) {}

AudioOutput::~AudioOutput() {
  if (timer_) timer_->cancel();
  if (writer_) writer_->finish();
}

std::shared_ptr<AudioOutput> AudioOutput::shared() {
  static base::Mutex mutex;
  // Never destroyed: players on screen still pause when the app's windows go at exit.
  static auto& instance = *new std::shared_ptr<AudioOutput>();
  // Runs once. The hook moves the instance out under the static mutex and closes it after that
  // lock is released; the next shared() makes a fresh one.
  static const bool registered = [] {
    base::ProcessState::addResetHook("av::AudioOutput", [] {
      std::shared_ptr<AudioOutput> old;
      {
        base::MutexLock lock(mutex);
        old = std::move(instance);
      }
      if (old) old->close();
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(mutex);
  if (!instance) instance = std::make_shared<AudioOutput>();
  return instance;
}

bool AudioOutput::setFile(const std::filesystem::path& path, ns::Error* error) {
  // Renders into the old file before it is finished; renderUntilNow takes mutex_ itself, so it
  // runs before the lock here.
  renderUntilNow();
  base::MutexLock lock(mutex_);
  if (writer_) writer_->finish();
  writer_.reset();
  path_.clear();
  // With no file, rendering still goes on and frames_ still advances.
  if (path.empty()) return true;
  auto made = AudioFileWriter::create(AudioFileWriter::Kind::Wav, path, kSampleRate, kChannels);
  if (!made) {
    if (error) *error = made.error();
    return false;
  }
  writer_ = std::move(made.value());
  path_ = path;
  return true;
}

std::filesystem::path AudioOutput::file() const {
  base::MutexLock lock(mutex_);
  return path_;
}

void AudioOutput::close() {
  renderUntilNow();
  base::MutexLock lock(mutex_);
  if (timer_) timer_->cancel();
  timer_.reset();
  if (writer_) writer_->finish();
  writer_.reset();
  path_.clear();
}

void AudioOutput::addPlayer(const std::shared_ptr<Player>& player) {
  base::MutexLock lock(mutex_);
  std::erase_if(players_, [](const std::weak_ptr<Player>& p) { return p.expired(); });
  players_.push_back(player);
}

std::int64_t AudioOutput::dueLocked() const {
  // Example: 0.0205 s elapsed floors to 984 frames; with 960 already rendered, 24 are due. The
  // 1e-6 keeps a product such as 0.02 × 48000 that comes out just under 960 from flooring to 959.
  const double elapsed = std::chrono::duration<double>(base::Clock::now() - origin_).count();
  return static_cast<std::int64_t>(std::floor(elapsed * kSampleRate + 1e-6)) - frames_;
}

void AudioOutput::renderUntilNow() {
  bool anyPlaying = false;
  base::MutexLock lock(mutex_);
  renderLocked(dueLocked(), anyPlaying);
}

void AudioOutput::renderLocked(std::int64_t frames, bool& anyPlaying) {
  // Strong references keep the players alive while they render; expired ones are skipped.
  std::vector<std::shared_ptr<Player>> players;
  for (const auto& weak : players_) {
    if (auto player = weak.lock()) players.push_back(std::move(player));
  }
  while (frames > 0) {
    const std::int64_t n = std::min(frames, kOutputChunkFrames);
    mix_.assign(static_cast<std::size_t>(n) * kChannels, 0.0f);
    anyPlaying = false;
    for (const auto& player : players) {
      if (player->rate() <= 0) continue;
      player->renderInto(mix_.data(), static_cast<std::size_t>(n));
      anyPlaying = true;
    }
    if (writer_) {
      samples_.resize(mix_.size());
      // Each sample is clamped to [-1, 1], scaled and rounded: 0.25 becomes 8192 (from 8191.75),
      // and 1.5 becomes 32767.
      for (std::size_t i = 0; i < mix_.size(); ++i) {
        samples_[i] =
            static_cast<std::int16_t>(std::lrint(std::clamp(mix_[i], -1.0f, 1.0f) * 32767.0f));
      }
      writer_->write(samples_.data(), static_cast<std::size_t>(n));
    }
    frames_ += n;
    frames -= n;
  }
  // Reads the rates as they stand after rendering, which also covers a call where nothing was due
  // and the loop never ran.
  for (const auto& player : players) anyPlaying |= player->rate() > 0;
}

void AudioOutput::playersChanged() {
  base::MutexLock lock(mutex_);
  bool anyPlaying = false;
  for (const auto& weak : players_) {
    if (auto player = weak.lock(); player && player->rate() > 0) anyPlaying = true;
  }
  // Only starts the timer; the timer stops itself on the first step that finds nothing playing.
  if (!anyPlaying || timer_) return;
  if (!queue_) queue_ = dispatch::SerialQueue::create("av.AudioOutput");
  // The speaker holds itself weakly: a reset drops it while a step may be due.
  std::weak_ptr<AudioOutput> weak = weak_from_this();
  timer_ = std::make_unique<dispatch::Timer>(queue_,
                                             std::chrono::duration_cast<base::Clock::Duration>(
                                                 std::chrono::duration<double>(kStepSeconds)),
                                             [weak] {
                                               auto self = weak.lock();
                                               if (!self) return;
                                               bool anyPlaying = false;
                                               base::MutexLock lock(self->mutex_);
                                               self->renderLocked(self->dueLocked(), anyPlaying);
                                               if (!anyPlaying && self->timer_) {
                                                 self->timer_->cancel();
                                                 self->timer_.reset();
                                               }
                                             });
}

}  // namespace av
