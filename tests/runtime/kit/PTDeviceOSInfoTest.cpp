/*
 * Drives PTDeviceOSInfo through the profile of the shared current device. `useDevice` writes a
 * system version, an idiom and a bottom safe-area inset, and each check then reads back a version
 * class, the notch flag or a device type. The profile is state shared across tests, so every check
 * sets it right before reading.
 */
#include "runtime/kit/PTDeviceOSInfo.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"

namespace {

void useDevice(const std::string& version, ui::UserInterfaceIdiom idiom, double bottomInset) {
  ui::DeviceProfile profile;
  profile.systemVersion = version;
  profile.idiom = idiom;
  profile.safeAreaPortrait.bottom = bottomInset;
  ui::Device::currentDevice()->setProfile(profile);
}

TEST(PTDeviceOSInfoTest, ClassesSystemsByApiGeneration) {
  struct Case {
    const char* version;
    int osClass;
  };
  // The cases place 6.1.3 in class 1, the 7.x versions in class 2, and 8.0 through 15.0 in class
  // 3.
  const Case cases[] = {{"6.1.3", 1}, {"7.0", 2},  {"7.1.2", 2},
                        {"8.0", 3},   {"13.4", 3}, {"15.0", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    useDevice(c.version, ui::UserInterfaceIdiom::Phone, 0);
    EXPECT_EQ(PTDeviceOSInfo::systemVersion(), c.osClass);
  }
}

// The notch flag needs both the Phone idiom and a non-zero bottom inset: a Phone with inset 0 and
// a Pad with inset 20 both answer false. `deviceType` follows the flag.
TEST(PTDeviceOSInfoTest, NotchedPhonesAreTold) {
  useDevice("15.0", ui::UserInterfaceIdiom::Phone, 34);
  EXPECT_TRUE(PTDeviceOSInfo::qn_isIPhoneX());
  useDevice("15.0", ui::UserInterfaceIdiom::Phone, 0);
  EXPECT_FALSE(PTDeviceOSInfo::qn_isIPhoneX());
  useDevice("15.0", ui::UserInterfaceIdiom::Pad, 20);
  EXPECT_FALSE(PTDeviceOSInfo::qn_isIPhoneX());
  EXPECT_EQ(PTDeviceOSInfo::deviceType(), PTDeviceOSInfo::kPlainDeviceType);
  useDevice("15.0", ui::UserInterfaceIdiom::Phone, 34);
  EXPECT_EQ(PTDeviceOSInfo::deviceType(), PTDeviceOSInfo::kNotchedDeviceType);
}

TEST(PTDeviceOSInfoTest, TheProfileNamesTheModelNumber) {
  // A deviceType given in the profile JSON is answered unchanged, ahead of the notch rule.
  auto profile = ui::DeviceProfile::fromJson(Json{{"deviceType", 12}});
  ui::Device::currentDevice()->setProfile(profile);
  EXPECT_EQ(PTDeviceOSInfo::deviceType(), 12);
}

}  // namespace
