// Downloads stickers 1..N of a sticker server through the toolkit's download manager, with an
// empty cache, as the sticker bar asks for them: every request at once, five downloads at a
// time, each kept in the cache folder. Prints the count and the bytes delivered.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/toolkit/MZDownloadManager.h"
#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Url.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sticker_fetch BASE_URL COUNT HOME\n");
    return 2;
  }
  base::Clock::useReal();
  base::ProcessState::setHomeDirectory(argv[3]);
  const std::string base = argv[1];
  const int count = std::atoi(argv[2]);
  MZDownloadManager::mz_clearCached();
  auto manager = MZDownloadManager::shareMZDownloadManager();
  int done = 0, failed = 0;
  std::size_t bytes = 0;
  for (int i = 1; i <= count; ++i) {
    auto url = ns::Url::urlWithString(base + "/sticker/" + std::to_string(i));
    if (!url) return 2;
    manager->mz_downloadURL(
        *url, nullptr,
        [&](std::shared_ptr<const ns::Data> data, const std::optional<ns::Error>&, const ns::Url&) {
          ++done;
          if (data)
            bytes += data->size();
          else
            ++failed;
        });
  }
  dispatch::MainLoopDriver::pumpUntil([&] { return done == count; }, {}, std::chrono::hours(1));
  std::printf("%d %zu\n", done, bytes);
  return failed ? 1 : 0;
}
