#pragma once

#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace omvi::bridge {
class PageBridge;
}

namespace omvi::host {

class OutputWriter;

// What hostapp adds around the application: the simulated device it runs on and the page script
// it plays. From the command line (hostapp [--data DIR] [--device PROFILE.json] [--manual-clock]
// [--launch-options FILE] [--verbose] [SCRIPT]) it keeps the app's sandbox in DIR (a fresh folder
// without one), applies the device profile (docs/reference.md, "The device profile"; its keys:
// HostProfileKeys.h), and once the app has launched plays the script (a file, or standard input)
// and ends the run. --launch-options starts the app with those launch options, as a tapped
// notification does (docs/reference.md, "Launch options"; a key or value it cannot take stops the
// run). With --manual-clock time moves only as the script lets it ("advance",
// waits), so runs repeat exactly. Standard error has warnings and errors; --verbose adds the
// services' progress notes. The exit statuses are listed by --help and the README. Main thread.
class HostSession {
 public:
  HostSession();
  ~HostSession();

  // Nothing to go on with, or the exit status to end with at once (help, bad options).
  std::optional<int> setUp(int argc, char** argv);
  // The status hostapp ends with, given the application's, once the work still running is
  // cancelled and its threads joined (base::ProcessState::end).
  int finish(int applicationResult) const;

 private:
  void play();
  // Why the app cannot keep its sandbox in `folder` (it cannot be made, is no folder, cannot be
  // written); nothing when it can. Makes the folder.
  static std::optional<std::string> unusableDataFolder(const std::filesystem::path& folder);

  std::string dataDirectory_;
  // A fresh folder made for this run goes with it.
  bool ownsDataDirectory_ = false;
  std::string scriptPath_;
  std::ifstream scriptFile_;
  std::istream* script_ = nullptr;
  // Declared before the bridge, so the bridge goes first.
  std::unique_ptr<OutputWriter> output_;
  std::shared_ptr<omvi::bridge::PageBridge> bridge_;
  int failures_ = 0;
};

}  // namespace omvi::host
