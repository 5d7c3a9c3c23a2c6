#pragma once

#include <memory>

#include "platform/uikit/Responder.h"

namespace ui {

class View;
class Window;

enum class EventType { Touches = 0 };

// One step of a multi-touch sequence: every touch currently on the screen, with the time.
class Event {
 public:
  Event(TouchSet allTouches, double timestamp)
      : allTouches_(std::move(allTouches)), timestamp_(timestamp) {}

  EventType type() const { return EventType::Touches; }
  double timestamp() const { return timestamp_; }
  const TouchSet& allTouches() const { return allTouches_; }

 private:
  TouchSet allTouches_;
  double timestamp_;
};

}  // namespace ui
