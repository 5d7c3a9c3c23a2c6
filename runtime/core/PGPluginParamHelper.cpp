/*
 * Reads typed values from page arguments held as Json. Each getter checks the kind of the value
 * first and returns the caller's default, nullopt or null when the kind does not match. The InDict
 * forms go through lookup, which treats a container that is not an object like a missing key, and
 * then use the single-value form. Text, floating-point numbers and array elements are read by
 * omvi::core::Argument, and rectangle lengths by PT_Parse_GetMeasurement.
 */
#include "runtime/core/PGPluginParamHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/core/Argument.h"
#include "runtime/core/PTParse.h"

// Returns a pointer into dict, valid only while dict lives and is not changed. A non-object and an
// absent key both give nullptr.
const Json* PGPluginParamHelper::lookup(const Json& dict, const std::string& key) {
  if (!dict.is_object()) return nullptr;
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &*it;
}

std::optional<std::string> PGPluginParamHelper::getStringValue(const Json& value) {
  return omvi::core::Argument::text(value);
}

// An absent value or one that is not text gives defalut.
std::string PGPluginParamHelper::getStringValue(const Json& value, const std::string& defalut) {
  return getStringValue(value).value_or(defalut);
}

std::optional<std::string> PGPluginParamHelper::getStringValueInDict(const Json& dict,
                                                                     const std::string& key) {
  const Json* value = lookup(dict, key);
  return value ? getStringValue(*value) : std::nullopt;
}

std::string PGPluginParamHelper::getStringValueInDict(const Json& dict, const std::string& key,
                                                      const std::string& defalut) {
  return getStringValueInDict(dict, key).value_or(defalut);
}

// Any non-zero number counts as true: 0.5 and -1 are true, 0 and 0.0 are false. Strings such as
// "true" are not read and give the default.
bool PGPluginParamHelper::getBoolValue(const Json& value, bool defalut) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return defalut;
}

bool PGPluginParamHelper::getBoolValueInDict(const Json& dict, const std::string& key,
                                             bool defalut) {
  const Json* value = lookup(dict, key);
  return value ? getBoolValue(*value, defalut) : defalut;
}

// Unsigned integers above the largest long, such as 2^63, give the default instead of wrapping to
// a negative value.
long PGPluginParamHelper::getIntValue(const Json& value, long defalut) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() >
            static_cast<unsigned long long>(std::numeric_limits<long>::max())) {
      return defalut;
    }
    return value.get<long>();
  }
  // Floats are truncated toward zero first, so 3.9 gives 3 and -3.9 gives -3. The accepted range
  // is [-2^63, 2^63), and NaN and infinities fail isfinite.
  if (value.is_number_float()) {
    double number = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything from there up does not fit.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 ||
        number < -9223372036854775808.0) {
      return defalut;
    }
    return static_cast<long>(number);
  }
  return defalut;
}

long PGPluginParamHelper::getIntValueInDict(const Json& dict, const std::string& key,
                                            long defalut) {
  const Json* value = lookup(dict, key);
  return value ? getIntValue(*value, defalut) : defalut;
}

double PGPluginParamHelper::getFloatValue(const Json& value, double defalut) {
  return omvi::core::Argument::number(value).value_or(defalut);
}

double PGPluginParamHelper::getFloatValueInDict(const Json& dict, const std::string& key,
                                                double defalut) {
  const Json* value = lookup(dict, key);
  return value ? getFloatValue(*value, defalut) : defalut;
}

// A key that is present but does not hold an array gives defalut, the same as a missing key.
Json PGPluginParamHelper::getArrayValueInDict(const Json& dict, const std::string& key,
                                              const Json& defalut) {
  const Json* value = lookup(dict, key);
  return value && value->is_array() ? *value : defalut;
}

// A missing key, or a key holding something other than an object (an array, for example), gives a
// default-constructed Json.
Json PGPluginParamHelper::getJSONValueInDict(const Json& dict, const std::string& key) {
  const Json* value = lookup(dict, key);
  return value && value->is_object() ? *value : Json();
}

// For example, the text "fill" with the map {"fill": 2} gives 2, and with {"fill": 2.7} also gives
// 2, because getIntValue truncates. A text the map lacks, or a map entry that is not a number,
// gives defautValue.
long PGPluginParamHelper::getEnumValue(const Json& value, const Json& inMap, long defautValue) {
  if (!value.is_string()) return defautValue;
  const Json* mapped = lookup(inMap, value.get<std::string>());
  return mapped ? getIntValue(*mapped, defautValue) : defautValue;
}

Json PGPluginParamHelper::getObjectAtIndex(std::size_t index, const Json& inArray) {
  return omvi::core::Argument::element(inArray, index);
}

cg::Rect PGPluginParamHelper::getValueFromJSRect(const Json& rect, const cg::Size& reference,
                                                 bool& error) {
  // error is reset first, so a true left over from an earlier call does not survive a good parse.
  error = false;
  const cg::Rect whole{{0, 0}, reference};
  if (!rect.is_object()) {
    error = true;
    return whole;
  }
  // An absent or null key gives `missing` without setting error. A boolean, object or array under
  // the key sets error.
  auto length = [&](const char* key, double base, double missing) {
    auto it = rect.find(key);
    if (it == rect.end() || it->is_null()) return missing;
    if (!it->is_number() && !it->is_string()) {
      error = true;
      return missing;
    }
    const double value = PT_Parse_GetMeasurement(*it, base);
    if (!std::isfinite(value)) {
      error = true;
      return missing;
    }
    return value;
  };
  const double x = length("left", reference.width, 0);
  const double y = length("top", reference.height, 0);
  // A missing size takes what remains of the reference after the offset. With a 320x480 reference
  // and left 20, width defaults to 300.
  const double w = length("width", reference.width, reference.width - x);
  const double h = length("height", reference.height, reference.height - y);
  // One bad length throws away every field and gives the whole reference.
  if (error) return whole;
  // Negative sizes are clamped to zero, so width -10 gives 0. Offsets are kept as given, even when
  // negative.
  return {{x, y}, {std::max(0.0, w), std::max(0.0, h)}};
}
