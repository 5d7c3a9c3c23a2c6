#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/Mutex.h"

namespace omvi::host {

// hostapp's standard output. Lines are written by the main thread as they come, through the
// stream's buffer; a large line (a file read's answer of hundreds of megabytes) is handed to a
// thread of its own, so the main thread goes on while the kernel copies it, and lines after it
// wait in order behind it. A second large line waits for the first to be written: memory holds
// one at a time whatever the reader's pace. Main thread only, except the writer's own thread.
class OutputWriter {
 public:
  OutputWriter();
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // A line, without its newline.
  void write(const std::string& line);
  // A large line, `head` then `body`, without its newline.
  void writeLarge(std::string head, std::string body);
  // What is buffered goes out now (behind a large line, as soon as it is written).
  void flush();
  // Everything is written before this returns: a diagnostic on standard error comes after the
  // lines printed before it.
  void drain();

 private:
  bool busy();
  void run();

  base::Mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queued_ GUARDED_BY(mutex_);
  bool writing_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_ GUARDED_BY(mutex_);
};

}  // namespace omvi::host
