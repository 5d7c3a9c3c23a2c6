#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/View.h"

namespace ui {
class Label;
}

// The listening overlay: a dimmed screen holding one rounded box with a microphone picture,
// volume bars beside it and the text heard so far. A tap anywhere on it dismisses it. The box,
// the dismiss block and the bar count are process-wide. Main thread.
class PGBaiduSplash : public ui::View {
 public:
  static void registerClass();

  // Shows the overlay over the key window; `block` (when given) runs once on dismiss.
  static void showWithBlock(std::function<void()> block);
  // Takes the overlay down and runs the stored block.
  static void dismiss();
  static void resultVoiceText(const std::string& text);
  // Sets the bar count from an input level (0 to 100).
  static void resultVoiceVolume(long level);
  // The one box, made on first use.
  static std::shared_ptr<PGBaiduSplash> sharedView();
  // The current bar count.
  static int barCount();

  PGBaiduSplash();
  const std::shared_ptr<ui::Label>& titleLabel();
  void drawRect(const cg::Rect& rect) override;

 private:
  std::shared_ptr<ui::Label> titleLabel_;
};
