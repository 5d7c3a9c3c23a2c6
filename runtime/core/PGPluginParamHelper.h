#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/Rect.h"

// Typed reading of page arguments. A value is used only when it has the kind asked for (text;
// boolean or number for booleans; number for numbers; object; array); anything else, null or a
// missing key gives the default. Stateless; any thread.
class PGPluginParamHelper {
 public:
  static std::optional<std::string> getStringValue(const Json& value);
  static std::string getStringValue(const Json& value, const std::string& defalut);
  static std::optional<std::string> getStringValueInDict(const Json& dict, const std::string& key);
  static std::string getStringValueInDict(const Json& dict, const std::string& key,
                                          const std::string& defalut);

  static bool getBoolValue(const Json& value, bool defalut);
  static bool getBoolValueInDict(const Json& dict, const std::string& key, bool defalut);

  // Numbers are truncated toward zero; ones outside the range of long give the default.
  static long getIntValue(const Json& value, long defalut);
  static long getIntValueInDict(const Json& dict, const std::string& key, long defalut);

  static double getFloatValue(const Json& value, double defalut);
  static double getFloatValueInDict(const Json& dict, const std::string& key, double defalut);

  static Json getArrayValueInDict(const Json& dict, const std::string& key, const Json& defalut);
  // The object under `key`, or null.
  static Json getJSONValueInDict(const Json& dict, const std::string& key);

  // The integer that `map` (an object of text keys to numbers) gives for the text `value`, or the
  // default when the value is not text or the map has no number for it.
  static long getEnumValue(const Json& value, const Json& inMap, long defautValue);

  // A page rectangle {"top", "left", "width", "height"}, each px (a number or "Npx") or "N%" of
  // the reference size; a missing edge is 0 and a missing size the rest of the reference. A
  // value that is not an object, or a length that does not parse, sets `error` and gives the
  // whole reference.
  static cg::Rect getValueFromJSRect(const Json& rect, const cg::Size& reference, bool& error);

  // The element at `index` of `array`, or null when out of range or not an array.
  static Json getObjectAtIndex(std::size_t index, const Json& inArray);

 private:
  static const Json* lookup(const Json& dict, const std::string& key);
};
