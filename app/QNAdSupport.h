#pragma once

#include <string>

#include "platform/objc/Object.h"

// Gives the runtime the advertising identifier; the runtime finds the class by name
// (+[QNAdSupport getIdfaIndentify]). Main thread.
class QNAdSupport : public objc::Object {
 public:
  // The identifier as UUID text, or "" while tracking is not authorised (iOS 14 and later; a
  // first ask prompts the user and answers "" at once).
  static std::string getIdfaIndentify();
};
