/*
 * Implements an "ASR" event manager that recognises English speech from the microphone with a
 * pocketsphinx decoder shared by the whole process. The start command copies the parameters,
 * replaces any current session with a new SpeechSession and starts it. The session checks
 * credentials, language, record permission and the model, then claims the decoder. A 100 ms timer
 * on its serial queue then reads 1600-sample frames, feeds them to the decoder and posts volume,
 * partial, final, finished or error statuses to the delegate on the main queue. One session owns
 * the decoder at a time; a newer one takes it, and the older one closes on its next frame.
 */
#include "platform/speech/SpeechEventManager.h"

#include <feat.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Microphone.h"
#include "platform/avfoundation/MicrophoneInput.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

namespace sdk {

namespace {

constexpr int kSampleRate = 16000;
// 16000 / 10 = 1600 samples per frame, which is 100 ms of mono audio.
constexpr std::size_t kFrameSamples = kSampleRate / 10;  // 100 ms
constexpr std::size_t kMaxCandidates = 5;

// When set, errors raised inside the start command reach the delegate at once on the calling
// thread instead of through the main queue.
std::atomic<bool> g_reportsInline{false};
base::Mutex g_recordedMutex;
// Parameters of the latest start across all managers, read back by recordedParameters.
Json& recorded() {
  static Json parameters = Json::object();
  return parameters;
}

// The decoder: loaded once per process (and model folder), used by one session at a time.
struct Decoder {
  base::Mutex mutex;
  std::string folder = "/usr/share/pocketsphinx/model/en-us";
  std::string loadedFolder;
  ps_decoder_t* ps = nullptr;
  // The session the decoder's utterance belongs to.
  const void* owner = nullptr;
  // The channel normalisation as loaded: every session starts from it, so that what one session
  // heard does not colour the next.
  std::vector<mfcc_t> initialCmn;
};

Decoder& decoder() {
  // Never destroyed: a session's queue may still decode while the process exits.
  static Decoder* shared = new Decoder();
  return *shared;
}

// Loads the model when needed; nullptr when it cannot be loaded. Decoder mutex held.
ps_decoder_t* loadLocked(Decoder& d) {
  // The decoder is reused while the folder is unchanged; after setModelDirectory changes it, the
  // next start frees the decoder and loads it again.
  if (d.ps && d.loadedFolder == d.folder) return d.ps;
  if (d.ps) {
    ps_free(d.ps);
    d.ps = nullptr;
    // Clearing the owner makes any session that held the old decoder close on its next frame.
    d.owner = nullptr;
  }
  namespace fs = std::filesystem;
  const fs::path folder(d.folder);
  const std::string hmm = (folder / "en-us").string();
  const std::string lm = (folder / "en-us.lm.bin").string();
  const std::string dict = (folder / "cmudict-en-us.dict").string();
  std::error_code ec;
  // All three model files must exist, or loading yields nullptr and the start fails as model
  // missing; passing ec stops the filesystem calls from throwing.
  if (!fs::is_directory(hmm, ec) || !fs::is_regular_file(lm, ec) ||
      !fs::is_regular_file(dict, ec)) {
    return nullptr;
  }
  // The decoder's log output goes to /dev/null.
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                 "-dict", dict.c_str(), "-logfn", "/dev/null", nullptr);
  if (!config) return nullptr;
  d.ps = ps_init(config);
  cmd_ln_free_r(config);
  if (!d.ps) return nullptr;
  d.loadedFolder = d.folder;
  // Takes the channel normalisation as it stands right after loading, so each session can start
  // from it.
  if (feat_t* feat = ps_get_feat(d.ps); feat && feat->cmn_struct) {
    d.initialCmn.assign(static_cast<std::size_t>(feat->cmn_struct->veclen), 0);
    cmn_live_get(feat->cmn_struct, d.initialCmn.data());
  }
  return d.ps;
}

// Words of a hypothesis without fillers and alternate-pronunciation marks.
std::string cleanHypothesis(const char* hyp) {
  if (!hyp) return {};
  std::istringstream words(hyp);
  std::string word, out;
  while (words >> word) {
    // Fillers such as "<sil>" or "[NOISE]" are skipped. "read(2)" becomes "read", but a word
    // starting with '(' is kept whole because paren must be above 0.
    if (word.empty() || word[0] == '<' || word[0] == '[') continue;
    if (auto paren = word.find('('); paren != std::string::npos && paren > 0) word.resize(paren);
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string punctuate(std::string text) {
  if (text.empty()) return text;
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  // Example: "hello world" becomes "Hello world.".
  text += '.';
  return text;
}

int levelOf(const std::int16_t* samples, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
  // The RMS is a fraction of full scale; a count of 0 divides by 1 and gives level 0.
  const double rms = std::sqrt(sum / double(count ? count : 1)) / 32768.0;
  if (rms <= 0) return 0;
  const double db = 20 * std::log10(rms);
  // Maps -60..0 dBFS linearly onto 0..100: a frame at -30 dB gives (30 / 60) * 100 = 50, and
  // anything quieter than -60 clamps to 0.
  return std::clamp(static_cast<int>(std::lround((db + 60) / 60 * 100)), 0, 100);
}

ns::Error speechError(SpeechError code, const std::string& description) {
  return ns::Error(kSpeechErrorDomain, code, Json{{"NSLocalizedDescription", description}});
}

bool isNonEmptyText(const Json& value) {
  return value.is_string() && !value.get<std::string>().empty();
}

bool readBool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Numbers count as true when non-zero; strings, null and anything else count as false.
  if (value.is_number()) return value.get<double>() != 0;
  return false;
}

}  // namespace

// One recognition, from the start command until it ends or its manager goes. Audio is taken and
// decoded on a serial queue; statuses go to the main queue.
class SpeechSession : public std::enable_shared_from_this<SpeechSession> {
 public:
  SpeechSession(std::weak_ptr<SpeechRecognizerDelegate> delegate, bool longSpeech, bool punctuation)
      : delegate_(std::move(delegate)), longSpeech_(longSpeech), punctuation_(punctuation) {}

  // Checks what the session needs, then listens. Problems are reported as errors.
  void start(const Json& parameters) {
    // fail reports through the inline path and marks the session ended; queue_ is never made then,
    // so stop and release return early.
    auto fail = [&](SpeechError code, const std::string& text) {
      report(kSpeechStatusError, {Json(), speechError(code, text)}, true);
      ended_ = true;
    };
    const Json credentials = parameters.value(kSpeechParamCredentials, Json());
    // Credentials must be a two-element array of non-empty strings, and the app code must be a
    // non-empty string too.
    if (!credentials.is_array() || credentials.size() != 2 || !isNonEmptyText(credentials[0]) ||
        !isNonEmptyText(credentials[1]) ||
        !isNonEmptyText(parameters.value(kSpeechParamAppCode, Json()))) {
      return fail(kSpeechErrorCredentials, "Credentials are missing");
    }
    const Json language = parameters.value(kSpeechParamLanguage, Json());
    if (!language.is_number_integer() || language.get<int>() != kSpeechLanguageEnglish) {
      return fail(kSpeechErrorLanguage, "Language not supported: only English is recognised");
    }
    if (av::AudioSession::sharedInstance()->recordPermission() !=
        av::AudioSessionRecordPermission::Granted) {
      return fail(kSpeechErrorNoMicrophone, "No microphone input or no permission to record");
    }
    {
      Decoder& d = decoder();
      base::MutexLock lock(d.mutex);
      ps_decoder_t* ps = loadLocked(d);
      if (!ps) return fail(kSpeechErrorModelMissing, "The recognition model is missing");
      // Ends the utterance of whichever session held the decoder; that session sees the owner
      // change on its next frame and closes.
      if (d.owner) ps_end_utt(ps);  // an earlier session's utterance is dropped
      d.owner = this;
      ps_start_stream(ps);
      // Puts the normalisation back to its load-time values, so levels learned in a previous
      // session do not carry over.
      if (feat_t* feat = ps_get_feat(ps); feat && feat->cmn_struct && !d.initialCmn.empty()) {
        cmn_live_set(feat->cmn_struct, d.initialCmn.data());
      }
      ps_start_utt(ps);
    }
    input_ = av::Microphone::shared()->openInput(av::PCMFormat{kSampleRate, 1, false});
    queue_ = dispatch::SerialQueue::create("sdk.SpeechSession");
    std::weak_ptr<SpeechSession> weak = weak_from_this();
    // The timer fires every 100 ms on the session queue and holds the session weakly, so it does
    // not keep the session alive.
    timer_ = std::make_unique<dispatch::Timer>(
        queue_, std::chrono::duration_cast<base::Clock::Duration>(std::chrono::milliseconds(100)),
        [weak] {
          if (auto self = weak.lock()) self->take();
        });
  }

  // The stop command: what was heard so far is decoded and the session ends with its result.
  void stop() {
    // No queue means start failed early, so there is nothing to stop.
    if (!queue_) return;
    auto self = shared_from_this();
    queue_->async([self] {
      base::MutexLock lock(self->mutex_);
      if (self->ended_) return;
      self->takeLocked();
      if (self->ended_) return;
      // In long-speech mode an utterance that already ended is not ended again; in single mode it
      // is always ended, so final results come even without detected speech.
      if (self->uttStarted_ || !self->longSpeech_) self->endUtteranceLocked();
      self->finishLocked(self->longSpeech_ ? kSpeechStatusLongSpeechFinished
                                           : kSpeechStatusFinished);
    });
  }

  // The manager is gone: nothing more is reported.
  void release() {
    // Set before the async close, so reports already posted to the main queue are dropped when
    // they run.
    released_ = true;
    if (!queue_) return;
    auto self = shared_from_this();
    queue_->async([self] {
      base::MutexLock lock(self->mutex_);
      self->closeLocked();
    });
  }

 private:
  void take() {
    base::MutexLock lock(mutex_);
    takeLocked();
  }

  void takeLocked() {
    if (ended_ || !input_) return;
    while (!ended_) {
      // Reads only what completes the current frame. A partial frame stays in pending_ until the
      // next tick, and the loop handles every complete frame available now.
      const std::size_t missing = kFrameSamples - pending_.size();
      std::vector<std::int16_t> chunk(missing);
      const std::size_t n = input_->readAvailable(chunk.data(), missing);
      pending_.insert(pending_.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
      if (pending_.size() < kFrameSamples) break;
      frameLocked(pending_);
      pending_.clear();
    }
  }

  void frameLocked(const std::vector<std::int16_t>& samples) {
    ++frames_;
    // Volume is reported for every frame, before decoding.
    report(kSpeechStatusVolume, {Json(levelOf(samples.data(), samples.size())), std::nullopt});
    bool inSpeech = false;
    std::string partial;
    {
      Decoder& d = decoder();
      base::MutexLock lock(d.mutex);
      if (d.owner != this || !d.ps) {
        closeLocked();  // another session took the recogniser
        return;
      }
      ps_process_raw(d.ps, samples.data(), samples.size(), FALSE, FALSE);
      inSpeech = ps_get_in_speech(d.ps) != 0;
      // The hypothesis is fetched only while speech is under way or an utterance is open.
      if (inSpeech || uttStarted_) partial = cleanHypothesis(ps_get_hyp(d.ps, nullptr));
    }
    if (inSpeech) {
      uttStarted_ = true;
      heardSpeech_ = true;
      silentFrames_ = 0;
    } else {
      ++silentFrames_;
    }
    // Only a partial that differs from the previous one is posted.
    if (uttStarted_ && !partial.empty() && partial != lastPartial_) {
      lastPartial_ = partial;
      report(kSpeechStatusPartialResult,
             {Json{{"results_recognition", Json::array({partial})}}, std::nullopt});
    }
    // A change from speech to silence ends the utterance: single mode finishes, long mode opens a
    // new utterance on the same decoder.
    if (uttStarted_ && !inSpeech) {
      endUtteranceLocked();
      if (!longSpeech_) return finishLocked(kSpeechStatusFinished);
      Decoder& d = decoder();
      base::MutexLock lock(d.mutex);
      if (d.owner == this && d.ps) ps_start_utt(d.ps);
      return;
    }
    // Ten frames per second: a kNoSpeechSeconds of 5 would give a 50-frame window.
    const auto window = static_cast<std::int64_t>(kNoSpeechSecondsFrames());
    // With no speech in the window the session reports an error and closes without a finished
    // status.
    if (!heardSpeech_ && frames_ >= window) {
      report(kSpeechStatusError,
             {Json(), speechError(kSpeechErrorNoSpeech, "No speech was heard")});
      closeLocked();
    } else if (longSpeech_ && heardSpeech_ && !uttStarted_ && silentFrames_ >= window) {
      // The input has gone quiet for good: the long-speech session is over.
      finishLocked(kSpeechStatusLongSpeechFinished);
    }
  }

  static constexpr std::int64_t kNoSpeechSecondsFrames() {
    return static_cast<std::int64_t>(SpeechEventManager::kNoSpeechSeconds * 10);
  }

  // Ends the decoder's utterance and reports its candidates.
  void endUtteranceLocked() {
    std::vector<std::string> candidates;
    {
      Decoder& d = decoder();
      base::MutexLock lock(d.mutex);
      if (d.owner != this || !d.ps) return;
      ps_end_utt(d.ps);
      auto add = [&](const std::string& text) {
        // Empty and duplicate texts are skipped, and at most kMaxCandidates are kept.
        if (text.empty() || candidates.size() >= kMaxCandidates) return;
        if (std::find(candidates.begin(), candidates.end(), text) == candidates.end())
          candidates.push_back(text);
      };
      add(cleanHypothesis(ps_get_hyp(d.ps, nullptr)));
      ps_nbest_t* nbest = ps_nbest(d.ps);
      // Walks at most 20 n-best entries.
      for (int i = 0; nbest && i < 20 && candidates.size() < kMaxCandidates; ++i) {
        add(cleanHypothesis(ps_nbest_hyp(nbest, nullptr)));
        nbest = ps_nbest_next(nbest);
      }
      if (nbest) ps_nbest_free(nbest);
    }
    uttStarted_ = false;
    lastPartial_.clear();
    Json results = Json::array();
    // Punctuation is applied only to final results, never to partials.
    for (auto& text : candidates) results.push_back(punctuation_ ? punctuate(text) : text);
    report(kSpeechStatusFinalResult, {Json{{"results_recognition", results}}, std::nullopt});
  }

  void finishLocked(SpeechStatus status) {
    report(status, {Json(), std::nullopt});
    closeLocked();
  }

  void closeLocked() {
    // Marking ended first makes later takes and stops return at once; the decoder is released only
    // if this session still owns it.
    ended_ = true;
    if (timer_) timer_->cancel();
    if (input_) input_->close();
    input_.reset();
    Decoder& d = decoder();
    base::MutexLock lock(d.mutex);
    if (d.owner == this) {
      if (d.ps) ps_end_utt(d.ps);
      d.owner = nullptr;
    }
  }

  void report(int status, SpeechStatusObject object, bool fromCommand = false) {
    // released_ is checked both when posting and when the posted block runs.
    if (released_) return;
    if (fromCommand && g_reportsInline) {
      if (auto delegate = delegate_.lock()) delegate->speechRecognizerStatus(status, object);
      return;
    }
    auto self = shared_from_this();
    // The block holds the session strongly, keeping it alive until it runs on the main queue.
    dispatch::MainQueue::shared()->async([self, status, object = std::move(object)] {
      if (self->released_) return;
      if (auto delegate = self->delegate_.lock()) delegate->speechRecognizerStatus(status, object);
    });
  }

  std::weak_ptr<SpeechRecognizerDelegate> delegate_;
  const bool longSpeech_;
  const bool punctuation_;
  std::atomic<bool> released_{false};
  base::Mutex mutex_;
  std::shared_ptr<av::MicrophoneInput> input_;
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::unique_ptr<dispatch::Timer> timer_;
  // Samples of an incomplete frame, always fewer than kFrameSamples between calls.
  std::vector<std::int16_t> pending_;
  bool ended_ = false;
  bool uttStarted_ = false;
  bool heardSpeech_ = false;
  // Frames since start; compared with the no-speech window.
  std::int64_t frames_ = 0;
  // Non-speech frames in a row since speech was last detected.
  std::int64_t silentFrames_ = 0;
  std::string lastPartial_;
};

SpeechEventManager::SpeechEventManager() = default;

SpeechEventManager::~SpeechEventManager() {
  // Only the session is released; its own queue closes it.
  if (session_) session_->release();
}

std::shared_ptr<SpeechEventManager> SpeechEventManager::createEventManagerWithName(
    const std::string& name) {
  // Only the name "ASR" is supported; any other gives nullptr.
  if (name != "ASR") return nullptr;
  return std::make_shared<SpeechEventManager>();
}

void SpeechEventManager::setDelegate(std::weak_ptr<SpeechRecognizerDelegate> delegate) {
  base::MutexLock lock(mutex_);
  delegate_ = std::move(delegate);
}

void SpeechEventManager::setParameter(Json value, const std::string& key) {
  base::MutexLock lock(mutex_);
  parameters_[key] = std::move(value);
}

Json SpeechEventManager::parameters() const {
  base::MutexLock lock(mutex_);
  return parameters_;
}

void SpeechEventManager::sendCommand(const std::string& command) {
  if (command == kSpeechCommandStart) {
    start();
  } else if (command == kSpeechCommandStop) {
    std::shared_ptr<SpeechSession> session;
    {
      base::MutexLock lock(mutex_);
      session = session_;
    }
    if (session) session->stop();
  }
}

void SpeechEventManager::start() {
  std::shared_ptr<SpeechSession> previous, session;
  Json parameters;
  {
    base::MutexLock lock(mutex_);
    // The previous session is taken under the lock but released after it.
    previous = std::move(session_);
    parameters = parameters_;
    session = std::make_shared<SpeechSession>(
        delegate_, readBool(parameters.value(kSpeechParamLongSpeech, Json())),
        !readBool(parameters.value(kSpeechParamDisablePunctuation, Json())));
    session_ = session;
  }
  {
    base::MutexLock lock(g_recordedMutex);
    recorded() = parameters;
  }
  // The previous session is released before the new one starts; the new start also claims the
  // decoder from it.
  if (previous) previous->release();
  session->start(parameters);
}

Json SpeechEventManager::recordedParameters() {
  base::MutexLock lock(g_recordedMutex);
  return recorded();
}

void SpeechEventManager::setModelDirectory(const std::string& folder) {
  Decoder& d = decoder();
  base::MutexLock lock(d.mutex);
  // Takes effect at the next start, which replaces a decoder loaded from another folder.
  d.folder = folder;
}

std::string SpeechEventManager::modelDirectory() {
  Decoder& d = decoder();
  base::MutexLock lock(d.mutex);
  return d.folder;
}

void SpeechEventManager::setReportsInline(bool inlineReports) { g_reportsInline = inlineReports; }

}  // namespace sdk
