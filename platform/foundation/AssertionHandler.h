#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"

namespace ns {

// Where failed assertions go: each failure is logged as an error and recorded, and the program
// runs on (the device would stop a debug build; a headless run must not). Any thread.
class AssertionHandler {
 public:
  struct Failure {
    std::string function;  // e.g. "-[JRPickColorView setShowHorizontal:]"
    std::string file;
    int line = 0;
    std::string description;
    bool operator==(const Failure& other) const = default;
  };

  static AssertionHandler& currentHandler();

  void handleFailureInFunction(const std::string& function, const std::string& file, int line,
                               const std::string& description);
  std::vector<Failure> failures() const;

 private:
  AssertionHandler() = default;
  mutable base::Mutex mutex_;
  std::vector<Failure> failures_ GUARDED_BY(mutex_);
};

}  // namespace ns
