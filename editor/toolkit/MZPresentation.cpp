/*
 * Records, for each page-sheet card view, the pan gesture recogniser added to it, so that a view
 * controller can later find the dismiss pan of the card containing its view. installTracking adds
 * a method to UIView and exchanges it with addGestureRecognizer:, so every addition runs the
 * original body and then track. track stores a weak reference to the card and a property holding
 * the pan weakly, in one process-wide list, and replaces any earlier entry for the same card.
 * Reading the list prunes cards that have gone away.
 */
#include "editor/toolkit/MZPresentation.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include "editor/toolkit/MZPresentationDropShadowViewProperty.h"
#include "platform/base/ProcessState.h"
#include "platform/objc/Class.h"
#include "platform/objc/Method.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Selector.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace MZPresentation {
namespace {

constexpr const char* kOriginal = "addGestureRecognizer:";

// The added selector's name is the original's name with a prefix, so the two never clash.
std::string trackingName() { return std::string("mz_presentation_track_") + kOriginal; }

// The card class that owns a page sheet's dismiss pan, named at run time.
std::string trackedClassName() {
  static const std::array<const char*, 5> pieces = {"View", "Shadow", "Drop", "I", "U"};
  std::string name;
  // The pieces are joined last to first.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) name += *it;
  return name;
}

bool systemAtLeast13() {
  const std::string& version = ui::Device::currentDevice()->systemVersion();
  // atoi reads only the leading major number and stops at the first dot; a string with no leading
  // digits counts as 0, which leaves tracking off.
  return std::atoi(version.c_str()) >= 13;
}

void track(const objc::Id& self, const objc::Id& argument) {
  auto pan = std::dynamic_pointer_cast<ui::PanGestureRecognizer>(argument);
  objc::Class* tracked = objc::getClass(trackedClassName());
  // Only pans added to views of the tracked class count; any other recogniser or view returns
  // early.
  if (!pan || !tracked || !self || !self->isKindOfClass(tracked)) return;
  auto view = std::dynamic_pointer_cast<ui::View>(self);
  std::weak_ptr<ui::View> weak = view;
  // A card still being made is not owned yet; there is nothing to hold it by.
  if (!view || weak.expired()) return;
  auto property = std::make_shared<MZPresentationDropShadowViewProperty>();
  property->setMz_dropShadowPanGestureRecognizer(pan);
  auto& list = mz_presentationDropList();
  // Each card has at most one entry: a later pan replaces the earlier property in place, and the
  // card keeps its position in the list.
  for (auto& entry : list) {
    if (entry.first.lock() == view) {
      entry.second = property;
      return;
    }
  }
  list.emplace_back(weak, property);
}

// Exchanges the implementations of `original` and `swizzled` on `cls`; nothing when the class
// does not answer `original` itself.
bool swizzledSelector(objc::Class* cls, objc::Selector original, objc::Selector swizzled) {
  objc::Method* a = cls->instanceMethod(original);
  objc::Method* b = cls->instanceMethod(swizzled);
  if (!a || !b) return false;
  // After the exchange, the original selector runs the added block, and the added selector runs
  // the original implementation.
  return objc::Method::exchangeImplementations(*a, *b);
}

}  // namespace

void installTracking() {
  objc::Class* view = objc::getClass("UIView");
  if (!view || !systemAtLeast13()) return;
  const objc::Selector tracking = objc::sel(trackingName());
  // Installed already (a registry reset takes the method away again).
  if (view->instanceMethod(tracking)) return;
  // The type encoding v@:@ means a void return, self, the selector, and one object argument.
  bool added = view->addMethod(tracking, "v@:@", [tracking](void*, void* const* args) {
    // The exchanged name runs the original first.
    objc::Selector cmd = tracking;
    void* forward[] = {args[0], &cmd, args[2]};
    // Scratch space for a return value that the void method never writes.
    alignas(16) unsigned char ret[16] = {};
    if (objc::Class* cls = objc::getClass("UIView")) {
      if (objc::Method* m = cls->instanceMethod(tracking)) m->invoke(ret, forward);
    }
    // Tracking runs after the original body, so the recogniser is already attached when it is
    // recorded.
    track(*static_cast<const objc::Id*>(args[0]), *static_cast<const objc::Id*>(args[2]));
  });
  // If the method could not be added, no exchange happens, and a later call tries again because
  // the method is still absent.
  if (added) swizzledSelector(view, objc::sel(kOriginal), tracking);
}

DropList& mz_presentationDropList() {
  static DropList list;
  static std::once_flag once;
  std::call_once(once, [] {
    // The reset hook is registered once, on the first read, so a process-state reset empties the
    // list.
    base::ProcessState::addResetHook("MZPresentation.dropList", [] { list.clear(); });
  });
  // Pruning on every read keeps callers from seeing dead cards; entries whose pan alone has gone
  // away are kept.
  std::erase_if(list, [](const auto& entry) { return entry.first.expired(); });
  return list;
}

std::shared_ptr<ui::PanGestureRecognizer> mz_dropShadowPanGestureRecognizer(
    ui::ViewController& controller) {
  // Only an already loaded view is checked, so asking for the pan does not load the controller's
  // view.
  auto mine = controller.viewIfLoaded();
  if (!mine) return nullptr;
  for (const auto& [weak, property] : mz_presentationDropList()) {
    auto card = weak.lock();
    // The first card in list order that is the view itself or an ancestor of it wins; its pan can
    // still be nullptr if the recogniser has gone away.
    if (card && mine->isDescendantOfView(card.get()))
      return property->mz_dropShadowPanGestureRecognizer();
  }
  return nullptr;
}

}  // namespace MZPresentation
