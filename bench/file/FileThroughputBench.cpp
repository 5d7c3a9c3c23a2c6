// Write and read throughput of the file plug-in's page operations: a page streams a file in
// pieces through write/writeAsBinary at growing positions and reads it back by ranges through
// readAsText/readAsBase64, each piece crossing the runtime's dispatch as a page call would. The
// file is OMVI_FILE_BENCH_MB megabytes (1024 by default) in OMVI_FILE_BENCH_DIR (/tmp by
// default, the disk compare_dd.sh gives dd). The peak resident memory of the process is reported
// with each result.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Base64.h"
#include "platform/uikit/Registration.h"
#include "plugins/file/PGFile.h"
#include "plugins/file/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/PageObserver.h"
#include "runtime/core/PluginDispatcher.h"
#include "runtime/core/Registration.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/WebEngine.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t fileBytes() {
  const char* text = std::getenv("OMVI_FILE_BENCH_MB");
  const long mb = text ? std::strtol(text, nullptr, 10) : 1024;
  return static_cast<std::uint64_t>(mb > 0 ? mb : 1024) * 1024 * 1024;
}

double peakResidentMiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Keeps the last answer only, as a page would consume each one.
class LastAnswer : public omvi::core::PageObserver {
 public:
  void pageDidReceiveCallback(SLXCoreAppFrame&, const std::string&, const Json& result) override {
    last = result;
  }
  Json last;
};

// The engine with its launch page, made once for the program.
class Page {
 public:
  static Page& shared() {
    static Page page;
    return page;
  }

  // The message of the answer, or an exception when the call failed.
  Json call(const std::string& action, const Json& params) {
    answers_->last = Json();
    auto result =
        omvi::core::PluginDispatcher::exec(*frame_, "File", action, Json::array({"cb", params}));
    if (!result.ok() || answers_->last.value("status", 0) != 1) {
      throw std::runtime_error(action + " failed: " + answers_->last.dump());
    }
    return answers_->last["message"];
  }

  std::string path() const { return path_; }

 private:
  Page() {
    const char* folder = std::getenv("OMVI_FILE_BENCH_DIR");
    home_ = fs::path(folder ? folder : "/tmp") / "omvi-file-bench";
    fs::remove_all(home_);
    fs::create_directories(home_);
    base::ProcessState::setHomeDirectory(home_);
    ui::registerClasses();
    runtime::registerClasses();
    plugins::file::registerClasses();
    answers_ = std::make_shared<LastAnswer>();
    SLXCore::addPageObserver(answers_);
    SLXCore::initEngineWihtOptions(Json::object(), 0, {});
    SLXCore::Instance()->start();
    dispatch::MainLoopDriver::pumpUntil([this] {
      auto app = SLXCore::Instance()->appManager()->activeApp();
      frame_ = app ? app->mainFrame() : nullptr;
      return frame_ && !frame_->webEngine()->isLoading();
    });
    auto file = std::dynamic_pointer_cast<PGFile>(frame_->getPluginInstance("PGFile"));
    const std::string downloads = file->publicDownloads();
    path_ = downloads + "/bench.txt";
    call("getFile", Json::array({downloads, "bench.txt", Json{{"create", true}}}));
  }

  fs::path home_;
  std::shared_ptr<LastAnswer> answers_;
  std::shared_ptr<SLXCoreAppFrame> frame_;
  std::string path_;
};

std::string piece(std::size_t size, bool text) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = text ? static_cast<char>('a' + random() % 26) : static_cast<char>(random());
  }
  return bytes;
}

// Writes the whole file piece by piece; `binary` sends Base64 through writeAsBinary.
void streamWrite(benchmark::State& state, bool binary) {
  Page& page = Page::shared();
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::uint64_t total = fileBytes();
  const std::string bytes = piece(size, !binary);
  const std::string payload = binary ? ns::Base64::encode(bytes) : bytes;
  for (auto _ : state) {
    for (std::uint64_t position = 0; position < total; position += size) {
      page.call(binary ? "writeAsBinary" : "write", Json::array({page.path(), payload, position}));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["peakRSS_MiB"] = peakResidentMiB();
}

void streamRead(benchmark::State& state, bool binary) {
  Page& page = Page::shared();
  const auto size = static_cast<std::uint64_t>(state.range(0));
  const std::uint64_t total = fileBytes();
  if (fs::file_size(page.path()) < total) {
    const std::string bytes = piece(1 << 20, true);
    for (std::uint64_t position = 0; position < total; position += bytes.size()) {
      page.call("write", Json::array({page.path(), bytes, position}));
    }
  }
  for (auto _ : state) {
    for (std::uint64_t position = 0; position < total; position += size) {
      const std::uint64_t end = position + size - 1;
      // readAsText has an unread parameter before the range.
      benchmark::DoNotOptimize(
          binary ? page.call("readAsBase64", Json::array({page.path(), position, end}))
                 : page.call("readAsText", Json::array({page.path(), Json(), position, end})));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["peakRSS_MiB"] = peakResidentMiB();
}

void BM_WriteText(benchmark::State& state) { streamWrite(state, false); }
void BM_ReadText(benchmark::State& state) { streamRead(state, false); }
void BM_WriteAsBinary(benchmark::State& state) { streamWrite(state, true); }
void BM_ReadAsBase64(benchmark::State& state) { streamRead(state, true); }

// Pieces of 1 MiB and 8 MiB; one pass over the whole file per iteration.
BENCHMARK(BM_WriteText)->Arg(1 << 20)->Arg(8 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Arg(1 << 20)->Arg(8 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAsBinary)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsBase64)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The engine goes before the statics it uses do.
  if (SLXCore::Instance()) SLXCore::destoryEngine();
  dispatch::MainLoopDriver::drain();
  base::ProcessState::resetAll();
  return 0;
}
