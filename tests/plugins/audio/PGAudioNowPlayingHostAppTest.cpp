// The lock screen through hostapp: what the now-playing display shows and which players the
// remote commands reach.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "tests/plugins/audio/AudioPage.h"

namespace {

using namespace audio_page;

Json nowPlaying(const omvi::testing::HostRun& run, std::size_t index) {
  std::size_t seen = 0;
  for (const auto& line : run.lines) {
    if (!line.contains("nowPlaying")) continue;
    if (seen++ == index) return line["nowPlaying"];
  }
  return "<none>";
}

// ffmpeg renders a solid red image of the given size into workFolder()/cover.png, overwriting it
// with -y, and the file's bytes are returned. Every call reuses that path, so a caller must take
// the bytes before the next call replaces them.
std::string png(int width, int height) {
  const fs::path path = workFolder() / "cover.png";
  omvi::testing::commandOutput(
      "ffmpeg -v error -y -f lavfi -i color=red:s=" + std::to_string(width) + "x" +
      std::to_string(height) + " -frames:v 1 '" + path.string() + "'");
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(PGAudioNowPlayingHostAppTest, TheDisplayShowsTheSourceItsCoverAndTheRealRate) {
  writeToneWav(docFolder() / "song.wav", 440, 4.0);
  // The two covers differ in size so the artwork's width and height show which one a display used:
  // 40x30 is served over HTTP and 20x10 is read from _doc/.
  const std::string cover = png(40, 30);
  std::ofstream(docFolder() / "cover.png", std::ios::binary) << png(20, 10);
  httplib::Server server;
  server.Get("/cover.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(cover, "image/png");
  });
  // bind_to_any_port picks a free loopback port and listens from that moment. The thread only
  // serves it, and it is stopped and joined once the run is over.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });

  const Json info = {{"title", "Song"}, {"epname", "Album"}, {"singer", "Artist"}};
  auto options = [&](const std::string& coverUrl) {
    Json o = info;
    o["src"] = "_doc/song.wav";
    o["backgroundControl"] = true;
    o["playbackRate"] = 1.5;
    if (!coverUrl.empty()) o["coverImgUrl"] = coverUrl;
    return o;
  };
  Script script;
  // Six snapshots in order: 0 before any player exists, 1 while "web" plays, 2 after it closes, 3
  // with "page" created but never played, 4 with "missing" and a cover that does not exist, and 5
  // with a player made without "backgroundControl".
  script.event({{"event", "nowPlaying"}})
      .create("web", options("http://127.0.0.1:" + std::to_string(port) + "/cover.png"))
      .listen("web", {"play"})
      .player("play", Json::array({"web", "cb"}))
      .wait("web-play")
      .advance(2)
      .event({{"event", "nowPlaying"}})
      .player("close", Json::array({"web"}))
      .event({{"event", "nowPlaying"}})
      .create("page", options("_doc/cover.png"))
      .advance(0.5)
      .event({{"event", "nowPlaying"}})
      .create("missing", options("_doc/none.png"))
      .advance(0.5)
      .event({{"event", "nowPlaying"}})
      .player("close", Json::array({"missing"}))
      .player("close", Json::array({"page"}))
      .create("plain", {{"src", "_doc/song.wav"}, {"title", "Plain"}, {"autoplay", true}})
      .advance(1)
      .event({{"event", "nowPlaying"}});
  const auto run = play(script);
  // stop() must come before join(): listen_after_bind only returns once the server is stopped.
  server.stop();
  thread.join();
  ASSERT_EQ(run.status, 0) << run.errors;

  EXPECT_TRUE(nowPlaying(run, 0).is_null());
  const Json playing = nowPlaying(run, 1);
  EXPECT_EQ(playing.value("title", ""), "Song");
  EXPECT_EQ(playing.value("albumTitle", ""), "Album");
  EXPECT_EQ(playing.value("artist", ""), "Artist");
  // 40x30 is the size of the served image, so this proves the HTTP cover was fetched.
  EXPECT_EQ(playing["artwork"], (Json{{"width", 40.0}, {"height", 30.0}}));
  EXPECT_DOUBLE_EQ(playing.value("playbackDuration", 0.0), 4.0);
  EXPECT_DOUBLE_EQ(playing.value("MPNowPlayingInfoPropertyPlaybackRate", 0.0), 1.5);
  // As of the last refresh, when the rate was applied 0.1 s after play; the display runs it on
  // at the rate.
  EXPECT_NEAR(playing.value("MPNowPlayingInfoPropertyElapsedPlaybackTime", 0.0), 0.1, 0.02);
  EXPECT_TRUE(nowPlaying(run, 2).is_null());
  // "page" asks for rate 1.5 but was never played, so the display reports a rate of 0.
  EXPECT_EQ(nowPlaying(run, 3)["artwork"], (Json{{"width", 20.0}, {"height", 10.0}}));
  EXPECT_EQ(nowPlaying(run, 3).value("MPNowPlayingInfoPropertyPlaybackRate", -1.0), 0.0);
  EXPECT_EQ(nowPlaying(run, 4).value("title", ""), "Song");
  EXPECT_FALSE(nowPlaying(run, 4).contains("artwork"));
  // A player without "backgroundControl" never shows.
  EXPECT_TRUE(nowPlaying(run, 5).is_null());
}

TEST(PGAudioNowPlayingHostAppTest, RemoteCommandsReachEveryOpenPlayerAndNotAClosedOne) {
  writeToneWav(docFolder() / "song.wav", 440, 10.0);
  Script script;
  for (const char* id : {"a", "b", "c"}) {
    script.create(id, {{"src", "_doc/song.wav"}, {"backgroundControl", true}})
        .listen(id, {"play", "pause", "next", "prev"});
  }
  // "c" is closed before the first command, so only "a" and "b" may answer.
  script.advance(0.2)
      .player("close", Json::array({"c"}))
      .event({{"event", "remoteCommand"}, {"command", "play"}})
      .advance(0.5)
      .event({{"event", "remoteCommand"}, {"command", "togglePlayPause"}})
      .event({{"event", "remoteCommand"}, {"command", "nextTrack"}})
      .event({{"event", "remoteCommand"}, {"command", "previousTrack"}})
      .event({{"event", "remoteCommand"}, {"command", "togglePlayPause"}})
      .event({{"event", "remoteCommand"}, {"command", "pause"}});
  const auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Each remote command maps to one event per open player. Both start paused, so the first toggle
  // pauses and the second plays, which gives play, pause, next, prev, play, pause.
  for (const char* id : {"a", "b"}) {
    SCOPED_TRACE(id);
    std::vector<std::string> events;
    for (const auto& line : run.lines) {
      const std::string cb = line.value("callback", "");
      // substr(2) drops the "a-" or "b-" prefix; it works only because the ids are one letter
      // long.
      if (cb.rfind(std::string(id) + "-", 0) == 0) events.push_back(cb.substr(2));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"play", "pause", "next", "prev", "play", "pause"}));
  }
  for (const auto& line : run.lines) {
    // rfind("c-", 0) is 0 only for a callback that begins with "c-". A line without a callback
    // yields "" and npos, so it passes.
    EXPECT_NE(line.value("callback", "").rfind("c-", 0), 0u) << line.dump();
    if (line.value("event", "") == "remoteCommand") {
      // A remote command is answered with one "success" per open player, which is two here.
      EXPECT_EQ(line["answer"], (Json{"success", "success"}));
    }
  }
}

}  // namespace
