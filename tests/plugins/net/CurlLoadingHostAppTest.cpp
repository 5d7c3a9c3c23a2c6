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
#include "tests/support/ScriptPipe.h"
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
  omvi::testing::ScriptPipe pipe(omvi::testing::sandbox() / "script.fifo");
  ASSERT_TRUE(pipe.isOpen());
  auto write = [&](const std::string& lines) { pipe.write(lines); };
  auto finish = [&] { pipe.finish(); };

  write(R"({"execSync": "Storage", "action": "getItem", "args": ["missing"]})"
        "\n");
  int pid = -1;
  bool startedWithCurl = true;
  bool requestedWithCurl = false;
  std::vector<Json> lines;
  const int status = omvi::testing::streamHostApp(
      OMVI_HOSTAPP_PATH, data, pipe.path(), omvi::testing::sandbox() / "stderr.txt",
      {.waitForIdle = false}, [&](int p) { pid = p; },
      [&](const std::string& text) {
        Json line = Json::parse(text, nullptr, false);
        lines.push_back(line);
        if (!line.is_object() || line.contains("error") || line.contains("line")) {
          finish();
        } else if (line.contains("sync")) {
          startedWithCurl = mapsLibcurl(pid);
          const Json open = {{"exec", "XMLHttpRequest"},
                             {"action", "open"},
                             {"args", {"r", "GET", server.url("/hello")}}};
          const Json send = {{"exec", "XMLHttpRequest"},
                             {"action", "send"},
                             {"args", {"r", "cb", nullptr, Json::object()}}};
          write(open.dump() + "\n" + send.dump() + "\n" +
                R"({"wait": "callback", "callback": "cb", "final": true, "timeout": 60})" + "\n");
        } else if (line.value("callback", "") == "cb" &&
                   !line["result"].value("keepCallback", true)) {
          requestedWithCurl = mapsLibcurl(pid);
          finish();
        }
      });
  finish();
  std::string output;
  for (const auto& line : lines) output += line.dump() + "\n";
  ASSERT_EQ(status, 0) << output;

  EXPECT_FALSE(startedWithCurl) << "libcurl mapped before any request";
  EXPECT_TRUE(requestedWithCurl) << output;
  std::string text;
  int httpStatus = 0;
  for (const auto& line : lines) {
    if (!line.is_object() || line.value("callback", "") != "cb") continue;
    const Json& message = line["result"]["message"];
    if (message.contains("status")) httpStatus = message["status"].get<int>();
    if (message.contains("responseText")) text = message["responseText"].get<std::string>();
  }
  EXPECT_EQ(httpStatus, 200) << output;
  EXPECT_EQ(text, "hello from loopback") << output;
}

}  // namespace
