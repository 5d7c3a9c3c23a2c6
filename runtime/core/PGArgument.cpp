/*
 * Reads page values by JSON kind: a value of another kind gives nothing or null instead of being
 * converted. number also rejects NaN and infinity.
 */
#include "runtime/core/PGArgument.h"

#include <algorithm>

std::optional<std::string> PGArgument::text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<double> PGArgument::number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double n = value.get<double>();
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

std::optional<double> PGArgument::number(const Json& value, double min, double max) {
  auto n = number(value);
  if (!n) return std::nullopt;
  // min must not exceed max, as std::clamp requires. With 0..100, a value of 150 reads as 100.
  return std::clamp(*n, min, max);
}

Json PGArgument::object(const Json& value) { return value.is_object() ? value : Json(); }

Json PGArgument::array(const Json& value) { return value.is_array() ? value : Json(); }

Json PGArgument::member(const Json& dictionary, const std::string& key) {
  if (!dictionary.is_object()) return Json();
  auto it = dictionary.find(key);
  return it == dictionary.end() ? Json() : *it;
}
