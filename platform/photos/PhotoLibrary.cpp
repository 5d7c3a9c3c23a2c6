/*
 * Implements the shared library's authorisation, change blocks and observer list on top of
 * LibrarySimulation and AssetChangeRequest. Status queries and requests run the simulated
 * read-write status through seenAt. A request made while no answer exists opens one shared
 * question in g_question; a timer on the global queue answers it for every waiter. A change block
 * is run with AssetChangeRequest collecting its requests, which apply then commits in order before
 * observers hear of the insertions. A process reset hook clears the open question and the
 * observers.
 */
#include "platform/photos/PhotoLibrary.h"

#include <algorithm>
#include <chrono>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Result.h"
#include "platform/photos/AssetChangeRequest.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

// The question on screen while the user is asked for access, with everyone waiting for it.
struct Pending {
  // Each waiter keeps its level, but the answer loop ignores it and passes the raw status; the
  // wrappers built by the public request methods do their own seenAt mapping.
  std::vector<std::pair<AccessLevel, PhotoLibrary::StatusHandler>> waiting;
};

// g_question is non-null only while a question is open. Its pointer identity tells the answer
// timer whether its question is still the current one.
base::Mutex g_questionMutex;
std::shared_ptr<Pending> g_question;

// What a request or status query at `level` sees of the read-write status.
AuthorizationStatus seenAt(AccessLevel level, AuthorizationStatus status, bool legacy) {
  // Only Limited is remapped. Limited with a legacy query gives Authorized, and so does Limited at
  // AddOnly; Limited at ReadWrite, not legacy, stays Limited. Every other status passes through
  // unchanged.
  if (status == AuthorizationStatus::Limited && (legacy || level == AccessLevel::AddOnly)) {
    return AuthorizationStatus::Authorized;
  }
  return status;
}

std::shared_ptr<dispatch::SerialQueue> changeQueue() {
  // The function-local static is created once. Because the queue is serial, blocks sent through
  // performChanges are applied one at a time.
  static auto queue = dispatch::SerialQueue::create("ph.PhotoLibrary.changes");
  return queue;
}

// Applies the requests a change block made; the change lists what they inserted.
ns::Result<Change> apply(const AssetChangeRequest::RequestList& requests) {
  auto& simulation = LibrarySimulation::shared();
  const bool limited = simulation.isLimited();
  Change change;
  for (const auto& request : requests) {
    // A failing commit returns its error at once, so the remaining requests are not committed and
    // no change is returned.
    OMVI_TRY_ASSIGN(auto record, request->commit());
    // Under limited access each created item is made visible, so the app can see what it just
    // added.
    if (limited) simulation.addVisibleIdentifier(record.localIdentifier());
    change.insertedLocalIdentifiers.push_back(record.localIdentifier());
  }
  return change;
}

}  // namespace

std::shared_ptr<PhotoLibrary> PhotoLibrary::sharedPhotoLibrary() {
  static std::shared_ptr<PhotoLibrary> library = [] {
    auto l = std::make_shared<PhotoLibrary>();
    // The lambda runs once, so the hook is registered once. The question lock is released before
    // the library lock is taken, and the two are never held together.
    base::ProcessState::addResetHook("ph.PhotoLibrary", [] {
      {
        base::MutexLock lock(g_questionMutex);
        g_question.reset();
      }
      auto shared = sharedPhotoLibrary();
      base::MutexLock lock(shared->mutex_);
      shared->observers_.clear();
    });
    return l;
  }();
  return library;
}

AuthorizationStatus PhotoLibrary::authorizationStatus() {
  // Passing legacy as true makes Limited read as Authorized here.
  return seenAt(AccessLevel::ReadWrite, LibrarySimulation::shared().status(), true);
}

AuthorizationStatus PhotoLibrary::authorizationStatusForAccessLevel(AccessLevel level) {
  return seenAt(level, LibrarySimulation::shared().status(), false);
}

void PhotoLibrary::requestAuthorization(StatusHandler handler) {
  // The older request is the read-write question answered as the plain status.
  ask(AccessLevel::ReadWrite, [handler = std::move(handler)](AuthorizationStatus status) mutable {
    if (handler) std::move(handler)(seenAt(AccessLevel::ReadWrite, status, true));
  });
}

void PhotoLibrary::requestAuthorizationForAccessLevel(AccessLevel level, StatusHandler handler) {
  ask(level, [level, handler = std::move(handler)](AuthorizationStatus status) mutable {
    if (handler) std::move(handler)(seenAt(level, status, false));
  });
}

void PhotoLibrary::ask(AccessLevel level, StatusHandler handler) {
  auto& simulation = LibrarySimulation::shared();
  auto queue = dispatch::globalQueue();
  if (simulation.status() != AuthorizationStatus::NotDetermined) {
    // An already decided status is still delivered asynchronously, never inline, and it is read
    // again when the block runs.
    queue->async([handler = std::move(handler)]() mutable {
      if (handler) std::move(handler)(LibrarySimulation::shared().status());
    });
    return;
  }
  std::shared_ptr<Pending> question;
  {
    base::MutexLock lock(g_questionMutex);
    if (g_question) {
      // A request made while the question is open only adds its handler; no second timer starts.
      g_question->waiting.push_back({level, std::move(handler)});
      return;
    }
    g_question = std::make_shared<Pending>();
    g_question->waiting.push_back({level, std::move(handler)});
    question = g_question;
  }
  // The person takes a moment to answer; requests made meanwhile join the same question.
  queue->after(std::chrono::duration_cast<base::Clock::Duration>(
                   std::chrono::duration<double>(kAnswerSeconds)),
               [question] {
                 auto& simulation = LibrarySimulation::shared();
                 {
                   base::MutexLock lock(g_questionMutex);
                   // If a reset cleared g_question, or another question replaced it, this timer
                   // exits and its waiters are never called.
                   if (g_question != question) return;
                   g_question.reset();
                 }
                 // The simulated answer is used only if the status is still undecided; a status
                 // set meanwhile wins.
                 if (simulation.status() == AuthorizationStatus::NotDetermined) {
                   simulation.setStatus(simulation.answer());
                 }
                 AuthorizationStatus status = simulation.status();
                 // Handlers run on the global queue, outside g_questionMutex, so they may call ask
                 // again without deadlock.
                 for (auto& [level, handler] : question->waiting) {
                   if (handler) std::move(handler)(status);
                 }
               });
}

void PhotoLibrary::performChanges(std::function<void()> changes, ChangeCompletion completion) {
  // The queued block holds the library weakly. If the library is gone by then, neither the block
  // nor the completion runs.
  std::weak_ptr<PhotoLibrary> weak = weak_from_this();
  changeQueue()->async(
      [weak, changes = std::move(changes), completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        std::optional<ns::Error> error;
        bool ok = self->performChangesAndWait(changes, &error);
        // A failure may still come with no error, as with an injected failure that carries none.
        if (completion) std::move(completion)(ok, ok ? std::nullopt : error);
      });
}

bool PhotoLibrary::performChangesAndWait(const std::function<void()>& changes,
                                         std::optional<ns::Error>* error) {
  AssetChangeRequest::RequestList requests;
  // The outer list is saved so that a nested change block restores its caller's list. The catch
  // path restores it before rethrowing.
  AssetChangeRequest::RequestList* outer = AssetChangeRequest::collectingRequests();
  AssetChangeRequest::setCollectingRequests(&requests);
  try {
    if (changes) changes();
  } catch (...) {
    AssetChangeRequest::setCollectingRequests(outer);
    throw;
  }
  AssetChangeRequest::setCollectingRequests(outer);
  // A failure the simulation was told to give may come without an error, as the device's may.
  if (auto failure = LibrarySimulation::shared().changeFailure()) {
    if (error) *error = failure->error;
    return false;
  }
  auto change = apply(requests);
  if (!change) {
    if (error) *error = change.error();
    return false;
  }
  // Observers hear only of blocks that inserted something; this path never sets visibilityChanged.
  if (!change->insertedLocalIdentifiers.empty()) publishChange(std::move(change).value());
  return true;
}

void PhotoLibrary::registerChangeObserver(std::weak_ptr<PhotoLibraryChangeObserver> observer) {
  base::MutexLock lock(mutex_);
  observers_.push_back(std::move(observer));
}

void PhotoLibrary::unregisterChangeObserver(const PhotoLibraryChangeObserver* observer) {
  base::MutexLock lock(mutex_);
  // Expired observers are dropped at the same time as the one named.
  std::erase_if(observers_, [&](const auto& weak) {
    auto o = weak.lock();
    return !o || o.get() == observer;
  });
}

void PhotoLibrary::publishChange(Change change) {
  std::vector<std::weak_ptr<PhotoLibraryChangeObserver>> observers;
  {
    base::MutexLock lock(mutex_);
    // The list is copied under the lock and observers are notified without it, so they may
    // register or unregister from inside their callback.
    observers = observers_;
  }
  if (observers.empty()) return;
  dispatch::globalQueue()->async([observers = std::move(observers), change = std::move(change)] {
    for (const auto& weak : observers) {
      if (auto o = weak.lock()) o->photoLibraryDidChange(change);
    }
  });
}

void PhotoLibrary::presentLimitedLibraryPickerFromViewController(
    const std::shared_ptr<ui::ViewController>&) {
  // The view controller is ignored; only the presentation is recorded.
  LibrarySimulation::shared().recordLimitedLibraryPickerPresentation();
}

}  // namespace ph
