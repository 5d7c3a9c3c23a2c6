/*
 * Uses the shared remote command centre and the now-playing centre. Targets are keyed by shared
 * pointers: a command's send reaches only targets whose owners are still alive, in the order they
 * were added, and returns one answer per handler that ran. The now-playing centre holds either one
 * dictionary or none.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mediaplayer/NowPlayingInfoCenter.h"
#include "platform/mediaplayer/RemoteCommandCenter.h"

namespace {

using mp::RemoteCommandHandlerStatus;

TEST(RemoteCommandCenterTest, APressReachesEveryLiveTargetInOrderAndSkipsGoneOnes) {
  auto center = mp::RemoteCommandCenter::sharedCommandCenter();
  std::vector<std::string> heard;
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  auto gone = std::make_shared<int>(3);
  for (auto* target : {&first, &second, &gone}) {
    const int n = **target;
    center->playCommand().addTarget(*target, [&heard, n](const mp::RemoteCommandEvent& event) {
      heard.push_back(event.command + std::to_string(n));
      return RemoteCommandHandlerStatus::Success;
    });
  }
  // Only the owner is dropped, and the target is never removed. targetCount and send already leave
  // it out.
  gone.reset();
  EXPECT_EQ(center->playCommand().targetCount(), 2u);
  auto answers = center->playCommand().send();
  EXPECT_EQ(heard, (std::vector<std::string>{"play1", "play2"}));
  EXPECT_EQ(answers.size(), 2u);

  // Removal goes by the owner's raw pointer, not by the shared pointer.
  center->playCommand().removeTarget(first.get());
  heard.clear();
  center->playCommand().send();
  EXPECT_EQ(heard, (std::vector<std::string>{"play2"}));
  // Pause has no targets, so send returns an empty list of answers.
  EXPECT_TRUE(center->pauseCommand().send().empty());
  // Asking by name gives the same command object the accessor returns; a name it does not know
  // gives null.
  EXPECT_EQ(center->commandNamed("togglePlayPause"), &center->togglePlayPauseCommand());
  EXPECT_EQ(center->commandNamed("seek"), nullptr);
}

TEST(RemoteCommandCenterTest, NowPlayingInformationIsOneDictionaryOrNone) {
  auto center = mp::NowPlayingInfoCenter::defaultCenter();
  EXPECT_FALSE(center->nowPlayingInfo());
  mp::NowPlayingInfo info;
  info.values[mp::kMPMediaItemPropertyTitle] = "Song";
  center->setNowPlayingInfo(info);
  ASSERT_TRUE(center->nowPlayingInfo());
  // The title property comes out under the JSON key "title".
  EXPECT_EQ(center->nowPlayingInfo()->toJson(), (Json{{"title", "Song"}}));
  center->setNowPlayingInfo(std::nullopt);
  EXPECT_FALSE(center->nowPlayingInfo());
}

}  // namespace
