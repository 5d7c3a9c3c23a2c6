#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// The cells a list view keeps for reuse, by reuse identifier, with the factory registered for
// each identifier. `Cell` has reuseIdentifier(), setReuseIdentifier() and prepareForReuse().
// Main thread.
template <class Cell>
class ReuseQueue {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  // A later registration for the same identifier replaces the earlier one.
  void registerFactory(const std::string& identifier, Factory factory) {
    factories_[identifier] = std::move(factory);
  }
  bool isRegistered(const std::string& identifier) const {
    return factories_.count(identifier) > 0;
  }

  // A queued cell, prepared for reuse, or nullptr.
  std::shared_ptr<Cell> takeQueued(const std::string& identifier) {
    auto it = queued_.find(identifier);
    if (it == queued_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }

  // A queued cell, else a new one from the registered factory; throws std::invalid_argument for
  // an identifier nothing was registered for.
  std::shared_ptr<Cell> dequeue(const std::string& identifier) {
    if (auto cell = takeQueued(identifier)) return cell;
    auto it = factories_.find(identifier);
    if (it == factories_.end() || !it->second) {
      throw std::invalid_argument("unable to dequeue a cell with identifier \"" + identifier +
                                  "\": no class is registered for it");
    }
    auto cell = it->second();
    if (!cell) throw std::invalid_argument("the factory for \"" + identifier + "\" made no cell");
    cell->setReuseIdentifier(identifier);
    return cell;
  }

  // Cells without an identifier are not kept.
  void enqueue(const std::shared_ptr<Cell>& cell) {
    if (!cell || cell->reuseIdentifier().empty()) return;
    queued_[cell->reuseIdentifier()].push_back(cell);
  }

  std::size_t queuedCount(const std::string& identifier) const {
    auto it = queued_.find(identifier);
    return it == queued_.end() ? 0 : it->second.size();
  }

 private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<Cell>>> queued_;
};

}  // namespace ui
