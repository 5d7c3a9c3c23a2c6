/*
 * Tests the simulated camera authorization. The test sets the stored state and the simulated
 * user's answer, and requestAccessForMediaType reports to a handler. While the state is
 * NotDetermined, the answer arrives only after simulated time passes. If the state is decided
 * while the prompt is pending, the handler reports that state instead of the user's answer. Once a
 * state is decided, a request is answered as soon as the main loop drains.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/avfoundation/CaptureDevice.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"

namespace {

using namespace std::chrono_literals;
using av::AuthorizationStatus;
using av::CaptureDevice;

TEST(CaptureDeviceTest, APromptIsAnsweredByTheSimulatedUserOrByANewState) {
  EXPECT_EQ(CaptureDevice::authorizationStatusForMediaType(av::kMediaTypeVideo),
            AuthorizationStatus::Authorized);

  struct Case {
    bool answer;
    std::optional<AuthorizationStatus> decidedEarly;
    bool expected;
    AuthorizationStatus after;
  };
  // The third case sets Restricted mid-prompt: the handler hears false even though the simulated
  // user would grant.
  for (const Case& c :
       {Case{true, std::nullopt, true, AuthorizationStatus::Authorized},
        Case{false, std::nullopt, false, AuthorizationStatus::Denied},
        Case{true, AuthorizationStatus::Restricted, false, AuthorizationStatus::Restricted}}) {
    CaptureDevice::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    CaptureDevice::setAuthorizationAnswer(c.answer);
    std::vector<bool> heard;
    CaptureDevice::requestAccessForMediaType(av::kMediaTypeVideo,
                                             [&heard](bool granted) { heard.push_back(granted); });
    dispatch::MainLoopDriver::drain();
    EXPECT_TRUE(heard.empty()) << "the user takes a moment";
    if (c.decidedEarly) CaptureDevice::setAuthorizationStatus(*c.decidedEarly);
    dispatch::MainLoopDriver::advanceClock(1500ms);
    EXPECT_EQ(heard, std::vector<bool>{c.expected});
    EXPECT_EQ(CaptureDevice::authorizationStatusForMediaType(av::kMediaTypeVideo), c.after);
  }

  // These requests run against the Restricted state left by the last case.
  std::vector<bool> heard;
  CaptureDevice::requestAccessForMediaType(av::kMediaTypeVideo,
                                           [&heard](bool granted) { heard.push_back(granted); });
  CaptureDevice::requestAccessForMediaType("soun",
                                           [&heard](bool granted) { heard.push_back(granted); });
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(heard, (std::vector<bool>{false, true})) << "a decided state answers at once";
}

}  // namespace
