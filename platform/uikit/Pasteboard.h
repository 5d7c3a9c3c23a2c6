#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
  mutable std::mutex mutex_;
  std::optional<std::string> string_;
  long changeCount_ = 0;
};

}  // namespace ui
