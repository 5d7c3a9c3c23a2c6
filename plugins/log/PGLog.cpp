/*
 * Formats page log lines as "[level] : message" with CR LF and sends them to a runtime logger, to
 * standard error and to the shared FWLog console. The runtime's own messages reach only the
 * console. The logger is made on the first logLevel or clear call and is kept under the mutex.
 * Both console paths are skipped when the app has no log folder.
 */
#include "plugins/log/PGLog.h"

#include <filesystem>
#include <string_view>

#include "platform/base/Log.h"
#include "platform/foundation/Json.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Null.h"
#include "platform/objc/String.h"
#include "plugins/log/FWLog.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PGMethod.h"
#include "runtime/kit/SLXLOG.h"

namespace {

// How a value reads in the line: text as it is, anything else as its JSON, a missing one as
// "(null)".
std::string describe(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "(null)";
  // Booleans print as 1 or 0; numbers and containers print as their JSON text.
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  return value.dump();
}

// For example, level "WARN" and message 42 give "[WARN] : 42\r\n".
std::string lineOf(const Json& level, const Json& message) {
  return "[" + describe(level) + "] : " + describe(message) + "\r\n";
}

}  // namespace

std::string PGLog::logPath() const {
  auto app = appContext();
  // Empty when there is no app context, which turns off the logger's file and the console output.
  return app ? app->appInfo()->logPath() : std::string();
}

std::shared_ptr<SLXLOG> PGLog::logger() const {
  base::MutexLock lock(mutex_);
  return _logger;
}

void PGLog::createLogger() {
  // Read before the lock is taken, so only the check and the creation run under it.
  const std::string folder = logPath();
  base::MutexLock lock(mutex_);
  if (_logger) return;
  _logger = std::make_shared<SLXLOG>();
  _logger->setLogPath(folder);
  // With no folder the logger gets no file name.
  if (!folder.empty()) {
    _logger->setLogFile((std::filesystem::path(folder) / SLXLOG::fileNameWithDate()).string());
  }
  _logger->setLogType(SLXLOG::kLogTypeFile);
  _logger->clearOutDatelog();
}

void PGLog::toDebugConsole(const std::string& line) {
  const std::string folder = logPath();
  if (folder.empty()) return;
  // FWLog keeps the folder of its first call, so that folder holds for the whole process.
  FWLog::sharedInstanceWithPath(folder)->logToFWDebugConsole(line);
}

void PGLog::logLevel(const std::shared_ptr<PGMethod>& command) {
  createLogger();
  const std::string line = lineOf(command->getArgumentAtIndex(0), command->getArgumentAtIndex(1));
  logger()->write(line);
  // Standard error gets it as every diagnostic, under the script line playing; shown whatever
  // the verbosity.
  const Json level = command->getArgumentAtIndex(0);
  // Only the exact level "ERROR" logs as an error, and every other level as a warning; the
  // substring drops the trailing CR LF.
  base::log(level == "ERROR" ? base::LogLevel::kError : base::LogLevel::kWarning,
            std::string_view(line).substr(0, line.size() - 2));
  toDebugConsole(line);
}

void PGLog::clear(const std::shared_ptr<PGMethod>&) {
  createLogger();
  logger()->clear();
}

void PGLog::onMessage(const Json& message) {
  if (!message.is_object()) return;
  // A missing "l" or "m" becomes null and reads as "(null)".
  toDebugConsole(lineOf(message.value("l", Json()), message.value("m", Json())));
}

std::optional<std::size_t> PGLog::callbackArgumentIndex(const std::string&) const {
  return std::nullopt;
}

bool PGLog::isPageOperation(const std::string& operation) const { return operation != "onMessage"; }

void PGLog::registerClass() {
  objc::ClassBuilder<PGLog>("PGLog")
      .superclass("PGPlugin")
      .method("logLevel:", &PGLog::logLevel)
      .method("clear:", &PGLog::clear)
      // The runtime sends its messages as a dictionary; anything else is not one.
      .method("onMessage:",
              [](PGLog& self, std::shared_ptr<objc::Dictionary> message) {
                if (!message) return;
                auto text = [&](std::string_view key) -> Json {
                  objc::Id value = message->objectForKey(key);
                  // Missing keys and Null values both become JSON null.
                  if (!value || std::dynamic_pointer_cast<objc::Null>(value)) return Json();
                  if (auto string = std::dynamic_pointer_cast<objc::String>(value)) {
                    return string->value();
                  }
                  // Other objects pass as their description text, so describe prints them without
                  // quotes.
                  return value->description();
                };
                self.onMessage(Json{{"l", text("l")}, {"m", text("m")}});
              })
      .registerClass();
}
