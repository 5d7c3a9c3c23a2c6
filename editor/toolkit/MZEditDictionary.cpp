/*
 * Converts between a JSON object and an MZEditDictionary: each member is stored as shared JSON
 * under its key, and only non-null JSON entries are written back.
 */
#include "editor/toolkit/MZEditDictionary.h"

#include "platform/foundation/Json.h"

MZEditDictionary MZEditDictionary::fromJsonEntries(const Json& object) {
  MZEditDictionary data;
  if (!object.is_object()) return data;
  for (const auto& [key, value] : object.items())
    data.set(key, std::make_shared<const Json>(value));
  return data;
}

Json MZEditDictionary::jsonEntries() const {
  Json json = Json::object();
  for (const auto& [key, value] : entries_) {
    if (const auto* stored = std::get_if<JsonValue>(&value); stored && *stored)
      json[key] = **stored;
  }
  return json;
}
