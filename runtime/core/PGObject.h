#pragma once

#include <string>

#include "platform/objc/Object.h"

// Base of the runtime's helper objects that live across page calls (a player per player id,
// now-playing information). Plain object behaviour; any thread.
class PGObject : public objc::Object {
 public:
  PGObject();
  ~PGObject() override;

  // `prefix` followed by a fresh UUID: an id no other object of the process has.
  static std::string genUUID(const std::string& prefix);
};
