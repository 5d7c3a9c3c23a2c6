/*
 * Plays hostapp against a photo library seeded from fixture files and checks the listing it
 * prints, that a second run keeps the seeded items, that limited access and its changes show in
 * the listing, and that unusable profile values stop the run. SeededLibrary writes the seed folder
 * when it is built and keeps the device profile; each test builds one and plays scripts through
 * it. byName then turns every "library" line of a run into items keyed by file name. Scripts are
 * built by adding line() values together, and the run plays them in that order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/foundation/Json.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

// hostapp on the wall clock with a device whose library is seeded from the sandbox's "seed".
struct SeededLibrary {
  Json device;

  explicit SeededLibrary(const Json& profile) : device(profile) {
    // The profiles name this folder as "seed", relative to the sandbox; each SeededLibrary writes
    // it again.
    omvi::testing::photos::writeSeed(omvi::testing::sandbox() / "seed");
  }
  HostRun run(const PageScript& script) const {
    return script.play({.manualClock = false, .device = device});
  }
  // The items of a listing by file name.
  static std::map<std::string, Json> byName(const HostRun& run) {
    std::map<std::string, Json> out;
    // Every "library" line is merged, so when a run lists twice, an item's later entry replaces
    // its earlier one.
    for (const auto& line : run.with("library")) {
      for (const auto& item : line["library"]) out[item["filename"].get<std::string>()] = item;
    }
    return out;
  }
};

// A listing of the library.
const PageScript libraryListing = omvi::testing::line({{"library", "list"}});
using omvi::testing::line;

TEST(PhotoLibraryHostAppTest, AProfileSeedsTheLibraryThatLaterRunsKeep) {
  SeededLibrary stage(Json::parse(R"({"permissions": {"photos": "authorized"},
                               "photoLibrary": {"seed": "seed"}})"));
  HostRun first = stage.run(libraryListing);
  ASSERT_EQ(first.status, 0) << first.errors;
  auto items = SeededLibrary::byName(first);
  // Seven items: the six cases below plus e_slomo.mp4, whose subtype is checked on its own.
  ASSERT_EQ(items.size(), 7u);
  struct Case {
    const char* name;
    int mediaType;
    int width;
    int height;
    double duration;
    Json albums;
  };
  const Case cases[] = {
      {"a_portrait.jpg", 1, 30, 40, 0, Json::array()},
      {"b_square.png", 1, 20, 20, 0, Json::array()},
      {"c_anim.gif", 1, 16, 12, 0, Json::array()},
      {"d_clip.mp4", 2, 64, 48, 2, Json::array()},
      {"f_beach.jpg", 1, 50, 20, 0, Json::array({"Trip"})},
      {"g_old.jpg", 1, 10, 10, 0, Json::array({"2019"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json& item = items[c.name];
    EXPECT_EQ(item["mediaType"], c.mediaType);
    EXPECT_EQ(item["pixelWidth"], c.width);
    EXPECT_EQ(item["pixelHeight"], c.height);
    // Duration is a double, so it is compared within 0.05 seconds.
    EXPECT_NEAR(item["duration"].get<double>(), c.duration, 0.05);
    EXPECT_EQ(item["albums"], c.albums);
    EXPECT_EQ(item["inCloud"], false);
    EXPECT_EQ(item["visible"], true);
  }
  EXPECT_EQ(items["e_slomo.mp4"]["mediaSubtypes"], 0x20000);
  EXPECT_EQ(items["a_portrait.jpg"]["creationDate"], "2021-05-06T07:08:09Z");

  HostRun second = stage.run(libraryListing);
  ASSERT_EQ(second.status, 0) << second.errors;
  auto again = SeededLibrary::byName(second);
  // Equal counts and equal localIdentifier values for each name show that the second run kept the
  // first run's library.
  ASSERT_EQ(again.size(), 7u) << "the library is seeded only while empty";
  for (const auto& [name, item] : items) {
    // operator[] on `again` inserts null for a missing name, so a missing item fails this
    // comparison instead of stopping the test.
    EXPECT_EQ(again[name]["localIdentifier"], item["localIdentifier"]) << name;
  }
}

TEST(PhotoLibraryHostAppTest, LimitedAccessAndICloudItemsShowInTheListingAndTheChoiceChanges) {
  SeededLibrary stage(Json::parse(R"({"permissions": {"photos": "limited"},
                               "photoLibrary": {"seed": "seed", "limited": ["b_square.png"],
                                                "inCloud": {"d_clip.mp4": {"seconds": 3}}}})"));
  HostRun run = stage.run(
      libraryListing + line({{"library", "limit"}, {"visible", {"c_anim.gif", "d_clip.mp4"}}}) +
      libraryListing + line({{"library", "limit"}, {"visible", Json::array({"no_such.jpg"})}}));
  // Status 1 comes from the fourth line, which names no item; the two listings before it are still
  // printed.
  EXPECT_EQ(run.status, 1) << "the last line names no item";
  auto lists = run.with("library");
  ASSERT_EQ(lists.size(), 2u);
  auto visibleNames = [](const Json& list) {
    std::vector<std::string> out;
    for (const auto& item : list["library"]) {
      if (item["visible"].get<bool>()) out.push_back(item["filename"].get<std::string>());
    }
    return out;
  };
  // Before any "limit" line, only the profile's limited item is visible; after it, only the two
  // items the script chose.
  EXPECT_EQ(visibleNames(lists[0]), std::vector<std::string>{"b_square.png"});
  EXPECT_EQ(visibleNames(lists[1]), (std::vector<std::string>{"c_anim.gif", "d_clip.mp4"}));
  for (const auto& item : lists[0]["library"]) {
    // Only d_clip.mp4 was placed in the cloud by the profile.
    EXPECT_EQ(item["inCloud"], item["filename"] == "d_clip.mp4") << item.dump();
  }
  auto errors = run.with("error");
  ASSERT_EQ(errors.size(), 1u);
  // Script lines are counted from 1, so the failing "limit" line is 4.
  EXPECT_EQ(errors[0]["line"], 4);
}

TEST(PhotoLibraryHostAppTest, AProfileValueItCannotUseStopsTheRun) {
  // The cases are an unknown permission value, a seed folder that does not exist, and a limited
  // item that is not in the seed.
  for (const char* device : {R"({"permissions": {"photos": "sometimes"}})",
                             R"({"photoLibrary": {"seed": "no/such/folder"}})",
                             R"({"photoLibrary": {"seed": "seed", "limited": ["x.jpg"]}})"}) {
    SCOPED_TRACE(device);
    SeededLibrary stage(Json::parse(device));
    HostRun run = stage.run(libraryListing);
    // Status 2 marks a rejected profile, unlike status 1 for a script line that fails.
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(run.errors.empty());
  }
}

}  // namespace
