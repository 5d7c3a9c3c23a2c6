/*
 * Wraps the platform audio recorder and audio session behind QNOmviRecordProtocol, and registers
 * the class and its category and permission class methods under the name "PGRecord". Each instance
 * method works only after createWithUrl has made a recorder; before that the queries return false
 * and pause and stop do nothing. A write-failure handler given before the recorder exists is held
 * in writeFailureHandler_ and handed on once createWithUrl succeeds, and it then runs on the main
 * queue.
 */
#include "runtime/media/PGRecord.h"

#include "platform/avfoundation/AudioRecorder.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Url.h"
#include "platform/objc/ClassBuilder.h"
#include "runtime/core/Strings.h"

namespace {

// Any category outside 0 to 2 gives nullptr, so setCategory fails without touching the session.
const char* categoryNamed(long category) {
  switch (category) {
    case 0:
      return av::kAudioSessionCategoryPlayback;
    case 1:
      return av::kAudioSessionCategoryPlayAndRecord;
    case 2:
      return av::kAudioSessionCategoryRecord;
    default:
      return nullptr;
  }
}

}  // namespace

PGRecord::PGRecord() = default;
PGRecord::~PGRecord() = default;

void PGRecord::registerClass() {
  QNOmviRecordProtocol::registerProtocol();
  objc::ClassBuilder<PGRecord>("PGRecord")
      .protocol(QNOmviRecordProtocol::kName)
      .classMethod("setCategory:withError:", &PGRecord::setCategory_withError)
      .classMethod("setCategory:withOptions:withError:",
                   &PGRecord::setCategory_withOptions_withError)
      .classMethod("authorizationStatusForRecord", &PGRecord::authorizationStatusForRecord)
      .registerClass();
}

// The same as the options form, with options 0.
bool PGRecord::setCategory_withError(long category, objc::Id error) {
  return setCategory_withOptions_withError(category, 0, std::move(error));
}

bool PGRecord::setCategory_withOptions_withError(long category, long options, objc::Id) {
  const char* name = categoryNamed(category);
  if (!name) return false;
  return av::AudioSession::sharedInstance()->setCategory(name, static_cast<std::uint32_t>(options));
}

std::string PGRecord::getAuthorizationStatus() { return authorizationStatusForRecord(); }

// A permission value outside the three cases falls through to "denied" below the switch.
std::string PGRecord::authorizationStatusForRecord() {
  switch (av::AudioSession::sharedInstance()->recordPermission()) {
    case av::AudioSessionRecordPermission::Undetermined:
      return g_slx_string_notDetermined;
    case av::AudioSessionRecordPermission::Denied:
      return g_slx_string_denied;
    case av::AudioSessionRecordPermission::Granted:
      return g_slx_string_authorized;
  }
  return g_slx_string_denied;
}

void PGRecord::requestPermission(std::function<void(bool granted)> result) {
  av::AudioSession::sharedInstance()->requestRecordPermission(std::move(result));
}

// Only a string starting with "file:" is parsed as a URL, and its path is used; any other string
// is taken as a plain path. A "file:" string that does not parse as a file URL fails with the
// invalid-file-name error before any recorder is made.
bool PGRecord::createWithUrl(const std::string& url, const Json& settings, ns::Error* error) {
  std::string path = url;
  if (url.rfind("file:", 0) == 0) {
    auto parsed = ns::Url::urlWithString(url);
    if (!parsed || !parsed->isFileUrl()) {
      if (error) *error = ns::Error(ns::kCocoaErrorDomain, ns::kFileWriteInvalidFileNameError);
      return false;
    }
    path = parsed->path();
  }
  auto made = av::AudioRecorder::create(path, settings);
  if (!made) {
    if (error) *error = made.error();
    return false;
  }
  recorder_ = std::move(made.value());
  // Hands on a handler that was set while there was no recorder yet.
  if (writeFailureHandler_) setWriteFailureHandler(std::move(writeFailureHandler_));
  return true;
}

void PGRecord::setWriteFailureHandler(std::function<void()> handler) {
  if (!recorder_) {
    writeFailureHandler_ = std::move(handler);
    return;
  }
  // The recorder's callback posts the handler to the main queue, so the caller always sees it
  // there.
  recorder_->setWriteFailureHandler(
      [handler = std::move(handler)] { dispatch::MainQueue::shared()->async(handler); });
}

bool PGRecord::writeFailed() { return recorder_ && recorder_->writeFailed(); }

bool PGRecord::prepareToStart() { return recorder_ && recorder_->prepareToRecord(); }

bool PGRecord::start() { return recorder_ && recorder_->record(); }

void PGRecord::pause() {
  if (recorder_) recorder_->pause();
}

void PGRecord::stop() {
  if (recorder_) recorder_->stop();
}

bool PGRecord::isRecording() { return recorder_ && recorder_->isRecording(); }
