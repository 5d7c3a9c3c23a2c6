#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/EditDictionary.h"
#include "platform/uikit/View.h"

class MZBrush;

inline constexpr const char* kMZDrawViewData = "MZDrawViewData";

// A transparent view that turns one-finger drags into strokes of its brush: each stroke is one
// layer, laid by level (higher levels beneath lower ones, later strokes on top within a level),
// and one track. The tracks are its edit data, from which a new view rebuilds the same strokes.
// Main thread.
class MZDrawView : public ui::View {
 public:
  explicit MZDrawView(const cg::Rect& frame = {});

  const std::shared_ptr<MZBrush>& brush() const { return brush_; }
  // Nothing disables drawing.
  void setBrush(std::shared_ptr<MZBrush> brush) { brush_ = std::move(brush); }
  // When a stroke really starts (its first movement) and when a stroke that moved ends.
  void setDrawBegan(std::function<void()> block) { drawBegan_ = std::move(block); }
  void setDrawEnded(std::function<void()> block) { drawEnded_ = std::move(block); }

  bool isDrawing() const { return isWork_; }
  std::size_t count() const { return brushData_.size(); }
  bool canUndo() const { return count() > 0; }
  void undo();

  // Nothing without strokes; else {"MZDrawViewData": the tracks}. Setting adds the strokes of
  // the data on top of those there (as their levels allow).
  std::optional<omvi::editor::EditDictionary> data() const;
  void setData(const std::optional<omvi::editor::EditDictionary>& data);

  // One entry per track, in drawing order; null for a track that built no layer.
  const std::vector<std::shared_ptr<ca::Layer>>& layerArray() const { return layerArray_; }
  const omvi::editor::EditDictionary::List& brushData() const { return brushData_; }

  void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
  void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;

 private:
  void insertByLevel(const std::shared_ptr<ca::Layer>& layer);
  void finishStroke();

  std::shared_ptr<MZBrush> brush_;
  std::function<void()> drawBegan_;
  std::function<void()> drawEnded_;
  std::vector<std::shared_ptr<ca::Layer>> layerArray_;
  omvi::editor::EditDictionary::List brushData_;
  bool isBegan_ = false;
  bool isWork_ = false;
};
