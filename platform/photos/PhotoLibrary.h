#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/photos/PhotoLibraryChangeObserver.h"
#include "platform/photos/PhotosTypes.h"

namespace ui {
class ViewController;
}

namespace ph {

// The shared photo library: authorisation, changes and their observers, and the limited-library
// picker. Authorisation requests are answered on a background queue by the simulated user (a
// request made while the user is being asked joins that question); under limited access the
// plain status and the older request answer Authorized while the read-write status answers
// Limited. Changes run in a change block whose requests are applied together; observers hear of
// them on a background queue. Thread-safe.
class PhotoLibrary : public std::enable_shared_from_this<PhotoLibrary> {
 public:
  using StatusHandler = ns::OnceFunction<void(AuthorizationStatus status)>;
  using ChangeCompletion = ns::OnceFunction<void(bool success, std::optional<ns::Error> error)>;

  static constexpr double kAnswerSeconds = 0.5;

  static std::shared_ptr<PhotoLibrary> sharedPhotoLibrary();

  static AuthorizationStatus authorizationStatus();
  static AuthorizationStatus authorizationStatusForAccessLevel(AccessLevel level);
  static void requestAuthorization(StatusHandler handler);
  static void requestAuthorizationForAccessLevel(AccessLevel level, StatusHandler handler);

  // Runs `changes` on the library's queue, applies the requests it made, then calls `completion`
  // there (a background queue).
  void performChanges(std::function<void()> changes, ChangeCompletion completion);
  // The same on the calling thread, the main thread included; false on failure, with the error
  // in `error` when there is one.
  bool performChangesAndWait(const std::function<void()>& changes,
                             std::optional<ns::Error>* error = nullptr);

  void registerChangeObserver(std::weak_ptr<PhotoLibraryChangeObserver> observer);
  void unregisterChangeObserver(const PhotoLibraryChangeObserver* observer);
  // Tells every observer, on a background queue.
  void publishChange(Change change);

  // Shows the picker of the items a limited access shows; the presentation is recorded and the
  // user's choice (LibrarySimulation::setVisibleIdentifiers) changes the set.
  void presentLimitedLibraryPickerFromViewController(
      const std::shared_ptr<ui::ViewController>& from);

 private:
  static void ask(AccessLevel level, StatusHandler handler);

  base::Mutex mutex_;
  std::vector<std::weak_ptr<PhotoLibraryChangeObserver>> observers_ GUARDED_BY(mutex_);
};

}  // namespace ph
