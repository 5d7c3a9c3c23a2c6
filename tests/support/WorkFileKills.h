#pragma once

// A writer killed before its system calls in turn (tests/runtime/kit/KillAtCall.h): a sample of
// them all and every one of the stretch that leads to a rename into place. After every kill the
// next start's clean-up (omvi::kit::WorkFolder::reclaim) must leave no work file anywhere,
// neither a hidden one beside the target nor a session of the killed process.

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/WorkSession.h"
#include "runtime/kit/WorkFolder.h"
#include "tests/runtime/kit/KillAtCall.h"

namespace omvi::testing {

// The hidden names under `folder` (work files are named ".NAME.XXXXXX"), and the sessions in the
// work folder other than this process's own.
inline std::vector<std::string> workFilesLeft(const std::filesystem::path& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) left.push_back(it->path().string());
  }
  const auto own = ns::WorkSession::own();
  for (std::filesystem::directory_iterator it(ns::WorkSession::rootPath(), ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!own || it->path() != *own) left.push_back(it->path().string());
  }
  return left;
}

// Runs `work` (true when it wrote) whole once, then killed before up to `most` of its system
// calls and before each call near a rename; after each kill the clean-up of the next start runs
// and nothing may be left in `folder` or the work folder. `reset` puts the target back as it was
// before each run.
inline void expectNoWorkFilesAfterKills(const std::string& what, const std::function<bool()>& work,
                                        const std::filesystem::path& folder,
                                        const std::function<void()>& reset = nullptr,
                                        int most = 30) {
  if (reset) reset();
  const KilledRun whole = runKilledAtCall(work, -1, true);
  ASSERT_TRUE(whole.ok) << what << " did not write when left to run";
  // A sample of all the calls, and every call of the stretch before each rename: where a work
  // file is made, written and renamed into place.
  std::vector<int> points = killPoints(whole.calls, most);
  for (int i = 0; i < static_cast<int>(whole.numbers.size()); ++i) {
    if (whole.numbers[i] != SYS_rename && whole.numbers[i] != SYS_renameat &&
        whole.numbers[i] != SYS_renameat2) {
      continue;
    }
    for (int p = std::max(0, i - 40); p <= i + 1; ++p) points.push_back(p);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  for (int point : points) {
    SCOPED_TRACE(what + " killed before system call " + std::to_string(point) + " of " +
                 std::to_string(whole.calls));
    if (reset) reset();
    runKilledAtCall(work, point);
    omvi::kit::WorkFolder::reclaim();
    EXPECT_EQ(workFilesLeft(folder), std::vector<std::string>{});
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace omvi::testing
