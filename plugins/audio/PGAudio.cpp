/*
 * Carries the audio plug-in's three page entry points: each routes a sub-operation name through a
 * static table to a recorder method, a player method or a synchronous player query. A recording
 * goes into a work folder and is renamed onto the page's target only once it is whole. WAV and AAC
 * are written directly, AMR is converted from a WAV on a background queue, and MP3 is encoded from
 * a CAF file by Mp3Encoder on its own thread while recording goes on. Recordings sit in
 * m_pRecorderDic under recorderMutex_, each with a serial so that late callbacks of a replaced
 * recording do nothing. Players sit in m_pPlayerDic: getPlayURLWithPlayerContext and loadSource
 * install a source, and observeValueForKeyPath turns item status and buffering into page events
 * and starts a wanted play.
 */
#include "plugins/audio/PGAudio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/avfoundation/AudioRecorder.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/Player.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Url.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Protocol.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "plugins/audio/Mp3Encoder.h"
#include "plugins/audio/PGPlayerContext.h"
#include "plugins/audio/PGPlayerItemInfo.h"
#include "plugins/audio/VoiceConverter.h"
#include "runtime/core/Argument.h"
#include "runtime/core/NearestWord.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/QNOmviRecordProtocol.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/H5PUIUserTip.h"
#include "runtime/kit/URL.h"
#include "runtime/kit/WorkFolder.h"

using omvi::audio::Mp3Encoder;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordHelpPage = "https://omvi.example/doc/packaging#record";
constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr const char* kMediaErrorDomain = "AVFoundationErrorDomain";

// Looks up the developer-facing localized text for `key`; the error messages sent to the page
// below come from here.
std::string devText(const char* key) { return QNLocalizable::devLocalizedStringForKey(key); }

// Replaces the "%@" placeholders from left to right, one value each, and stops when no placeholder
// is left. Extra values are ignored and unfilled placeholders stay. Example: the packaging message
// with {"record", help page} fills both of its two placeholders in order.
std::string filled(std::string text, std::initializer_list<std::string> values) {
  for (const auto& value : values) {
    auto at = text.find("%@");
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
  }
  return text;
}

// Media positions are kept within what a media time (600 units a second, 64 bits) holds.
constexpr double kLongestMediaSeconds = 1e12;

// Example: 2e12 seconds becomes 1e12, and 1e12 × 600 = 6e14 units, which a signed 64-bit media
// time holds with room to spare.
double mediaSeconds(double seconds) {
  return std::clamp(seconds, -kLongestMediaSeconds, kLongestMediaSeconds);
}

// Narrows a double to float through Argument::clampedCast, with 0.0f as its fallback argument;
// volumes pass through here before they reach the player.
float toFloat(double value) { return omvi::core::Argument::clampedCast<float>(value, 0.0f); }

// Lowercases ASCII letters only. Each char goes through unsigned char first, because std::tolower
// must not be given a negative value.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Booleans count as numbers here, so style fields such as loop accept both true and 1.
bool isNumber(const Json& value) { return value.is_number() || value.is_boolean(); }

// Any nonzero number is true (0.5 gives true), and strings, null, arrays and objects are false.
bool truthOf(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return false;
}

// The page's code for an item that failed: the URL loading system's, a sound that cannot be
// decoded (the media framework's), or another failure.
long failureCodeOf(const av::PlayerItem& item) {
  // An item with no error at all also falls through to -99.
  auto error = item.error();
  if (error && error->domain == kURLErrorDomain) return -6;
  if (error && error->domain == kMediaErrorDomain) return -3;
  return -99;
}

// A source file the player cannot reach: refused, missing or not opened, all "File not found",
// with the refusal's or the system's own cause.
constexpr long kSourceNotFound = -4;
// Uses the same code as a sound the media framework cannot decode (failureCodeOf), so the page
// sees one code for both.
constexpr long kSourceNotDecoded = -3;

// Tells the page what a call through one of the three entry points lacks: a sub-operation of
// `operations` (else the nearest of them), its argument array, the recorder's or player's id at
// element 0, and the callback id where the sub-operation takes one. The call goes on (or does
// nothing) as before.
template <class Operations>
void warnAudioCallShape(const PGMethod& command, const Operations& operations, const char* idName,
                        std::optional<std::size_t> callbackAt) {
  // The checks run in order and stop at the first one that fails: the name must be text, then a
  // known sub-operation, then followed by an argument array.
  const auto name = omvi::core::Argument::textAt(command.arguments(), 0);
  if (!name) {
    command.warnArgument(0, "sub-operation", "is missing: the call does nothing");
    return;
  }
  // An unknown name lists every known name, and nearestHint adds a suggestion of the closest one
  // to the warning.
  if (!operations.count(*name)) {
    std::vector<std::string> names;
    for (const auto& [known, operation] : operations) names.push_back(known);
    command.warnArgument(0, "sub-operation",
                         Json(*name).dump() + " names no sub-operation: the call does nothing" +
                             omvi::core::nearestHint(*name, names));
    return;
  }
  // A missing element 1 (null) and one of another type get different wording, and both show the
  // expected shape.
  const Json& args = command.argumentAt(1);
  if (!args.is_array()) {
    command.warnArgument(1, *name + "'s arguments",
                         std::string(args.is_null() ? "is missing" : "is not an array") +
                             ": the call does nothing; they go in an array after the name: [\"" +
                             *name + "\", [ID, ...]]");
    return;
  }
  // A non-string id only warns; the callback check still runs, because the call itself goes on and
  // returns early by its own check.
  if (!omvi::core::Argument::textAt(args, 0)) {
    command.warnElement(1, 0, idName, "is not a string: the call does nothing");
  }
  // Only record and play pass an index here, so only they have their callback id checked, at
  // element 1 of the argument array.
  if (callbackAt) {
    command.checkCallback(omvi::core::Argument::element(args, *callbackAt), 1, *callbackAt);
  }
}

}  // namespace

// Where one recording is made: a work folder (WorkFolder::makeJobFolder) that holds the file
// the recorder writes and, for AMR and MP3, the file made of it, and that the next start
// reclaims when the process is killed first. The page's file appears only when a whole one is
// renamed onto it; the folder goes with the last holder of this.
struct PGAudio::RecordingFiles {
  // Nothing when no work folder can be made for `target`. The recorded file keeps the extension
  // `recordedAs` has, which tells the recorder the file type.
  static std::shared_ptr<RecordingFiles> make(ns::RootedPlace place, const fs::path& recordedAs) {
    // displayPath() is taken before `place` is moved into the shared RootedPlace that putInPlace
    // later renames into.
    auto files = std::make_shared<RecordingFiles>();
    const fs::path target = place.displayPath();
    files->place = std::make_shared<const ns::RootedPlace>(std::move(place));
    // makeJobFolder also fills `record`, which then stays held for as long as this object lives.
    auto folder = omvi::kit::WorkFolder::makeJobFolder(target, "record", &files->record);
    if (!folder) return nullptr;
    files->folder = *folder;
    // The work file is "r" plus the extension of `recordedAs`. Example: recordedAs "a.mp3.caf"
    // gives "r.caf", so the recorder writes CAF.
    files->recorded = files->folder / ("r" + recordedAs.extension().string());
    // The converted file has no extension; it takes the target's name only when it is renamed.
    files->converted = files->folder / "converted";
    files->target = target;
    return files;
  }
  // Removes the folder with everything still in it, ignoring errors. A file not yet renamed out,
  // whether a failed conversion or a discarded recording, goes with it.
  ~RecordingFiles() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  // Renames `file` onto the target, or beside it with `suffix` after its name, in the folder
  // held since the recording began; false when it cannot be.
  bool putInPlace(const fs::path& file, const std::string& suffix = {}) const {
    // The rename is relative to the descriptor of the target's folder held in `place`, not to a
    // path looked up again. It fails (false) when the file is gone, the folder cannot be written,
    // or the rename crosses file systems.
    const std::string name = place->name + suffix;
    return ::renameat(AT_FDCWD, file.c_str(), place->folder.get(), name.c_str()) == 0;
  }

  // Held while the folder exists (when it lies beside the target, not in the session).
  ns::WorkSession::Record record;
  fs::path folder;
  fs::path recorded;
  fs::path converted;
  fs::path target;
  std::shared_ptr<const ns::RootedPlace> place;
};

// One recording (the table's entry): the recorder module's instance and the keys the other steps
// read.
struct PGAudio::RecorderEntry {
  // The alloc'ed recorder object; `recorder` is this object viewed through the record protocol,
  // and lives only as long as it.
  objc::Id object;
  QNOmviRecordProtocol* recorder = nullptr;
  // "format": "wav", "aac", "amr" or "mp3".
  std::string format;
  // "a": the record call's reply; "b": the file the page gets; "c": the file recorded (in the
  // recording's work folder, with the file made of it).
  omvi::core::PageCallback reply;
  std::string targetPath;
  std::string recordedPath;
  std::shared_ptr<RecordingFiles> files;
  // "d": the format is AMR; "e": the recorder id.
  bool isAmr = false;
  std::string recorderId;
  // 8000 Hz mono is what a record call without options gets.
  double sampleRate = 8000;
  int channels = 1;
  // Set only for MP3 recordings, and shared with the encoder thread.
  std::shared_ptr<Mp3Encoder::Job> mp3;
  // Tells this recording from a later one under the same id.
  std::uint64_t serial = 0;
};

PGAudio::PGAudio() = default;

// Recordings are closed first, so their whole files get put in place; then players are paused and
// detached, and the session observers go last.
PGAudio::~PGAudio() {
  closeRecorder();
  closePlayer();
  removeListenerInterruption();
}

std::shared_ptr<PGAudio> PGAudio::self() {
  // Needs the plug-in to be owned by a shared_ptr; the callbacks below keep a weak_ptr made from
  // this and do nothing once it is gone.
  return std::static_pointer_cast<PGAudio>(shared_from_this());
}

// ---- Dispatch ---------------------------------------------------------------------------------

void PGAudio::RecorderExecMethod(const std::shared_ptr<PGMethod>& command) {
  using Op = void (PGAudio::*)(const Json&);
  // Built once; the member pointers all take the sub-operation's argument array (element 1 of the
  // call).
  static const std::map<std::string, Op> kOps = {{"record", &PGAudio::Recorder_record},
                                                 {"pause", &PGAudio::Recorder_pause},
                                                 {"stop", &PGAudio::Recorder_stop}};
  auto name = omvi::core::Argument::textAt(command->arguments(), 0);
  // An optional compared with a string literal is false when the name is missing, so a nameless
  // call gets no callback index and no dispatch.
  auto it = name ? kOps.find(*name) : kOps.end();
  warnAudioCallShape(*command, kOps, "recorder id",
                     name == "record" ? std::optional<std::size_t>(1) : std::nullopt);
  // The warnings are sent first, and only a known name dispatches; an unknown one does nothing
  // more.
  if (it != kOps.end()) (this->*(it->second))(command->getArgumentAtIndex(1));
}

void PGAudio::AudioExecMethod(const std::shared_ptr<PGMethod>& command) {
  using Op = void (PGAudio::*)(const Json&);
  static const std::map<std::string, Op> kOps = {
      {"addEventListener", &PGAudio::Player_addEventListener},
      {"removeEventListener", &PGAudio::Player_removeEventListener},
      {"play", &PGAudio::Player_play},
      {"pause", &PGAudio::Player_pause},
      {"resume", &PGAudio::Player_resume},
      {"stop", &PGAudio::Player_stop},
      {"close", &PGAudio::Player_close},
      {"seekTo", &PGAudio::Player_seekTo},
      {"setRoute", &PGAudio::Player_setRoute},
      {"setStyles", &PGAudio::Player_setStyles},
      {"playbackRate", &PGAudio::Player_playbackRate},
      {"setSessionCategory", &PGAudio::Player_setSessionCategory}};
  auto name = omvi::core::Argument::textAt(command->arguments(), 0);
  auto it = name ? kOps.find(*name) : kOps.end();
  warnAudioCallShape(*command, kOps, "player id",
                     name == "play" ? std::optional<std::size_t>(1) : std::nullopt);
  // warnAudioCallShape is not told about addEventListener's callback at element 2, so it is
  // checked here. The listener itself returns early without it.
  if (name == "addEventListener" && command->argumentAt(1).is_array() &&
      !omvi::core::Argument::textAt(command->argumentAt(1), 2)) {
    command->warnElement(1, 2, "callback id", "is not a string: no listener is added");
  }
  if (it != kOps.end()) (this->*(it->second))(command->getArgumentAtIndex(1));
}

// Unlike the two async entry points, this returns the method's result string as an Objective-C
// string, and null for an unknown name.
objc::Id PGAudio::AudioSyncExecMethod(const std::shared_ptr<PGMethod>& command) {
  using Op = std::string (PGAudio::*)(const Json&);
  static const std::map<std::string, Op> kOps = {
      {"CreatePlayer", &PGAudio::Player_Sync_CreatePlayer},
      {"getDuration", &PGAudio::Player_Sync_getDuration},
      {"getPaused", &PGAudio::Player_Sync_getPaused},
      {"getBuffered", &PGAudio::Player_Sync_getBuffered},
      {"getVolume", &PGAudio::Player_Sync_getVolume},
      {"getStyles", &PGAudio::Player_Sync_getStyles},
      {"getPosition", &PGAudio::Player_Sync_getPosition}};
  auto name = omvi::core::Argument::textAt(command->arguments(), 0);
  auto it = name ? kOps.find(*name) : kOps.end();
  warnAudioCallShape(*command, kOps, "player id", std::nullopt);
  if (it == kOps.end()) return nullptr;
  return std::make_shared<objc::String>((this->*(it->second))(command->getArgumentAtIndex(1)));
}

// ---- Audio-session categories -----------------------------------------------------------------

void PGAudio::setRecordCategory() {
  // The class is looked up at runtime; when the record module was not packaged, the category is
  // simply not changed.
  if (auto* cls = objc::getClass("PGRecord")) {
    objc::send<bool>(cls, objc::Selector("setCategory:withError:"), 1L, objc::Id());
  }
}

void PGAudio::setRecordCategoryWithOption(long options) {
  if (auto* cls = objc::getClass("PGRecord")) {
    objc::send<bool>(cls, objc::Selector("setCategory:withOptions:withError:"), 1L, options,
                     objc::Id());
  }
}

void PGAudio::setAudioCategory() {
  // "playandrecord" has no entry in the table and goes through the record module's category. Any
  // name not listed leaves the session's category as it is.
  if (catType_ == "playandrecord") {
    setRecordCategory();
    return;
  }
  static const std::map<std::string, const char*> kCategories = {
      {"playback", av::kAudioSessionCategoryPlayback},
      {"ambient", av::kAudioSessionCategoryAmbient},
      {"soloambient", av::kAudioSessionCategorySoloAmbient}};
  if (auto it = kCategories.find(catType_); it != kCategories.end()) {
    av::AudioSession::sharedInstance()->setCategory(it->second);
  }
}

// The callbacks sit inside the operation's argument list; the operations open them.
std::optional<std::size_t> PGAudio::callbackArgumentIndex(const std::string&) const {
  return std::nullopt;
}

// ---- Recorder ---------------------------------------------------------------------------------

void PGAudio::Recorder_record(const Json& args) {
  // Without a recorder id nothing is recorded and no callback is answered.
  auto recorderId = omvi::core::Argument::textAt(args, 0);
  if (!recorderId) return;
  // Without a callback id the recording is made all the same; nobody hears how it ends.
  auto reply =
      openReply(omvi::core::Argument::textAt(args, 1).value_or(std::string()), "Audio.record");
  // Without options (or with anything but an object) the defaults apply.
  const Json options = args.size() > 2 && args[2].is_object() ? args[2] : Json::object();

  // A recorder exists only when the class is present and conforms to the record protocol;
  // otherwise `object` stays null and the cast below yields null.
  auto* cls = objc::getClass("PGRecord");
  const objc::Protocol* protocol = objc::getProtocol(QNOmviRecordProtocol::kName);
  objc::Id object = cls && protocol && cls->conformsToProtocol(protocol) ? cls->alloc() : nullptr;
  auto* recorder = dynamic_cast<QNOmviRecordProtocol*>(object.get());
  if (!recorder) {
    H5PUIUserTip::showFeatureNotFound("record");
    toErrorCallback(std::move(reply), 1,
                    filled(devText("%@ module is not added when packaging, please refer to %@"),
                           {"record", kRecordHelpPage}));
    return;
  }

  // The serial is taken before permission is asked, so a refusal arriving later can tell this
  // recording from a newer one under the same id.
  const std::uint64_t serial = ++nextRecordingSerial_;
  const std::string status = recorder->getAuthorizationStatus();
  // When permission is not yet determined, recording still starts; only a refusal calls back,
  // ending this recording by id and serial, and a grant changes nothing.
  if (status == g_slx_string_notDetermined) {
    std::weak_ptr<PGAudio> weak = self();
    const std::string id = *recorderId;
    recorder->requestPermission([weak, id, serial](bool granted) {
      if (granted) return;
      if (auto plugin = weak.lock()) plugin->recordingRefused(id, serial);
    });
  }
  // Code 2 marks a refused microphone, the same code recordingRefused sends.
  if (status == g_slx_string_denied) {
    toErrorCallback(std::move(reply), 2, devText("unauthorized"));
    return;
  }

  auto entry = std::make_shared<RecorderEntry>();
  entry->object = object;
  entry->recorder = recorder;
  entry->serial = serial;
  entry->recorderId = *recorderId;
  entry->reply = std::move(reply);
  const std::string filename =
      PGPluginParamHelper::getStringValueInDict(options, "filename", "_doc/");
  // A samplerate that deviceNumber cannot read also falls back to 8000.
  entry->sampleRate = options.contains("samplerate")
                          ? omvi::core::Argument::deviceNumber(options["samplerate"]).value_or(8000)
                          : 8000;
  // Rates no device has are brought within what a recorder takes.
  entry->sampleRate = std::clamp(entry->sampleRate, 1.0, 384000.0);
  const std::string format =
      lower(PGPluginParamHelper::getStringValueInDict(options, "format", "wav"));
  // The format is lowercased first, so "MP3" is accepted; anything unknown records WAV.
  entry->format = (format == "aac" || format == "amr" || format == "mp3") ? format : "wav";
  entry->isAmr = entry->format == "amr";
  entry->channels =
      PGPluginParamHelper::getStringValueInDict(options, "channels", "") == "stereo" ? 2 : 1;

  auto app = appContext();
  // Checked before any place is made, so text that is not a path is answered with a parameter
  // error and nothing is touched.
  if (!PTPathUtil::isPathText(filename)) {
    toErrorCallback(std::move(entry->reply), 1, devText("Parameter error"));
    return;
  }
  auto place =
      PTPathUtil::newFilePlace(filename, std::nullopt, "Recorder_", entry->format, false, app);
  if (!place) {
    toErrorCallback(std::move(entry->reply), 1,
                    PTPathUtil::placeErrorMessage(place.error(), devText("Parameter error")));
    return;
  }
  const std::string target = place->displayPath();
  entry->targetPath = target;
  // The recording goes to a work file, renamed onto the target once whole: a process killed
  // while recording leaves nothing under the page's name. A target that cannot be written is
  // refused now, as when the recorder wrote it directly.
  const auto existing = ns::statPlace(*place);
  // A directory under the target's name, or a folder that cannot be written, is refused before any
  // work folder exists.
  if ((existing && S_ISDIR(existing->st_mode)) ||
      ::faccessat(place->folder.get(), ".", W_OK, 0) != 0) {
    toErrorCallback(std::move(entry->reply), 1, devText("Parameter error"));
    return;
  }
  // AMR records a WAV and MP3 records a CAF, each later turned into the target's format. Example:
  // target "x.amr" gives recordedAs "x.amr.wav", so the work file is "r.wav".
  entry->files = RecordingFiles::make(std::move(*place), entry->format == "amr"   ? target + ".wav"
                                                         : entry->format == "mp3" ? target + ".caf"
                                                                                  : target);
  if (!entry->files) {
    toErrorCallback(std::move(entry->reply), 1, devText("Parameter error"));
    return;
  }
  entry->recordedPath = entry->files->recorded.string();
  // WAV gets no format key, so the recorder goes by the work file's extension. AMR and MP3 need
  // 16-bit little-endian integer PCM, which the converter and the encoder read.
  Json settings = {{av::kAVSampleRateKey, entry->sampleRate},
                   {av::kAVNumberOfChannelsKey, entry->channels}};
  if (entry->format == "aac") {
    settings[av::kAVFormatIDKey] = av::kAudioFormatMPEG4AAC;
    settings[av::kAVEncoderAudioQualityKey] = av::kAVAudioQualityHigh;
  } else if (entry->format == "amr" || entry->format == "mp3") {
    settings[av::kAVFormatIDKey] = av::kAudioFormatLinearPCM;
    settings[av::kAVLinearPCMBitDepthKey] = 16;
    settings[av::kAVLinearPCMIsBigEndianKey] = false;
    settings[av::kAVLinearPCMIsFloatKey] = false;
  }

  // A second recording under an id first ends the one going on, as its stop would.
  bool running;
  {
    base::MutexLock lock(recorderMutex_);
    running = m_pRecorderDic && m_pRecorderDic->count(*recorderId);
  }
  if (running) stopRecording(*recorderId, true);

  auto session = av::AudioSession::sharedInstance();
  // The session is deactivated around the category change and activated again before the recorder
  // is created.
  session->setActive(false);
  setRecordCategoryWithOption(4);
  session->setActive(true);

  ns::Error error;
  bool ok = recorder->createWithUrl(
      ns::Url::fileUrlWithPath(entry->recordedPath, false).absoluteString(), settings, &error);
  if (ok) {
    std::weak_ptr<PGAudio> weak = self();
    // The handler holds the id and serial, so a write failure reported after this recording was
    // replaced finds a different serial and does nothing.
    recorder->setWriteFailureHandler([weak, id = *recorderId, serial] {
      if (auto plugin = weak.lock()) plugin->recordingFailed(id, serial);
    });
    recorder->prepareToStart();
    ok = recorder->start();
  }
  if (!ok) {
    // Resetting `files` removes the work folder, so a failed start leaves no file behind.
    recorder->stop();
    entry->files.reset();
    toErrorCallback(std::move(entry->reply), 1, devText("Parameter error"));
    return;
  }
  // failed and finish must be set before the encoder starts, because from then on only the
  // encoder's thread touches them.
  if (entry->format == "mp3") {
    entry->mp3 = std::make_shared<Mp3Encoder::Job>();
    // The encoder's thread hears a refused write of the MP3 file; the main queue ends the
    // recording.
    std::weak_ptr<PGAudio> weak = self();
    entry->mp3->failed = [weak, id = *recorderId, serial] {
      dispatch::MainQueue::shared()->async([weak, id, serial] {
        if (auto plugin = weak.lock()) plugin->recordingFailed(id, serial);
      });
    };
    // A whole MP3 is put in place by the encoder's thread, also after the plug-in closed.
    entry->mp3->finish = [files = entry->files](bool whole) {
      // Only a whole MP3 is renamed onto the target. The lambda holds `files`, so the work folder
      // outlives the entry until the encoder lets go of it.
      return whole && files->putInPlace(files->converted);
    };
  }
  {
    base::MutexLock lock(recorderMutex_);
    // The table is created lazily and dropped again when it empties (Recorder_stop, endRecording).
    if (!m_pRecorderDic) m_pRecorderDic.emplace();
    (*m_pRecorderDic)[*recorderId] = entry;
  }
  if (entry->mp3) {
    // Started only after the entry is in the table, so a failure reported by the encoder finds it
    // by id and serial.
    Mp3Encoder::start(entry->recordedPath, entry->files->converted,
                      static_cast<int>(entry->sampleRate), entry->channels, entry->mp3);
  }
}

void PGAudio::Recorder_pause(const Json& args) {
  auto recorderId = omvi::core::Argument::textAt(args, 0);
  if (!recorderId) return;
  std::shared_ptr<RecorderEntry> entry;
  {
    // The entry is copied out under the lock and paused outside it; an unknown id does nothing.
    base::MutexLock lock(recorderMutex_);
    if (!m_pRecorderDic) return;
    auto it = m_pRecorderDic->find(*recorderId);
    if (it == m_pRecorderDic->end()) return;
    entry = it->second;
  }
  entry->recorder->pause();
}

void PGAudio::Recorder_stop(const Json& args) {
  auto recorderId = omvi::core::Argument::textAt(args, 0);
  if (!recorderId) return;
  // After the answer, the empty table is dropped and the session goes back to the playback
  // category.
  stopRecording(*recorderId, true);
  {
    base::MutexLock lock(recorderMutex_);
    if (m_pRecorderDic && m_pRecorderDic->empty()) m_pRecorderDic.reset();
  }
  av::AudioSession::sharedInstance()->setCategory(av::kAudioSessionCategoryPlayback);
}

// With `answer` false, the reply is dismissed and `plugin` is null, so no result reaches the page;
// the files are still handled as on a stop.
void PGAudio::stopRecording(const std::string& recorderId, bool answer) {
  std::shared_ptr<RecorderEntry> entry;
  {
    base::MutexLock lock(recorderMutex_);
    if (!m_pRecorderDic) return;
    auto it = m_pRecorderDic->find(recorderId);
    if (it == m_pRecorderDic->end()) return;
    entry = it->second;
    // Erased from the table before the recorder stops, so a concurrent failure or refusal callback
    // for this id finds nothing and does nothing.
    m_pRecorderDic->erase(it);
  }
  entry->recorder->stop();
  if (!answer) entry->reply.dismiss();
  std::shared_ptr<PGAudio> plugin = answer ? self() : nullptr;
  auto recorded = [entry](PGAudio& self, omvi::core::PageCallback reply, bool ok) {
    self.answerRecorded(std::move(reply), entry->targetPath, ok);
  };
  // Checked after stop(), so a failure during the last write is also seen here.
  if (entry->recorder->writeFailed()) {
    // The file could not be written whole: nothing of it is kept.
    discardRecording(*entry);
    if (answer) answerRecorded(std::move(entry->reply), entry->targetPath, false);
    return;
  }
  if (entry->isAmr) {
    // The conversion and rename run on a background queue; postAndReply hands the boolean to
    // `recorded`, which answers with the target path.
    omvi::core::postAndReply(
        dispatch::globalQueue(dispatch::Priority::Background), plugin, std::move(entry->reply),
        [entry] {
          // A failed conversion leaves no header-only file behind: its work folder goes.
          const bool ok =
              VoiceConverter::wavToAmr(entry->recordedPath, entry->files->converted.string()) &&
              entry->files->putInPlace(entry->files->converted);
          // Dropping `files` there removes the work folder with the WAV and any converted file not
          // renamed.
          entry->files.reset();
          return ok;
        },
        std::move(recorded));
  } else if (entry->mp3) {
    // stop(false) tells the encoder to read the rest and finish. The wait blocks a background
    // thread, not the caller, until the encoder raises `finished`.
    entry->mp3->stop(false);
    omvi::core::postAndReply(
        dispatch::globalQueue(dispatch::Priority::Background), plugin, std::move(entry->reply),
        [entry] { return entry->mp3->waitUntilFinished(); }, std::move(recorded));
  } else {
    // WAV and AAC are answered at once: the work file itself is renamed onto the target.
    bool ok = true;
    if (entry->format == "aac") {
      // An AAC file without a single frame is empty, and nothing can open it.
      std::error_code ec;
      // WAV files are not size-checked; an AAC that failed to stat counts as empty.
      const auto size = fs::file_size(entry->recordedPath, ec);
      ok = !ec && size > 0;
    }
    ok = ok && entry->files->putInPlace(entry->files->recorded);
    entry->files.reset();
    if (answer) answerRecorded(std::move(entry->reply), entry->targetPath, ok);
  }
}

void PGAudio::answerRecorded(omvi::core::PageCallback reply, const std::string& path, bool ok) {
  // -5 is the code for every recording that could not be finished.
  if (!ok) {
    toErrorCallback(std::move(reply), -5);
    return;
  }
  // The page gets a path relative to the app when one exists, else the absolute target path.
  toSucessCallback(std::move(reply), PTPathUtil::relativePath(path, appContext()).value_or(path));
}

// The user refused the microphone after recording began: the recording and its files go, and
// its callback hears only the refusal.
void PGAudio::recordingRefused(const std::string& recorderId, std::uint64_t serial) {
  auto entry = endRecording(recorderId, serial);
  if (!entry) return;
  toErrorCallback(std::move(entry->reply), 2, devText("unauthorized"));
}

// A write of the recording's file failed (a full disk): the recording ends at once, its files go,
// and its callback hears -5.
void PGAudio::recordingFailed(const std::string& recorderId, std::uint64_t serial) {
  auto entry = endRecording(recorderId, serial);
  if (!entry) return;
  answerRecorded(std::move(entry->reply), entry->targetPath, false);
}

std::shared_ptr<PGAudio::RecorderEntry> PGAudio::endRecording(const std::string& recorderId,
                                                              std::uint64_t serial) {
  // Does nothing unless the id still maps to this serial. Example: a refusal for serial 3 after
  // the id was recorded again as serial 4 returns null, and serial 4 goes on.
  std::shared_ptr<RecorderEntry> entry;
  {
    base::MutexLock lock(recorderMutex_);
    if (!m_pRecorderDic) return nullptr;
    auto it = m_pRecorderDic->find(recorderId);
    if (it == m_pRecorderDic->end() || it->second->serial != serial) return nullptr;
    entry = it->second;
    m_pRecorderDic->erase(it);
    if (m_pRecorderDic->empty()) m_pRecorderDic.reset();
  }
  // Unlike Recorder_stop, this always drops an empty table, then resets the category to playback
  // after discarding.
  entry->recorder->stop();
  discardRecording(*entry);
  av::AudioSession::sharedInstance()->setCategory(av::kAudioSessionCategoryPlayback);
  return entry;
}

void PGAudio::discardRecording(RecorderEntry& entry) {
  // The encoder deletes its files once it has let go of them; the work folder goes with the
  // last holder. The page's file was never touched.
  if (entry.mp3) entry.mp3->stop(true);
  entry.files.reset();
}

void PGAudio::closeRecorder() {
  // The entries are swapped out under the lock and handled outside it, so recorder and file work
  // never run under recorderMutex_.
  std::map<std::string, std::shared_ptr<RecorderEntry>> entries;
  {
    base::MutexLock lock(recorderMutex_);
    if (m_pRecorderDic) entries.swap(*m_pRecorderDic);
    m_pRecorderDic.reset();
  }
  for (auto& [id, entry] : entries) {
    // Stopped also when paused, so its file is whole before it is put in place.
    entry->recorder->stop();
    if (entry->mp3) {
      // The encoder finishes its file and puts it in place.
      entry->mp3->stop(false);
    } else if (!entry->recorder->writeFailed()) {
      // A WAV or AAC stands under its name; a WAV recorded for AMR stays unconverted beside it.
      entry->files->putInPlace(entry->files->recorded, entry->isAmr ? ".wav" : "");
    }
    entry->files.reset();
    // Closing answers no recording.
    entry->reply.dismiss();
  }
}

std::size_t PGAudio::recordingCount() const {
  base::MutexLock lock(recorderMutex_);
  return m_pRecorderDic ? m_pRecorderDic->size() : 0;
}

// ---- Players ----------------------------------------------------------------------------------

std::shared_ptr<PGPlayerContext> PGAudio::playerContext(const std::string& playerId) const {
  // Returns null when no player was ever created or the id is unknown. The player table is read
  // here without any lock.
  if (!m_pPlayerDic) return nullptr;
  auto it = m_pPlayerDic->find(playerId);
  return it == m_pPlayerDic->end() ? nullptr : it->second;
}

std::shared_ptr<PGPlayerContext> PGAudio::contextAt(const Json& args) const {
  auto playerId = omvi::core::Argument::textAt(args, 0);
  return playerId ? playerContext(*playerId) : nullptr;
}

// Matched by the player's current item, so events of an item already replaced by another source
// find no context and are ignored.
std::shared_ptr<PGPlayerContext> PGAudio::contextOfItem(const av::PlayerItem* item) const {
  if (!m_pPlayerDic || !item) return nullptr;
  for (const auto& [id, context] : *m_pPlayerDic) {
    if (context->player && context->player->currentItem().get() == item) return context;
  }
  return nullptr;
}

void PGAudio::sendEventListener(const std::string& event, const std::optional<std::string>& message,
                                const std::shared_ptr<PGPlayerContext>& context) {
  // The same event twice in a row is sent once. Example: two buffer-empty notices give one
  // "waiting". lastEvent is updated even when nobody listens to that event.
  if (!context || context->lastEvent == event) return;
  context->lastEvent = event;
  auto it = context->m_listenerList.find(event);
  if (it == context->m_listenerList.end()) return;
  toSucessCallback(it->second, message.value_or(std::string()), true);
}

void PGAudio::sendErrorEventListenerWithCode(long code,
                                             const std::shared_ptr<PGPlayerContext>& context) {
  sendErrorEventListenerWithCode(code, errorMsgWithCode(code), context);
}

// Error events skip the repeat check, so each failure is sent; the listener's callback stays open
// for later events.
void PGAudio::sendErrorEventListenerWithCode(long code, const std::string& message,
                                             const std::shared_ptr<PGPlayerContext>& context) {
  if (!context) return;
  auto it = context->m_listenerList.find("error");
  if (it == context->m_listenerList.end()) return;
  toSucessCallback_withJSON_keepCallback(it->second, Json{{"code", code}, {"message", message}},
                                         true);
}

std::string PGAudio::loadErrorMessageOf(const PGPlayerContext& context) {
  // An empty stored message means the default text for the stored code.
  return context.loadErrorMessage.empty() ? errorMsgWithCode(context.loadError)
                                          : context.loadErrorMessage;
}

// The source could not be loaded: a play waiting for it hears why (once), the "error" listener
// too, and a later play is answered the same at once.
void PGAudio::failLoad(const std::shared_ptr<PGPlayerContext>& context, long code,
                       const std::string& message) {
  // exchange() empties the play callback id, so a waiting play hears the failure only once.
  // loadError stays set until a new src clears it, so a later play gets the same answer.
  context->loadError = static_cast<std::int32_t>(code);
  context->loadErrorMessage = message;
  if (!context->jsCallbackId.empty()) {
    toErrorCallback(std::exchange(context->jsCallbackId, std::string()), code, message);
  }
  sendErrorEventListenerWithCode(code, message, context);
}

void PGAudio::listenerInterruption() {
  // The observers are registered once per plug-in and keyed by `this`, so
  // removeListenerInterruption drops both together.
  if (isListenerInterruption) return;
  isListenerInterruption = true;
  std::weak_ptr<PGAudio> weak = self();
  auto& center = ns::NotificationCenter::defaultCenter();
  center.addObserver(
      av::kAudioSessionInterruptionNotification,
      [weak](const ns::Notification& n) {
        if (auto plugin = weak.lock()) plugin->handleInterruption(n);
      },
      this);
  center.addObserver(
      av::kAudioSessionRouteChangeNotification,
      [weak](const ns::Notification& n) {
        if (auto plugin = weak.lock()) plugin->audioRouteChangeListenerCallback(n);
      },
      this);
}

void PGAudio::removeListenerInterruption() {
  if (!isListenerInterruption) return;
  isListenerInterruption = false;
  ns::NotificationCenter::defaultCenter().removeObserver(this);
}

void PGAudio::handleInterruption(const ns::Notification& notification) {
  // Only the start of an interruption pauses players; its end resumes nothing.
  if (notification.userInfo.value(av::kAudioSessionInterruptionTypeKey, -1) ==
      static_cast<int>(av::AudioSessionInterruptionType::Began)) {
    pauseAllPlayers();
  }
}

void PGAudio::audioRouteChangeListenerCallback(const ns::Notification& notification) {
  // Only losing the old output device pauses players; other route changes are ignored.
  if (notification.userInfo.value(av::kAudioSessionRouteChangeReasonKey, -1) ==
      static_cast<int>(av::AudioSessionRouteChangeReason::OldDeviceUnavailable)) {
    pauseAllPlayers();
  }
}

// The session's notifications may come from any thread; players are touched on the main one.
void PGAudio::pauseAllPlayers() {
  // Runs synchronously on the main queue and iterates over a copy of the table, so a change to the
  // table during the loop does not disturb it.
  dispatch::MainQueue::shared()->sync([weak = std::weak_ptr<PGAudio>(self())] {
    auto plugin = weak.lock();
    if (!plugin || !plugin->m_pPlayerDic) return;
    auto players = *plugin->m_pPlayerDic;
    for (auto& [id, context] : players) plugin->_pausePlayer(context);
  });
}

std::string PGAudio::Player_Sync_CreatePlayer(const Json& args) {
  // Session observers are set up even when the arguments are then rejected.
  listenerInterruption();
  if (!args.is_array() || args.size() < 2) return resultWithNull();
  auto playerId = omvi::core::Argument::textAt(args, 0);
  if (!playerId) return resultWithNull();
  // Options that are not an object mean every default: no source, volume 1, rate 1, no autoplay.
  const Json options = args[1].is_object() ? args[1] : Json::object();

  auto context = std::make_shared<PGPlayerContext>();
  context->delegate = self();
  context->playPath = PGPluginParamHelper::getStringValueInDict(options, "src", "");
  // The start time is limited by mediaSeconds, then cast to a 64-bit integer.
  context->startTime = omvi::core::Argument::clampedCast<std::int64_t>(
      mediaSeconds(omvi::core::Argument::number(omvi::core::Argument::member(options, "startTime"))
                       .value_or(0)));
  context->autoplay = PGPluginParamHelper::getBoolValueInDict(options, "autoplay", false);
  context->loop = PGPluginParamHelper::getBoolValueInDict(options, "loop", false);
  context->backgroundControl =
      PGPluginParamHelper::getBoolValueInDict(options, "backgroundControl", false);
  // autoplay only marks the play as wanted; it starts when the item reports ready or buffered.
  context->isNeedPlay = context->autoplay;
  context->itemInfo = PGPlayerItemInfo::initWithInfo(options, self());
  // Argument::number bounds the rate to -1000..1000; a missing rate gives 1.0.
  context->playbackRate = omvi::core::Argument::number(
                              omvi::core::Argument::member(options, "playbackRate"), -1000, 1000)
                              .value_or(1.0);
  if (context->backgroundControl) context->configRemoteCommandCenterWithPlayerContext();

  if (!m_pPlayerDic) m_pPlayerDic.emplace();
  // The old context under this id is released only after the new one has replaced it. Releasing
  // bumps its source generation, so a conversion still running for it is dropped.
  std::shared_ptr<PGPlayerContext> previous = playerContext(*playerId);
  (*m_pPlayerDic)[*playerId] = context;
  if (previous) releaseContext(previous);

  // Each new player sets the session back to the playback category, overriding any category chosen
  // before.
  catType_ = "playback";
  setAudioCategory();

  context->player = av::Player::create();
  context->player->setVolume(toFloat(
      omvi::core::Argument::number(omvi::core::Argument::member(options, "volume")).value_or(1)));
  // Playback starts as soon as it can, without waiting to build a buffer against stalls.
  context->player->setAutomaticallyWaitsToMinimizeStalling(false);
  if (!context->playPath.empty()) loadSource(context);
  return resultWithNull();
}

void PGAudio::releaseContext(const std::shared_ptr<PGPlayerContext>& context) {
  // Clears the wanted play, listeners, callback id and the held source descriptor. The generation
  // bump makes pending conversions for this context drop their result.
  context->isNeedPlay = false;
  context->playing = false;
  if (context->player) context->player->pause();
  context->removePlayerObservers();
  context->removeRemoteCommandTargets();
  context->clearPlayingCenterInfo();
  context->m_listenerList.clear();
  context->jsCallbackId.clear();
  context->sourceFile.reset();
  ++context->sourceGeneration;
}

void PGAudio::loadSource(const std::shared_ptr<PGPlayerContext>& context) {
  std::weak_ptr<PGPlayerContext> weak = context;
  // The callback holds the context weakly: after close or replacement it does nothing, and a
  // context without a player is skipped.
  getPlayURLWithPlayerContext(context, [weak](const std::string& url) {
    auto target = weak.lock();
    if (!target || !target->player) return;
    auto parsed = ns::Url::urlWithString(url);
    auto item = parsed ? av::PlayerItem::playerItemWithURL(*parsed) : nullptr;
    // A URL that cannot be parsed or opened as an item fails the load with the decode code.
    if (!item) {
      if (auto plugin = target->delegate.lock()) {
        plugin->failLoad(target, kSourceNotDecoded, plugin->errorMsgWithCode(kSourceNotDecoded));
      }
      return;
    }
    target->player->replaceCurrentItemWithPlayerItem(item);
    target->addPlayerObservers();
    // A wanted play starts here; startTime > 0 then seeks there with no seeking/seeked events.
    if (target->isNeedPlay) target->play();
    if (target->startTime > 0) {
      if (auto plugin = target->delegate.lock()) {
        plugin->player_seekToTime_onEvent(target, static_cast<double>(target->startTime), false);
      }
    }
  });
}

void PGAudio::getPlayURLWithPlayerContext(
    const std::shared_ptr<PGPlayerContext>& context,
    ns::OnceFunction<void(const std::string& url)> handleBlock) {
  const std::string source = context->playPath;
  // Any source starting with "http" (https too) is URL-encoded and played directly, with no file
  // opened.
  if (source.rfind("http", 0) == 0) {
    std::move(handleBlock)(omvi::kit::URL::qn_URLEncode(source));
    return;
  }
  auto frame = JSFrameContext();
  // Other sources resolve in the sandbox, relative to the frame's base URL when there is a frame.
  // A final link is followed, and a missing folder fails.
  auto place = PTPathUtil::pagePlace(source, PTPathUtil::Access::kSandbox, appContext(),
                                     ns::LastLink::kFollow, ns::MissingFolders::kFail,
                                     frame ? frame->baseURL() : std::string());
  auto opened =
      place ? ns::openPlace(*place, O_RDONLY) : ns::Result<ns::FileDescriptor>(place.error());
  if (!opened) {
    const std::string notFound = errorMsgWithCode(kSourceNotFound);
    // A missing file gets the plain "not found" text; other failures add their own cause to it.
    failLoad(context, kSourceNotFound,
             ns::posixCode(opened.error()) == ENOENT
                 ? notFound
                 : PTPathUtil::placeErrorMessage(opened.error(), notFound));
    return;
  }
  // The player and the converter read the file by its descriptor, held while it plays.
  auto file = std::make_shared<ns::FileDescriptor>(std::move(*opened));
  // Kept in the context, so the descriptor stays open while the source is in use; releaseContext
  // and a new src drop it.
  context->sourceFile = file;
  // The extension is compared lowercased, so "Song.AMR" is converted too.
  if (lower(fs::path(place->name).extension().string()) == ".amr") {
    std::weak_ptr<PGPlayerContext> weakContext = context;
    std::weak_ptr<PGAudio> weakSelf = self();
    const std::uint64_t generation = context->sourceGeneration;
    const std::string stem = fs::path(place->name).stem().string();
    dispatch::globalQueue(dispatch::Priority::Background)
        ->async([=, handleBlock = std::move(handleBlock)]() mutable {
          // The WAV goes to the runtime's temporary folder under a unique name built from the
          // source's stem.
          auto wav =
              PTPathUtil::uniqueFileNameWithPrefix(stem, "wav", PTPathUtil::runtimeTmpPath(), true);
          const bool ok = wav && VoiceConverter::amrToWav(file->procPath(), *wav);
          // A conversion that failed leaves no cut file in the runtime's temporary folder.
          if (!ok && wav) {
            std::error_code ec;
            fs::remove(*wav, ec);
          }
          dispatch::MainQueue::shared()->async([=, handleBlock = std::move(handleBlock)]() mutable {
            auto target = weakContext.lock();
            auto plugin = weakSelf.lock();
            // A player closed, replaced or given another source meanwhile drops the conversion.
            if (!target || !plugin || target->isDiscard || target->sourceGeneration != generation) {
              return;
            }
            // Also checked against the current table, so a context erased from it in another way
            // is not loaded either.
            bool current = false;
            if (plugin->m_pPlayerDic) {
              for (const auto& [id, c] : *plugin->m_pPlayerDic) current |= c == target;
            }
            if (!current) return;
            if (!ok) {
              plugin->failLoad(target, kSourceNotDecoded,
                               plugin->errorMsgWithCode(kSourceNotDecoded));
              return;
            }
            // A converted file is played by its path in the temporary folder.
            std::move(handleBlock)(ns::Url::fileUrlWithPath(*wav, false).absoluteString());
          });
        });
    return;
  }
  // Other files are played through the held descriptor's procPath(), not through the path the page
  // gave.
  std::move(handleBlock)(ns::Url::fileUrlWithPath(file->procPath(), false).absoluteString());
}

void PGAudio::startWantedPlay(const std::shared_ptr<PGPlayerContext>& context) {
  // The "play" event goes out only on the change from not playing to playing; the now-playing rate
  // is set either way.
  if (!context->isNeedPlay) return;
  setAudioCategory();
  context->play();
  if (!context->playing) {
    context->playing = true;
    sendEventListener("play", std::nullopt, context);
  }
  context->setPlayingCenterInfoWithRate(1);
}

void PGAudio::observeValueForKeyPath(const std::string& keyPath,
                                     const std::shared_ptr<av::PlayerItem>& object) {
  auto context = contextOfItem(object.get());
  if (!context) return;
  if (keyPath == av::kPlayerItemStatusKey) {
    switch (object->status()) {
      case av::PlayerItemStatus::ReadyToPlay:
        // isReadyToPlay belongs to the plug-in, not to a context, so one ready item counts for
        // every player in the buffered-range branch below.
        isReadyToPlay = true;
        sendEventListener("canplay", std::nullopt, context);
        if (context->isNeedPlay) {
          setAudioCategory();
          context->play();
          context->setPlayingCenterInfoWithRate(1);
          if (!context->playing) {
            context->playing = true;
            sendEventListener("play", std::nullopt, context);
          }
        }
        break;
      case av::PlayerItemStatus::Failed: {
        const long code = failureCodeOf(*object);
        // The play callback id is answered but kept, so a later status failure would reach it
        // again.
        if (!context->jsCallbackId.empty()) toErrorCallback(context->jsCallbackId, code);
        sendErrorEventListenerWithCode(code, context);
        context->setPlayingCenterInfoWithRate(0);
        break;
      }
      case av::PlayerItemStatus::Unknown:
        // An unknown status is reported to the error listener as -99; no play callback is
        // answered.
        sendErrorEventListenerWithCode(-99, context);
        context->setPlayingCenterInfoWithRate(0);
        break;
    }
    return;
  }
  if (keyPath == av::kPlayerItemLoadedTimeRangesKey) {
    auto ranges = object->loadedTimeRanges();
    if (!ranges.empty()) {
      // Buffered is the end of the first loaded range. Example: start 0 s and duration 12.5 s give
      // 12.5.
      context->buffered = ranges[0].start.seconds() + ranges[0].duration.seconds();
    }
    // The play starts once, when the whole source is cached; `ready` keeps later range updates
    // from starting it again.
    if (isReadyToPlay && context->isCacheFinish() && !context->ready) {
      context->ready = true;
      startWantedPlay(context);
    }
    return;
  }
  if (keyPath == av::kPlayerItemPlaybackBufferEmptyKey) {
    if (!object->isPlaybackBufferEmpty()) return;
    // An empty buffer marks the context not ready, so the next likely-to-keep-up or cache-finished
    // notice starts the play again.
    context->ready = false;
    context->playing = false;
    sendEventListener("waiting", std::nullopt, context);
    context->setPlayingCenterInfoWithRate(0);
    return;
  }
  if (keyPath == av::kPlayerItemPlaybackLikelyToKeepUpKey) {
    if (!object->isPlaybackLikelyToKeepUp()) return;
    // A full buffer restarts even a ready context; otherwise only a context not yet ready is
    // started.
    if (object->isPlaybackBufferFull() || !context->ready) {
      context->ready = true;
      startWantedPlay(context);
    }
  }
}

void PGAudio::playbackFinished(const ns::Notification& notification) {
  auto context = contextOfItem(static_cast<const av::PlayerItem*>(notification.object.get()));
  if (!context) return;
  // The play callback hears OK with 0 and is kept; the "ended" listener gets the same JSON text.
  auto result = SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, 0);
  if (!context->jsCallbackId.empty()) toCallback(context->jsCallbackId, result->toJSONString());
  // Rewound to 0 without seeking/seeked events, so a looped or later play starts from the
  // beginning.
  player_seekToTime_onEvent(context, 0, false);
  sendEventListener("ended", result->toJSONString(), context);
  if (context->loop) {
    // A loop plays again at once and sends "play", which differs from the "ended" just sent, so
    // the repeat check lets it through.
    context->play();
    context->playing = true;
    sendEventListener("play", std::nullopt, context);
  } else {
    context->isNeedPlay = false;
    context->playing = false;
    if (context->player) context->player->pause();
  }
  context->setPlayingCenterInfoWithRate(0);
}

void PGAudio::player_seekToTime_onEvent(const std::shared_ptr<PGPlayerContext>& context,
                                        double seconds, bool onEvent) {
  if (!context->player) return;
  if (onEvent) sendEventListener("seeking", std::nullopt, context);
  std::weak_ptr<PGPlayerContext> weak = context;
  std::weak_ptr<PGAudio> weakSelf = self();
  // Positions go in 1/600 s units. Example: 2.5 s rounds to 1500/600.
  context->player->seekToTime(av::Time::make(omvi::core::Argument::clampedCast<std::int64_t>(
                                                 std::round(mediaSeconds(seconds) * 600.0)),
                                             600),
                              [weak, weakSelf, onEvent](bool) {
                                auto target = weak.lock();
                                auto plugin = weakSelf.lock();
                                if (!target || !plugin) return;
                                if (onEvent)
                                  plugin->sendEventListener("seeked", std::nullopt, target);
                                // Runs on every finished seek, event or not, setting the
                                // now-playing rate to 0 even when the player is still playing.
                                target->setPlayingCenterInfoWithRate(0);
                              });
}

void PGAudio::_pausePlayer(const std::shared_ptr<PGPlayerContext>& context) {
  // Clearing isNeedPlay keeps later ready or buffer notices from starting the player again.
  context->isNeedPlay = false;
  if (context->player) context->player->pause();
  context->playing = false;
  context->setPlayingCenterInfoWithRate(0);
  sendEventListener("pause", std::nullopt, context);
}

void PGAudio::Player_addEventListener(const Json& args) {
  auto playerId = omvi::core::Argument::textAt(args, 0);
  auto event = omvi::core::Argument::textAt(args, 1);
  auto callbackId = omvi::core::Argument::textAt(args, 2);
  if (!playerId || !event || !callbackId) return;
  auto context = playerContext(*playerId);
  if (!context) return;
  // One listener per event name; a second one for the same event replaces the first.
  openCallback(*callbackId);
  context->m_listenerList[*event] = *callbackId;
  if (*event != "error") return;
  auto item = context->player ? context->player->currentItem() : nullptr;
  // A late "error" listener is told at once about a source that already failed to load or an item
  // that already failed.
  if (context->loadError != 0) {
    sendErrorEventListenerWithCode(context->loadError, loadErrorMessageOf(*context), context);
  } else if (item && item->status() == av::PlayerItemStatus::Failed) {
    // The item failed before anyone listened.
    sendErrorEventListenerWithCode(failureCodeOf(*item), context);
  }
}

void PGAudio::Player_removeEventListener(const Json& args) {
  auto event = omvi::core::Argument::textAt(args, 1);
  auto context = contextAt(args);
  if (context && event) context->m_listenerList.erase(*event);
}

void PGAudio::Player_play(const Json& args) {
  auto playerId = omvi::core::Argument::textAt(args, 0);
  // The callback only hears the answer: a play without one still plays.
  const std::string callbackId = omvi::core::Argument::textAt(args, 1).value_or("");
  if (!playerId) return;
  auto reply = openReply(callbackId, "Audio.play");
  auto context = playerContext(*playerId);
  if (!context) {
    toErrorCallback(std::move(reply), -99);
    return;
  }
  context->isNeedPlay = true;
  context->jsCallbackId = callbackId;
  if (context->loadError != 0) {
    toErrorCallback(std::move(reply), context->loadError, loadErrorMessageOf(*context));
    return;
  }
  auto item = context->player ? context->player->currentItem() : nullptr;
  // An item that failed before this play answers it too, not only a play made before.
  if (item && item->status() == av::PlayerItemStatus::Failed) {
    toErrorCallback(std::move(reply), failureCodeOf(*item));
    return;
  }
  // The item's failure or end answers later by the context's play callback id, which the next
  // play replaces: a play may never hear back.
  reply.dismiss();
  setAudioCategory();
  context->play();
  // "play" is sent only for an item already ready and likely to keep up; otherwise "waiting", and
  // the observers send "play" later.
  if (item && item->status() == av::PlayerItemStatus::ReadyToPlay &&
      item->isPlaybackLikelyToKeepUp()) {
    context->playing = true;
    context->setPlayingCenterInfoWithRate(1);
    sendEventListener("play", std::nullopt, context);
  } else {
    sendEventListener("waiting", std::nullopt, context);
    context->setPlayingCenterInfoWithRate(0);
  }
}

void PGAudio::Player_pause(const Json& args) {
  if (auto context = contextAt(args)) _pausePlayer(context);
}

void PGAudio::Player_resume(const Json& args) {
  // Unlike play, resume sends "play" at once, without checking that the item is ready.
  auto context = contextAt(args);
  if (!context) return;
  context->isNeedPlay = true;
  context->play();
  context->playing = true;
  context->setPlayingCenterInfoWithRate(1);
  sendEventListener("play", std::nullopt, context);
}

void PGAudio::Player_stop(const Json& args) {
  auto context = contextAt(args);
  if (!context) return;
  // Pauses, then rewinds to 0 with no seeking/seeked events before "stop" is sent.
  context->isNeedPlay = false;
  context->playing = false;
  if (context->player) context->player->pause();
  context->setPlayingCenterInfoWithRate(0);
  player_seekToTime_onEvent(context, 0, false);
  sendEventListener("stop", std::nullopt, context);
}

void PGAudio::Player_close(const Json& args) {
  auto playerId = omvi::core::Argument::textAt(args, 0);
  if (!playerId) return;
  auto context = playerContext(*playerId);
  if (!context) return;
  context->isNeedPlay = false;
  context->playing = false;
  // The player is paused here only when ready; releaseContext pauses it in every case.
  if (context->ready && context->player) context->player->pause();
  context->clearPlayingCenterInfo();
  // Erased before release, so events of its item no longer find a context.
  m_pPlayerDic->erase(*playerId);
  releaseContext(context);
}

void PGAudio::Player_seekTo(const Json& args) {
  auto context = contextAt(args);
  if (!context || args.size() < 2) return;
  auto position = omvi::core::Argument::deviceNumber(args[1]);
  // A seek before the item is ready is dropped, as is any position that is not a finite number.
  if (!context || !position || !context->ready) return;
  if (!std::isfinite(*position)) return;
  player_seekToTime_onEvent(context, *position, true);
}

void PGAudio::Player_setRoute(const Json& args) {
  if (!contextAt(args) || args.size() < 2) return;
  // Example: 1 or 1.7 truncates to 1 and keeps the default route; 0, any other number or a missing
  // value goes to the speaker.
  const double route = omvi::core::Argument::deviceNumber(args[1]).value_or(0);
  // The record category is set before the override; that category replaces any chosen by
  // setSessionCategory.
  setRecordCategory();
  av::AudioSession::sharedInstance()->overrideOutputAudioPort(
      std::trunc(route) == 1 ? av::AudioSessionPortOverride::None
                             : av::AudioSessionPortOverride::Speaker);
}

void PGAudio::Player_setStyles(const Json& args) {
  auto context = contextAt(args);
  if (!context || args.size() < 2 || !args[1].is_object()) return;
  const Json& styles = args[1];
  bool newSource = false;
  if (auto src = styles.find("src");
      src != styles.end() && src->is_string() && src->get<std::string>() != context->playPath) {
    // All load state is reset and the generation bumped, so a conversion running for the old src
    // is dropped; observers of the old item go before the new one is installed.
    newSource = true;
    context->playPath = src->get<std::string>();
    context->loadError = 0;
    context->loadErrorMessage.clear();
    context->sourceFile.reset();
    context->ready = false;
    context->buffered = 0;
    ++context->sourceGeneration;
    context->removePlayerObservers();
    context->itemInfo = PGPlayerItemInfo::initWithInfo(styles, self());
    context->setPlayingCenterInfoDelay_newInfo(false, true);
  }
  if (auto v = styles.find("startTime"); v != styles.end()) {
    context->startTime = omvi::core::Argument::clampedCast<std::int64_t>(
        mediaSeconds(omvi::core::Argument::deviceNumber(*v).value_or(0)));
  }
  // autoplay also sets or clears a wanted play right now, not only for the next source.
  if (auto v = styles.find("autoplay"); v != styles.end() && isNumber(*v)) {
    context->autoplay = truthOf(*v);
    context->isNeedPlay = context->autoplay;
  }
  if (auto v = styles.find("loop"); v != styles.end() && isNumber(*v)) context->loop = truthOf(*v);
  // Volume changes only for numbers or booleans and only when a player exists.
  if (auto v = styles.find("volume"); v != styles.end() && isNumber(*v) && context->player) {
    context->player->setVolume(toFloat(omvi::core::Argument::deviceNumber(*v).value_or(1)));
  }
  // truthOf makes a string here count as false, which clears the now-playing info.
  if (auto v = styles.find("backgroundControl"); v != styles.end()) {
    context->backgroundControl = truthOf(*v);
    if (context->backgroundControl) {
      context->configRemoteCommandCenterWithPlayerContext();
    } else {
      context->clearPlayingCenterInfo();
    }
  }
  if (auto v = styles.find("playbackRate"); v != styles.end()) {
    context->setPlaybackRate(
        omvi::core::Argument::deviceNumber(*v).value_or(context->playbackRate));
  }
  if (newSource) {
    // A wanted play starts when the new item reports ready.
    const bool wanted = context->isNeedPlay;
    // An http or non-AMR source reaches loadSource's callback before loadSource returns. Clearing
    // isNeedPlay keeps that callback from playing an item not yet ready, and restoring it lets the
    // ready status start the play.
    context->isNeedPlay = false;
    loadSource(context);
    context->isNeedPlay = wanted;
  }
}

void PGAudio::Player_playbackRate(const Json& args) {
  auto context = contextAt(args);
  if (!context || args.size() < 2) return;
  // A rate Argument::number cannot read within -1000..1000 keeps the current rate.
  context->setPlaybackRate(
      omvi::core::Argument::number(args[1], -1000, 1000).value_or(context->playbackRate));
}

void PGAudio::Player_setSessionCategory(const Json& args) {
  // Each call starts from "playback", so a call without a name resets the category. Example:
  // "PlayAndRecord" becomes "playandrecord" and takes the record category.
  catType_ = "playback";
  if (auto name = omvi::core::Argument::textAt(args, 1)) catType_ = lower(*name);
  setAudioCategory();
}

std::string PGAudio::Player_Sync_getDuration(const Json& args) {
  auto context = contextAt(args);
  auto item = context && context->player ? context->player->currentItem() : nullptr;
  // 0 until the current item is ready to play.
  if (!item || item->status() != av::PlayerItemStatus::ReadyToPlay) return resultWithDouble(0);
  return resultWithDouble(item->duration().seconds());
}

std::string PGAudio::Player_Sync_getPaused(const Json& args) {
  auto context = contextAt(args);
  // Paused means no player or a rate of 0 or less, so a negative rate also counts as paused.
  return resultWithBool(!(context && context->player && context->player->rate() > 0));
}

std::string PGAudio::Player_Sync_getBuffered(const Json& args) {
  auto context = contextAt(args);
  // Reports 0 unless a play is wanted and the context is ready, even when data is buffered.
  if (!context || !context->isNeedPlay || !context->ready) return resultWithDouble(0);
  return resultWithDouble(context->buffered);
}

std::string PGAudio::Player_Sync_getVolume(const Json& args) {
  auto context = contextAt(args);
  return resultWithDouble(context && context->player ? context->player->volume() : 1.0);
}

std::string PGAudio::Player_Sync_getPosition(const Json& args) {
  auto context = contextAt(args);
  auto item = context && context->player ? context->player->currentItem() : nullptr;
  if (!item || item->status() != av::PlayerItemStatus::ReadyToPlay) return resultWithDouble(0);
  return resultWithDouble(item->currentTime().seconds());
}

Json PGAudio::stylesOf(const PGPlayerContext& context) const {
  Json styles = Json::object();
  // src and the item-info fields appear only when set; the other keys are always present, volume
  // being 1 without a player.
  if (!context.playPath.empty()) styles["src"] = context.playPath;
  styles["startTime"] = context.startTime;
  styles["loop"] = context.loop;
  styles["autoplay"] = context.autoplay;
  styles["volume"] = context.player ? context.player->volume() : 1.0f;
  styles["backgroundControl"] = context.backgroundControl;
  if (context.itemInfo) {
    if (auto& v = context.itemInfo->title()) styles["title"] = *v;
    if (auto& v = context.itemInfo->epname()) styles["epname"] = *v;
    if (auto& v = context.itemInfo->singer()) styles["singer"] = *v;
    if (auto& v = context.itemInfo->coverImgUrl()) styles["coverImgUrl"] = *v;
  }
  return styles;
}

std::string PGAudio::Player_Sync_getStyles(const Json& args) {
  auto context = contextAt(args);
  if (!context) return resultWithUndefined();
  const Json styles = stylesOf(*context);
  auto name = omvi::core::Argument::textAt(args, 1);
  // Without a name, the whole styles object is returned; with one, a single value is returned by
  // its JSON kind.
  if (!name) return resultWithJSON(styles);
  auto it = styles.find(*name);
  if (it == styles.end()) return resultWithUndefined();
  if (it->is_boolean()) return resultWithBool(it->get<bool>());
  // startTime is stored as an integer and comes back through resultWithInt; volume comes back as a
  // double.
  if (it->is_number_integer()) return resultWithInt(it->get<long>());
  if (it->is_number()) return resultWithDouble(it->get<double>());
  return resultWithString(it->get<std::string>());
}

void PGAudio::closePlayer() {
  if (!m_pPlayerDic) return;
  // The table is moved out first, so a late conversion or callback finds no player. isDiscard also
  // drops conversions that hold the context.
  auto players = std::move(*m_pPlayerDic);
  m_pPlayerDic.reset();
  for (auto& [id, context] : players) {
    context->isDiscard = true;
    if (context->player) context->player->pause();
    context->removePlayerObservers();
    context->removeRemoteCommandTargets();
    context->clearPlayingCenterInfo();
  }
}

void PGAudio::registerClass() {
  // Registers the three entry points as selectors on the Objective-C class "PGAudio", whose
  // superclass is "PGPlugin".
  objc::ClassBuilder<PGAudio>("PGAudio")
      .superclass("PGPlugin")
      .method("RecorderExecMethod:", &PGAudio::RecorderExecMethod)
      .method("AudioExecMethod:", &PGAudio::AudioExecMethod)
      .method("AudioSyncExecMethod:", &PGAudio::AudioSyncExecMethod)
      .registerClass();
}
