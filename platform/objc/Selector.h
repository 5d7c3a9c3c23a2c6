#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace objc {

// A method name, interned once per process so that selectors compare and hash as pointers and fit
// in 8 bytes like the device's SEL (a ":" argument buffer holds one). Interned names are never
// freed. Thread-safe.
class Selector {
 public:
  // The null selector.
  Selector() = default;
  // The empty name gives the null selector.
  explicit Selector(std::string_view name);

  // "" for the null selector.
  const std::string& name() const;
  // Arguments after the receiver and the selector: one per colon.
  std::size_t argumentCount() const;
  bool isNull() const { return name_ == nullptr; }

  friend bool operator==(Selector a, Selector b) { return a.name_ == b.name_; }

 private:
  friend struct std::hash<Selector>;
  const std::string* name_ = nullptr;
};

inline Selector sel(std::string_view name) { return Selector(name); }

}  // namespace objc

template <>
struct std::hash<objc::Selector> {
  std::size_t operator()(objc::Selector selector) const noexcept {
    return std::hash<const void*>()(selector.name_);
  }
};
