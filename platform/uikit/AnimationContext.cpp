/*
 * Keeps a process-wide stack of frames, one per open animation block, each holding its settings
 * and a completion group shared with the animations it starts. run and begin push a frame through
 * open, and close pops it; runWithoutAnimation pushes a frame with no group and clears the enabled
 * flag while its actions run. While a frame is on top, actionForKey and makeAnimation build
 * animations, and arm gives them the frame's timing, counts them in the group and installs a stop
 * callback. The group's completion fires once: from close when nothing was armed, otherwise when
 * the last armed animation stops after close. The process reset hook turns animations back on and
 * empties the stack.
 */
#include "platform/uikit/AnimationContext.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Layer.h"

namespace ui {
namespace {

// Four option bits starting at bit 16 select the curve; for example, options 0x20000 give (0x20000
// & 0xF0000) >> 16 = 2, which is ease-out.
constexpr ViewAnimationOptions kCurveMask = 0xFu << 16;

// Selectors 1 to 3 map to named curves; 0 and 4 to 15 fall back to ease-in-ease-out.
ca::TimingFunction curveOf(ViewAnimationOptions options) {
  switch ((options & kCurveMask) >> 16) {
    case 1:
      return ca::TimingFunction::easeIn();
    case 2:
      return ca::TimingFunction::easeOut();
    case 3:
      return ca::TimingFunction::linear();
    default:
      return ca::TimingFunction::easeInEaseOut();
  }
}

// The animatable keys other than backgroundColor; actionForKey hands any other animatable key to
// makeAnimation, which only times the change.
bool isInterpolable(const std::string& key) {
  return key == "position" || key == "bounds" || key == "transform" || key == "opacity" ||
         key == "cornerRadius";
}

}  // namespace

// Held by the frame and by the stop callback of each armed animation, so it outlives the frame
// after close pops it.
struct AnimationContext::Group {
  ns::OnceFunction<void(bool)> completion;
  // What the group started, so that a later change in the same group can take over silently.
  std::vector<std::weak_ptr<ca::Animation>> started;
  // Armed animations that have not stopped yet; arm raises it, and stop callbacks or takeovers in
  // actionForKey lower it.
  int pending = 0;
  // Starts true and turns false once any armed animation stops unfinished; this is the value
  // passed to the completion.
  bool finished = true;
  bool closed = false;
  bool fired = false;

  // Runs the completion at most once, even if both close and a stop callback reach it.
  void fire() {
    if (fired) return;
    fired = true;
    if (completion) std::move(completion)(finished);
  }
};

struct AnimationContext::Frame {
  Settings settings;
  // Null in a frame that only switches animation off.
  std::shared_ptr<Group> group;
};

// The state lives in a function-local static; the first call registers the reset hook, which calls
// back into state() only later, when the hook runs.
AnimationContext::State& AnimationContext::state() {
  static State s;
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.AnimationContext", [] {
      state().enabled = true;
      state().stack.clear();
    });
  });
  return s;
}

// Inheriting applies only when the outer frame has a group, so a frame pushed by
// runWithoutAnimation passes nothing on. For example, with an outer block of 0.5 s delayed 0.1 s,
// an inner block asking for 2 s without the override flag runs 0.5 s after 0.1 s.
void AnimationContext::open(const Settings& settings, ns::OnceFunction<void(bool)> completion) {
  auto frame = std::make_shared<Frame>();
  frame->settings = settings;
  // A nested block takes the duration and delay of the block around it unless told otherwise.
  if (!state().stack.empty()) {
    auto outer = state().stack.back();
    if (outer->group && !(settings.options & kViewAnimationOptionOverrideInheritedDuration)) {
      frame->settings.duration = outer->settings.duration;
      frame->settings.delay = outer->settings.delay;
    }
    if (outer->group && !(settings.options & kViewAnimationOptionOverrideInheritedCurve)) {
      // Keeps the inner block's non-curve option bits and takes the outer curve bits; the spring
      // values are copied as well, so an outer block without a spring turns an inner spring into a
      // curve.
      frame->settings.options =
          (settings.options & ~kCurveMask) | (outer->settings.options & kCurveMask);
      frame->settings.dampingRatio = outer->settings.dampingRatio;
      frame->settings.initialVelocity = outer->settings.initialVelocity;
    }
  }
  frame->group = std::make_shared<Group>();
  frame->group->completion = std::move(completion);
  state().stack.push_back(frame);
}

// Does nothing on an empty stack. A frame with no group is popped and nothing else happens.
void AnimationContext::close() {
  if (state().stack.empty()) return;
  auto frame = state().stack.back();
  state().stack.pop_back();
  auto group = frame->group;
  if (!group) return;
  group->closed = true;
  // When pending is above zero, the stop callback that brings it to zero fires the completion
  // instead.
  if (group->pending == 0) {
    // Nothing animated: the completion still waits for the next turn of the main loop.
    dispatch::MainQueue::shared()->async([group] { group->fire(); });
  }
}

// A block animates only when animations are enabled and its duration or delay is positive.
// Otherwise its changes run without animation and the completion is still queued on the main queue
// with true.
void AnimationContext::run(const Settings& settings, const std::function<void()>& animations,
                           ns::OnceFunction<void(bool)> completion) {
  bool animate = state().enabled && (settings.duration > 0 || settings.delay > 0);
  if (!animate) {
    runWithoutAnimation(animations);
    if (completion) {
      bool finished = true;
      dispatch::MainQueue::shared()->async(
          [completion = std::move(completion), finished]() mutable {
            std::move(completion)(finished);
          });
    }
    return;
  }
  // The changes must run between open and close, because actionForKey and makeAnimation read the
  // top frame.
  open(settings, std::move(completion));
  if (animations) animations();
  close();
}

// The saved flag is restored afterwards, so nested calls give back the outer value. The group-less
// frame makes arm refuse even if the actions switch animations back on.
void AnimationContext::runWithoutAnimation(const std::function<void()>& actions) {
  // Blocks opened inside run without animation too, as with animations switched off.
  bool enabled = state().enabled;
  state().enabled = false;
  auto frame = std::make_shared<Frame>();
  state().stack.push_back(frame);
  if (actions) actions();
  // The actions may have opened and closed contexts of their own; ours is on top again.
  if (!state().stack.empty()) state().stack.pop_back();
  state().enabled = enabled;
}

// Starts with 0.2 s and no completion, but open copies the duration and delay of an enclosing
// animated block, because the options carry no override flag. setDuration, setDelay and commit
// then act on whatever frame is on top.
void AnimationContext::begin() {
  Settings settings;
  settings.duration = 0.2;
  open(settings, nullptr);
}

void AnimationContext::setDuration(double duration) {
  if (!state().stack.empty()) state().stack.back()->settings.duration = duration;
}

void AnimationContext::setDelay(double delay) {
  if (!state().stack.empty()) state().stack.back()->settings.delay = delay;
}

void AnimationContext::commit() { close(); }

bool AnimationContext::animationsEnabled() { return state().enabled; }

void AnimationContext::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }

// Refuses with no frame, with animations off, under a frame with no group, or when both duration
// and delay are zero. For example, a duration of 0 with a delay of 0.3 gives a 1e-9 s animation
// that begins 0.3 s from now.
bool AnimationContext::arm(ca::Animation& animation) {
  if (state().stack.empty() || !state().enabled) return false;
  auto frame = state().stack.back();
  auto group = frame->group;
  if (!group) return false;
  const Settings& s = frame->settings;
  if (s.duration <= 0 && s.delay <= 0) return false;
  // A zero duration would mean the layer default; keep such changes instantaneous.
  animation.setDuration(s.duration > 0 ? s.duration : 1e-9);
  animation.setBeginTime(ca::currentMediaTime() + s.delay);
  if (s.options & kViewAnimationOptionRepeat)
    animation.setRepeatCount(ca::Animation::kRepeatForever);
  animation.setAutoreverses((s.options & kViewAnimationOptionAutoreverse) != 0);
  // shared_from_this needs the animation to be held by a shared_ptr, as makeAnimation and
  // actionForKey arrange. The weak entry lets a later begin-from-current-state change in this
  // group recognise it.
  ++group->pending;
  group->started.push_back(std::static_pointer_cast<ca::Animation>(animation.shared_from_this()));
  animation.setDidStop([group](bool finished) {
    if (!finished) group->finished = false;
    // Stops that happen before close only count down; the completion waits for close to mark the
    // group closed.
    if (--group->pending == 0 && group->closed) group->fire();
  });
  return true;
}

// Returns null when arm refuses, so the change happens without animation.
std::shared_ptr<ca::Animation> AnimationContext::makeAnimation(const std::string& keyPath) {
  auto animation = std::make_shared<ca::Animation>(keyPath);
  return arm(*animation) ? animation : nullptr;
}

// Keys outside the list get no animation. backgroundColor is animatable but not interpolable, so
// it gets a timing-only animation from makeAnimation.
std::shared_ptr<ca::Animation> AnimationContext::actionForKey(ca::Layer& layer,
                                                              const std::string& key) {
  static const char* const kAnimatable[] = {"position", "bounds",          "transform",
                                            "opacity",  "backgroundColor", "cornerRadius"};
  if (std::find(std::begin(kAnimatable), std::end(kAnimatable), key) == std::end(kAnimatable)) {
    return nullptr;
  }
  if (!isInterpolable(key)) return makeAnimation(key);
  // The same checks arm makes, done before any animation object is built.
  if (state().stack.empty() || !state().enabled || !state().stack.back()->group) return nullptr;
  const auto frame = state().stack.back();
  const Settings& s = frame->settings;
  std::shared_ptr<ca::BasicAnimation> animation;
  // A damping ratio chooses a spring, and the curve bits are then ignored.
  if (s.dampingRatio) {
    auto spring = std::make_shared<ca::SpringAnimation>(key);
    spring->setDampingRatio(*s.dampingRatio);
    spring->setInitialVelocity(s.initialVelocity);
    animation = spring;
  } else {
    animation = std::make_shared<ca::BasicAnimation>(key);
    animation->setTimingFunction(curveOf(s.options));
  }
  const ca::AnimationValue model = layer.modelValue(key);
  // Removes running animations stored under the key itself or under the key followed by a dash.
  // For example, for "position" it removes "position" and "position-2" but not "positionX".
  if (s.options & kViewAnimationOptionBeginFromCurrentState) {
    animation->setFromValue(layer.presentationValue(key, model));
    // What this group itself started on the property gives way without spoiling its finish.
    auto& mine = frame->group->started;
    for (const std::string& running : layer.animationKeys()) {
      if (running != key && running.rfind(key + "-", 0) != 0) continue;
      auto old = layer.animationForKey(running);
      // For this group's own animation the callback is cleared and pending lowered before removal,
      // so removing it cannot touch this group; the arm below counts the replacement. Animations
      // from other groups keep their callbacks.
      bool own = std::any_of(mine.begin(), mine.end(),
                             [&](const auto& weak) { return weak.lock() == old; });
      if (own) {
        old->setDidStop(nullptr);
        --frame->group->pending;
      }
      layer.removeAnimationForKey(running);
    }
  } else {
    // Starts from the model value and is marked additive, so it stacks on animations already
    // running.
    animation->setFromValue(model);
    animation->setAdditive(true);
  }
  return arm(*animation) ? animation : nullptr;
}

}  // namespace ui
