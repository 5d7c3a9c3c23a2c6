#pragma once

#include <vector>

#include "platform/foundation/Json.h"

namespace omvi::bridge {

// What the parse of a gesture line reads, which its play step carries (UserCommands.cpp). TARGETs
// stay as written: they are found on the screen when the line plays. A tap carries its text, its
// point (cg::Point) or its TARGET; touchDown its TARGETs; touchUp its fingers' numbers.
class Gestures {
 public:
  Gestures() = delete;

  // longPress: a finger held on a TARGET.
  struct Press {
    Json target;
    double seconds = 0;
  };
  // pinch: two fingers on a TARGET, from one distance apart to another.
  struct Pinch {
    Json target;
    double from = 0;
    double to = 0;
    double seconds = 0;
  };
  // rotate: two fingers turning about a TARGET.
  struct Turn {
    Json target;
    double radius = 0;
    double radians = 0;
    double seconds = 0;
  };
  // drag: one finger along a path of TARGETs.
  struct Path {
    Json targets;
    double seconds = 0;
  };
  // touchMove: fingers of touchDown, by their numbers, each moved to its TARGET.
  struct FingerMoves {
    std::vector<int> fingers;
    Json targets = Json::array();
  };
};

}  // namespace omvi::bridge
