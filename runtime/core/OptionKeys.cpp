/*
 * Keeps each plug-in class's declared option objects and checks a page call's option keys against
 * them. declare replaces a class's list and empties the lookup cache. check gets the list through
 * declaredFor, which walks the class's superclasses and caches the answer. It then picks the
 * objects of the call's operation and sub-operation, finds each one in the arguments, and lets
 * checkObject warn of every key problemOf flags. One mutex guards both maps.
 */
#include "runtime/core/OptionKeys.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "runtime/core/Argument.h"
#include "runtime/core/NearestWord.h"
#include "runtime/core/PGMethod.h"

namespace omvi::core {

namespace {

using Declared = std::shared_ptr<const std::vector<OptionObject>>;

// Lists are shared and immutable, so check can go through one outside the lock while declare
// replaces it.
struct Declarations {
  base::Mutex mutex;
  std::map<std::string, Declared> byClass;
  // What each class called so far finds, its own or a superclass's (nullptr: none).
  std::map<std::string, Declared> found;
};

Declarations& declarations() {
  static Declarations shared;
  return shared;
}

// The declarations of `className`, else of its nearest superclass that has some.
Declared declaredFor(const std::string& className) {
  auto& all = declarations();
  {
    base::MutexLock lock(all.mutex);
    if (auto it = all.found.find(className); it != all.found.end()) return it->second;
  }
  // The class registry has its own lock: not taken under this one.
  std::vector<std::string> lineage;
  for (const objc::Class* c = objc::getClass(className); c; c = c->superclass()) {
    lineage.push_back(c->name());
  }
  base::MutexLock lock(all.mutex);
  Declared declared;
  // Lineage runs from the class itself upward, so the nearest declaring class wins. An unknown
  // class name leaves it empty and finds nothing.
  for (const auto& name : lineage) {
    if (auto it = all.byClass.find(name); it != all.byClass.end()) {
      declared = it->second;
      break;
    }
  }
  // A class with no declarations is cached as nullptr too, so later calls skip the registry walk.
  all.found[className] = declared;
  return declared;
}

// The warning for `key` of `object`, or nothing when the key passes.
std::optional<std::string> problemOf(const std::string& key, const OptionObject& object) {
  const char* lead = "; the nearest known key is ";
  std::string hint;
  // With keys {"width"}: "Width" or "widht" counts as misspelt and is warned. "colour" passes
  // unless the object is closed.
  if (auto meant = misspeltWord(key, object.keys)) {
    hint = lead + Json(*meant).dump();
  } else if (object.closed &&
             std::find(object.keys.begin(), object.keys.end(), key) == object.keys.end()) {
    // An object of no other keys tells every other key, with the nearest when there is one.
    hint = nearestHint(key, object.keys, lead);
  } else {
    return std::nullopt;
  }
  return "has the unknown key " + Json(key).dump() + ", which is ignored" + hint;
}

void checkObject(const PGMethod& call, const OptionObject& object, const Json& value,
                 std::optional<std::size_t> element) {
  if (!value.is_object()) return;
  // With subOperation "record" and name "options", warnings name "record's options".
  const std::string name =
      object.subOperation.empty() ? object.name : object.subOperation + "'s " + object.name;
  for (const auto& [key, item] : value.items()) {
    auto problem = problemOf(key, object);
    if (!problem) continue;
    if (element) {
      // at[0] is the argument's index; element is the array position inside it.
      call.warnElement(object.at[0], *element, name, *problem);
    } else {
      call.warnArgument(object.at[0], name, *problem);
    }
  }
}

}  // namespace

void OptionKeys::declare(const std::string& className, std::vector<OptionObject> objects) {
  for ([[maybe_unused]] const auto& object : objects) {
    assert(!object.at.empty() && object.at.size() <= (object.each ? 1u : 2u) &&
           "an option object sits in an argument or in one element of it");
  }
  auto& all = declarations();
  base::MutexLock lock(all.mutex);
  all.byClass[className] = std::make_shared<const std::vector<OptionObject>>(std::move(objects));
  // Cached lookups may now resolve to this class, so all of them are dropped.
  all.found.clear();
}

std::map<std::string, std::vector<OptionObject>> OptionKeys::all() {
  auto& all = declarations();
  base::MutexLock lock(all.mutex);
  std::map<std::string, std::vector<OptionObject>> out;
  for (const auto& [className, objects] : all.byClass) out.emplace(className, *objects);
  return out;
}

void OptionKeys::check(const PGMethod& call, const std::string& className) {
  const Declared objects = declaredFor(className);
  if (!objects) return;
  for (const OptionObject& object : *objects) {
    if (object.operation != call.functionName()) continue;
    if (!object.subOperation.empty() &&
        Argument::textAt(call.arguments(), 0) != object.subOperation) {
      continue;
    }
    const Json& argument = call.argumentAt(object.at[0]);
    if (object.each) {
      // An each-object that was not given as an array is skipped without warning.
      if (!argument.is_array()) continue;
      for (std::size_t i = 0; i < argument.size(); ++i) checkObject(call, object, argument[i], i);
    } else if (object.at.size() == 2) {
      // The object sits at element at[1] of the argument, and warnings report that element.
      checkObject(call, object, Argument::element(argument, object.at[1]), object.at[1]);
    } else {
      checkObject(call, object, argument, std::nullopt);
    }
  }
}

}  // namespace omvi::core
