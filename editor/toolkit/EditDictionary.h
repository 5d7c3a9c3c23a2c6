#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Color.h"

namespace ns {
class Bundle;
}

namespace omvi::editor {

// A dictionary of edit data as the editors keep it in memory: texts, numbers, colours (pattern
// colours included), lists of texts, bundles, nested lists of dictionaries, lists of numbers
// (geometry), nested levels and JSON. Edit data is
// handed back to the views that made it and never written out, so it holds live objects. Plain
// value; any thread.
class EditDictionary {
 public:
  using List = std::vector<EditDictionary>;
  using Strings = std::vector<std::string>;
  using Numbers = std::vector<double>;
  // A nested level of the edit data tree (one per view).
  using Level = std::shared_ptr<const EditDictionary>;
  // Data a view keeps as JSON (stickers, filter).
  using JsonValue = std::shared_ptr<const Json>;
  using Value = std::variant<std::string, double, ui::Color, Strings, std::shared_ptr<ns::Bundle>,
                             List, Numbers, Level, JsonValue>;

  EditDictionary() = default;

  bool empty() const { return entries_.empty(); }
  std::size_t count() const { return entries_.size(); }
  bool contains(const std::string& key) const { return entries_.count(key) > 0; }
  void set(const std::string& key, Value value) { entries_[key] = std::move(value); }
  void remove(const std::string& key) { entries_.erase(key); }
  const std::map<std::string, Value>& entries() const { return entries_; }

  // The value under `key` when it has that type, else nullptr.
  template <typename T>
  const T* get(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : std::get_if<T>(&it->second);
  }
  double number(const std::string& key, double fallback = 0) const {
    const double* v = get<double>(key);
    return v ? *v : fallback;
  }

  bool operator==(const EditDictionary& other) const = default;

  // One entry per top-level member of a JSON object, each kept as JSON (how the video views
  // keep their data); and those entries back as one object (entries of other kinds are left
  // out).
  static EditDictionary fromJsonEntries(const Json& object);
  Json jsonEntries() const;

 private:
  std::map<std::string, Value> entries_;
};

}  // namespace omvi::editor
