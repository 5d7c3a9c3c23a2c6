// Downloads one URL through the runtime's HTTP connection (PTNetConnection) and drops the bytes,
// as curl -o /dev/null does: the client's own cost, without a page. With a count, fetches it that
// many times one after the other (a run of small requests). Prints the last status and the bytes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/HTTPURLResponse.h"
#include "runtime/kit/PTNetConnection.h"
#include "runtime/kit/PTNetConnectionDelegate.h"

namespace {

class Counter : public PTNetConnectionDelegate {
 public:
  std::uint64_t bytes = 0;
  int status = 0;
  bool done = false;
  bool failed = false;

  void netConnection(PTNetConnection&, const ns::HTTPURLResponse& response) override {
    status = response.statusCode;
  }
  void netConnection(PTNetConnection&, const ns::Data& data) override { bytes += data.size(); }
  void netConnectionFinished(PTNetConnection&) override { done = true; }
  void netConnection(PTNetConnection&, const ns::Error& error) override {
    std::fprintf(stderr, "failed: %s\n", error.localizedDescription().c_str());
    failed = done = true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: net_fetch URL [times]\n");
    return 2;
  }
  const long times = argc == 3 ? std::atol(argv[2]) : 1;
  base::Clock::useReal();
  std::uint64_t bytes = 0;
  int status = 0;
  bool failed = false;
  for (long i = 0; i < times && !failed; ++i) {
    auto counter = std::make_shared<Counter>();
    auto connection = std::make_shared<PTNetConnection>();
    connection->setReqUrl(std::string(argv[1]));
    connection->setDelegate(counter);
    connection->start();
    dispatch::MainLoopDriver::pumpUntil([&] { return counter->done; }, {}, std::chrono::hours(1));
    bytes += counter->bytes;
    status = counter->status;
    failed = counter->failed;
  }
  std::printf("%d %llu\n", status, static_cast<unsigned long long>(bytes));
  return failed ? 1 : 0;
}
