/*
 * Converts between a JSON object and one JSON-valued entry per member, in both directions.
 */
#include "editor/toolkit/EditDictionary.h"

#include "platform/foundation/Json.h"

omvi::editor::EditDictionary omvi::editor::EditDictionary::fromJsonEntries(const Json& object) {
  omvi::editor::EditDictionary data;
  // Arrays, scalars and null give an empty dictionary.
  if (!object.is_object()) return data;
  for (const auto& [key, value] : object.items())
    data.set(key, std::make_shared<const Json>(value));
  return data;
}

Json omvi::editor::EditDictionary::jsonEntries() const {
  Json json = Json::object();
  for (const auto& [key, value] : entries_) {
    // Skips entries of other kinds and JSON entries whose pointer is null.
    if (const auto* stored = std::get_if<JsonValue>(&value); stored && *stored)
      json[key] = **stored;
  }
  return json;
}
