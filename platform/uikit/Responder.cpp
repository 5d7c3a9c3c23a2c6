/*
 * Keeps one process-wide first responder and lets responders claim it, give it up or ask about it;
 * it also forwards unhandled touches along the chain that nextResponder returns. The slot holds
 * only a weak reference, and a reset hook registered on first use empties it when process state is
 * reset. becomeFirstResponder checks canBecomeFirstResponder and then calls takeFirstResponder,
 * which first asks the current holder to resign. resignFirstResponder checks
 * canResignFirstResponder and then calls dropFirstResponder.
 */
#include "platform/uikit/Responder.h"

#include <mutex>

#include "platform/base/ProcessState.h"

namespace ui {
namespace {

// The reference is weak, so the slot never keeps a responder alive. Once the holder is destroyed,
// lock() yields null and no responder counts as first. call_once registers the reset hook on the
// first access only.
std::weak_ptr<Responder>& firstResponderSlot() {
  static std::weak_ptr<Responder> slot;
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.FirstResponder", [] { firstResponderSlot().reset(); });
  });
  return slot;
}

}  // namespace

Responder::Responder() = default;

Responder::~Responder() = default;

std::shared_ptr<Responder> Responder::currentFirstResponder() {
  return firstResponderSlot().lock();
}

bool Responder::isFirstResponder() const {
  auto current = firstResponderSlot().lock();
  return current.get() == this;
}

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  return takeFirstResponder();
}

bool Responder::takeFirstResponder() {
  if (isFirstResponder()) return true;
  // If the current holder refuses to resign, this responder does not take over and the slot keeps
  // its old value.
  if (auto current = firstResponderSlot().lock()) {
    if (!current->resignFirstResponder()) return false;
  }
  // sharedAs builds the reference from this responder's own shared pointer, so the responder must
  // already be owned by one.
  firstResponderSlot() = sharedAs<Responder>();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  dropFirstResponder();
  return true;
}

void Responder::dropFirstResponder() {
  // A responder clears the slot only while it holds it, so it never removes another responder's
  // status.
  if (isFirstResponder()) firstResponderSlot().reset();
}

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
  // If nextResponder returns null, the default handlers drop the touches. The other three phases
  // follow the same pattern.
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace ui
