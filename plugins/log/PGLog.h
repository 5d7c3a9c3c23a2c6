#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/JsonFwd.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;
class SLXLOG;

// The "Log" feature: pages' log lines go to the runtime's dated log file, the system log
// (standard error here) and the debug console's files (FWLog), all in the app's log folder.
// Operations run on the thread the runtime calls them on.
class PGLog : public PGPlugin {
 public:
  // Registers the class and its page operations in the object registry.
  static void registerClass();

  // [0] level, [1] message: the line "[level] : message" with CR LF.
  void logLevel(const std::shared_ptr<PGMethod>& command);
  // Empties the runtime's log file.
  void clear(const std::shared_ptr<PGMethod>& command);
  // The runtime's own messages {"l": level, "m": message}: to the debug console only.
  void onMessage(const Json& message);

  // No operation answers.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  // onMessage is the runtime's, sent with a console line: a page calling it is told there is no
  // such operation rather than heard doing nothing.
  bool isPageOperation(const std::string& operation) const override;

  // The runtime logger, made once for the plug-in; nullptr before.
  std::shared_ptr<SLXLOG> logger() const;
  void createLogger();

 private:
  std::string logPath() const;
  void toDebugConsole(const std::string& line);

  mutable base::Mutex mutex_;
  std::shared_ptr<SLXLOG> _logger GUARDED_BY(mutex_);
};
