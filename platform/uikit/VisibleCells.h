#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/graphics/Rect.h"
#include "platform/uikit/IndexPath.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/View.h"

namespace ui {

// The cells a list view (collection or table) shows, by index path, and the bookkeeping both
// share: bringing them to the set the layout wants, finding the cell under a touch, lighting up
// the cell a finger is on. Main thread.
template <class Cell>
class VisibleCells {
 public:
  using Map = std::map<IndexPath, std::shared_ptr<Cell>>;

  const Map& map() const { return map_; }
  std::shared_ptr<Cell> at(const IndexPath& path) const {
    auto it = map_.find(path);
    return it == map_.end() ? nullptr : it->second;
  }
  std::optional<IndexPath> pathOf(const View& cell) const {
    for (const auto& [path, c] : map_) {
      if (c.get() == &cell) return path;
    }
    return std::nullopt;
  }
  std::vector<std::shared_ptr<Cell>> cells() const {
    std::vector<std::shared_ptr<Cell>> out;
    for (const auto& [path, cell] : map_) out.push_back(cell);
    return out;
  }
  std::vector<IndexPath> paths() const {
    std::vector<IndexPath> out;
    for (const auto& [path, cell] : map_) out.push_back(path);
    return out;
  }
  // The item whose cell (a direct subview of `owner`) holds `view`.
  std::optional<IndexPath> pathContaining(const View* view, const View* owner) const {
    for (const View* v = view; v && v != owner; v = v->rawSuperview()) {
      if (v->rawSuperview() == owner) return pathOf(*v);
    }
    return std::nullopt;
  }

  // A tap on a cell: the cell under a single touch lights up while the finger is down (when
  // `canHighlight(path)` allows); touchEnded gives its item when the finger lifts inside it.
  template <class CanHighlight>
  void touchBegan(const TouchSet& touches, const View* owner, CanHighlight canHighlight) {
    touched_.reset();
    if (touches.size() != 1) return;
    auto path = pathContaining(touches.front()->view().get(), owner);
    if (!path || !canHighlight(*path)) return;
    touched_ = path;
    if (auto cell = at(*path)) cell->setHighlighted(true);
  }
  std::optional<IndexPath> touchEnded(const TouchSet& touches) {
    auto path = touched_;
    touched_.reset();
    auto cell = path ? at(*path) : nullptr;
    if (!cell) return std::nullopt;
    cell->setHighlighted(false);
    bool inside =
        !touches.empty() && cell->bounds().contains(touches.front()->locationInView(cell.get()));
    return inside ? path : std::nullopt;
  }
  void touchCancelled() {
    if (touched_) {
      if (auto cell = at(*touched_)) cell->setHighlighted(false);
    }
    touched_.reset();
  }

  // Takes every cell out, each through recycle(path, cell).
  template <class Recycle>
  Map takeAll(Recycle recycle) {
    Map old = std::move(map_);
    map_.clear();
    for (auto& [path, cell] : old) recycle(path, cell);
    return old;
  }
  // Replaces the whole set (after the items moved).
  void reset(Map map) { map_ = std::move(map); }

  // Keeps exactly the cells of `wanted`, each at its frame: the others go through
  // recycle(path, cell); a missing one comes from make(path) and is then given to
  // shown(path, cell).
  template <class Recycle, class Make, class Shown>
  void sync(const std::vector<std::pair<IndexPath, cg::Rect>>& wanted, Recycle recycle, Make make,
            Shown shown) {
    std::set<IndexPath> keep;
    for (const auto& w : wanted) keep.insert(w.first);
    for (auto it = map_.begin(); it != map_.end();) {
      if (keep.count(it->first)) {
        ++it;
        continue;
      }
      auto path = it->first;
      auto cell = std::move(it->second);
      it = map_.erase(it);
      recycle(path, cell);
    }
    for (const auto& [path, frame] : wanted) {
      if (auto found = map_.find(path); found != map_.end()) {
        found->second->setFrame(frame);
        continue;
      }
      std::shared_ptr<Cell> cell = make(path);
      if (!cell) continue;
      cell->setFrame(frame);
      map_[path] = cell;
      shown(path, cell);
    }
  }

 private:
  Map map_;
  std::optional<IndexPath> touched_;
};

}  // namespace ui
