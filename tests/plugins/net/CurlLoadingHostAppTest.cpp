// hostapp opens libcurl on a page's first request: a page that has only started has it unmapped,
// and the first XMLHttpRequest maps it and is answered with the server's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

bool mapsLibcurl(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libcurl") != std::string::npos) return true;
  }
  return false;
}

// The script comes through a pipe a phase at a time; the maps are read while hostapp waits for
// the next line.
TEST(CurlLoadingHostAppTest, LibcurlIsMappedOnlyByThePageFirstRequest) {
  omvi::testing::LoopbackServer server;
  server.server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hello from loopback", "text/plain");
  });
  server.start();

  const fs::path data = omvi::testing::sandbox() / "data";
  fs::create_directories(data);
  bool startedWithCurl = true;
  bool requestedWithCurl = false;
  const omvi::testing::HostRun run = omvi::testing::playInPhases(
      omvi::testing::execSync("Storage", "getItem", Json::array({"missing"})),
      {.data = data, .manualClock = false, .waitForIdle = false},
      [&](const Json& line, omvi::testing::ScriptPhases& phases) {
        if (line.contains("sync")) {
          startedWithCurl = mapsLibcurl(phases.pid());
          phases.write(omvi::testing::PageScript()
                           .exec("XMLHttpRequest", "open", {"r", "GET", server.url("/hello")})
                           .exec("XMLHttpRequest", "send", {"r", "cb", nullptr, Json::object()})
                           .wait("cb", 60)
                           .with({{"final", true}}));
        } else if (line.value("callback", "") == "cb" &&
                   !line["result"].value("keepCallback", true)) {
          requestedWithCurl = mapsLibcurl(phases.pid());
          phases.finish();
        }
      });
  const std::string output = run.output();
  ASSERT_EQ(run.status, 0) << output;

  EXPECT_FALSE(startedWithCurl) << "libcurl mapped before any request";
  EXPECT_TRUE(requestedWithCurl) << output;
  std::string text;
  int httpStatus = 0;
  for (const Json& result : run.answers("cb")) {
    const Json& message = result["message"];
    if (message.contains("status")) httpStatus = message["status"].get<int>();
    if (message.contains("responseText")) text = message["responseText"].get<std::string>();
  }
  EXPECT_EQ(httpStatus, 200) << output;
  EXPECT_EQ(text, "hello from loopback") << output;
}

}  // namespace
