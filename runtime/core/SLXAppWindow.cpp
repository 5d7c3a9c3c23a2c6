#include "runtime/core/SLXAppWindow.h"

#include <algorithm>

#include "platform/dispatch/MainThread.h"
#include "platform/uikit/View.h"
#include "runtime/core/SLXCoreAppFrame.h"

SLXAppWindow::SLXAppWindow() : view_(std::make_shared<ui::View>()) {
  view_->setBackgroundColor(ui::Color::whiteColor());
  view_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                             ui::kViewAutoresizingFlexibleHeight);
  view_->setAccessibilityIdentifier("appWindow");
}

SLXAppWindow::~SLXAppWindow() = default;

std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getFrameByID(const std::string& frameID) const {
  for (const auto& frame : frames_) {
    if (frame->frameID() == frameID) return frame;
  }
  return nullptr;
}

std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getFrameByIDWithOutClosing(
    const std::string& frameID) const {
  auto frame = getFrameByID(frameID);
  return frame && !frame->isClosing() ? frame : nullptr;
}

std::shared_ptr<SLXCoreAppFrame> SLXAppWindow::getFrameByName(const std::string& name) const {
  for (const auto& frame : frames_) {
    if (!frame->isClosing() && frame->viewName() == name) return frame;
  }
  return nullptr;
}

void SLXAppWindow::addFrame(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  dispatch::assertMainThread();
  removeFrame(frame.get());
  frames_.push_back(frame);
  frame->view()->setFrame(view_->bounds());
  view_->addSubview(frame->view());
}

void SLXAppWindow::removeFrame(const SLXCoreAppFrame* frame) {
  auto it = std::find_if(frames_.begin(), frames_.end(),
                         [frame](const auto& item) { return item.get() == frame; });
  if (it == frames_.end()) return;
  auto removed = *it;
  frames_.erase(it);
  if (removed->view()->rawSuperview() == view_.get()) removed->view()->removeFromSuperview();
}
