// Page requests played through hostapp against loopback servers, with curl as the oracle on the
// same URLs.
#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <sys/wait.h>

#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;
using omvi::testing::line;
using omvi::testing::LoopbackServer;
using omvi::testing::PageScript;

// Converts UTF-8 text to `charset` with iconv. Each input byte is given four output bytes plus 16
// spare, and the resize cuts the unused tail that outLeft counts. Example: "中文测试" is 12 UTF-8
// bytes, so the buffer is 12*4+16 = 64; GBK writes 8 bytes, leaving outLeft 56, so the result is
// 64-56 = 8 bytes.
std::string encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Hashes with OpenSSL's EVP_Digest and MD5, then writes each digest byte as two lower-case hex
// digits, high nibble first. MD5 gives 16 bytes, so the text is 32 characters; a byte 0xa5 becomes
// "a5".
std::string md5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The value of `key` in a digest Authorization header.
std::string digestField(const std::string& header, const std::string& key) {
  std::smatch match;
  // The quotes around the value are optional, so both quoted fields (nonce="n0nce") and bare ones
  // (nc=00000001) match. The value stops at a quote or comma, and only the first match counts. A
  // key that is absent gives "".
  std::regex pattern(key + "=\"?([^\",]*)\"?");
  return std::regex_search(header, match, pattern) ? match[1].str() : "";
}

// What curl saw. status stays 0 when curl fails.
struct Curl {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// curl on the same URL: the oracle.
Curl curl(const std::string& url, const std::string& options = "") {
  // curl writes the headers and the body to two files in one shared folder, which every call
  // overwrites. --noproxy '*' keeps a proxy from the environment off the loopback URLs, and -s -S
  // hides progress but keeps errors.
  const auto folder = omvi::testing::sandbox() / "curl";
  fs::create_directories(folder);
  const std::string command = "curl -s -S --noproxy '*' " + options + " -D '" +
                              (folder / "head").string() + "' -o '" + (folder / "body").string() +
                              "' '" + url + "'";
  Curl result;
  // A non-zero exit from curl returns the empty result, so a caller polling for status 0 keeps
  // trying.
  if (std::system(command.c_str()) != 0) return result;
  std::ifstream head(folder / "head");
  for (std::string line; std::getline(head, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // With -L several responses are written one after another. A new status line clears the
    // headers, so only the last response's remain. Example: "HTTP/1.1 302 Found" gives 302 from
    // the three characters after the first space, and "HTTP/2 200" gives 200.
    if (line.rfind("HTTP/", 0) == 0) {
      result.status = std::stoi(line.substr(line.find(' ') + 1, 3));
      result.headers.clear();
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The value starts at the first non-space after the colon. A repeated name keeps its last
    // value.
    result.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  std::ifstream body(folder / "body", std::ios::binary);
  result.body.assign(std::istreambuf_iterator<char>(body), {});
  return result;
}

// Each test plays a page script through hostapp, then reads the callbacks' events from the run's
// lines and compares them with the server's handlers or with curl.
class XHRHostAppTest : public ::testing::Test {
 protected:
  // On the real clock, each run in a work folder of its own.
  HostRun play(const PageScript& script, const Json& device = nullptr) {
    // runs_ numbers the folders run1, run2, ..., so two plays in one test never share one.
    const auto work = omvi::testing::sandbox() / ("run" + std::to_string(++runs_));
    fs::create_directories(work);
    return script.play({.work = work, .manualClock = false, .device = device});
  }

  // open + send + wait for the closing event.
  static PageScript request(const std::string& id, const std::string& callback,
                            const std::string& method, const std::string& url,
                            const Json& body = nullptr, const Json& headers = Json::object(),
                            const Json& openExtra = Json::array()) {
    // The extras follow id, method and URL; the credentials below, ["user", "secret"], become
    // arguments 3 and 4.
    Json openArgs = Json::array({id, method, url});
    for (const auto& extra : openExtra) openArgs.push_back(extra);
    // The closing wait holds the script until the callback's final event, so the next request
    // starts only after this one ends.
    return exec("XMLHttpRequest", "open", openArgs) +
           exec("XMLHttpRequest", "send", Json::array({id, callback, body, headers})) +
           line({{"wait", "callback"}, {"callback", callback}, {"final", true}});
  }

  // The events a callback id received, as their messages.
  static std::vector<Json> events(const HostRun& run, const std::string& callback) {
    std::vector<Json> out;
    // Keeps each line whose callback matches, in the order hostapp wrote them, and takes only
    // result.message from each.
    for (const auto& line : run.lines) {
      if (line.value("callback", "") == callback) out.push_back(line["result"]["message"]);
    }
    return out;
  }

  // The last responseText wins. Each event holds the whole text so far, so the last one is the
  // full body. Events with no responseText give "".
  static std::string text(const std::vector<Json>& events) {
    std::string last;
    for (const auto& event : events) {
      if (event.contains("responseText")) last = event["responseText"].get<std::string>();
    }
    return last;
  }

  int runs_ = 0;
};

// Each path's events are checked against curl on the same URL: status, length, headers, text and
// byte count.
TEST_F(XHRHostAppTest, EventsMatchCurlForTheUsualResponses) {
  LoopbackServer server;
  server.server().Get("/known", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Custom", "yes");
    res.set_content("hello world", "text/plain");
  });
  server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    // Writes "abc" at offsets 0, 3 and 6 and ends at offset 9, so the body is "abcabcabc" with no
    // Content-Length.
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset < 9) {
        sink.write("abc", 3);
      } else {
        sink.done();
      }
      return true;
    });
  });
  server.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  // /hop/3 goes to /hop/2, /hop/1, /hop/0 and then to /known, four redirects, which both hostapp
  // and curl -L follow.
  server.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    res.set_redirect(n == 0 ? "/known" : "/hop/" + std::to_string(n - 1));
  });
  server.start();

  const std::vector<std::string> paths = {"/known", "/chunked", "/empty", "/missing", "/hop/3"};
  PageScript script;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    script +=
        request("r" + std::to_string(i), "cb" + std::to_string(i), "GET", server.url(paths[i]));
  }
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const Curl oracle = curl(server.url(paths[i]), "-L");
    auto got = events(run, "cb" + std::to_string(i));
    ASSERT_GE(got.size(), 2u);
    const Json& head = got.front();
    EXPECT_EQ(head["readyState"], 3);
    EXPECT_EQ(head["status"], oracle.status);
    // Only 200 and 404 occur here, so these two status texts cover every path.
    EXPECT_EQ(head["statusText"], oracle.status == 200 ? "no error" : "not found");
    // lengthComputable follows the presence of Content-Length in curl's headers. The chunked path
    // has none, so its totalSize is 0.
    const bool known = oracle.headers.count("content-length") > 0;
    EXPECT_EQ(head["lengthComputable"], known);
    EXPECT_EQ(head["totalSize"], known ? std::stoll(oracle.headers.at("content-length")) : 0);
    EXPECT_EQ(head["header"].value("Content-Type", ""), oracle.headers.at("content-type"));
    if (oracle.headers.count("x-custom")) {
      EXPECT_EQ(head["header"].value("X-Custom", ""), oracle.headers.at("x-custom"));
    }
    const Json& last = got.back();
    EXPECT_EQ(last["readyState"], 4);
    EXPECT_FALSE(last.contains("error"));
    EXPECT_EQ(last["revSize"], oracle.body.size());
    EXPECT_EQ(text(got), oracle.body);
    // Events in between are body progress.
    for (std::size_t k = 1; k + 1 < got.size(); ++k) EXPECT_EQ(got[k]["readyState"], 3);
  }
}

// Each of these requests ends with a single failed event. The undecodable body instead fails at
// its end with status 406.
TEST_F(XHRHostAppTest, FailuresEndWithTheFailedEvent) {
  LoopbackServer server;
  // /hop/20 redirects 21 times before it reaches /end. The failure is expected from that chain
  // alone.
  server.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    res.set_redirect(n == 0 ? "/end" : "/hop/" + std::to_string(n - 1));
  });
  server.server().Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/hostname");
  });
  // 0xe9 on its own is not valid UTF-8, so the body event carries no responseText.
  server.server().Get("/latin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("caf\xe9", "text/plain");
  });
  std::atomic<int> hits{0};
  server.server().Get("/count", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  server.start();

  HostRun run =
      play(request("a", "tooLong", "GET", server.url("/hop/20")) +
           request("b", "toFile", "GET", server.url("/tofile")) +
           request("c", "ftp", "GET", "ftp://127.0.0.1/x") +
           request("d", "outside", "GET", "file:///etc/hostname") +
           request("e", "notUtf8", "GET", server.url("/latin")) +
           request("f", "inject", "GET", server.url("/count"), nullptr, {{"X-A", "1\r\nX-B: 2"}}) +
           request("g", "badName", "GET", server.url("/count"), nullptr, {{"X A", "1"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* id : {"tooLong", "toFile", "ftp", "outside", "inject", "badName"}) {
    SCOPED_TRACE(id);
    auto got = events(run, id);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Json{{"readyState", 4}, {"status", 0}, {"error", true}}));
  }
  auto notUtf8 = events(run, "notUtf8");
  ASSERT_GE(notUtf8.size(), 3u);
  EXPECT_FALSE(notUtf8[1].contains("responseText"));
  EXPECT_EQ(notUtf8.back(), (Json{{"readyState", 4}, {"status", 406}, {"error", true}}));
  EXPECT_EQ(hits.load(), 0);
}

// Taking the device's connection away fails the page's requests without reaching the server,
// as the profile's "network" does; giving it back lets them through again.
TEST_F(XHRHostAppTest, WithoutAConnectionRequestsFailUntilOneComesBack) {
  // Network events between requests switch the connection off and on. A later run passes the same
  // setting through its device profile.
  LoopbackServer server;
  std::atomic<int> hits{0};
  server.server().Get("/count", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  server.start();
  const std::string url = server.url("/count");
  HostRun run =
      play(request("a", "online", "GET", url) + line({{"event", "network"}, {"type", "none"}}) +
           request("b", "offline", "GET", url) +
           line({{"event", "network"}, {"type", "cellular"}}) + request("c", "back", "GET", url));
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json failed = {{"readyState", 4}, {"status", 0}, {"error", true}};
  EXPECT_EQ(events(run, "offline"), std::vector<Json>{failed});
  for (const char* id : {"online", "back"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(events(run, id).front()["status"], 200);
    EXPECT_EQ(text(events(run, id)), "x");
  }
  // Only "online" and "back" reached the server.
  EXPECT_EQ(hits.load(), 2);
  // The profile's network "none" fails the request from the start, and hits stays at 2.
  HostRun profiled = play(request("a", "offline", "GET", url), Json{{"network", "none"}});
  ASSERT_EQ(profiled.status, 0) << profiled.errors;
  EXPECT_EQ(events(profiled, "offline"), std::vector<Json>{failed});
  EXPECT_EQ(hits.load(), 2);
}

TEST_F(XHRHostAppTest, LargeBodiesReachThePageWholeThroughGrowingPrefixes) {
  // Characters of two, three and four bytes, so pieces of the transfer split them, and every
  // kind of character the answer's JSON escapes.
  std::string body;
  // Lines are added until the body reaches 6 << 20 bytes, 6 MiB, so the transfer comes in many
  // pieces.
  for (int i = 0; body.size() < (6u << 20); ++i) {
    body += "line " + std::to_string(i) +
            " \"quoted\" \u00e9\u4e2d\U0001F600\t\\ \x01\x1f\x7f\b\f\r/\n";
  }
  LoopbackServer server;
  server.server().Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/plain; charset=utf-8");
  });
  server.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= body.size()) {
        sink.done();
      } else {
        // Odd-sized pieces cut characters apart.
        sink.write(body.data() + offset, std::min<std::size_t>(100003, body.size() - offset));
      }
      return true;
    });
  });
  server.start();

  HostRun run = play(request("a", "sized", "GET", server.url("/sized")) +
                     request("b", "chunked", "GET", server.url("/chunked")));
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* id : {"sized", "chunked"}) {
    SCOPED_TRACE(id);
    auto got = events(run, id);
    ASSERT_GE(got.size(), 3u);
    std::uint64_t lastSize = 0;
    std::size_t lastText = 0;
    // Only the events between the first and the last are body progress. Their revSize must grow
    // strictly, and their text may lag the bytes but never shrink.
    for (std::size_t k = 1; k + 1 < got.size(); ++k) {
      const Json& event = got[k];
      ASSERT_EQ(event["readyState"], 3);
      const auto received = event["revSize"].get<std::uint64_t>();
      EXPECT_GT(received, lastSize);
      lastSize = received;
      // Every event holds the whole text so far: a prefix of the body, never shorter. Bytes that
      // end inside a character have no text yet.
      if (!event.contains("responseText")) continue;
      const auto& so = event["responseText"].get_ref<const std::string&>();
      ASSERT_LE(so.size(), received);
      ASSERT_EQ(body.compare(0, so.size(), so), 0);
      EXPECT_GE(so.size(), lastText);
      lastText = so.size();
    }
    EXPECT_EQ(text(got), body);
    // The end event repeats the total byte count and carries no text.
    EXPECT_EQ(got.back(), (Json{{"readyState", 4}, {"revSize", body.size()}}));
  }
}

// Each cut response still sends its status first, and the failed end keeps that status instead of
// 0.
TEST_F(XHRHostAppTest, AConnectionCutMidBodyFailsWithTheResponsesStatus) {
  LoopbackServer server;
  for (int status : {200, 404, 500}) {
    server.server().Get(
        "/cut" + std::to_string(status), [status](const httplib::Request&, httplib::Response& res) {
          res.status = status;
          // Promises 1000 bytes, sends 12 and closes the connection.
          res.set_content_provider(1000, "text/plain",
                                   [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write("partial body", 12);
                                     return false;
                                   });
        });
  }
  server.start();
  HostRun run = play(request("a", "cut200", "GET", server.url("/cut200")) +
                     request("b", "cut404", "GET", server.url("/cut404")) +
                     request("c", "cut500", "GET", server.url("/cut500")));
  ASSERT_EQ(run.status, 0) << run.errors;
  for (int status : {200, 404, 500}) {
    SCOPED_TRACE(status);
    auto got = events(run, "cut" + std::to_string(status));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front().value("status", 0), status);
    EXPECT_EQ(got.back(), (Json{{"readyState", 4}, {"status", status}, {"error", true}}));
  }
}

TEST_F(XHRHostAppTest, AKeptAliveConnectionAnswersInOrderAndALyingLengthFailsAlone) {
  std::mutex mutex;
  // Keyed by item number. Equal ports across items mean one connection served them all.
  std::map<int, int> clientPortOf;  // by item: one port per connection the server saw
  LoopbackServer server;
  server.server().Get(R"(/item/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      clientPortOf[std::stoi(req.matches[1])] = req.remote_port;
    }
    const std::string text = "item " + req.matches[1].str();
    // Even items have a Content-Length and odd ones come chunked, so reuse is checked across both
    // framings.
    if (std::stoi(req.matches[1]) % 2 == 0) {
      res.set_content(text, "text/plain");
      return;
    }
    res.set_chunked_content_provider("text/plain", [text](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write(text.data(), text.size());
      } else {
        sink.done();
      }
      return true;
    });
  });
  // Declares a terabyte, sends a few bytes and closes: nothing may be set aside for the promise.
  server.server().Get("/liar", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(std::size_t{1} << 40, "text/plain",
                             [](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("partial body", 12);
                               return false;
                             });
  });
  // The server's own limit (5 by default) would close it first.
  server.server().set_keep_alive_max_count(100);
  server.start();

  constexpr int kRequests = 8;
  PageScript script;
  for (int i = 0; i < kRequests; ++i) {
    script += request("r" + std::to_string(i), "cb" + std::to_string(i), "GET",
                      server.url("/item/" + std::to_string(i)));
  }
  // "liar" and "after" run after the eight items, so the check below also shows a lying length
  // fails only its own request.
  script += request("liar", "liar", "GET", server.url("/liar"));
  script += request("after", "after", "GET", server.url("/item/100"));
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  // Each request's events come whole and before the next request's.
  std::vector<std::string> order;
  // Consecutive lines of one callback collapse into one entry. Events of two requests that
  // interleave would show a callback twice and break the match with expectedOrder.
  for (const auto& line : run.lines) {
    const std::string callback = line.value("callback", "");
    if (!callback.empty() && (order.empty() || order.back() != callback)) order.push_back(callback);
  }
  std::vector<std::string> expectedOrder;
  for (int i = 0; i < kRequests; ++i) expectedOrder.push_back("cb" + std::to_string(i));
  expectedOrder.insert(expectedOrder.end(), {"liar", "after"});
  EXPECT_EQ(order, expectedOrder);

  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    const std::string text = "item " + std::to_string(i);
    auto got = events(run, "cb" + std::to_string(i));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["status"], 200);
    // Only the even items sent a length.
    EXPECT_EQ(got[0]["lengthComputable"], i % 2 == 0);
    EXPECT_EQ(got[1], (Json{{"readyState", 3}, {"responseText", text}, {"revSize", text.size()}}));
    EXPECT_EQ(got[2], (Json{{"readyState", 4}, {"revSize", text.size()}}));
  }
  {
    std::lock_guard lock(mutex);
    // One port for the first eight items: they all used one kept-alive connection.
    std::set<int> ports;
    for (int i = 0; i < kRequests; ++i) ports.insert(clientPortOf[i]);
    EXPECT_EQ(ports.size(), 1u);
  }

  auto liar = events(run, "liar");
  ASSERT_EQ(liar.size(), 3u);
  // The declared terabyte is reported as is, yet the text holds only the 12 bytes that came, and
  // the end fails with status 200.
  EXPECT_EQ(liar[0]["totalSize"], std::int64_t{1} << 40);
  EXPECT_EQ(liar[1]["responseText"], "partial body");
  EXPECT_EQ(liar[2], (Json{{"readyState", 4}, {"status", 200}, {"error", true}}));
  // The request after the liar is answered normally.
  EXPECT_EQ(text(events(run, "after")), "item 100");
}

// A page's run of a thousand small requests, one after the other, each on the callback id of
// its own: every request hears its response, its text and its end, once each, in order, before
// the next request's.
TEST_F(XHRHostAppTest, AThousandSmallRequestsEachHearTheirEventsOnceInOrder) {
  LoopbackServer server;
  server.server().Get(R"(/small/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("item " + req.matches[1].str(), "text/plain");
  });
  server.server().set_keep_alive_max_count(100000);
  server.start();

  constexpr int kRequests = 1000;
  PageScript script;
  for (int i = 0; i < kRequests; ++i) {
    // Every request reuses the id "r" once the previous one has ended. Only the callback ids
    // differ.
    script +=
        request("r", "cb" + std::to_string(i), "GET", server.url("/small/" + std::to_string(i)));
  }
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  std::vector<Json> answers;
  for (const auto& line : run.lines) {
    if (line.contains("callback")) answers.push_back(line);
  }
  std::vector<std::string> callbacks;
  for (const auto& answer : answers) callbacks.push_back(answer["callback"].get<std::string>());
  // Exactly three lines per request: response, text and end, with nothing doubled or lost across
  // the thousand.
  ASSERT_EQ(callbacks.size(), 3u * kRequests);
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    const std::string id = "cb" + std::to_string(i);
    ASSERT_EQ(callbacks[3 * i], id);
    ASSERT_EQ(callbacks[3 * i + 1], id);
    ASSERT_EQ(callbacks[3 * i + 2], id);
    const std::string text = "item " + std::to_string(i);
    const Json& head = answers[3 * i]["result"];
    // The response and text events keep the callback open. Only the end event closes it.
    ASSERT_EQ(head["keepCallback"], true);
    ASSERT_EQ(head["message"]["readyState"], 3);
    ASSERT_EQ(head["message"]["status"], 200);
    ASSERT_EQ(head["message"]["totalSize"], text.size());
    ASSERT_EQ(answers[3 * i + 1]["result"]["message"],
              (Json{{"readyState", 3}, {"responseText", text}, {"revSize", text.size()}}));
    ASSERT_EQ(answers[3 * i + 2]["result"]["keepCallback"], false);
    ASSERT_EQ(answers[3 * i + 2]["result"]["message"],
              (Json{{"readyState", 4}, {"revSize", text.size()}}));
  }
}

// The response event carries every header field once, its value as the server sent it, texts
// that need escaping too: a name sent twice is one field of both values.
TEST_F(XHRHostAppTest, TheResponseEventCarriesEveryHeaderFieldOnce) {
  LoopbackServer server;
  server.server().Get("/fields", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Quoted", R"(say "hi" \ there)");
    res.set_header("X-Unicode", "caf\xc3\xa9 \xe4\xb8\xad");
    res.set_header("X-Repeated", "one");
    // emplace adds a second X-Repeated instead of replacing the first, so the server sends the
    // name twice.
    res.headers.emplace("X-Repeated", "two");
    res.status = 201;
    res.set_content("made", "text/plain");
  });
  server.start();
  HostRun run = play(request("r", "cb", "GET", server.url("/fields")));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto got = events(run, "cb");
  ASSERT_EQ(got.size(), 3u);
  const Json& head = got[0];
  EXPECT_EQ(head["readyState"], 3);
  EXPECT_EQ(head["status"], 201);
  // The status text is lower case, as with "no error" and "not found" above.
  EXPECT_EQ(head["statusText"], "created");
  EXPECT_EQ(head["lengthComputable"], true);
  EXPECT_EQ(head["totalSize"], 4);
  const Json& header = head["header"];
  EXPECT_EQ(header["X-Quoted"], R"(say "hi" \ there)");
  EXPECT_EQ(header["X-Unicode"], "caf\xc3\xa9 \xe4\xb8\xad");
  // The two values are joined with ", " in the order they were sent.
  EXPECT_EQ(header["X-Repeated"], "one, two");
  // Header values reach the page as strings, so the length is "4" here even though totalSize above
  // is the number 4.
  EXPECT_EQ(header["Content-Length"], "4");
  EXPECT_EQ(got[2], (Json{{"readyState", 4}, {"revSize", 4}}));
}

TEST_F(XHRHostAppTest, ChineseEncodingsDecodeByCharsetAndByOverride) {
  const std::string words = "中文测试€";
  LoopbackServer server;
  // The same text is served in three charsets, each named in its Content-Type.
  for (const char* charset : {"GBK", "gb2312", "GB18030"}) {
    server.server().Get(std::string("/") + charset, [charset](const httplib::Request&,
                                                              httplib::Response& res) {
      res.set_content(encode("中文测试", charset), std::string("text/plain; charset=") + charset);
    });
  }
  server.server().Get("/plain18030", [&](const httplib::Request&, httplib::Response& res) {
    // No charset is named here, and the text includes "€". Only the override below tells how to
    // decode it.
    res.set_content(encode(words, "GB18030"), "text/plain");
  });
  server.server().Get("/split", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      // "é" split between two chunks, sent apart.
      if (offset == 0) {
        // 0xc3 starts "é" and 0xa9 ends it. The 50 ms pause makes the two bytes arrive as separate
        // pieces, and the text must still come out as "café!" with no error.
        sink.write("caf\xc3", 4);
      } else if (offset == 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sink.write("\xa9!", 2);
      } else {
        sink.done();
      }
      return true;
    });
  });
  server.start();

  PageScript script = request("a", "GBK", "GET", server.url("/GBK")) +
                      request("b", "gb2312", "GET", server.url("/gb2312")) +
                      request("c", "GB18030", "GET", server.url("/GB18030"));
  // The override for "d" comes before d's open and still applies to the request.
  script += exec("XMLHttpRequest", "overrideMimeType", {"d", "text/plain; charset=GB2312"});
  script += request("d", "override", "GET", server.url("/plain18030"));
  script += request("e", "split", "GET", server.url("/split"));
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* id : {"GBK", "gb2312", "GB18030"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(text(events(run, id)), "中文测试");
    EXPECT_EQ(events(run, id).back()["readyState"], 4);
  }
  EXPECT_EQ(text(events(run, "override")), words);
  auto split = events(run, "split");
  EXPECT_EQ(text(split), "café!");
  EXPECT_FALSE(split.back().contains("error"));
}

TEST_F(XHRHostAppTest, BodyHeadersCookiesAndCredentialsReachTheServer) {
  std::mutex mutex;
  std::vector<std::string> seen;
  LoopbackServer server;
  server.server().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // Records the body, X-Token and Content-Type. X-Number, given as the number 5, is not
    // recorded.
    seen.push_back(req.body + "|" + req.get_header_value("X-Token") + "|" +
                   req.get_header_value("Content-Type"));
    res.set_content(req.body, "text/plain; charset=utf-8");
  });
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_content("set", "text/plain");
  });
  server.server().Get("/show", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.server().Get("/basic", [](const httplib::Request& req, httplib::Response& res) {
    // The request must carry exactly this Basic value. Otherwise the 401 and its challenge ask for
    // credentials, which hostapp supplies from open's extra arguments.
    if (req.get_header_value("Authorization") == "Basic dXNlcjpzZWNyZXQ=") {
      res.set_content("basic ok", "text/plain");
      return;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"r\"");
  });
  server.server().Get("/digest", [](const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Digest ", 0) == 0) {
      // ha1 hashes user, realm and password, and ha2 hashes method and URI. The expected response
      // hashes ha1 with the client's nonce, nc, cnonce and qop fields and ha2, matching the qop
      // "auth" challenge below.
      const std::string ha1 = md5("user:r:secret");
      const std::string ha2 = md5("GET:" + digestField(header, "uri"));
      const std::string expected =
          md5(ha1 + ":" + digestField(header, "nonce") + ":" + digestField(header, "nc") + ":" +
              digestField(header, "cnonce") + ":" + digestField(header, "qop") + ":" + ha2);
      if (digestField(header, "response") == expected) {
        res.set_content("digest ok", "text/plain");
        return;
      }
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Digest realm=\"r\", qop=\"auth\", nonce=\"n0nce\"");
  });
  server.start();

  const Json credentials = Json::array({"user", "secret"});
  HostRun run = play(
      request("a", "post", "POST", server.url("/echo"), "name=value&x=1",
              {{"X-Token", "t1"},
               {"Content-Type", "application/x-www-form-urlencoded"},
               {"X-Number", 5}}) +
      request("b", "set", "GET", server.url("/set")) +
      request("c", "show", "GET", server.url("/show")) +
      request("d", "basic", "GET", server.url("/basic"), nullptr, Json::object(), credentials) +
      request("e", "digest", "GET", server.url("/digest"), nullptr, Json::object(), credentials));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(text(events(run, "post")), "name=value&x=1");
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "name=value&x=1|t1|application/x-www-form-urlencoded");
  }
  // The cookie set by /set is sent on the next request to /show without the page passing it.
  EXPECT_EQ(text(events(run, "show")), "session=abc");
  EXPECT_EQ(text(events(run, "basic")), "basic ok");
  EXPECT_EQ(text(events(run, "digest")), "digest ok");
  // curl passing the same check shows the server's digest check itself is sound.
  EXPECT_EQ(curl(server.url("/digest"), "--digest -u user:secret").body, "digest ok");
}

TEST_F(XHRHostAppTest, CookiesMeetBetweenRequestsAndTheNavigator) {
  LoopbackServer server;
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "fromServer=1; Path=/; Max-Age=600");
    res.set_content("set", "text/plain");
  });
  server.server().Get("/show", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.start();
  HostRun run = play(
      request("a", "set", "GET", server.url("/set")) +
      omvi::testing::execSync("Navigator", "getCookie", {server.url("/")}) +
      omvi::testing::execSync("Navigator", "setCookie", {server.url("/"), "fromPage=2; Path=/"}) +
      request("b", "show", "GET", server.url("/show")) +
      omvi::testing::execSync("Navigator", "removeAllCookie", Json::array()) +
      request("c", "none", "GET", server.url("/show")));
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_GE(run.syncAnswers().size(), 1u);
  // The first sync answer is getCookie's, which already sees the cookie from the earlier response.
  EXPECT_EQ(run.syncAnswers()[0], "fromServer=1");
  // Cookies from the server and from the page both go out on one request.
  EXPECT_EQ(text(events(run, "show")), "fromServer=1; fromPage=2");
  // After removeAllCookie, /show receives no Cookie header and echoes "".
  EXPECT_EQ(text(events(run, "none")), "");
}

TEST_F(XHRHostAppTest, AbortDuringASlowDownloadSendsNothingAndFreesTheId) {
  std::atomic<bool> closed{false};
  LoopbackServer server;
  server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    // Sends 10 bytes every 5 ms and never ends. closed is set once a write fails or the provider
    // ends without success, that is, once the client has gone.
    res.set_chunked_content_provider(
        "text/plain",
        [&](size_t, httplib::DataSink& sink) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          if (!sink.write("0123456789", 10)) closed = true;
          return !closed;
        },
        [&](bool success) {
          if (!success) closed = true;
        });
  });
  server.server().Get("/quick", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("quick", "text/plain");
  });
  server.start();

  PageScript script = exec("XMLHttpRequest", "open", {"r", "GET", server.url("/slow")}) +
                      exec("XMLHttpRequest", "send", {"r", "slow", nullptr, Json::object()}) +
                      omvi::testing::waitFor("slow") + exec("XMLHttpRequest", "abort", {"r"}) +
                      line({{"advance", 0.3}}) + request("r", "again", "GET", server.url("/quick"));
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  auto slow = events(run, "slow");
  // Events that did come are only progress. No end event follows the abort.
  for (const auto& event : slow) EXPECT_EQ(event["readyState"], 3);
  EXPECT_EQ(text(events(run, "again")), "quick");
  // Polls closed for up to 200 × 5 ms = 1 s, so the server sees the connection close.
  for (int i = 0; i < 200 && !closed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(closed.load());
}

TEST_F(XHRHostAppTest, TlsTrustsTheProfilesCertificatesOnly) {
  omvi::testing::TestCertificates certificates(omvi::testing::sandbox() / "tls");
  auto good = certificates.server("good", "127.0.0.1");
  auto expired = certificates.server("expired", "127.0.0.1", -30, -1);
  // Valid and signed like the others, but for example.org while the server is reached at
  // 127.0.0.1.
  auto wrongHost = certificates.server("wrong", "example.org");
  LoopbackServer goodServer(good.certificatePath, good.keyPath);
  LoopbackServer expiredServer(expired.certificatePath, expired.keyPath);
  LoopbackServer wrongServer(wrongHost.certificatePath, wrongHost.keyPath);
  for (auto* server : {&goodServer, &expiredServer, &wrongServer}) {
    server->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure", "text/plain");
    });
    server->start();
  }
  // The profile lists the test authority. Without it, as in the plain run below, even the good
  // server fails.
  const Json profile = {{"trustedCertificates", {certificates.authorityPath()}}};
  const PageScript script = request("a", "good", "GET", goodServer.url("/")) +
                            request("b", "expired", "GET", expiredServer.url("/")) +
                            request("c", "wrong", "GET", wrongServer.url("/"));
  HostRun trusting = play(script, profile);
  ASSERT_EQ(trusting.status, 0) << trusting.errors;
  EXPECT_EQ(text(events(trusting, "good")), "secure");
  EXPECT_EQ(curl(goodServer.url("/"), "--cacert '" + certificates.authorityPath() + "'").body,
            "secure");
  for (const char* id : {"expired", "wrong"}) {
    EXPECT_EQ(events(trusting, id).back(),
              (Json{{"readyState", 4}, {"status", 0}, {"error", true}}))
        << id;
  }
  HostRun plain = play(request("a", "good", "GET", goodServer.url("/")));
  EXPECT_EQ(events(plain, "good").back(),
            (Json{{"readyState", 4}, {"status", 0}, {"error", true}}));
}

TEST_F(XHRHostAppTest, HttpTwoAgainstNghttpdMatchesCurl) {
  // Skipped where nghttpd is not installed.
  if (std::system("command -v nghttpd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no nghttpd";
  omvi::testing::TestCertificates certificates(omvi::testing::sandbox() / "tls");
  auto pair = certificates.server("h2", "127.0.0.1");
  const auto docroot = omvi::testing::sandbox() / "docroot";
  fs::create_directories(docroot);
  const std::string body = "over http/2 " + std::string(100000, 'x');
  std::ofstream(docroot / "page.txt") << body;

  // A free port: bind, read it, close, and let nghttpd take it.
  int port = 0;
  {
    // The probe server takes a free port, and when it goes out of scope the port is free again for
    // nghttpd.
    LoopbackServer probe;
    probe.start();
    port = probe.port();
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("nghttpd", "nghttpd", "--address=127.0.0.1", "-d", docroot.c_str(),
           std::to_string(port).c_str(), pair.keyPath.c_str(), pair.certificatePath.c_str(),
           static_cast<char*>(nullptr));
    // Reached only if execlp fails. _exit leaves the child without running the test process's exit
    // handlers.
    _exit(127);
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/page.txt";
  const std::string cacert = "--cacert '" + certificates.authorityPath() + "'";
  Curl oracle;
  // nghttpd starts in its own time; a loaded machine can take seconds.
  for (int i = 0; i < 1500 && oracle.status == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    oracle = curl(url, "--http2 " + cacert);
  }
  ASSERT_EQ(oracle.status, 200);

  const Json profile = {{"trustedCertificates", {certificates.authorityPath()}}};
  HostRun run = play(request("a", "h2", "GET", url), profile);
  // The server is stopped and reaped before any assertion, so a failure cannot leave it running.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_EQ(run.status, 0) << run.errors;
  auto got = events(run, "h2");
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.front()["status"], 200);
  // totalSize matches the length nghttpd sent to curl.
  EXPECT_EQ(got.front()["totalSize"], std::stoll(oracle.headers.at("content-length")));
  // HTTP/2 sends lower-case names; the page sees the usual capitals.
  EXPECT_TRUE(got.front()["header"].contains("Content-Length"));
  EXPECT_EQ(text(got), oracle.body);
  EXPECT_EQ(oracle.body, body);
}

}  // namespace

namespace {

// An open whose arguments have the wrong shape goes on without them and says which on standard
// error, with the script line; a well-formed open says nothing.
// A send the page makes without an open before it, or again once its request has ended, is
// answered at once with the request's failed event, and the line is warned.
TEST_F(XHRHostAppTest, ASendWithoutAnOpenRequestAnswersTheRequestsErrorAtOnce) {
  LoopbackServer server;
  std::atomic<int> hits{0};
  server.server().Get("/count", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  server.start();
  // The first send has only two arguments, an id never opened and a callback. The second send
  // repeats r1 after its request has ended.
  const PageScript script =
      exec("XMLHttpRequest", "send", Json::array({"never", "unopened"})) +
      line({{"wait", "callback"}, {"callback", "unopened"}, {"final", true}}) +
      request("r1", "first", "GET", server.url("/count")) +
      exec("XMLHttpRequest", "send", Json::array({"r1", "again"})) +
      line({{"wait", "callback"}, {"callback", "again"}, {"final", true}});
  HostRun run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json failed = {{"readyState", 4}, {"status", 0}, {"error", true}};
  for (const char* id : {"unopened", "again"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(events(run, id), std::vector<Json>{failed});
  }
  EXPECT_EQ(text(events(run, "first")), "x");
  // Only the first request's send reached /count.
  EXPECT_EQ(hits.load(), 1) << "the second send reached no server";
  EXPECT_NE(run.errors.find("line 1: warning: XMLHttpRequest.send: argument 0 (request id) "
                            "\"never\" names no opened request"),
            std::string::npos)
      << run.errors;
  // The failed send is answered, so the script's wait ends, and hostapp does not report it as
  // never answered.
  EXPECT_EQ(run.errors.find("never answered"), std::string::npos) << run.errors;
}

TEST_F(XHRHostAppTest, OpenWithWrongShapesWarnsNamingTheLineAndTheArgument) {
  struct Case {
    const char* name;
    Json args;
    const char* warning;  // nullptr: none
  };
  // The first case is well formed and expects no warning. Each other case breaks one argument, and
  // its warning names that argument's place and kind.
  const Case cases[] = {
      {"positional", Json::array({"r1", "GET", "http://127.0.0.1:9/x", nullptr, nullptr, 5000}),
       nullptr},
      {"an object",
       Json::array({{{"id", "r1"}, {"method", "GET"}, {"url", "http://127.0.0.1:9/x"}}}),
       "line 2: warning: XMLHttpRequest.open: argument 0 (request id) is an object, not a "
       "string; the arguments are positional, in an array: \"args\": [ARG0, ARG1, ...]"},
      {"options in the URL's place", Json::array({"r1", "GET", Json{{"url", "http://x/"}}}),
       "line 2: warning: XMLHttpRequest.open: argument 2 (URL) is an object, not a string"},
      {"timeout as text", Json::array({"r1", "GET", "http://x/", nullptr, nullptr, "5000"}),
       "line 2: warning: XMLHttpRequest.open: argument 5 (timeout) is a string, not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omvi::testing::expectWarning(
        play(PageScript().raw("# one call").exec("XMLHttpRequest", "open", c.args)), c.warning);
  }
}

}  // namespace
