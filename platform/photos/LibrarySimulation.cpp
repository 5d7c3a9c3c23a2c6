/*
 * Holds the simulated access state behind one mutex: the authorization status, the answer the user
 * gives when asked, the older library's status, the limited choice of identifiers, the iCloud
 * items and the change failure, each read and written by small locked accessors. Visibility checks
 * combine the status with the limited choice, so fetches see every item, only the chosen ones, or
 * none. applyProfile reads a device profile's keys in order, seeding LibraryStore and turning file
 * names into identifiers through it, and returns a simulation error at the first value it cannot
 * use. listing joins the store's records with this state into one JSON array.
 */
#include "platform/photos/LibrarySimulation.h"
#include "platform/foundation/Json.h"

#include <ctime>
#include <filesystem>

#include "platform/base/ProcessState.h"
#include "platform/foundation/SimulationError.h"
#include "platform/photos/LibraryStore.h"
#include "platform/photos/PhotoLibrary.h"

namespace ph {
namespace {

// With limitedAllowed false, "limited" is refused like any unknown name; this is how the older
// assets-library status, which has no limited state, is parsed. Any other text gives nullopt.
std::optional<AuthorizationStatus> statusNamed(const std::string& name, bool limitedAllowed) {
  if (name == "notDetermined") return AuthorizationStatus::NotDetermined;
  if (name == "restricted") return AuthorizationStatus::Restricted;
  if (name == "denied") return AuthorizationStatus::Denied;
  if (name == "authorized") return AuthorizationStatus::Authorized;
  if (name == "limited" && limitedAllowed) return AuthorizationStatus::Limited;
  return std::nullopt;
}

// The cast drops the fraction, so 59.9 and 59.0 seconds print the same second, and gmtime_r reads
// the value as UTC. The 32-byte buffer holds the 20 formatted characters and the terminator.
std::string isoDate(double seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

// Created on first use and never destroyed, so the returned reference stays valid through process
// exit; the reset hook is registered only here, once, and brings the state back to its defaults
// when the process state is reset.
LibrarySimulation& LibrarySimulation::shared() {
  static LibrarySimulation* simulation = [] {
    auto* s = new LibrarySimulation;
    base::ProcessState::addResetHook("ph.LibrarySimulation", [s] { s->reset(); });
    return s;
  }();
  return *simulation;
}

// Restores the values the fields start with; the items held by LibraryStore are not touched, and
// no change is published.
void LibrarySimulation::reset() {
  base::MutexLock lock(mutex_);
  status_ = AuthorizationStatus::NotDetermined;
  answer_ = AuthorizationStatus::Denied;
  assetsLibraryStatus_ = 0;
  visible_.clear();
  cloud_.clear();
  changeFailure_.reset();
  limitedPickers_ = 0;
}

AuthorizationStatus LibrarySimulation::status() {
  base::MutexLock lock(mutex_);
  return status_;
}

void LibrarySimulation::setStatus(AuthorizationStatus status) {
  base::MutexLock lock(mutex_);
  status_ = status;
}

AuthorizationStatus LibrarySimulation::answer() {
  base::MutexLock lock(mutex_);
  return answer_;
}

void LibrarySimulation::setAnswer(AuthorizationStatus answer) {
  base::MutexLock lock(mutex_);
  answer_ = answer;
}

int LibrarySimulation::assetsLibraryStatus() {
  base::MutexLock lock(mutex_);
  return assetsLibraryStatus_;
}

void LibrarySimulation::setAssetsLibraryStatus(int status) {
  base::MutexLock lock(mutex_);
  assetsLibraryStatus_ = status;
}

// Only full and limited access may read; NotDetermined, Restricted and Denied may not.
bool LibrarySimulation::canReadLibrary() {
  base::MutexLock lock(mutex_);
  return status_ == AuthorizationStatus::Authorized || status_ == AuthorizationStatus::Limited;
}

bool LibrarySimulation::isLimited() {
  base::MutexLock lock(mutex_);
  return status_ == AuthorizationStatus::Limited;
}

// Under limited access an item is shown only when its identifier is in the chosen set, so an item
// added later stays hidden until addVisibleIdentifier or a new choice includes it.
bool LibrarySimulation::isVisible(const AssetRecord& record) {
  base::MutexLock lock(mutex_);
  if (status_ == AuthorizationStatus::Authorized) return true;
  if (status_ != AuthorizationStatus::Limited) return false;
  return visible_.count(record.localIdentifier()) > 0;
}

std::set<std::string> LibrarySimulation::visibleIdentifiers() {
  base::MutexLock lock(mutex_);
  return visible_;
}

void LibrarySimulation::setVisibleIdentifiers(std::set<std::string> identifiers) {
  {
    // The lock is released before publishing, so code reached through publishChange can call back
    // into this object, such as isVisible, without waiting on mutex_.
    base::MutexLock lock(mutex_);
    visible_ = std::move(identifiers);
  }
  Change change;
  change.visibilityChanged = true;
  PhotoLibrary::sharedPhotoLibrary()->publishChange(std::move(change));
}

// Unlike setVisibleIdentifiers, this publishes no change.
void LibrarySimulation::addVisibleIdentifier(const std::string& identifier) {
  base::MutexLock lock(mutex_);
  visible_.insert(identifier);
}

std::optional<LibrarySimulation::CloudItem> LibrarySimulation::cloudItem(
    const std::string& localIdentifier) {
  base::MutexLock lock(mutex_);
  auto it = cloud_.find(localIdentifier);
  if (it == cloud_.end()) return std::nullopt;
  return it->second;
}

std::optional<LibrarySimulation::CloudItem> LibrarySimulation::cloudItemFor(
    const std::string& localIdentifier, bool video) {
  auto item = cloudItem(localIdentifier);
  // A videoOnly item counts as local for picture requests: only a request with `video` true sees
  // it waiting in iCloud.
  if (item && item->videoOnly && !video) return std::nullopt;
  return item;
}

// Decides one finished download. failures counts down only while positive: with fails and failures
// 2, the first two calls return true and the third false; with failures -1 every call returns
// true; with fails false, or failures 0, the answer is false.
bool LibrarySimulation::downloadFails(const std::string& localIdentifier) {
  base::MutexLock lock(mutex_);
  auto it = cloud_.find(localIdentifier);
  if (it == cloud_.end() || !it->second.fails || it->second.failures == 0) return false;
  if (it->second.failures > 0) --it->second.failures;
  return true;
}

// An empty optional removes the item, so it is local again; a value replaces any earlier settings
// for that identifier.
void LibrarySimulation::setCloudItem(const std::string& localIdentifier,
                                     std::optional<CloudItem> item) {
  base::MutexLock lock(mutex_);
  if (item) {
    cloud_[localIdentifier] = *item;
  } else {
    cloud_.erase(localIdentifier);
  }
}

std::optional<LibrarySimulation::ChangeFailure> LibrarySimulation::changeFailure() {
  base::MutexLock lock(mutex_);
  return changeFailure_;
}

void LibrarySimulation::setChangeFailure(std::optional<ChangeFailure> failure) {
  base::MutexLock lock(mutex_);
  changeFailure_ = std::move(failure);
}

int LibrarySimulation::limitedLibraryPickerPresentations() {
  base::MutexLock lock(mutex_);
  return limitedPickers_;
}

void LibrarySimulation::recordLimitedLibraryPickerPresentation() {
  base::MutexLock lock(mutex_);
  ++limitedPickers_;
}

// A file name may belong to several items, and all of them are taken; the first name that matches
// none fails the whole call, and an empty list gives an empty set. Every record is scanned once
// per name.
ns::Result<std::set<std::string>> LibrarySimulation::identifiersNamed(
    const std::vector<std::string>& names) {
  std::set<std::string> out;
  auto records = LibraryStore::shared().assets();
  for (const auto& name : names) {
    bool found = false;
    for (const auto& r : records) {
      if (r.filename != name) continue;
      out.insert(r.localIdentifier());
      found = true;
    }
    if (!found) {
      return ns::simulationError("no item of the photo library is named \"" + name + "\"");
    }
  }
  return out;
}

ns::Result<void> LibrarySimulation::chooseLimited(const std::vector<std::string>& filenames) {
  // Identifiers are resolved before setVisibleIdentifiers runs, so an unknown name leaves the
  // earlier choice and publishes nothing.
  OMVI_TRY_ASSIGN(auto identifiers, identifiersNamed(filenames));
  setVisibleIdentifiers(std::move(identifiers));
  return {};
}

ns::Result<void> LibrarySimulation::applyProfile(const Json& profile,
                                                 const std::filesystem::path& baseDirectory) {
  // Keys are applied one after another, so settings taken before a failing key stay in effect; a
  // missing key leaves its setting as it was.
  if (auto permissions = profile.find("permissions");
      permissions != profile.end() && permissions->is_object()) {
    if (auto photos = permissions->find("photos"); photos != permissions->end()) {
      // A value that is not a string is treated like an unknown name, so both reach the same
      // error.
      auto status =
          photos->is_string() ? statusNamed(photos->get<std::string>(), true) : std::nullopt;
      if (!status) {
        return ns::simulationError("\"permissions\": \"photos\": " + photos->dump() +
                                   " is not \"notDetermined\", \"restricted\", \"denied\", "
                                   "\"authorized\" or \"limited\"");
      }
      setStatus(*status);
    }
    if (auto library = permissions->find("assetsLibrary"); library != permissions->end()) {
      auto status =
          library->is_string() ? statusNamed(library->get<std::string>(), false) : std::nullopt;
      if (!status) {
        return ns::simulationError("\"permissions\": \"assetsLibrary\": " + library->dump() +
                                   " is not \"notDetermined\", \"restricted\", \"denied\" or "
                                   "\"authorized\"");
      }
      // Stored as the enum's integer value.
      setAssetsLibraryStatus(static_cast<int>(*status));
    }
  }
  if (auto answers = profile.find("permissionAnswers");
      answers != profile.end() && answers->is_object()) {
    if (auto photos = answers->find("photos"); photos != answers->end()) {
      auto status =
          photos->is_string() ? statusNamed(photos->get<std::string>(), true) : std::nullopt;
      // NotDetermined is refused here, since an answer must be one of the four decided statuses.
      if (!status || *status == AuthorizationStatus::NotDetermined) {
        return ns::simulationError("\"permissionAnswers\": \"photos\": " + photos->dump() +
                                   " is not \"restricted\", \"denied\", \"authorized\" or "
                                   "\"limited\"");
      }
      setAnswer(*status);
    }
  }
  auto library = profile.find("photoLibrary");
  if (library == profile.end()) return {};
  if (!library->is_object()) {
    return ns::simulationError("\"photoLibrary\" is not an object");
  }
  if (auto seed = library->find("seed"); seed != library->end()) {
    std::error_code ec;
    // Under std::filesystem's operator/, an absolute seed path replaces baseDirectory, so only a
    // relative one is taken from the profile's folder.
    std::filesystem::path dir =
        seed->is_string() ? baseDirectory / seed->get<std::string>() : std::filesystem::path();
    if (!seed->is_string() || !std::filesystem::is_directory(dir, ec)) {
      return ns::simulationError("\"photoLibrary\": \"seed\": " + seed->dump() +
                                 " is not a folder (a relative one is taken from the profile's)");
    }
    // Seeding adds nothing once the store holds items or albums, so applying a profile again does
    // not duplicate them.
    LibraryStore::shared().seed(dir);
  }
  if (auto limited = library->find("limited"); limited != library->end()) {
    if (!limited->is_array()) {
      return ns::simulationError("\"limited\" is not a list of file names");
    }
    std::vector<std::string> names;
    for (const auto& n : *limited) {
      if (!n.is_string()) {
        return ns::simulationError("\"limited\" holds something that is not a file name");
      }
      names.push_back(n.get<std::string>());
    }
    // Seeding runs first, so these names may refer to seeded files; the choice is set directly
    // under the lock, so unlike chooseLimited no change is published.
    OMVI_TRY_ASSIGN(auto identifiers, identifiersNamed(names));
    base::MutexLock lock(mutex_);
    visible_ = std::move(identifiers);
  }
  if (auto cloud = library->find("inCloud"); cloud != library->end()) {
    if (!cloud->is_object()) {
      return ns::simulationError("\"inCloud\" is not an object");
    }
    // Each file name must match an item; a value that is not an object, such as true, keeps the
    // CloudItem defaults: one second, no failure, and picture and video both in iCloud.
    for (const auto& [name, how] : cloud->items()) {
      OMVI_TRY_ASSIGN(const auto identifiers, identifiersNamed({name}));
      CloudItem item;
      if (how.is_object()) {
        item.seconds = how.value("seconds", 1.0);
        if (auto fails = how.find("fails"); fails != how.end()) {
          // A count N sets fails only when N is above zero and makes the first N downloads fail;
          // true keeps failures at -1, so every download fails; a negative or fractional number is
          // an error.
          if (fails->is_number_integer() && fails->get<int>() >= 0) {
            item.fails = fails->get<int>() > 0;
            item.failures = fails->get<int>();
          } else if (fails->is_boolean()) {
            item.fails = fails->get<bool>();
          } else {
            return ns::simulationError("\"fails\" of " + name +
                                       " is neither true, false nor a count");
          }
        }
        item.videoOnly = how.value("videoOnly", false);
      }
      // Every item sharing the name gets the same download settings.
      for (const auto& id : identifiers) setCloudItem(id, item);
    }
  }
  return {};
}

// Records and albums are read once; an item's album names come from the non-folder albums holding
// its id, one entry per membership, and a file whose size cannot be read is listed with size 0.
Json LibrarySimulation::listing() {
  auto& store = LibraryStore::shared();
  auto records = store.assets();
  auto albums = store.albums();
  Json items = Json::array();
  for (const auto& r : records) {
    Json names = Json::array();
    for (const auto& album : albums) {
      if (album.folder) continue;
      for (auto id : album.assets) {
        if (id == r.id) names.push_back(album.title);
      }
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(store.pathOf(r), ec);
    items.push_back(Json{{"localIdentifier", r.localIdentifier()},
                         {"filename", r.filename},
                         {"mediaType", static_cast<int>(r.mediaType)},
                         {"mediaSubtypes", r.mediaSubtypes},
                         {"pixelWidth", r.pixelWidth},
                         {"pixelHeight", r.pixelHeight},
                         {"duration", r.duration},
                         {"creationDate", isoDate(r.creationDate)},
                         {"albums", names},
                         {"inCloud", cloudItem(r.localIdentifier()).has_value()},
                         {"visible", isVisible(r)},
                         {"size", ec ? 0 : static_cast<std::uint64_t>(size)}});
  }
  return items;
}

}  // namespace ph
