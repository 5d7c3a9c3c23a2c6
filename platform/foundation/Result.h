#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "platform/foundation/Error.h"

namespace ns {

// A value or the error that prevented it: the C++ form of the device's "return nil and fill the
// NSError out-parameter". True when it holds the value; `Result<void>` is the same for work that
// has no value (true when it succeeded). Not to be ignored.
//
//   if (auto data = FileManager::readData(path)) use(*data); else report(data.error());
//   if (auto written = FileManager::writeData(data, path); !written) report(written.error());
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Success.
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const { return *error_; }
  // The error as a "may be nil" value, for the places that pass one along.
  const std::optional<Error>& errorIfAny() const { return error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace ns
