/*
 * Records one-finger strokes as layers and tracks. touchesBegan asks the brush for a layer and
 * places it by level, and touchesMoved feeds points to the brush once the finger really moves.
 * finishStroke then keeps the brush's track or drops the layer. layerArray_ and brushData_ grow
 * and shrink together, so undo removes the last layer and the last track. setData rebuilds layers
 * from saved tracks and appends them.
 */
#include "editor/toolkit/MZDrawView.h"

#include "editor/toolkit/MZBrush.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Touch.h"

MZDrawView::MZDrawView(const cg::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setClipsToBounds(true);
  setExclusiveTouch(true);
}

void MZDrawView::insertByLevel(const std::shared_ptr<ca::Layer>& stroke) {
  long level = mz_level(*stroke);
  const auto& sublayers = layer()->sublayers();
  // Walks the sublayers from the top down and inserts the new one just above the topmost layer
  // whose level is at least its own. For example, with levels [3, 1, 1] from bottom to top, a new
  // level 1 goes to index 3 (on top), and a new level 2 goes to index 1 (above the 3, beneath the
  // 1s).
  for (std::size_t i = sublayers.size(); i-- > 0;) {
    if (mz_level(*sublayers[i]) >= level) {
      layer()->insertSublayer(stroke, i + 1);
      return;
    }
  }
  // No layer has a level as high as the new one, so it goes to the bottom.
  layer()->insertSublayer(stroke, 0);
}

void MZDrawView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
  // Only an event with exactly one touch starts a stroke; a second finger starts nothing.
  if (event && event->allTouches().size() == 1 && brush_ && !touches.empty()) {
    isWork_ = false;
    isBegan_ = true;
    auto stroke = brush_->createDrawLayerWithPoint(touches.front()->locationInView(this));
    if (stroke) {
      insertByLevel(stroke);
      layerArray_.push_back(stroke);
    } else {
      // Without a layer nothing has started, and since isWork_ was cleared, later moves are
      // ignored until the next touch begins.
      isBegan_ = false;
    }
  }
  ui::View::touchesBegan(touches, event);
}

void MZDrawView::touchesMoved(const ui::TouchSet& touches, const ui::Event* event) {
  if ((isBegan_ || isWork_) && brush_ && !touches.empty()) {
    cg::Point point = touches.front()->locationInView(this);
    cg::Point current = brush_->currentPoint();
    // A move that leaves the brush's current point unchanged is ignored. A touch that never really
    // moves therefore never becomes a stroke, and drawBegan_ fires only at the first real
    // movement.
    if (point.x != current.x || point.y != current.y) {
      if (isBegan_ && drawBegan_) drawBegan_();
      isBegan_ = false;
      isWork_ = true;
      brush_->addPoint(point);
    }
  }
  ui::View::touchesMoved(touches, event);
}

void MZDrawView::finishStroke() {
  if (isWork_) {
    auto track = brush_ ? brush_->allTracks() : std::nullopt;
    if (track) {
      brushData_.push_back(std::move(*track));
    } else if (!layerArray_.empty()) {
      // A stroke without a track could not be undone or handed out: it goes.
      if (layerArray_.back()) layerArray_.back()->removeFromSuperlayer();
      layerArray_.pop_back();
    }
    if (drawEnded_) drawEnded_();
  } else if (isBegan_ && !layerArray_.empty()) {
    if (layerArray_.back()) layerArray_.back()->removeFromSuperlayer();
    layerArray_.pop_back();
  }
  isBegan_ = false;
  isWork_ = false;
}

void MZDrawView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
  finishStroke();
  ui::View::touchesEnded(touches, event);
}

void MZDrawView::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
  finishStroke();
  ui::View::touchesCancelled(touches, event);
}

void MZDrawView::undo() {
  if (!layerArray_.empty()) {
    if (layerArray_.back()) layerArray_.back()->removeFromSuperlayer();
    layerArray_.pop_back();
  }
  if (!brushData_.empty()) brushData_.pop_back();
}

std::optional<omvi::editor::EditDictionary> MZDrawView::data() const {
  if (brushData_.empty()) return std::nullopt;
  omvi::editor::EditDictionary data;
  data.set(kMZDrawViewData, brushData_);
  return data;
}

void MZDrawView::setData(const std::optional<omvi::editor::EditDictionary>& data) {
  if (!data) return;
  const auto* tracks = data->get<omvi::editor::EditDictionary::List>(kMZDrawViewData);
  // Missing data or an empty list adds nothing.
  if (!tracks || tracks->empty()) return;
  for (const auto& track : *tracks) {
    // A track that builds no layer keeps a null place, so undo stays paired with the tracks.
    auto stroke = MZBrush::drawLayerWithTrackDict(track);
    if (stroke) insertByLevel(stroke);
    layerArray_.push_back(stroke);
  }
  // Every track is appended, including those that built no layer, so count() grows by the list's
  // size.
  brushData_.insert(brushData_.end(), tracks->begin(), tracks->end());
}
