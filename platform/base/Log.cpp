/*
 * Writes diagnostic lines to standard error through spdlog's default logger, which initLog()
 * installs once; log() maps each level onto spdlog's and prefixes what the current context
 * function returns.
 */
#include "platform/base/Log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

namespace base {

namespace {

// Atomic so that any thread may swap the context while others log; nullptr means no prefix.
std::atomic<LogContext> logContext{nullptr};

}  // namespace

void initLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto logger = spdlog::stderr_logger_mt("omvi");
    logger->set_pattern("%v");
    spdlog::set_default_logger(std::move(logger));
  });
}

void setLogContext(LogContext context) { logContext.store(context); }

void log(LogLevel level, std::string_view line) {
  initLog();
  const spdlog::level::level_enum spdLevel = level == LogLevel::kInfo      ? spdlog::level::info
                                             : level == LogLevel::kWarning ? spdlog::level::warn
                                                                           : spdlog::level::err;
  // Checked before the context is asked, so a line the logger filters out never calls it.
  if (!spdlog::should_log(spdLevel)) return;
  const LogContext context = logContext.load();
  const std::string prefix = context ? context() : std::string();
  spdlog::log(spdLevel, "{}{}", prefix, line);
}

}  // namespace base
