/*
 * Looks up a registered class by name, allocates it, and returns nullptr when the class is unknown
 * or its instance is not a PhotoEditing.
 */
#include "picker/PhotoEditing.h"

#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"

std::shared_ptr<omvi::picker::PhotoEditing> omvi::picker::PhotoEditing::editorNamed(
    const std::string& className) {
  objc::Class* cls = objc::getClass(className);
  if (!cls) return nullptr;
  return std::dynamic_pointer_cast<omvi::picker::PhotoEditing>(cls->alloc());
}
