#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

namespace omvi::testing {

// A page script fed to hostapp through a named pipe, a phase at a time: a test writes a phase once
// the one before has answered, and looks at the process while hostapp waits for the next line.
// Held open for reading and writing, so that opening never blocks and hostapp's reads wait; not
// inherited, so that finish() (or the end of the pipe) ends the script.
class ScriptPipe {
 public:
  explicit ScriptPipe(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~ScriptPipe() { finish(); }
  ScriptPipe(const ScriptPipe&) = delete;
  ScriptPipe& operator=(const ScriptPipe&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool isOpen() const { return fd_ >= 0; }

  void write(const std::string& lines) {
    ASSERT_GE(fd_, 0) << "the script has ended";
    ASSERT_EQ(::write(fd_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }

  void finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace omvi::testing
