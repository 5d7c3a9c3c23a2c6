#include "platform/base/Log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace base {

void initLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto logger = spdlog::stderr_logger_mt("omvi");
    logger->set_pattern("%v");
    spdlog::set_default_logger(std::move(logger));
  });
}

void log(LogLevel level, std::string_view line) {
  initLog();
  switch (level) {
    case LogLevel::kInfo:
      spdlog::info("{}", line);
      break;
    case LogLevel::kWarning:
      spdlog::warn("{}", line);
      break;
    case LogLevel::kError:
      spdlog::error("{}", line);
      break;
  }
}

}  // namespace base
