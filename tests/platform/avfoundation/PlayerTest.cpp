/*
 * Drives the player through the main loop driver: pass moves its clock forward, and settle pumps
 * it until a condition holds. The tests cover key-value observations with the initial option,
 * periodic time observers, seeking and the end-of-item notification, a composition played under an
 * audio mix and written to a WAV file, and a video output handing out frames while the player
 * layer steps aside. Each test builds its own player, and the indexed clip file is shared between
 * them.
 */
#include "platform/avfoundation/Player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/MediaSettings.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerItemVideoOutput.h"
#include "platform/avfoundation/PlayerLayer.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "testing/EditClip.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;
using namespace std::chrono_literals;

namespace {

void pass(std::chrono::milliseconds time) { dispatch::MainLoopDriver::advanceClock(time); }
// Pumps the main loop until done returns true, with a zero duration and a 60-second bound; callers
// assert its result, so never reaching done fails the test.
bool settle(const std::function<bool()>& done) {
  return dispatch::MainLoopDriver::pumpUntil(done, base::Clock::Duration::zero(),
                                             std::chrono::seconds(60));
}

// Written once and then reused: 2 s at 10 fps is 20 frames, one every 0.1 s, with no sound track.
fs::path indexedClip() {
  const fs::path path = omvi::testing::sandbox() / "indexed.mp4";
  if (!fs::exists(path)) {
    edit::writeClip(path, {.width = 64,
                           .height = 48,
                           .fps = 10,
                           .seconds = 2,
                           .sound = edit::ClipOptions::Sound::None});
  }
  return path;
}

// Records each report as "player <key>" or "item <key>" in arrival order, so tests can compare the
// exact sequence.
class Watcher : public av::PlayerObserver, public av::PlayerItemObserver {
 public:
  std::vector<std::string> heard;
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::Player>&) override {
    heard.push_back("player " + keyPath);
  }
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::PlayerItem>&) override {
    heard.push_back("item " + keyPath);
  }
};

std::shared_ptr<av::PlayerItem> readyItem(const std::shared_ptr<av::Player>& player,
                                          const std::shared_ptr<av::Asset>& asset) {
  auto item = av::PlayerItem::playerItemWithAsset(asset);
  player->replaceCurrentItemWithPlayerItem(item);
  // Waits only until the status leaves Unknown, so the item may also have failed; EXPECT lets the
  // item be returned either way.
  EXPECT_TRUE(settle([&] { return item->status() != av::PlayerItemStatus::Unknown; }));
  return item;
}

TEST(PlayerTest, ObservationsWithTheInitialOptionReportInsideTheAddCall) {
  auto player = av::Player::create();
  auto watcher = std::make_shared<Watcher>();
  const unsigned both = av::kKeyValueObservingOptionInitial | av::kKeyValueObservingOptionNew;
  player->addObserver(watcher, av::kPlayerCurrentItemKey, both);
  player->addObserver(watcher, av::kPlayerRateKey, av::kKeyValueObservingOptionNew);
  // Only the currentItem observer reported during its add call, because rate was added with New
  // alone.
  EXPECT_EQ(watcher->heard, std::vector<std::string>{"player currentItem"});
  auto item = av::PlayerItem::playerItemWithAsset(av::Asset::assetWithPath(indexedClip()));
  item->addObserver(watcher, av::kPlayerItemStatusKey, both);
  EXPECT_EQ(watcher->heard.back(), "item status");
  watcher->heard.clear();
  player->replaceCurrentItemWithPlayerItem(item);
  player->setRate(1);
  // Replacing the item and changing the rate each report once, in that order.
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"player currentItem", "player rate"}));
  player->pause();
}

TEST(PlayerTest, PeriodicObserversRefuseUnusableIntervalsAndTickOnMultiples) {
  auto player = av::Player::create();
  for (av::Time bad :
       {av::Time::zero(), av::Time::make(-1, 10), av::Time::invalid(), av::Time::infinity()}) {
    // Zero, negative, invalid and infinite intervals throw, even with a null queue.
    EXPECT_THROW(player->addPeriodicTimeObserverForInterval(bad, nullptr, [](av::Time) {}),
                 std::invalid_argument);
  }
  auto item = readyItem(player, av::Asset::assetWithPath(indexedClip()));
  std::vector<double> ticks;
  auto token = player->addPeriodicTimeObserverForInterval(
      av::Time::make(1, 4), dispatch::MainQueue::shared(),
      [&](av::Time t) { ticks.push_back(t.seconds()); });
  player->play();
  pass(1s);
  // The start (a rate change), then every quarter second.
  ASSERT_GE(ticks.size(), 5u);
  EXPECT_NEAR(ticks[0], 0, 1e-3);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_NEAR(ticks[i], 0.25 * static_cast<double>(i), 2e-3);
  ticks.clear();
  player->seekToTime(av::Time::make(3, 2));
  pass(10ms);
  ASSERT_FALSE(ticks.empty());
  EXPECT_NEAR(ticks.front(), 1.5, 1e-3) << "a seek reports where it landed";
  // At the end the player stops by itself and the item says so.
  std::shared_ptr<void> ended;
  auto token2 = ns::NotificationCenter::defaultCenter().addObserver(
      av::kPlayerItemDidPlayToEndTimeNotification,
      [&](const ns::Notification& n) { ended = n.object; });
  // From 1.5 s, one more second passes the clip's 2 s end.
  pass(1s);
  EXPECT_EQ(ended, item);
  EXPECT_FLOAT_EQ(player->rate(), 0);
  ns::NotificationCenter::defaultCenter().removeObserver(token2);
  ticks.clear();
  // Once the observer is removed, it gets no ticks even though play is a rate change.
  player->removeTimeObserver(token);
  player->play();
  pass(200ms);
  EXPECT_TRUE(ticks.empty());
  player->pause();
}

TEST(PlayerTest, ACompositionPlaysItsTracksAtTheMixVolumesAndAMixSetAgainApplies) {
  const fs::path tone = omvi::testing::sandbox() / "tone.m4a";
  edit::writeClip(tone, {.seconds = 2, .video = false});
  auto source = av::Asset::assetWithPath(tone);
  auto composition = av::MutableComposition::composition();
  // Track ID 200 is the ID the mix parameters below name, which is how the volume reaches this
  // track.
  auto track = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio, 200);
  ASSERT_TRUE(track->insertTimeRange(av::TimeRange::make(av::Time::zero(), source->duration()),
                                     source->tracksWithMediaType(av::kMediaTypeAudio).front(),
                                     av::Time::zero()));
  av::MutableAudioMix mix;
  av::AudioMixInputParameters quiet(200);
  // Silent from the start of the item.
  quiet.setVolume(0, av::Time::zero());
  mix.setInputParameters({quiet});

  const fs::path heard = omvi::testing::sandbox() / "heard.wav";
  auto player = av::Player::create();
  auto item = av::PlayerItem::playerItemWithAsset(composition);
  item->setAudioMix(std::make_shared<const av::MutableAudioMix>(mix));
  player->replaceCurrentItemWithPlayerItem(item);
  ASSERT_TRUE(settle([&] { return item->status() == av::PlayerItemStatus::ReadyToPlay; }));
  EXPECT_NEAR(item->duration().seconds(), 2, 0.05);
  ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
  // From here the player's sound goes to heard.wav for measuring.
  ASSERT_TRUE(av::AudioOutput::shared()->setFile(heard));
  player->play();
  pass(1s);
  item->setAudioMix(nullptr);  // full volume from here on
  pass(1500ms);
  av::AudioOutput::shared()->close();
  auto sound = edit::decodeSound(heard);
  // The windows keep clear of the switch at 1 s and the end at 2 s: silent under the mix, loud at
  // full volume, and silent after the end.
  EXPECT_LT(edit::rms(sound, 0.05, 0.95), 0.005);
  EXPECT_GT(edit::rms(sound, 1.1, 1.9), 0.15);
  EXPECT_LT(edit::rms(sound, 2.1, 2.4), 0.005) << "silence after the end";
}

TEST(PlayerTest, AVideoOutputHandsEachFrameOnceAndFollowsThePlayer) {
  auto player = av::Player::create();
  auto item = readyItem(player, av::Asset::assetWithPath(indexedClip()));
  // Asks the output for two-plane full-range buffers, whatever the clip's own range.
  const Json attributes = {
      {av::kCVPixelBufferPixelFormatTypeKey,
       static_cast<std::uint32_t>(av::PixelFormat::YCbCr420BiPlanarFullRange)}};
  auto output = av::PlayerItemVideoOutput::create(&attributes);
  // Suppressing the player's own rendering is what later keeps the layer from being ready.
  output->setSuppressesPlayerRendering(true);
  item->addOutput(output);

  const double now = av::PlayerItemVideoOutput::currentHostTime();
  // At rate 0, a host time one second ahead still maps to item time 0.
  EXPECT_DOUBLE_EQ(output->itemTimeForHostTime(now + 1).seconds(), 0) << "paused: time stands";
  ASSERT_TRUE(output->hasNewPixelBufferForItemTime(av::Time::zero()));
  auto buffer = output->copyPixelBufferForItemTime(av::Time::zero());
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->pixelFormatType(), av::PixelFormat::YCbCr420BiPlanarFullRange);
  EXPECT_EQ(buffer->width(), 64);
  // The clip is video range; asked for in full range, its black 16 comes out as 0 and its grey
  // 128 as 130.
  const std::uint8_t* luma = buffer->baseAddressOfPlane(0);
  const std::size_t row = buffer->bytesPerRowOfPlane(0);
  EXPECT_NEAR(luma[8 * row + 4], 0, 4);
  EXPECT_NEAR(luma[32 * row + 32], 130, 4);
  EXPECT_FALSE(output->hasNewPixelBufferForItemTime(av::Time::makeWithSeconds(0.05, 600)))
      << "the same frame still shows";
  // At 10 fps the next frame starts at 0.1 s.
  EXPECT_TRUE(output->hasNewPixelBufferForItemTime(av::Time::makeWithSeconds(0.1, 600)));

  player->setRate(2);
  pass(500ms);
  const double host = av::PlayerItemVideoOutput::currentHostTime();
  // Half a second at rate 2 puts the item at 1.0 s; 0.25 s more host time at rate 2 adds 0.5 s.
  EXPECT_NEAR(output->itemTimeForHostTime(host + 0.25).seconds(), 1.5, 2e-3);
  player->pause();

  // The player layer leaves the picture to the output.
  auto layer = av::PlayerLayer::playerLayerWithPlayer(player);
  layer->display();
  // Not ready while the output suppresses player rendering, and ready once that is turned off.
  EXPECT_FALSE(layer->isReadyForDisplay());
  output->setSuppressesPlayerRendering(false);
  layer->display();
  EXPECT_TRUE(layer->isReadyForDisplay());
}

}  // namespace
