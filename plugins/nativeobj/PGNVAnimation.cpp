/*
 * Parses transition options from page JSON and runs a transition on two native views. `start`
 * records both views' final frames and moves the views to their starting positions. It then runs
 * one ease-out block animation, whose completion reaches `finish` through a weak pointer. The pop
 * transitions add a black mask over the bottom view whose alpha is animated. `clearAnimation`
 * drops the completion and removes the mask. It then restores each view's recorded frame, its
 * hidden state and whether it is in a superview, and releases everything.
 */
#include "plugins/nativeobj/PGNVAnimation.h"

#include <algorithm>
#include <cctype>

#include "platform/graphics/Color.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"
#include "plugins/nativeobj/NativeObjArguments.h"
#include "runtime/core/Argument.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/Strings.h"

namespace {

// The slide in ends a little before the duration, so it settles before the page goes on.
constexpr double kSlideInLead = 0.08;

cg::Rect movedBy(cg::Rect rect, double dx) {
  rect.origin.x += dx;
  return rect;
}

}  // namespace

std::shared_ptr<PGNVAnimationOptions> PGNVAnimationOptions::optionsWithJSON(const Json& value) {
  auto options = std::make_shared<PGNVAnimationOptions>();
  // A non-object keeps the defaults: pop in, 0.3 s.
  if (!value.is_object()) return options;
  if (auto type = PGPluginParamHelper::getStringValueInDict(value, g_slx_string_type)) {
    const std::string name = nativeobj_arguments::lowered(*type);
    // Names are compared in lower case. An unknown name, and "pop-in" itself, leave the type at
    // PopIn.
    if (name == "pop-out") {
      options->type = PopOut;
    } else if (name == g_slx_string_slide_in_right) {
      options->type = SlideInRight;
    } else if (name == g_slx_string_slide_out_right) {
      options->type = SlideOutRight;
    }
  }
  // The duration is in milliseconds, with 300 by default, and is clamped: 450 gives 0.45 s, and
  // -20 gives 0.
  options->duration = std::clamp(
      PGPluginParamHelper::getFloatValue(value.value(g_slx_string_duration, Json()), 300) / 1000,
      0.0, omvi::core::Argument::kLongestSeconds);
  return options;
}

// `clearAnimation` also clears the completion, so releasing the object reports nothing to the
// page.
PGNVAnimation::~PGNVAnimation() { clearAnimation(); }

std::shared_ptr<PGNVAnimation> PGNVAnimation::beginAnimationView(
    const std::shared_ptr<PGNativeView>& topView, const std::shared_ptr<PGNativeView>& bottomView,
    const std::shared_ptr<PGNVAnimationOptions>& options, Completion complete) {
  auto animation = std::make_shared<PGNVAnimation>();
  animation->topView = topView;
  animation->bottomView = bottomView;
  // Null options fall back to the defaults.
  animation->options = options ? options : std::make_shared<PGNVAnimationOptions>();
  animation->completionBlock = std::move(complete);
  animation->start();
  return animation;
}

void PGNVAnimation::finish() {
  if (completionBlock) completionBlock(*this);
}

void PGNVAnimation::start() {
  // Without a bottom view nothing moves and the completion never runs.
  if (!bottomView || !options) return;
  auto bottom = bottomView->view();
  auto top = topView ? topView->view() : nullptr;
  // The final frames are recorded before anything moves; `clearAnimation` restores these. Without
  // a top view, `finallyTPRect` keeps its previous value.
  finallyBVRect = bottom->frame();
  if (top) finallyTPRect = top->frame();
  const double duration = options->duration;
  const auto easeOut = ui::kViewAnimationOptionCurveEaseOut;
  // `shared_from_this` needs the object to be owned by a shared_ptr, as `beginAnimationView`
  // arranges. The blocks hold only a weak pointer, so a released animation completes silently.
  std::weak_ptr<PGNVAnimation> weak = std::static_pointer_cast<PGNVAnimation>(shared_from_this());
  auto done = [weak](bool) {
    if (auto self = weak.lock()) self->finish();
  };
  const cg::Rect bottomRect = finallyBVRect;
  const cg::Rect topRect = finallyTPRect;
  switch (options->type) {
    case PGNVAnimationOptions::SlideInRight:
      // The bottom view starts one width to the right, so width 375 at x 0 starts at x 375. The
      // duration is shortened by the lead and floored at 0: 0.3 gives 0.22, and 0.05 gives 0.
      bottom->setFrame(movedBy(bottomRect, bottomRect.size.width));
      ui::View::animateWithDuration(
          std::max(0.0, duration - kSlideInLead), 0, easeOut,
          [bottom, bottomRect] { bottom->setFrame(bottomRect); }, done);
      return;
    case PGNVAnimationOptions::SlideOutRight:
      // The view is left off to the right when the animation ends; nothing moves it back.
      ui::View::animateWithDuration(
          duration, 0, easeOut,
          [bottom, bottomRect] { bottom->setFrame(movedBy(bottomRect, bottomRect.size.width)); },
          done);
      return;
    default:
      break;
  }
  const bool popOut = options->type == PGNVAnimationOptions::PopOut;
  // The mask covers the bottom view's bounds. For pop out it fades from 0.2 to 0; for pop in it
  // darkens from 0 to 0.2.
  mask_ = std::make_shared<ui::View>(bottom->bounds());
  mask_->setBackgroundColor(ui::Color::blackColor());
  mask_->setAlpha(popOut ? 0.2 : 0);
  bottom->addSubview(mask_);
  auto mask = mask_;
  // For example, width 400 gives a shift of 100.
  const double quarter = bottomRect.size.width / 4;
  // The end handler returns the top view to its recorded frame. For pop in it also moves the
  // bottom view left by its full width, then removes the mask.
  auto end = [weak, popOut](bool) {
    auto self = weak.lock();
    if (!self) return;
    if (self->topView) self->topView->view()->setFrame(self->finallyTPRect);
    if (!popOut && self->bottomView) {
      auto view = self->bottomView->view();
      view->setFrame(movedBy(view->frame(), -view->frame().size.width));
    }
    if (self->mask_) {
      self->mask_->removeFromSuperview();
      self->mask_.reset();
    }
    self->finish();
  };
  if (popOut) {
    // Pop out: the bottom view starts a quarter to the left and returns to its frame, while the
    // top view moves so that its left edge meets the bottom view's right edge.
    bottom->setFrame(movedBy(bottomRect, -quarter));
    ui::View::animateWithDuration(
        duration, 0, easeOut,
        [bottom, top, mask, bottomRect, topRect] {
          bottom->setFrame(bottomRect);
          if (top) {
            top->setFrame(
                {{bottomRect.origin.x + bottomRect.size.width, topRect.origin.y}, topRect.size});
          }
          mask->setAlpha(0);
        },
        end);
  } else {
    // Pop in: the top view starts one width to the right and returns to its frame, while the
    // bottom view drifts a quarter to the left from wherever it is.
    if (top) top->setFrame(movedBy(topRect, topRect.size.width));
    ui::View::animateWithDuration(
        duration, 0, easeOut,
        [bottom, top, mask, topRect, quarter] {
          if (top) top->setFrame(topRect);
          bottom->setFrame(movedBy(bottom->frame(), -quarter));
          mask->setAlpha(0.2);
        },
        end);
  }
}

void PGNVAnimation::clearAnimation() {
  // Animations removed below end unfinished: the page hears nothing of them.
  completionBlock = nullptr;
  // The hidden flag only ever hides a view, never shows it. A view is taken out of its superview
  // when its flag says it was not in one. Its layer animations are removed after the frame is set.
  auto restore = [](const std::shared_ptr<PGNativeView>& native, bool hidden, bool inSuperview,
                    const cg::Rect& rect) {
    if (!native) return;
    auto view = native->view();
    if (hidden) view->setHidden(true);
    view->setFrame(rect);
    if (!inSuperview) view->removeFromSuperview();
    view->layer()->removeAllAnimations();
  };
  if (mask_) {
    mask_->removeFromSuperview();
    mask_.reset();
  }
  restore(topView, topViewHidden, topViewInSuperview, finallyTPRect);
  restore(bottomView, bottomViewHidden, bottomViewInSuperview, finallyBVRect);
  topView.reset();
  bottomView.reset();
  options.reset();
}
