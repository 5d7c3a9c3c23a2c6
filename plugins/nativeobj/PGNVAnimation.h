#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Json.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

class PGNativeView;
namespace ui {
class View;
}

// What a two-view transition does and for how long.
class PGNVAnimationOptions : public objc::Object {
 public:
  enum Type { PopIn = 0, PopOut = 1, SlideInRight = 2, SlideOutRight = 3 };

  // {"type": "pop-in" | "pop-out" | "slide-in-right" | "slide-out-right", "duration": ms};
  // anything else gives a pop in of 0.3 s.
  static std::shared_ptr<PGNVAnimationOptions> optionsWithJSON(const Json& value);

  int type = PopIn;
  double duration = 0.3;  // seconds
};

// A transition between two native views in the manner of a navigation push (pop in: the top
// view comes in from the right over the bottom one) or pop (pop out), or one view sliding in
// from or out to the right. It runs once on the clock as ease-out block animations; undoing it
// (`clearAnimation`, also on release) puts both views back as they were before.
class PGNVAnimation : public objc::Object {
 public:
  using Completion = std::function<void(PGNVAnimation&)>;

  ~PGNVAnimation() override;

  static std::shared_ptr<PGNVAnimation> beginAnimationView(
      const std::shared_ptr<PGNativeView>& topView, const std::shared_ptr<PGNativeView>& bottomView,
      const std::shared_ptr<PGNVAnimationOptions>& options, Completion complete);

  void start();
  void clearAnimation();

  std::shared_ptr<PGNativeView> topView;
  std::shared_ptr<PGNativeView> bottomView;
  std::shared_ptr<PGNVAnimationOptions> options;
  Completion completionBlock;
  cg::Rect finallyTPRect;
  cg::Rect finallyBVRect;
  bool topViewHidden = false;
  bool bottomViewHidden = false;
  bool topViewInSuperview = false;
  bool bottomViewInSuperview = false;

 private:
  void finish();

  std::shared_ptr<ui::View> mask_;
};
