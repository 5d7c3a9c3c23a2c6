#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/objc/Object.h"

namespace ui {

// The general pasteboard ("UIPasteboard", an instance of its concrete class
// "_UIConcretePasteboard"): text that pages copy through the bridge, kept for the process. Every
// change counts. Thread-safe.
class Pasteboard : public objc::Object {
 public:
  // One per process, reset between tests.
  static std::shared_ptr<Pasteboard> generalPasteboard();

  std::optional<std::string> string() const;
  // Nil clears the text.
  void setString(std::optional<std::string> text);
  bool hasStrings() const;
  long changeCount() const;

 private:
  mutable base::Mutex mutex_;
  std::optional<std::string> string_ GUARDED_BY(mutex_);
  long changeCount_ GUARDED_BY(mutex_) = 0;
};

}  // namespace ui
