#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {

struct AssetRecord;

// The person and the device around the simulated photo library: the access the app has and
// what the user answers when asked, which items limited access shows, which items wait in
// iCloud and how their download goes, whether the network is there, failures to inject into
// changes, and the limited-library pickers shown. Tests set it directly; hostapp from the device
// profile (applyProfile). Thread-safe.
class LibrarySimulation {
 public:
  // How an item kept in iCloud downloads.
  struct CloudItem {
    double seconds = 1;
    bool fails = false;
    // With `fails`: how many downloads fail before one succeeds; -1 for every one.
    int failures = -1;
    // Only the video waits in iCloud; the item's picture (its poster) is at hand.
    bool videoOnly = false;
  };

  static LibrarySimulation& shared();

  // The read-write status (Limited included) and what the user answers a question with (the
  // user denies unless told otherwise).
  AuthorizationStatus status();
  void setStatus(AuthorizationStatus status);
  AuthorizationStatus answer();
  void setAnswer(AuthorizationStatus answer);
  // The older assets library's status, 0 to 3.
  int assetsLibraryStatus();
  void setAssetsLibraryStatus(int status);

  // Whether fetches may show `record`: with full access any item, with limited access the items
  // the user chose, else none.
  bool isVisible(const AssetRecord& record);
  bool canReadLibrary();
  bool isLimited();
  std::set<std::string> visibleIdentifiers();
  // The user's limited choice; photo-library observers hear of the change.
  void setVisibleIdentifiers(std::set<std::string> identifiers);
  // A new item the app added joins the limited choice.
  void addVisibleIdentifier(const std::string& identifier);

  std::optional<CloudItem> cloudItem(const std::string& localIdentifier);
  // The item as a request for its picture (`video` false) or its video sees it.
  std::optional<CloudItem> cloudItemFor(const std::string& localIdentifier, bool video);
  // Whether a download of the item that has run its time fails; counts a limited failure.
  bool downloadFails(const std::string& localIdentifier);
  void setCloudItem(const std::string& localIdentifier, std::optional<CloudItem> item);

  // Changes fail while set: with the error, or with none.
  struct ChangeFailure {
    std::optional<ns::Error> error;
  };
  std::optional<ChangeFailure> changeFailure();
  void setChangeFailure(std::optional<ChangeFailure> failure);

  int limitedLibraryPickerPresentations();
  void recordLimitedLibraryPickerPresentation();

  // The device profile's photo-library keys:
  //   "permissions": {"photos": "notDetermined" | "restricted" | "denied" | "authorized" |
  //                   "limited", "assetsLibrary": "notDetermined" | ... | "authorized"},
  //   "permissionAnswers": {"photos": STATUS},
  //   "photoLibrary": {"seed": DIR, "limited": [FILE NAMES], "inCloud": {FILE NAME: {"seconds":
  //                    S, "fails": BOOL | N (the first N downloads fail), "videoOnly": BOOL}}}
  // An empty library is seeded from DIR (relative to `baseDirectory`) first. Fails, with the
  // reason, for a value it cannot use.
  ns::Result<void> applyProfile(const Json& profile, const std::filesystem::path& baseDirectory);
  // The limited choice by file names; fails, with the reason, for a name no item has.
  ns::Result<void> chooseLimited(const std::vector<std::string>& filenames);
  // Every item with "localIdentifier", "filename", "mediaType", "mediaSubtypes", "pixelWidth",
  // "pixelHeight", "duration", "creationDate" (ISO 8601, UTC), "albums", "inCloud", "visible",
  // "size" (the stored file's bytes).
  Json listing();

 private:
  LibrarySimulation() = default;
  void reset();
  // The identifiers of the items with these file names; fails for a name none has.
  ns::Result<std::set<std::string>> identifiersNamed(const std::vector<std::string>& names);

  base::Mutex mutex_;
  AuthorizationStatus status_ GUARDED_BY(mutex_) = AuthorizationStatus::NotDetermined;
  AuthorizationStatus answer_ GUARDED_BY(mutex_) = AuthorizationStatus::Denied;
  int assetsLibraryStatus_ GUARDED_BY(mutex_) = 0;
  std::set<std::string> visible_ GUARDED_BY(mutex_);
  std::map<std::string, CloudItem> cloud_ GUARDED_BY(mutex_);
  std::optional<ChangeFailure> changeFailure_ GUARDED_BY(mutex_);
  int limitedPickers_ GUARDED_BY(mutex_) = 0;
};

}  // namespace ph
