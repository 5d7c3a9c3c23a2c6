#include "plugins/audio/Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/base/StdioFile.h"

namespace omvi::audio {

namespace {

using File = base::StdioFile;

struct LameCloser {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// LAME's worst case for one call: 1.25 bytes a sample plus 7200.
constexpr std::size_t kMp3BufferBytes = Mp3Encoder::kFrames * 5 / 4 + 7200;

// The encoders' threads: joined when the process ends (each gives up then), and those already
// done as new ones start. Never destroyed: encoders may still end while the process exits.
struct EncoderThreads {
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  base::Mutex mutex;
  std::vector<Entry> entries GUARDED_BY(mutex);

  static EncoderThreads& shared() {
    static EncoderThreads& threads = *[] {
      auto* made = new EncoderThreads();
      base::ProcessState::addEndHook("Mp3Encoder", [made](auto) {
        made->joinAll();
        return true;
      });
      return made;
    }();
    return threads;
  }

  void start(std::function<void()> work) {
    std::vector<Entry> finished;
    base::MutexLock lock(mutex);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::erase_if(entries, [&](Entry& entry) {
      if (!entry.done->load()) return false;
      finished.push_back(std::move(entry));
      return true;
    });
    for (auto& entry : finished) entry.thread.join();
    entries.push_back({std::thread([work = std::move(work), done] {
                         work();
                         done->store(true);
                       }),
                       done});
  }

  void joinAll() {
    std::vector<Entry> all;
    {
      base::MutexLock lock(mutex);
      all.swap(entries);
    }
    for (auto& entry : all) entry.thread.join();
  }
};

long fileEnd(std::FILE* file) {
  const long here = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  const long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return end;
}

}  // namespace

void Mp3Encoder::Job::stop(bool discardFiles) {
  {
    base::MutexLock lock(mutex);
    // Taken here rather than by the encoder when it wakes, so nobody sees the app idle between.
    if (recording && !finished) finishing.emplace();
    recording = false;
    discard = discard || discardFiles;
  }
  cv.notify_all();
}

void Mp3Encoder::start(std::filesystem::path cafPath, std::filesystem::path mp3Path, int sampleRate,
                       int channels, std::shared_ptr<Job> job) {
  EncoderThreads::shared().start(
      [cafPath = std::move(cafPath), mp3Path = std::move(mp3Path), sampleRate, channels,
       job = std::move(job)] { encode(cafPath, mp3Path, sampleRate, channels, job); });
}

bool Mp3Encoder::Job::waitUntilFinished() {
  base::UniqueMutexLock lock(mutex);
  base::Clock::waitUntil(lock, cv, base::Clock::forever(),
                         [&]() REQUIRES(mutex) { return finished; });
  return succeeded;
}

void Mp3Encoder::encode(const std::filesystem::path& cafPath, const std::filesystem::path& mp3Path,
                        int sampleRate, int channels, const std::shared_ptr<Job>& job) {
  bool ok = true;
  File caf(std::fopen(cafPath.c_str(), "rb"));
  File mp3(std::fopen(mp3Path.c_str(), "wb+"));
  std::unique_ptr<lame_global_flags, LameCloser> gf(lame_init());
  if (!caf || !mp3 || !gf) {
    ok = false;
  } else {
    lame_set_in_samplerate(gf.get(), sampleRate);
    lame_set_num_channels(gf.get(), channels);
    lame_set_VBR(gf.get(), vbr_default);
    ok = lame_init_params(gf.get()) >= 0;
  }

  const std::size_t frameBytes = static_cast<std::size_t>(channels) * sizeof(std::int16_t);
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(kFrames) * 2);
  std::vector<unsigned char> out(kMp3BufferBytes);
  bool headerSkipped = false;
  bool flushed = false;
  auto skipHeader = [&] {
    if (headerSkipped) return;
    std::fseek(caf.get(), kCafHeaderBytes, SEEK_CUR);
    headerSkipped = true;
  };
  // A negative answer of LAME writes nothing and ends the encoding.
  auto append = [&](int produced) {
    if (produced < 0) {
      ok = false;
      return;
    }
    if (produced > 0 && std::fwrite(out.data(), 1, static_cast<std::size_t>(produced), mp3.get()) !=
                            static_cast<std::size_t>(produced)) {
      ok = false;
    }
  };
  auto encodeFrames = [&](std::size_t frames) {
    const int n = static_cast<int>(frames);
    append(channels == 2 ? lame_encode_buffer_interleaved(gf.get(), pcm.data(), n, out.data(),
                                                          static_cast<int>(out.size()))
                         : lame_encode_buffer(gf.get(), pcm.data(), pcm.data(), n, out.data(),
                                              static_cast<int>(out.size())));
  };

  bool done = !ok;
  while (!done) {
    const long p = std::ftell(caf.get());
    const long e = fileEnd(caf.get());
    const long ahead = e - (headerSkipped ? p : p + kCafHeaderBytes);
    if (ahead > static_cast<long>(kFrames * frameBytes)) {
      skipHeader();
      const std::size_t got = std::fread(pcm.data(), frameBytes, kFrames, caf.get());
      encodeFrames(got);
      if (!ok) break;
      continue;
    }
    {
      base::UniqueMutexLock lock(job->mutex);
      // The process ends: the recording goes no further, and this thread must end with it.
      if (job->recording && base::ProcessState::isEnding()) {
        ok = false;
        break;
      }
      if (job->recording) {
        // Sleeps until the recorder's clock has had time to hear the frames still missing (one
        // recorder step at least), or the recording stops.
        const long missing = static_cast<long>(kFrames * frameBytes) + 1 - std::max(ahead, 0L);
        const long frames =
            (missing + static_cast<long>(frameBytes) - 1) / static_cast<long>(frameBytes);
        const double seconds =
            std::max(static_cast<double>(frames) / std::max(sampleRate, 1), kRecorderStepSeconds);
        base::Clock::waitFor(lock, job->cv,
                             std::chrono::duration_cast<base::Clock::Duration>(
                                 std::chrono::duration<double>(seconds)),
                             [&]() REQUIRES(job->mutex) { return !job->recording; });
        continue;
      }
    }
    skipHeader();
    const std::size_t got = std::fread(pcm.data(), frameBytes, kFrames, caf.get());
    if (got == 0) {
      append(lame_encode_flush(gf.get(), out.data(), static_cast<int>(out.size())));
      flushed = true;
    } else {
      encodeFrames(got);
    }
    done = true;
  }
  if (ok && !flushed) append(lame_encode_flush(gf.get(), out.data(), static_cast<int>(out.size())));
  if (ok) {
    // A full disk shows in the flush, the tag's writes or the close, not always in fwrite.
    ok = std::fflush(mp3.get()) == 0;
    if (ok) lame_mp3_tags_fid(gf.get(), mp3.get());
    ok = ok && std::fflush(mp3.get()) == 0 && !std::ferror(mp3.get());
  }
  gf.reset();
  caf.reset();
  if (mp3 && std::fclose(mp3.release()) != 0) ok = false;

  bool discard;
  std::function<void()> failed;
  std::function<bool(bool)> finish;
  {
    base::MutexLock lock(job->mutex);
    discard = job->discard;
    if (!ok && job->recording) failed = std::move(job->failed);
    finish = std::move(job->finish);
  }
  std::error_code ec;
  std::filesystem::remove(cafPath, ec);
  if (discard || !ok) std::filesystem::remove(mp3Path, ec);
  if (finish && !finish(ok && !discard)) ok = false;
  finish = nullptr;
  // The recording goes on without its MP3: it is ended, and the page hears so.
  if (failed) failed();
  // Let go once the waiters can see the end.
  std::optional<dispatch::OutsideWork> finishing;
  {
    base::MutexLock lock(job->mutex);
    job->succeeded = ok && !discard;
    job->finished = true;
    finishing = std::move(job->finishing);
    job->finishing.reset();
  }
  job->cv.notify_all();
}

}  // namespace omvi::audio
