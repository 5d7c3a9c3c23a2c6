#pragma once

#include <vector>

#include "platform/objc/ClassDefinition.h"

struct OmviClassList;

namespace objc {

class Registry;

// Reads the classes a library opened at run time lists (ClassList.h) into definitions for
// `registry`: instances are plain objects, methods call their entry points (EntryPointImp), and a
// method without one calls its superclass's method of the same selector, looked up at the time of
// the call. The whole list is checked before anything is made, and std::logic_error thrown for a
// fault (a missing name or method table, an unknown superclass, another superclass than an
// existing class of that name has, a type encoding that does not parse, does not match its
// selector or carries a type other than "B" and "@").
class ClassListReader {
 public:
  static std::vector<ClassDefinition> read(const OmviClassList& list, Registry& registry);
};

}  // namespace objc
