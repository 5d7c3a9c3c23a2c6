#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/OnceFunction.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/ViewTypes.h"

namespace ca {
class Layer;
}

namespace ui {

// The block animation being set up: while a view animation's block runs, every animatable
// change of a view's layer asks the innermost context for an animation, and the context's
// completion waits for all of them. Used by View's animation functions. Main thread.
class AnimationContext {
 public:
  struct Settings {
    double duration = 0;
    double delay = 0;
    ViewAnimationOptions options = 0;
    // Set for a spring, which takes the place of the curve.
    std::optional<double> dampingRatio;
    double initialVelocity = 0;
  };

  // Runs `animations` inside a new context and arranges `completion`.
  static void run(const Settings& settings, const std::function<void()>& animations,
                  ns::OnceFunction<void(bool)> completion);
  // Runs `actions` with no context, so nothing in it animates.
  static void runWithoutAnimation(const std::function<void()>& actions);
  // The old begin/commit form: open a context, change settings, close it.
  static void begin();
  static void setDuration(double duration);
  static void setDelay(double delay);
  static void commit();

  static bool animationsEnabled();
  static void setAnimationsEnabled(bool enabled);

  // The animation for a change of `key` on a view's layer, or nullptr outside any context. It
  // starts from the model value and stacks on what is running, or, beginning from the current
  // state, starts where the screen shows the property and replaces the animations of it that
  // other blocks started (they complete unfinished).
  static std::shared_ptr<ca::Animation> actionForKey(ca::Layer& layer, const std::string& key);
  // Adds a timing-only animation to `layer` under `key` for the innermost context (transitions).
  static std::shared_ptr<ca::Animation> makeAnimation(const std::string& keyPath);

 private:
  struct Group;
  struct Frame;
  struct State {
    bool enabled = true;
    std::vector<std::shared_ptr<Frame>> stack;
  };
  static State& state();
  static void open(const Settings& settings, ns::OnceFunction<void(bool)> completion);
  static void close();
  // Gives `animation` the innermost context's timing and makes the context wait for it.
  static bool arm(ca::Animation& animation);
};

}  // namespace ui
