/*
 * Exercises a simulated photo library. Each test seeds a sandbox folder through LibraryStore, sets
 * authorization on the shared LibrarySimulation, and then checks fetches, collections,
 * authorization requests, limited-access choices and change blocks against the seeded files.
 * SeededLibrary is the common setup, and its named and names helpers identify assets by their
 * filename key. Asynchronous answers and observer notifications are awaited by pumping the main
 * loop through pumpLibrary. Values written from background handlers are guarded by mutexes or
 * atomics. Counts such as 7 and 9 come from the seven seeded media items plus whatever a test
 * adds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetChangeRequest.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/CollectionList.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/PhotoLibrary.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/ManualTime.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using ph::AssetCollectionSubtype;
using ph::AssetCollectionType;
using ph::AuthorizationStatus;

// Options that also return hidden assets, so a filename lookup through named can reach every
// stored item.
ph::FetchOptions withHidden() {
  ph::FetchOptions options;
  options.includeHiddenAssets = true;
  return options;
}

// The predicate is passed through as text and parsed by the library.
// PredicatesAndSortDescriptorsShapeAFetch shows that an unsupported key such as title makes the
// fetch throw std::invalid_argument.
ph::FetchOptions where(const char* predicate) {
  ph::FetchOptions options;
  options.predicate = predicate;
  return options;
}

// Sets exactly one sort descriptor plus the fetch limit. For example, a descending creationDate
// sort with limit 2 returns the two newest names below.
ph::FetchOptions sortedBy(ph::SortDescriptor sort, std::size_t limit = 0) {
  ph::FetchOptions options;
  options.sortDescriptors = {std::move(sort)};
  options.fetchLimit = limit;
  return options;
}

// Returns whether done became true before maxSeconds elapsed. Callers assert on the result, so a
// callback that never arrives fails the test instead of hanging it. A predicate that never holds
// simply lets the given time pass.
bool pumpLibrary(const std::function<bool()>& done, double maxSeconds = 10) {
  return omvi::testing::pumpUntilSeconds(done, maxSeconds);
}

// A seeded library with full access.
struct SeededLibrary {
  // Sandbox folder where writeSeed places the sample files before the store imports them.
  // IdentifiersStayTheSameAcrossFetchesAndRuns seeds from the same folder again after a reset.
  fs::path seed = omvi::testing::sandbox() / "seed";
  // Process-wide simulation. Tests drive authorization, limited choices and injected change
  // failures through it.
  ph::LibrarySimulation& simulation = ph::LibrarySimulation::shared();

  // Writes the seed files, expects seven items to be imported, and only then sets the
  // authorization status. A failed import count is reported with EXPECT, so setup still continues.
  explicit SeededLibrary(AuthorizationStatus status = AuthorizationStatus::Authorized) {
    omvi::testing::photos::writeSeed(seed);
    EXPECT_EQ(ph::LibraryStore::shared().seed(seed), 7);
    simulation.setStatus(status);
  }

  // Linear scan over every asset, hidden ones included. Returns the first filename match, or
  // nullptr so callers can assert that an item is absent, as with notes.txt.
  std::shared_ptr<ph::Asset> named(const std::string& filename) {
    for (const auto& asset : ph::Asset::fetchAssetsWithOptions(withHidden())) {
      if (asset->valueForKey("filename") == filename) return asset;
    }
    return nullptr;
  }
  // Maps a fetch result to filenames in result order. It dereferences the filename value
  // unchecked, so every asset passed in must carry that key.
  std::vector<std::string> names(const ph::FetchResult<ph::Asset>& result) {
    std::vector<std::string> out;
    for (const auto& a : result) out.push_back(*a->valueForKey("filename"));
    return out;
  }
};

// Table-driven check of each seeded file's media type, subtype flags, pixel size, duration and
// uniform type identifier.
TEST(PhotoLibraryTest, SeedingReadsEachFileAsTheDeviceShowsIt) {
  SeededLibrary lib;
  struct Case {
    const char* name;
    ph::AssetMediaType type;
    ph::AssetMediaSubtypes subtypes;
    long width;
    long height;
    double duration;
    const char* uti;
  };
  // Only e_slomo.mp4 carries a subtype flag. The 0.05 duration tolerance covers both the 2 s clip
  // and the 0.2 s slow-motion clip.
  const Case cases[] = {
      {"a_portrait.jpg", ph::AssetMediaType::Image, 0, 30, 40, 0, "public.jpeg"},
      {"b_square.png", ph::AssetMediaType::Image, 0, 20, 20, 0, "public.png"},
      {"c_anim.gif", ph::AssetMediaType::Image, 0, 16, 12, 0, "com.compuserve.gif"},
      {"d_clip.mp4", ph::AssetMediaType::Video, 0, 64, 48, 2, "public.mpeg-4"},
      {"e_slomo.mp4", ph::AssetMediaType::Video, ph::kAssetMediaSubtypeVideoHighFrameRate, 32, 24,
       0.2, "public.mpeg-4"},
      {"f_beach.jpg", ph::AssetMediaType::Image, 0, 50, 20, 0, "public.jpeg"},
  };
  for (const auto& c : cases) {
    // Adds the file name to any failure message raised inside this iteration.
    SCOPED_TRACE(c.name);
    auto asset = lib.named(c.name);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->mediaType(), c.type);
    EXPECT_EQ(asset->mediaSubtypes(), c.subtypes);
    EXPECT_EQ(asset->pixelWidth(), c.width);
    EXPECT_EQ(asset->pixelHeight(), c.height);
    EXPECT_NEAR(asset->duration(), c.duration, 0.05);
    EXPECT_EQ(asset->valueForKey("uniformTypeIdentifier"), c.uti);
    // A key the asset does not know yields nullopt rather than an empty string or an exception.
    EXPECT_EQ(asset->valueForKey("nonsense"), std::nullopt);
  }
  EXPECT_FALSE(lib.named("notes.txt")) << "what is not media stays out";
  // Compares raw seconds since 1970, so a time-zone shift in reading the EXIF date would show up
  // as a mismatch.
  EXPECT_EQ(lib.named("a_portrait.jpg")->creationDate()->timeIntervalSince1970(), 1620284889)
      << "the EXIF date, read as UTC";
  // Library order is by creation date: the EXIF-dated pictures, then the rest as written.
  EXPECT_EQ(lib.names(ph::Asset::fetchAssetsWithOptions()),
            (std::vector<std::string>{"f_beach.jpg", "a_portrait.jpg", "b_square.png", "c_anim.gif",
                                      "d_clip.mp4", "e_slomo.mp4", "g_old.jpg"}));
}

// Asset objects are fresh on each fetch, yet compare and hash by identity, and their identifiers
// survive a full reset of the process state.
TEST(PhotoLibraryTest, IdentifiersStayTheSameAcrossFetchesAndRuns) {
  SeededLibrary lib;
  auto first = ph::Asset::fetchAssetsWithOptions();
  auto again = ph::Asset::fetchAssetsWithOptions();
  ASSERT_EQ(first.count(), again.count());
  // Using ObjectHash and ObjectEqual makes an asset from the second fetch count as present, even
  // though it is a different object from the first fetch.
  std::unordered_set<std::shared_ptr<ph::Asset>, ph::ObjectHash, ph::ObjectEqual> seen;
  for (std::size_t i = 0; i < first.count(); ++i) {
    // Compares shared_ptr values, that is object addresses, not asset identity.
    EXPECT_NE(first.objectAtIndex(i), again.objectAtIndex(i)) << "new objects each fetch";
    EXPECT_TRUE(first.objectAtIndex(i)->isEqual(*again.objectAtIndex(i)));
    EXPECT_EQ(first.objectAtIndex(i)->hash(), again.objectAtIndex(i)->hash());
    // insert succeeds only for a new element, so this also proves that the seven assets are
    // pairwise unequal.
    EXPECT_TRUE(seen.insert(first.objectAtIndex(i)).second);
    EXPECT_TRUE(seen.count(again.objectAtIndex(i)));
  }
  std::vector<std::string> before;
  for (const auto& a : first) before.push_back(a->localIdentifier());
  // A new run: every singleton starts over on the same data folder.
  base::ProcessState::resetAll();
  // Authorization has to be granted again after the reset before anything can be fetched.
  lib.simulation.setStatus(AuthorizationStatus::Authorized);
  // seed returns the number of imported items. Here 0 shows that a store which already has items
  // is left as it is.
  EXPECT_EQ(ph::LibraryStore::shared().seed(lib.seed), 0) << "a library with items is not seeded";
  std::vector<std::string> after;
  for (const auto& a : ph::Asset::fetchAssetsWithOptions()) after.push_back(a->localIdentifier());
  EXPECT_EQ(before, after);
  // Unknown identifiers are skipped, so three requested give two found. The results follow the
  // order of the argument list, which is why after[3] comes back first.
  auto found = ph::Asset::fetchAssetsWithLocalIdentifiers({after[3], "nothing/L0/001", after[1]});
  ASSERT_EQ(found.count(), 2u);
  EXPECT_EQ(found.objectAtIndex(0)->localIdentifier(), after[3]);
}

// Smart albums are always listed, even when empty, while user albums and folders come back as
// their concrete collection types.
TEST(PhotoLibraryTest, SmartAlbumsUserAlbumsAndFoldersAsTheDeviceListsThem) {
  SeededLibrary lib;
  auto smart = ph::AssetCollection::fetchAssetCollectionsWithType(AssetCollectionType::SmartAlbum,
                                                                  AssetCollectionSubtype::Any);
  // The user library smart album is expected first, titled Recents, and holds all seven visible
  // items.
  ASSERT_GE(smart.count(), 4u);
  auto recents = smart.firstObject();
  EXPECT_EQ(recents->assetCollectionSubtype(), AssetCollectionSubtype::SmartAlbumUserLibrary);
  EXPECT_EQ(recents->localizedTitle(), "Recents");
  // kNotFound is the estimate smart albums give, unlike the user album Trip below, which estimates
  // 1.
  EXPECT_EQ(recents->estimatedAssetCount(), ph::kNotFound) << "smart albums do not estimate";
  EXPECT_EQ(ph::Asset::fetchAssetsInAssetCollection(*recents).count(), 7u);
  struct Case {
    AssetCollectionSubtype subtype;
    std::size_t count;
  };
  // Expected counts follow the seed: two videos (d_clip and e_slomo), one high-frame-rate clip,
  // one animated GIF, and nothing hidden, deleted or favourited.
  for (const auto& c : {Case{AssetCollectionSubtype::SmartAlbumAllHidden, 0},
                        Case{AssetCollectionSubtype::SmartAlbumRecentlyDeleted, 0},
                        Case{AssetCollectionSubtype::SmartAlbumVideos, 2},
                        Case{AssetCollectionSubtype::SmartAlbumSlomoVideos, 1},
                        Case{AssetCollectionSubtype::SmartAlbumAnimated, 1},
                        Case{AssetCollectionSubtype::SmartAlbumFavorites, 0}}) {
    SCOPED_TRACE(static_cast<long>(c.subtype));
    auto albums = ph::AssetCollection::fetchAssetCollectionsWithType(
        AssetCollectionType::SmartAlbum, c.subtype);
    ASSERT_EQ(albums.count(), 1u) << "the album exists even when empty";
    EXPECT_EQ(ph::Asset::fetchAssetsInAssetCollection(*albums.firstObject()).count(), c.count);
  }
  // Index 0 is a folder and index 1 is an album. The dynamic casts fail, and the asserts below
  // catch it, if either comes back as the other kind.
  auto top = ph::Collection::fetchTopLevelUserCollectionsWithOptions();
  ASSERT_EQ(top.count(), 2u);
  auto trip = std::dynamic_pointer_cast<ph::AssetCollection>(top.objectAtIndex(1));
  auto archive = std::dynamic_pointer_cast<ph::CollectionList>(top.objectAtIndex(0));
  ASSERT_TRUE(trip);
  ASSERT_TRUE(archive) << "a subfolder of subfolders is a folder";
  EXPECT_EQ(trip->localizedTitle(), "Trip");
  EXPECT_EQ(trip->estimatedAssetCount(), 1);
  EXPECT_EQ(lib.names(ph::Asset::fetchAssetsInAssetCollection(*trip)),
            std::vector<std::string>{"f_beach.jpg"});
  // Fetches the direct children of the folder, which here is the single collection titled 2019.
  auto inside = ph::CollectionList::fetchCollectionsInCollectionList(*archive);
  ASSERT_EQ(inside.count(), 1u);
  EXPECT_EQ(inside.firstObject()->localizedTitle(), "2019");
  // The top level holds only one album, Trip, so this count of 2 includes an album that sits below
  // the top level.
  EXPECT_EQ(ph::AssetCollection::fetchAssetCollectionsWithType(AssetCollectionType::Album,
                                                               AssetCollectionSubtype::Any)
                .count(),
            2u);
}

// Predicates filter and sort descriptors reorder a fetch, and unsupported keys are rejected with
// std::invalid_argument.
TEST(PhotoLibraryTest, PredicatesAndSortDescriptorsShapeAFetch) {
  SeededLibrary lib;
  // mediaType == 2 selects exactly the two mp4 files, and mediaType == 1 selects the other five
  // items.
  EXPECT_EQ(lib.names(ph::Asset::fetchAssetsWithOptions(where("mediaType == 2"))),
            (std::vector<std::string>{"d_clip.mp4", "e_slomo.mp4"}));
  EXPECT_EQ(ph::Asset::fetchAssetsWithOptions(where("mediaType == 1")).count(), 5u);
  // AND narrows the images to widths of at least 30: f_beach (50) and a_portrait (30). The result
  // keeps library order.
  EXPECT_EQ(
      lib.names(ph::Asset::fetchAssetsWithOptions(where("mediaType == 1 AND pixelWidth >= 30"))),
      (std::vector<std::string>{"f_beach.jpg", "a_portrait.jpg"}));
  // A descending creation-date sort capped at 2 takes the last two items of the ascending library
  // order, reversed.
  auto newest = ph::Asset::fetchAssetsWithOptions(sortedBy({"creationDate", false}, 2));
  EXPECT_EQ(lib.names(newest), (std::vector<std::string>{"g_old.jpg", "e_slomo.mp4"}));
  EXPECT_THROW(ph::Asset::fetchAssetsWithOptions(where("title CONTAINS 'x'")),
               std::invalid_argument);
  EXPECT_THROW(ph::Asset::fetchAssetsWithOptions(sortedBy({"title", true})), std::invalid_argument);
}

// Each case gives a starting status and the simulated user's answer, followed by the expected
// plain and read-write statuses and the answers delivered to each kind of request. For example, a
// limited grant reads as Authorized through the legacy API but as Limited for read-write. A
// restricted library ignores the answer.
TEST(PhotoLibraryTest, AuthorisationStatusesAndRequestsPerAccessLevel) {
  struct Case {
    const char* name;
    AuthorizationStatus status;
    AuthorizationStatus answer;
    AuthorizationStatus plain;
    AuthorizationStatus readWrite;
    AuthorizationStatus legacyRequest;
    AuthorizationStatus readWriteRequest;
  };
  using S = AuthorizationStatus;
  const Case cases[] = {
      {"asked, grants limited", S::NotDetermined, S::Limited, S::NotDetermined, S::NotDetermined,
       S::Authorized, S::Limited},
      {"asked, denies", S::NotDetermined, S::Denied, S::NotDetermined, S::NotDetermined, S::Denied,
       S::Denied},
      {"limited already", S::Limited, S::Denied, S::Authorized, S::Limited, S::Authorized,
       S::Limited},
      {"restricted", S::Restricted, S::Authorized, S::Restricted, S::Restricted, S::Restricted,
       S::Restricted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts every singleton over, so a status or pending question from the previous case cannot
    // leak into this one.
    base::ProcessState::resetAll();
    auto& simulation = ph::LibrarySimulation::shared();
    simulation.setStatus(c.status);
    simulation.setAnswer(c.answer);
    EXPECT_EQ(ph::PhotoLibrary::authorizationStatus(), c.plain);
    EXPECT_EQ(ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite),
              c.readWrite);
    std::mutex m;
    std::optional<S> legacy;
    std::optional<S> readWrite;
    // Starts true and is ANDed in each handler, so a single call made on the main thread leaves it
    // false.
    std::atomic<bool> offMain{true};
    ph::PhotoLibrary::requestAuthorization([&](S s) {
      offMain = offMain && !dispatch::isMainThread();
      std::lock_guard lock(m);
      legacy = s;
    });
    ph::PhotoLibrary::requestAuthorizationForAccessLevel(ph::AccessLevel::ReadWrite, [&](S s) {
      offMain = offMain && !dispatch::isMainThread();
      std::lock_guard lock(m);
      readWrite = s;
    });
    // Waits until both handlers have stored an answer. The lock is needed because the handlers
    // write from a background queue.
    ASSERT_TRUE(pumpLibrary([&] {
      std::lock_guard lock(m);
      return legacy && readWrite;
    }));
    EXPECT_EQ(*legacy, c.legacyRequest);
    EXPECT_EQ(*readWrite, c.readWriteRequest);
    EXPECT_TRUE(offMain) << "answers come on a background queue";
  }
}

// A second request made while the first question is pending gets the same answer at the same
// moment instead of asking again.
TEST(PhotoLibraryTest, ARequestWhileTheUserIsAskedJoinsThatQuestion) {
  auto& simulation = ph::LibrarySimulation::shared();
  simulation.setAnswer(AuthorizationStatus::Authorized);
  std::mutex m;
  std::vector<double> answeredAt;
  std::vector<AuthorizationStatus> answers;
  auto handler = [&](AuthorizationStatus s) {
    std::lock_guard lock(m);
    answers.push_back(s);
    answeredAt.push_back(std::chrono::duration<double>(base::Clock::now()).count());
  };
  const double start = std::chrono::duration<double>(base::Clock::now()).count();
  ph::PhotoLibrary::requestAuthorization(handler);
  // The predicate never holds, so this only advances 0.3 s and leaves the first question pending.
  pumpLibrary([] { return false; }, 0.3);
  // Asked while the first question is still on screen: no second question.
  ph::PhotoLibrary::requestAuthorizationForAccessLevel(ph::AccessLevel::ReadWrite, handler);
  ASSERT_TRUE(pumpLibrary([&] {
    std::lock_guard lock(m);
    return answers.size() == 2;
  }));
  EXPECT_EQ(answers, (std::vector<AuthorizationStatus>{AuthorizationStatus::Authorized,
                                                       AuthorizationStatus::Authorized}));
  // Both times are expected at start plus kAnswerSeconds, so the request made 0.3 s later must not
  // have started its own wait.
  EXPECT_NEAR(answeredAt[0] - start, ph::PhotoLibrary::kAnswerSeconds, 1e-6);
  EXPECT_NEAR(answeredAt[1] - start, ph::PhotoLibrary::kAnswerSeconds, 1e-6)
      << "the later request got the same answer at the same moment";
  // The user's answer also becomes the stored status.
  EXPECT_EQ(simulation.status(), AuthorizationStatus::Authorized);
}

// Records every change notification. onMain latches true if any notification arrives on the main
// thread. count locks, but tests read changes directly once pumping has seen the expected count.
class Observer : public ph::PhotoLibraryChangeObserver {
 public:
  void photoLibraryDidChange(const ph::Change& change) override {
    std::lock_guard lock(mutex);
    changes.push_back(change);
    onMain = onMain || dispatch::isMainThread();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return changes.size();
  }
  std::mutex mutex;
  std::vector<ph::Change> changes;
  bool onMain = false;
};

TEST(PhotoLibraryTest, LimitedAccessShowsOnlyTheChosenItemsAndTheChoiceCanChange) {
  SeededLibrary lib(AuthorizationStatus::Limited);
  // chooseLimited reports success or an error. Choosing an unknown file fails, names that file,
  // and leaves the earlier choice in place, as the fetch below shows.
  auto chosen = lib.simulation.chooseLimited({"b_square.png", "d_clip.mp4"});
  ASSERT_TRUE(chosen) << chosen.error().localizedDescription();
  auto missing = lib.simulation.chooseLimited({"missing.jpg"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().localizedDescription().find("missing.jpg"), std::string::npos);
  EXPECT_EQ(lib.names(ph::Asset::fetchAssetsWithOptions()),
            (std::vector<std::string>{"b_square.png", "d_clip.mp4"}));
  auto recents = ph::AssetCollection::fetchAssetCollectionsWithType(
      AssetCollectionType::SmartAlbum, AssetCollectionSubtype::SmartAlbumUserLibrary);
  EXPECT_EQ(ph::Asset::fetchAssetsInAssetCollection(*recents.firstObject()).count(), 2u);
  // Under limited access only the chosen assets are visible, and user albums are not listed at
  // all.
  EXPECT_EQ(ph::Collection::fetchTopLevelUserCollectionsWithOptions().count(), 0u)
      << "albums stay private under limited access";

  auto observer = std::make_shared<Observer>();
  ph::PhotoLibrary::sharedPhotoLibrary()->registerChangeObserver(observer);
  // With no view controller, presenting the picker is only counted by the simulation. The next
  // chooseLimited replaces the choice and posts one change with visibilityChanged set.
  ph::PhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(nullptr);
  EXPECT_EQ(lib.simulation.limitedLibraryPickerPresentations(), 1);
  ASSERT_TRUE(lib.simulation.chooseLimited({"g_old.jpg"}));
  ASSERT_TRUE(pumpLibrary([&] { return observer->count() == 1; }));
  EXPECT_TRUE(observer->changes[0].visibilityChanged);
  EXPECT_FALSE(observer->onMain) << "observers hear on a background queue";
  EXPECT_EQ(lib.names(ph::Asset::fetchAssetsWithOptions()), std::vector<std::string>{"g_old.jpg"});

  // What the app adds joins the choice.
  std::shared_ptr<ph::ObjectPlaceholder> placeholder;
  // A creation placeholder yields the new identifier before the block commits. An asset created
  // under limited access joins the visible set, so two assets show, in an order the check does not
  // fix.
  ASSERT_TRUE(ph::PhotoLibrary::sharedPhotoLibrary()->performChangesAndWait([&] {
    auto request = ph::AssetCreationRequest::creationRequestForAsset();
    request->addResourceWithType(ph::AssetResourceType::Photo, omvi::testing::photos::jpeg(8, 8));
    placeholder = request->placeholderForCreatedAsset();
  }));
  auto now = ph::Asset::fetchAssetsWithOptions();
  ASSERT_EQ(now.count(), 2u);
  EXPECT_TRUE(now.objectAtIndex(0)->localIdentifier() == placeholder->localIdentifier() ||
              now.objectAtIndex(1)->localIdentifier() == placeholder->localIdentifier());
  EXPECT_EQ(lib.simulation.visibleIdentifiers().count(placeholder->localIdentifier()), 1u);

  // Once access is denied, assets and smart albums alike fetch as empty.
  lib.simulation.setStatus(AuthorizationStatus::Denied);
  EXPECT_EQ(ph::Asset::fetchAssetsWithOptions().count(), 0u) << "no access, nothing fetched";
  EXPECT_EQ(ph::AssetCollection::fetchAssetCollectionsWithType(AssetCollectionType::SmartAlbum,
                                                               AssetCollectionSubtype::Any)
                .count(),
            0u);
}

// A waiting change block run from the main thread imports a moved video and a copied picture, and
// an asynchronous block creates an asset from an in-memory image.
TEST(PhotoLibraryTest, ChangesAddItemsFromDataAndFilesOnTheirQueues) {
  SeededLibrary lib;
  auto library = ph::PhotoLibrary::sharedPhotoLibrary();
  auto observer = std::make_shared<Observer>();
  library->registerChangeObserver(observer);

  // From the main thread, waiting.
  const fs::path video = omvi::testing::sandbox() / "recorded.mp4";
  omvi::testing::media::writeVideo(video, omvi::testing::photos::clip(16, 16, 25, 5));
  const fs::path picture = omvi::testing::sandbox() / "kept.jpg";
  omvi::testing::photos::write(picture, omvi::testing::photos::jpeg(12, 10));
  std::string movedId;
  std::string keptId;
  ASSERT_TRUE(library->performChangesAndWait([&] {
    auto moved = ph::AssetCreationRequest::creationRequestForAsset();
    ph::AssetResourceCreationOptions options;
    // shouldMoveFile makes the import take the source file away. The picture added by URL without
    // this option stays where it is.
    options.shouldMoveFile = true;
    moved->addResourceWithType(ph::AssetResourceType::Video, ns::Url::fileUrlWithPath(video),
                               options);
    // An explicit creation date replaces the one the file would otherwise give.
    moved->setCreationDate(ns::Date::dateWithTimeIntervalSince1970(1700000000));
    movedId = moved->placeholderForCreatedAsset()->localIdentifier();
    auto kept = ph::AssetChangeRequest::creationRequestForAssetFromImageAtFileURL(
        ns::Url::fileUrlWithPath(picture));
    keptId = kept->placeholderForCreatedAsset()->localIdentifier();
  }));
  EXPECT_FALSE(fs::exists(video)) << "the moved file left its place";
  EXPECT_TRUE(fs::exists(picture));
  // Lookup follows the order of the identifiers, so index 0 is the moved video and index 1 the
  // kept picture.
  auto added = ph::Asset::fetchAssetsWithLocalIdentifiers({movedId, keptId});
  ASSERT_EQ(added.count(), 2u);
  EXPECT_EQ(added.objectAtIndex(0)->mediaType(), ph::AssetMediaType::Video);
  EXPECT_EQ(added.objectAtIndex(0)->creationDate()->timeIntervalSince1970(), 1700000000);
  EXPECT_EQ(added.objectAtIndex(0)->valueForKey("filename"), "recorded.mp4");
  EXPECT_EQ(added.objectAtIndex(1)->valueForKey("filename"), "kept.jpg");
  auto recents = ph::AssetCollection::fetchAssetCollectionsWithType(
      AssetCollectionType::SmartAlbum, AssetCollectionSubtype::SmartAlbumUserLibrary);
  // Seven seeded items plus the two just added.
  EXPECT_EQ(ph::Asset::fetchAssetsInAssetCollection(*recents.firstObject()).count(), 9u);
  // Both insertions arrive in one change, in the order the requests were made.
  ASSERT_TRUE(pumpLibrary([&] { return observer->count() == 1; }));
  EXPECT_EQ(observer->changes[0].insertedLocalIdentifiers,
            (std::vector<std::string>{movedId, keptId}));

  // In the background, from an image, dated now, with a camera-style name.
  std::atomic<bool> done{false};
  std::atomic<bool> completionOnMain{true};
  bool succeeded = false;
  std::string imageId;
  // Returns before the block runs. The completion gets the success flag and reports from a
  // background queue, which the test checks through completionOnMain.
  library->performChanges(
      [&] {
        auto request = ph::AssetChangeRequest::creationRequestForAssetFromImage(
            ui::Image::imageWithCGImage(omvi::testing::photos::solid(9, 7, 0xFF112233)));
        imageId = request->placeholderForCreatedAsset()->localIdentifier();
      },
      [&](bool ok, std::optional<ns::Error>) {
        succeeded = ok;
        completionOnMain = dispatch::isMainThread();
        done = true;
      });
  ASSERT_TRUE(pumpLibrary([&] { return done.load(); }));
  EXPECT_TRUE(succeeded);
  EXPECT_FALSE(completionOnMain);
  auto image = ph::Asset::fetchAssetsWithLocalIdentifiers({imageId}).firstObject();
  ASSERT_TRUE(image);
  // An image created from pixels rather than a file gets a camera-style filename and is dated at
  // creation time.
  EXPECT_EQ(image->valueForKey("filename"), "IMG_0001.JPG");
  EXPECT_EQ(image->pixelWidth(), 9);
  EXPECT_EQ(image->creationDate(), ns::Date::now());

  // A creation request made outside a change block throws std::logic_error.
  EXPECT_THROW(ph::AssetCreationRequest::creationRequestForAsset(), std::logic_error)
      << "requests belong in a change block";
}

// A failed change block must add nothing and must keep the source file, reporting an error only
// when one exists.
TEST(PhotoLibraryTest, FailedChangesAddNothingAndSayWhyWhenTheyCan) {
  SeededLibrary lib;
  auto library = ph::PhotoLibrary::sharedPhotoLibrary();
  const fs::path video = omvi::testing::sandbox() / "keep.mp4";
  omvi::testing::media::writeVideo(video, omvi::testing::photos::clip(16, 16, 25, 5));
  // Requests a moving video import. Two cases reuse it, so the file must still exist after each
  // failure.
  auto addMoving = [&] {
    ph::AssetResourceCreationOptions options;
    options.shouldMoveFile = true;
    ph::AssetCreationRequest::creationRequestForAsset()->addResourceWithType(
        ph::AssetResourceType::Video, ns::Url::fileUrlWithPath(video), options);
  };
  struct Case {
    const char* name;
    std::optional<ph::LibrarySimulation::ChangeFailure> failure;
    std::function<void()> changes;
    std::optional<long> code;
  };
  // The first two cases inject a failure, with and without an error. The third injects nothing,
  // and the library itself rejects text posing as a photo with kPhotosErrorInvalidResource.
  const Case cases[] = {
      {"injected with an error", ph::LibrarySimulation::ChangeFailure{ns::Error("Test", 7)},
       addMoving, 7},
      {"injected without one", ph::LibrarySimulation::ChangeFailure{}, addMoving, std::nullopt},
      {"data that is no picture", std::nullopt,
       [] {
         ph::AssetCreationRequest::creationRequestForAsset()->addResourceWithType(
             ph::AssetResourceType::Photo, ns::dataFromString("plain text"));
       },
       ph::kPhotosErrorInvalidResource},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Passing nullopt in the last case clears the injected failure left by the previous case.
    lib.simulation.setChangeFailure(c.failure);
    std::optional<ns::Error> error;
    EXPECT_FALSE(library->performChangesAndWait(c.changes, &error));
    // An error must be reported exactly when the case expects a code, so the failure injected
    // without an error reports none.
    EXPECT_EQ(error.has_value(), c.code.has_value());
    if (error && c.code) {
      EXPECT_EQ(error->code, *c.code);
    }
    // Still seven: nothing was added, and the file requested to move is left in place.
    EXPECT_EQ(ph::Asset::fetchAssetsWithOptions().count(), 7u);
    EXPECT_TRUE(fs::exists(video)) << "a failed move leaves the file";
  }
}

}  // namespace
