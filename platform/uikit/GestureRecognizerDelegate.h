#pragma once

namespace ui {

class GestureRecognizer;
class Touch;

// Steers a gesture recogniser: whether it may begin, run together with another, wait for
// another to fail, or see a touch. Every method is optional; recognisers hold their delegate
// weakly.
class GestureRecognizerDelegate {
 public:
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    (void)recognizer;
    return true;
  }
  virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) {
    (void)recognizer;
    (void)other;
    return false;
  }
  virtual bool gestureRecognizer_shouldRequireFailureOfGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) {
    (void)recognizer;
    (void)other;
    return false;
  }
  virtual bool gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) {
    (void)recognizer;
    (void)other;
    return false;
  }
  // shouldReceiveTouch
  virtual bool gestureRecognizer(GestureRecognizer& recognizer, const Touch& touch) {
    (void)recognizer;
    (void)touch;
    return true;
  }

 protected:
  ~GestureRecognizerDelegate() = default;
};

}  // namespace ui
