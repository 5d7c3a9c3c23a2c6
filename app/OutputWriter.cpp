#include "app/OutputWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace omvi::host {

namespace {

void writeAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // A reader that went away hears nothing more; the run goes on.
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

OutputWriter::OutputWriter() : thread_([this] { run(); }) {
  // A reader behind a pipe takes large answers in fewer, larger steps; nothing for a file.
  (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
}

OutputWriter::~OutputWriter() {
  drain();
  {
    base::MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool OutputWriter::busy() {
  base::MutexLock lock(mutex_);
  return writing_ || !queued_.empty();
}

void OutputWriter::write(const std::string& line) {
  if (!busy()) {
    std::cout << line << '\n';
    return;
  }
  std::string queued;
  queued.reserve(line.size() + 1);
  queued += line;
  queued += '\n';
  {
    base::MutexLock lock(mutex_);
    queued_.push_back(std::move(queued));
  }
  changed_.notify_all();
}

void OutputWriter::writeLarge(std::string head, std::string body) {
  // One large line at a time: a reader slower than the answers come holds the main thread back
  // here, instead of the lines piling up in memory.
  {
    base::UniqueMutexLock lock(mutex_);
    lock.wait(changed_, [this]() REQUIRES(mutex_) { return !writing_ && queued_.empty(); });
  }
  // What the stream holds goes first.
  std::cout.flush();
  body += '\n';
  {
    // Both at once: the writer takes them in turn, and no other line comes between.
    base::MutexLock lock(mutex_);
    queued_.push_back(std::move(head));
    queued_.push_back(std::move(body));
  }
  changed_.notify_all();
}

void OutputWriter::flush() {
  if (!busy()) std::cout.flush();
}

void OutputWriter::drain() {
  base::UniqueMutexLock lock(mutex_);
  lock.wait(changed_, [this]() REQUIRES(mutex_) { return !writing_ && queued_.empty(); });
  lock.unlock();
  std::cout.flush();
}

void OutputWriter::run() {
  base::UniqueMutexLock lock(mutex_);
  for (;;) {
    lock.wait(changed_, [this]() REQUIRES(mutex_) { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;
    std::string line = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    lock.unlock();
    writeAll(line);
    // Given back here, off the main thread.
    std::string().swap(line);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace omvi::host
