#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/Point.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace ui {

class Event;
class Window;

// Carries touches from the screen to the interface: hit testing picks each touch's view, the
// gesture recognisers on that view and its ancestors see the touch first, then the views'
// touch handlers (cancelled when a recogniser takes the gesture, and the end held back while a
// recogniser is still undecided). It also arbitrates between recognisers. The driver feeds it.
// Main thread.
class EventDispatcher {
 public:
  static EventDispatcher& shared();

  // `points` in the window's coordinates; returns one id per new touch.
  std::vector<int> touchesBegan(const std::shared_ptr<Window>& window,
                                const std::vector<cg::Point>& points);
  void touchesMoved(const std::vector<std::pair<int, cg::Point>>& moves);
  void touchesEnded(const std::vector<int>& ids);
  void touchesCancelled(const std::vector<int>& ids);
  bool hasActiveTouches() const { return !active_.empty(); }
  std::shared_ptr<Touch> touch(int id) const;

  // Arbitration, for GestureRecognizer.
  void requestRecognition(GestureRecognizer& recognizer, GestureRecognizerState state);
  void fail(GestureRecognizer& recognizer);
  void recognizerChanged(GestureRecognizer& recognizer);

 private:
  struct Active {
    std::shared_ptr<Touch> touch;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewBegan = false;
    bool viewCancelled = false;
  };
  struct Deferred {
    std::shared_ptr<Touch> touch;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
  };

  EventDispatcher() = default;
  void reset();
  Event makeEvent() const;
  std::vector<std::shared_ptr<GestureRecognizer>> dependencies(GestureRecognizer& recognizer);
  bool simultaneous(GestureRecognizer& a, GestureRecognizer& b);
  bool shouldBegin(GestureRecognizer& recognizer);
  void commit(GestureRecognizer& recognizer, GestureRecognizerState state);
  void cancelViewTouches(GestureRecognizer& recognizer);
  void settle();
  std::shared_ptr<GestureRecognizer> strong(GestureRecognizer& recognizer);
  void remember(const std::shared_ptr<GestureRecognizer>& recognizer);

  std::map<int, Active> active_;
  std::vector<Deferred> deferred_;
  // Recognisers that have seen touches since they were last reset.
  std::vector<std::shared_ptr<GestureRecognizer>> known_;
  int nextId_ = 1;
  cg::Point lastTapPoint_;
  double lastTapTime_ = -1;
  int lastTapCount_ = 0;
  bool settling_ = false;
};

}  // namespace ui
