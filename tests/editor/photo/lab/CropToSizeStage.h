#pragma once

#include <memory>
#include <optional>
#include <string>

#include "editor/photo/MZEditingView.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "platform/graphics/UIImage.h"

// Stands in for the photo editor around a bare canvas that crops to a size: tells what the canvas
// reports, and shows a picture the canvas turned and crops again, as the editor does.
struct CropToSizeStage : MZEditingViewDelegate, omvi::editor::EditingViewController {
  std::weak_ptr<MZEditingView> canvas;

  // One of the canvas's reports by name; "refresh" comes with the turned picture.
  virtual void canvasSaid(const std::string& event, const std::shared_ptr<ui::Image>& image) = 0;

  void mz_EditingViewWillBeginEditing(MZEditingView&) override {
    canvasSaid("willBeginEditing", {});
  }
  void mz_EditingViewDidEndEditing(MZEditingView&) override { canvasSaid("didEndEditing", {}); }
  void mz_EditingViewWillAppearClip(MZEditingView&) override { canvasSaid("willAppearClip", {}); }
  void mz_EditingViewDidAppearClip(MZEditingView&) override { canvasSaid("didAppearClip", {}); }
  void mz_EditingViewWillDisappearClip(MZEditingView&) override {
    canvasSaid("willDisappearClip", {});
  }
  void mz_EditingViewDidDisappearClip(MZEditingView&) override {
    canvasSaid("didDisappearClip", {});
  }

  void refreshViewController(const std::shared_ptr<ui::Image>& image) override {
    canvasSaid("refresh", image);
    auto view = canvas.lock();
    if (!view) return;
    view->setImage(image, std::nullopt);
    view->clippingView()->reset();
    view->setClipping(true, true);
  }
};
