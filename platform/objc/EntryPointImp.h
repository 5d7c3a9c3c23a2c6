#pragma once

#include "platform/objc/ClassList.h"
#include "platform/objc/MethodSignature.h"

namespace objc {

// The uniform implementation of a method that a library opened at run time gives as a plain C
// entry point (ClassList.h). It hands over the arguments its type encoding declares as plain
// values ("@" the string's UTF-8 text, nil the empty text and any other object its description;
// "B" the Boolean), calls the entry point, and turns a text result into a new string object,
// releasing the library's text. Stateless apart from what it is made with; any thread.
class EntryPointImp {
 public:
  // Whether a method of this signature can be served: result "v", "B" or "@", arguments after the
  // receiver and the selector "B" or "@" (not a block).
  static bool supports(const MethodSignature& signature);

  EntryPointImp(OmviEntryPoint entryPoint, MethodSignature signature);

  // The uniform calling form of Imp.h.
  void operator()(void* ret, void* const* args) const;

 private:
  OmviEntryPoint entryPoint_;
  MethodSignature signature_;
};

}  // namespace objc
