#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/objc/Object.h"

namespace ui {
class View;
}

class SLXCoreAppFrame;

// The window manager of one app: its pages by id, in the order opened, and the view that holds
// their views (the runtime puts it into the container view the shell hands the engine). Main
// thread.
class SLXAppWindow : public objc::Object {
 public:
  SLXAppWindow();
  ~SLXAppWindow() override;

  const std::shared_ptr<ui::View>& view() const { return view_; }

  // nullptr when no page has that id; the WithOutClosing form also skips a page being closed.
  std::shared_ptr<SLXCoreAppFrame> getFrameByID(const std::string& frameID) const;
  std::shared_ptr<SLXCoreAppFrame> getFrameByIDWithOutClosing(const std::string& frameID) const;
  // The first open page with that name.
  std::shared_ptr<SLXCoreAppFrame> getFrameByName(const std::string& name) const;
  const std::vector<std::shared_ptr<SLXCoreAppFrame>>& frames() const { return frames_; }

  // Adds the page on top of the others.
  void addFrame(const std::shared_ptr<SLXCoreAppFrame>& frame);
  void removeFrame(const SLXCoreAppFrame* frame);

  // The colour behind the status bar; nothing until one is set.
  void setStatusbarColor(const ui::Color& color) { statusbarColor_ = color; }
  const std::optional<ui::Color>& statusbarColor() const { return statusbarColor_; }

 private:
  std::shared_ptr<ui::View> view_;
  std::vector<std::shared_ptr<SLXCoreAppFrame>> frames_;
  std::optional<ui::Color> statusbarColor_;
};
