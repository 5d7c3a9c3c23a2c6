#pragma once

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

#include "platform/foundation/Error.h"

namespace ns {

namespace result_detail {
// Taking the side a result does not hold is a fault of the caller in every build: reading on
// would read a value that is not there.
[[noreturn]] inline void wrongSide(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::fflush(stderr);
  std::abort();
}
}  // namespace result_detail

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

  // Only of a success; of a failure it stops the process.
  T& value() & {
    if (!ok()) result_detail::wrongSide("value() of a failed Result");
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    if (!ok()) result_detail::wrongSide("value() of a failed Result");
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    if (!ok()) result_detail::wrongSide("value() of a failed Result");
    return std::move(*std::get_if<0>(&state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only of a failure; of a success it stops the process.
  const Error& error() const {
    if (ok()) result_detail::wrongSide("error() of a successful Result");
    return *std::get_if<1>(&state_);
  }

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

  // Only of a failure; of a success it stops the process.
  const Error& error() const {
    if (ok()) result_detail::wrongSide("error() of a successful Result");
    return *error_;
  }
  // The error as a "may be nil" value, for the places that pass one along.
  const std::optional<Error>& errorIfAny() const { return error_; }

 private:
  std::optional<Error> error_;
};

// For the surfaces that keep the device's "NSError out-parameter" form: copies a failure's error
// into `out` (when given) and says whether the work succeeded.
template <class T>
bool reportError(const Result<T>& result, Error* out) {
  if (!result.ok() && out) *out = result.error();
  return result.ok();
}

// The value of a result, or `fallback` with the error copied into `out` (when given).
template <class T>
T valueOr(Result<T> result, T fallback, Error* out = nullptr) {
  if (result.ok()) return std::move(result).value();
  if (out) *out = result.error();
  return fallback;
}

}  // namespace ns

// Inside a function that returns a Result: hands a failure of `expression` back to the caller.
//   OMVI_TRY(FileManager::createDirectory(folder));
#define OMVI_TRY(expression)                                          \
  do {                                                                \
    if (auto&& omviTryResult_ = (expression); !omviTryResult_.ok()) { \
      return omviTryResult_.error();                                  \
    }                                                                 \
  } while (false)

// Inside a function that returns a Result: declares `declaration` with the value of `expression`,
// or hands its failure back to the caller.
//   OMVI_TRY_ASSIGN(auto data, FileManager::readData(path));
#define OMVI_TRY_ASSIGN(declaration, expression) \
  OMVI_TRY_ASSIGN_(OMVI_TRY_NAME_(omviTryValue_, __LINE__), declaration, expression)
#define OMVI_TRY_ASSIGN_(temporary, declaration, expression) \
  auto temporary = (expression);                             \
  if (!temporary.ok()) return temporary.error();             \
  declaration = std::move(temporary).value()
#define OMVI_TRY_NAME_(prefix, line) OMVI_TRY_NAME2_(prefix, line)
#define OMVI_TRY_NAME2_(prefix, line) prefix##line
