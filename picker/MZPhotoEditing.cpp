/*
 * Looks up a registered class by name, allocates it, and returns nullptr when the class is unknown
 * or its instance is no MZPhotoEditing.
 */
#include "picker/MZPhotoEditing.h"

#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"

std::shared_ptr<MZPhotoEditing> MZPhotoEditing::editorNamed(const std::string& className) {
  objc::Class* cls = objc::getClass(className);
  if (!cls) return nullptr;
  return std::dynamic_pointer_cast<MZPhotoEditing>(cls->alloc());
}
