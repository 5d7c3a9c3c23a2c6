/*
 * Produces one media item's sound as 48 kHz stereo for its player and tracks its loading state for
 * observers. A local file or a composition is opened once on a global queue by openFile; a web
 * resource is fetched by MediaDownload, whose coalesced progress calls downloadProgressed on the
 * main queue to open the decoder from the bytes so far and to update the buffering flags. All
 * state sits under mutex_: the Locked helpers expect it held and collect the key paths that
 * changed, which notify posts to observers on the main queue once the lock is released. render
 * decodes directly at rate 1, through an atempo filter graph at other rates, or emits silence for
 * pictures without sound.
 */
#include "platform/avfoundation/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/AudioDecoder.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/MediaContainers.h"
#include "platform/avfoundation/MediaDownload.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/PlayerItemOutput.h"
#include "platform/avfoundation/PlayerSound.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"

namespace av {
namespace {

// The item's fixed output format: every decoder is opened at this rate and channel count, and
// render's frame counts refer to it.
constexpr int kItemRate = 48000;
constexpr int kItemChannels = 2;
// A web resource is tried once this much has arrived (or all of it).
constexpr std::size_t kProbeBytes = 64 * 1024;
// Seconds loaded ahead of the play position that count as keeping up.
constexpr double kKeepUpSeconds = 2.0;
// Frames pulled from or pushed into the tempo graph per step.
constexpr std::size_t kTempoChunk = 1024;

// Rounds to 1/600 s ticks: 1.2345 s gives llround(740.7) = 741, that is 741/600.
Time secondsToTime(double seconds) {
  return Time::make(static_cast<std::int64_t>(std::llround(seconds * 600)), 600);
}

}  // namespace

// A file URL gives a local item; http and https give a web item whose absolute URL becomes
// webUrl_, the field that marks an item as downloaded throughout; any other scheme gives nullptr.
std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(const ns::Url& url) {
  if (url.isFileUrl()) return std::make_shared<PlayerItem>(Asset::assetWithURL(url));
  if (url.scheme() == "http" || url.scheme() == "https") {
    return std::make_shared<PlayerItem>(Asset::assetWithURL(url), url.absoluteString());
  }
  return nullptr;
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(std::shared_ptr<Asset> asset) {
  if (!asset) return nullptr;
  return std::make_shared<PlayerItem>(std::move(asset));
}

PlayerItem::PlayerItem(std::shared_ptr<Asset> asset) : PlayerItem(std::move(asset), {}) {}

PlayerItem::PlayerItem(std::shared_ptr<Asset> asset, std::string webUrl)
    : asset_(std::move(asset)), webUrl_(std::move(webUrl)) {}

PlayerItem::~PlayerItem() {
  std::unique_ptr<MediaDownload> download;
  {
    base::MutexLock lock(mutex_);
    // The tempo graph is freed under the lock, as in every other tempo call.
    dropTempoLocked();
    download = std::move(download_);
  }
  // Joins the download thread outside the lock its progress never takes.
  download.reset();
}

// Once ready, the decoder's or the silent duration is used; a web item not yet ready reports
// invalid without consulting the asset.
Time PlayerItem::duration() const {
  {
    base::MutexLock lock(mutex_);
    if (status_ == PlayerItemStatus::ReadyToPlay) return secondsToTime(duration_);
    if (!webUrl_.empty()) return Time::invalid();
  }
  return asset_ ? asset_->duration() : Time::invalid();
}

PlayerItemStatus PlayerItem::status() const {
  base::MutexLock lock(mutex_);
  return status_;
}

std::optional<ns::Error> PlayerItem::error() const {
  base::MutexLock lock(mutex_);
  return error_;
}

std::vector<TimeRange> PlayerItem::loadedTimeRanges() const {
  base::MutexLock lock(mutex_);
  if (status_ != PlayerItemStatus::ReadyToPlay) return {};
  return {TimeRange{Time::make(0, 600), secondsToTime(loadedSecondsLocked())}};
}

bool PlayerItem::isPlaybackBufferEmpty() const {
  base::MutexLock lock(mutex_);
  return bufferEmpty_;
}

bool PlayerItem::isPlaybackLikelyToKeepUp() const {
  base::MutexLock lock(mutex_);
  return likelyToKeepUp_;
}

bool PlayerItem::isPlaybackBufferFull() const {
  base::MutexLock lock(mutex_);
  return bufferFull_;
}

Time PlayerItem::currentTime() const {
  base::MutexLock lock(mutex_);
  // A seek waiting for loading reports its target, so the position moves at once.
  if (pendingSeek_) return secondsToTime(*pendingSeek_);
  if (silent_) return secondsToTime(silentPosition_);
  if (!decoder_) return Time::make(0, 600);
  // The decoder's position is held to the duration; a duration of 0 means unknown, and the bound
  // 1e12 then leaves the position as it is.
  return secondsToTime(std::min(decoder_->position(), duration_ > 0 ? duration_ : 1e12));
}

// Negative targets become 0. A failed item completes with false; a silent item moves its clock,
// bounded by the duration; an item still loading keeps only the latest target but every
// completion, all of which run when it becomes ready or fails. A seek on a decoder clears starved_
// and drops the tempo graph, so audio buffered from the old position is never played.
void PlayerItem::seekToTime(Time time, ns::OnceFunction<void(bool finished)> completion) {
  const double seconds = std::max(0.0, time.seconds());
  bool done = false;
  std::vector<std::string> changed;
  {
    base::MutexLock lock(mutex_);
    if (status_ == PlayerItemStatus::Failed) {
      done = false;
    } else if (silent_) {
      silentPosition_ = std::min(seconds, duration_);
      done = true;
    } else if (!decoder_) {
      pendingSeek_ = seconds;
      if (completion) pendingSeekCompletions_.push_back(std::move(completion));
      return;
    } else {
      done = decoder_->seek(seconds);
      starved_ = false;
      dropTempoLocked();
      if (!webUrl_.empty()) updateBufferLocked(changed);
    }
  }
  // Reached only by seeks that did not wait for loading; each completion goes to the main queue
  // and never runs on the caller.
  if (!changed.empty()) notify(std::move(changed));
  for (const auto& output : outputs()) output->mediaDataChanged();
  if (completion) {
    dispatch::MainQueue::shared()->async(
        [completion = std::move(completion), done]() mutable { std::move(completion)(done); });
  }
}

void PlayerItem::addObserver(const std::shared_ptr<PlayerItemObserver>& observer,
                             const std::string& keyPath, unsigned options) {
  {
    base::MutexLock lock(mutex_);
    watches_.push_back({observer, keyPath});
  }
  if (options & kKeyValueObservingOptionInitial)
    observer->observeValueForKeyPath(keyPath, shared_from_this());
}

std::shared_ptr<const MutableAudioMix> PlayerItem::audioMix() const {
  base::MutexLock lock(mutex_);
  return audioMix_;
}

// The mix is kept for a composition opened later by openFile and passed to any decoder already
// open.
void PlayerItem::setAudioMix(std::shared_ptr<const MutableAudioMix> mix) {
  base::MutexLock lock(mutex_);
  audioMix_ = mix;
  if (decoder_) decoder_->setMix(std::move(mix));
}

std::string PlayerItem::audioTimePitchAlgorithm() const {
  base::MutexLock lock(mutex_);
  return pitchAlgorithm_;
}

void PlayerItem::setAudioTimePitchAlgorithm(std::string algorithm) {
  base::MutexLock lock(mutex_);
  pitchAlgorithm_ = std::move(algorithm);
}

void PlayerItem::addOutput(const std::shared_ptr<PlayerItemOutput>& output) {
  if (!output) return;
  {
    base::MutexLock lock(mutex_);
    if (std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end()) return;
    outputs_.push_back(output);
  }
  output->attach(shared_from_this());
}

void PlayerItem::removeOutput(const std::shared_ptr<PlayerItemOutput>& output) {
  {
    base::MutexLock lock(mutex_);
    auto it = std::find(outputs_.begin(), outputs_.end(), output);
    if (it == outputs_.end()) return;
    outputs_.erase(it);
  }
  output->detach();
}

std::vector<std::shared_ptr<PlayerItemOutput>> PlayerItem::outputs() const {
  base::MutexLock lock(mutex_);
  return outputs_;
}

// Atomic, so the speaker thread and callers need no lock; outputs hear only of a change to a
// positive rate, not of a pause or an unchanged rate.
void PlayerItem::setPlaybackRate(float rate) {
  const float old = playbackRate_.exchange(rate);
  if (old == rate || rate <= 0) return;
  for (const auto& output : outputs()) output->mediaDataChanged();
}

void PlayerItem::removeObserver(const PlayerItemObserver* observer, const std::string& keyPath) {
  base::MutexLock lock(mutex_);
  std::erase_if(watches_, [&](const Watch& w) {
    auto locked = w.observer.lock();
    return w.keyPath == keyPath && (!locked || locked.get() == observer);
  });
}

// loading_ turns repeated calls into nothing, so a player may call load on every replacement.
void PlayerItem::load() {
  {
    base::MutexLock lock(mutex_);
    if (loading_) return;
    loading_ = true;
  }
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  if (webUrl_.empty()) {
    dispatch::globalQueue()->async([weak] {
      if (auto self = weak.lock()) self->openFile();
    });
    return;
  }
  // posted coalesces progress: while one call to downloadProgressed is queued on the main queue,
  // further progress posts nothing. It is cleared before that call runs, so progress arriving
  // during the call queues another.
  auto posted = std::make_shared<std::atomic<bool>>(false);
  auto progress = [weak, posted] {
    // Never holds the item here: its last owner must not be this thread, which it joins.
    if (posted->exchange(true)) return;
    dispatch::MainQueue::shared()->async([weak, posted] {
      posted->store(false);
      if (auto self = weak.lock()) self->downloadProgressed();
    });
  };
  base::MutexLock lock(mutex_);
  download_ = std::make_unique<MediaDownload>(webUrl_, progress);
}

// Runs on a global queue; the asset's tracks and the decoder are opened without the lock, which is
// taken only to record the outcome.
void PlayerItem::openFile() {
  std::vector<std::string> changed;
  if (asset_->path().empty()) {
    // A composition: its audio tracks mixed, or silence for pictures alone.
    auto sound = PlayerSound::mixed(*asset_, audioMix());
    const bool pictures = !asset_->tracksWithMediaType(kMediaTypeVideo).empty();
    const double length = asset_->duration().seconds();
    {
      base::MutexLock lock(mutex_);
      if (sound) {
        becomeReadyLocked(std::move(sound), changed);
      } else if (pictures && length > 0) {
        silent_ = true;
        becomeReadyLocked(nullptr, changed);
        // Set after becomeReadyLocked, which sets duration_ to 0 when there is no decoder.
        duration_ = length;
      } else {
        failLocked(pipeline::mediaError(kAVErrorUnknown, "The composition has nothing to play"),
                   changed);
      }
    }
    notify(std::move(changed));
    return;
  }
  // A file with no decodable sound yields an error, used only when there are no pictures to play
  // in silence.
  auto opened = AudioDecoder::open(asset_->path(), PCMFormat{kItemRate, kItemChannels, true},
                                   kReadableContainers);
  // Media with pictures but no sound play in silence on the clock.
  const double silentDuration = !opened && !asset_->tracksWithMediaType(kMediaTypeVideo).empty()
                                    ? asset_->duration().seconds()
                                    : 0;
  {
    base::MutexLock lock(mutex_);
    if (opened) {
      becomeReadyLocked(PlayerSound::decoded(std::move(opened.value())), changed);
    } else if (silentDuration > 0) {
      silent_ = true;
      becomeReadyLocked(nullptr, changed);
      duration_ = silentDuration;
    } else {
      failLocked(opened.error(), changed);
    }
  }
  notify(std::move(changed));
}

// Runs on the main queue, once per coalesced burst of progress; nothing happens once download_ is
// gone or after the item failed.
void PlayerItem::downloadProgressed() {
  std::vector<std::string> changed;
  {
    base::MutexLock lock(mutex_);
    if (!download_) return;
    if (status_ == PlayerItemStatus::Unknown) {
      if (auto error = download_->error()) {
        failLocked(*error, changed);
      } else if (download_->isFinished() || download_->bytesReceived() >= kProbeBytes) {
        auto* download = download_.get();
        AudioDecoder::Source source;
        // The decoder reads through the download at any offset, using the object download_ owns.
        source.read = [download](std::uint8_t* buffer, int size, std::int64_t offset) {
          return static_cast<int>(download->copy(buffer, static_cast<std::size_t>(size),
                                                 static_cast<std::size_t>(offset)));
        };
        source.size = [download]() -> std::int64_t {
          auto length = download->expectedLength();
          // A size of -1 tells the decoder the total is not yet known.
          return length ? static_cast<std::int64_t>(*length) : -1;
        };
        auto opened = AudioDecoder::open(
            std::move(source), PCMFormat{kItemRate, kItemChannels, true}, kReadableContainers);
        if (opened) {
          becomeReadyLocked(PlayerSound::decoded(std::move(opened.value())), changed);
        } else if (download_->isFinished()) {
          failLocked(opened.error(), changed);
        }
      }
    } else if (status_ == PlayerItemStatus::ReadyToPlay) {
      // Every progress call while ready changes the loaded range, so its observers always hear.
      changed.push_back(kPlayerItemLoadedTimeRangesKey);
      if (auto error = download_->error(); error && download_->isFinished()) {
        // What arrived still plays; the rest never will.
        bufferFull_ = false;
      }
      updateBufferLocked(changed);
    }
  }
  notify(std::move(changed));
}

// Applies a seek requested during loading to the decoder and the silent clock, and completes every
// waiting seek with true. A local item is at once likely to keep up and full; a web item takes its
// flags from the download.
void PlayerItem::becomeReadyLocked(std::unique_ptr<PlayerSound> decoder,
                                   std::vector<std::string>& changed) {
  decoder_ = std::move(decoder);
  duration_ = decoder_ ? decoder_->duration() : 0;
  status_ = PlayerItemStatus::ReadyToPlay;
  if (pendingSeek_) {
    if (decoder_) decoder_->seek(*pendingSeek_);
    silentPosition_ = *pendingSeek_;
    pendingSeek_.reset();
    for (auto& completion : pendingSeekCompletions_) {
      dispatch::MainQueue::shared()->async(
          [completion = std::move(completion)]() mutable { std::move(completion)(true); });
    }
    pendingSeekCompletions_.clear();
  }
  changed.push_back(kPlayerItemStatusKey);
  changed.push_back(kPlayerItemLoadedTimeRangesKey);
  if (webUrl_.empty()) {
    likelyToKeepUp_ = true;
    bufferFull_ = true;
    changed.push_back(kPlayerItemPlaybackLikelyToKeepUpKey);
    changed.push_back(kPlayerItemPlaybackBufferFullKey);
  } else {
    updateBufferLocked(changed);
  }
}

// Every waiting seek completes with false, and the target is dropped so currentTime no longer
// reports it.
void PlayerItem::failLocked(ns::Error error, std::vector<std::string>& changed) {
  status_ = PlayerItemStatus::Failed;
  error_ = std::move(error);
  changed.push_back(kPlayerItemStatusKey);
  for (auto& completion : pendingSeekCompletions_) {
    dispatch::MainQueue::shared()->async(
        [completion = std::move(completion)]() mutable { std::move(completion)(false); });
  }
  pendingSeekCompletions_.clear();
  pendingSeek_.reset();
}

// Example: a duration of 300 s with 1 MiB of 4 MiB received gives 75 s. No download, or a finished
// one without error, counts as all loaded; an unknown or zero length counts as nothing loaded.
double PlayerItem::loadedSecondsLocked() const {
  if (!download_ || (download_->isFinished() && !download_->error())) return duration_;
  const auto expected = download_->expectedLength();
  if (!expected || *expected == 0) return 0;
  const double fraction = std::min(
      1.0, static_cast<double>(download_->bytesReceived()) / static_cast<double>(*expected));
  return duration_ * fraction;
}

// Likely means finished, or at least kKeepUpSeconds loaded past the play position: with 75 s
// loaded and the position at 74 s, 1 s ahead is not enough. bufferEmpty_ is only cleared here;
// render sets it.
void PlayerItem::updateBufferLocked(std::vector<std::string>& changed) {
  if (!download_ || !decoder_) return;
  const bool finished = download_->isFinished();
  const double ahead = loadedSecondsLocked() - decoder_->position();
  const bool likely = finished || ahead >= kKeepUpSeconds;
  const bool full = finished && !download_->error();
  if (likely != likelyToKeepUp_) {
    likelyToKeepUp_ = likely;
    changed.push_back(kPlayerItemPlaybackLikelyToKeepUpKey);
  }
  if (full != bufferFull_) {
    bufferFull_ = full;
    changed.push_back(kPlayerItemPlaybackBufferFullKey);
  }
  if (likely && bufferEmpty_) {
    bufferEmpty_ = false;
    changed.push_back(kPlayerItemPlaybackBufferEmptyKey);
  }
}

// Called by the player with the player's lock held; fills up to frames stereo frames and sets
// ended when the item's sound runs out.
std::size_t PlayerItem::render(float* out, std::size_t frames, double rate, bool& ended) {
  ended = false;
  std::vector<std::string> changed;
  std::size_t produced = 0;
  bool silent = false;
  {
    base::MutexLock lock(mutex_);
    silent = silent_;
    if (status_ != PlayerItemStatus::ReadyToPlay || !decoder_ || frames == 0) {
      if (status_ != PlayerItemStatus::ReadyToPlay || !silent_ || frames == 0 || rate <= 0)
        return 0;
      // Silent playback advances a clock: 1024 frames at rate 1 want 1024/48000, about 0.0213 s;
      // with 0.01 s left this ends and yields ceil(0.01 × 48000) = 480 frames of zeros.
      const double left = std::max(0.0, duration_ - silentPosition_);
      const double wanted = static_cast<double>(frames) / kItemRate * rate;
      ended = wanted >= left;
      produced =
          ended ? std::min(frames, static_cast<std::size_t>(std::ceil(left * kItemRate / rate)))
                : frames;
      std::fill(out, out + produced * kItemChannels, 0.0f);
      silentPosition_ = std::min(duration_, silentPosition_ + wanted);
    }
  }
  if (silent) {
    if (ended) postEnd();
    return produced;
  }
  {
    base::MutexLock lock(mutex_);
    const bool downloading = download_ && !download_->isFinished();
    if (downloading || starved_) {
      // Example: 1024 frames at rate 2 need about 0.0427 s, so a download must be at least 0.0927
      // s ahead of the position to play this block; otherwise the buffer is marked empty and
      // render returns no frames until updateBufferLocked, on later progress, finds 2 s ahead.
      const double need = static_cast<double>(frames) / kItemRate * std::max(rate, 1.0);
      const double ahead = loadedSecondsLocked() - decoder_->position();
      if (downloading && ahead < need + 0.05) {
        if (!bufferEmpty_) {
          bufferEmpty_ = true;
          likelyToKeepUp_ = false;
          changed.push_back(kPlayerItemPlaybackBufferEmptyKey);
          changed.push_back(kPlayerItemPlaybackLikelyToKeepUpKey);
        }
      } else if (starved_) {
        // The reader met the end of what had arrived; it starts again where it stopped.
        decoder_->seek(decoder_->position());
        starved_ = false;
      }
    }
    if (!bufferEmpty_) {
      bool decoderEnded = false;
      // A rate within 1e-6 of 1, or a graph that cannot be built, reads the decoder directly and
      // frees any graph.
      if (std::abs(rate - 1.0) < 1e-6 || !buildTempoLocked(rate)) {
        dropTempoLocked();
        produced = decodeLocked(out, frames, decoderEnded);
      } else {
        // Pulls up to kTempoChunk frames from the sink; when it has none ready, decodes another
        // chunk into the source and tries again.
        while (produced < frames) {
          int rc = av_buffersink_get_samples(
              tempoOut_, tempoFrame_,
              static_cast<int>(std::min<std::size_t>(frames - produced, kTempoChunk)));
          if (rc >= 0) {
            std::memcpy(
                out + produced * kItemChannels, tempoFrame_->data[0],
                static_cast<std::size_t>(tempoFrame_->nb_samples) * kItemChannels * sizeof(float));
            produced += static_cast<std::size_t>(tempoFrame_->nb_samples);
            av_frame_unref(tempoFrame_);
            continue;
          }
          if (rc == AVERROR_EOF) {
            decoderEnded = true;
            break;
          }
          // After the flush the graph has nothing more to give once its sink is empty, so waiting
          // means the end.
          if (tempoDrained_) {
            decoderEnded = true;
            break;
          }
          AVFrame* in = av_frame_alloc();
          in->format = AV_SAMPLE_FMT_FLT;
          in->sample_rate = kItemRate;
          av_channel_layout_default(&in->ch_layout, kItemChannels);
          in->nb_samples = static_cast<int>(kTempoChunk);
          av_frame_get_buffer(in, 0);
          bool inputEnded = false;
          const std::size_t got =
              decodeLocked(reinterpret_cast<float*>(in->data[0]), kTempoChunk, inputEnded);
          if (got > 0) {
            in->nb_samples = static_cast<int>(got);
            if (av_buffersrc_add_frame(tempoIn_, in) < 0) inputEnded = true;
          }
          av_frame_free(&in);
          // While the download continues the graph is not flushed, so it can take more input on a
          // later call; once the input truly ends, a null frame flushes what the graph still
          // holds.
          if (inputEnded) {
            if (download_ && !download_->isFinished()) break;
            tempoDrained_ = av_buffersrc_add_frame(tempoIn_, nullptr) >= 0;
            if (!tempoDrained_) {
              decoderEnded = true;
              break;
            }
          }
        }
      }
      // A short block during a download is starvation, not the end: the reader restarts at its
      // position on a later call. Otherwise the item has ended and its graph is freed.
      if (decoderEnded || produced < frames) {
        if (download_ && !download_->isFinished()) {
          starved_ = true;
          if (!bufferEmpty_) {
            bufferEmpty_ = true;
            likelyToKeepUp_ = false;
            changed.push_back(kPlayerItemPlaybackBufferEmptyKey);
            changed.push_back(kPlayerItemPlaybackLikelyToKeepUpKey);
          }
        } else if (decoderEnded || produced < frames) {
          ended = true;
          dropTempoLocked();
        }
      }
    }
  }
  if (!changed.empty()) notify(std::move(changed));
  if (ended) postEnd();
  return produced;
}

// Any short read is taken as the end of the decoder's samples.
std::size_t PlayerItem::decodeLocked(float* out, std::size_t frames, bool& ended) {
  const std::size_t got = decoder_->read(out, frames);
  if (got < frames) ended = true;
  return got;
}

// A graph for the same rate is reused, keeping its buffered audio; any other rate rebuilds it from
// scratch.
bool PlayerItem::buildTempoLocked(double rate) {
  if (tempoGraph_ && std::abs(tempoRate_ - rate) < 1e-9) return true;
  dropTempoLocked();
  tempoGraph_ = avfilter_graph_alloc();
  if (!tempoGraph_) return false;
  std::ostringstream args;
  args << "sample_rate=" << kItemRate << ":sample_fmt=flt:channel_layout=stereo:time_base=1/"
       << kItemRate;
  // atempo takes 0.5 to 100 a stage; slower speeds are chained.
  std::ostringstream chain;
  // Example: rate 0.2 gives atempo=0.5,atempo=0.5,atempo=0.8, whose product is 0.2; rates are
  // first held to 1/64 to 100.
  double left = std::clamp(rate, 1.0 / 64, 100.0);
  bool first = true;
  while (left < 0.5) {
    chain << (first ? "" : ",") << "atempo=0.5";
    left /= 0.5;
    first = false;
  }
  chain << (first ? "" : ",") << "atempo=" << left;
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool ok = avfilter_graph_create_filter(&tempoIn_, avfilter_get_by_name("abuffer"), "in",
                                         args.str().c_str(), nullptr, tempoGraph_) >= 0 &&
            avfilter_graph_create_filter(&tempoOut_, avfilter_get_by_name("abuffersink"), "out",
                                         nullptr, nullptr, tempoGraph_) >= 0;
  if (ok) {
    // The sink accepts only interleaved float, so its frames copy straight into out.
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    ok = av_opt_set_int_list(tempoOut_, "sample_fmts", formats, AV_SAMPLE_FMT_NONE,
                             AV_OPT_SEARCH_CHILDREN) >= 0;
  }
  if (ok) {
    // outputs names the source's open output and inputs the sink's open input; the chain is linked
    // between the two.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = tempoIn_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = tempoOut_;
    ok = avfilter_graph_parse_ptr(tempoGraph_, chain.str().c_str(), &inputs, &outputs, nullptr) >=
             0 &&
         avfilter_graph_config(tempoGraph_, nullptr) >= 0;
  }
  // Both lists are freed whatever the outcome; on failure the partial graph is dropped.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!ok) {
    dropTempoLocked();
    return false;
  }
  tempoFrame_ = av_frame_alloc();
  tempoRate_ = rate;
  tempoDrained_ = false;
  return true;
}

// Freeing the graph frees its filters, so their pointers are cleared; a second call frees nothing
// more.
void PlayerItem::dropTempoLocked() {
  avfilter_graph_free(&tempoGraph_);
  tempoIn_ = nullptr;
  tempoOut_ = nullptr;
  av_frame_free(&tempoFrame_);
  tempoDrained_ = false;
}

// Unlike Player's notify this always posts to the main queue, even from it; for each key path the
// live observers are collected under the lock and called outside it.
void PlayerItem::notify(std::vector<std::string> keyPaths) {
  if (keyPaths.empty()) return;
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  dispatch::MainQueue::shared()->async([weak, keyPaths = std::move(keyPaths)] {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& keyPath : keyPaths) {
      std::vector<std::shared_ptr<PlayerItemObserver>> observers;
      {
        base::MutexLock lock(self->mutex_);
        for (const auto& watch : self->watches_) {
          if (watch.keyPath != keyPath) continue;
          if (auto observer = watch.observer.lock()) observers.push_back(std::move(observer));
        }
      }
      for (const auto& observer : observers) observer->observeValueForKeyPath(keyPath, self);
    }
  });
}

// Posts the end notification on the main queue with the item as its object, unless the item is
// gone by then.
void PlayerItem::postEnd() {
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  dispatch::MainQueue::shared()->async([weak] {
    if (auto self = weak.lock()) {
      ns::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, self);
    }
  });
}

}  // namespace av
