/*
 * Reads a keyed archive back into Json, the inverse of what KeyedArchiver writes. unarchive checks
 * the outer property list, then a Decoder follows UID references from the root through the
 * $objects table and turns each entry into a Json value. Property-list classes become plain
 * strings, arrays, dictionaries, binaries and numbers, and other allowed classes become objects
 * tagged with "$class". The Decoder's per-entry state stops cycles, and a depth limit and a shared
 * byte budget bound the work. The first failure's recorded reason, if any, becomes the Error text.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/PlistRead.h"

namespace ns {
namespace {

// Archive dates count from 2001-01-01.

std::optional<std::string> stringOf(plist_t node) {
  // Null or non-string nodes give no value, and a string whose pointer comes back null counts as
  // empty.
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  return value ? std::string(value, length) : std::string();
}

// A reference: a UID, or its XML spelling {"CF$UID": n}.
std::optional<std::uint64_t> uidOf(plist_t node) {
  if (!node) return std::nullopt;
  if (plist_get_node_type(node) == PLIST_UID) {
    uint64_t value = 0;
    plist_get_uid_val(node, &value);
    return value;
  }
  // Only a dictionary with exactly one entry qualifies, and that entry must be "CF$UID" holding an
  // unsigned integer.
  if (plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
    plist_t inner = plist_dict_get_item(node, "CF$UID");
    if (inner && plist_get_node_type(inner) == PLIST_UINT) {
      uint64_t value = 0;
      plist_get_uint_val(inner, &value);
      return value;
    }
  }
  return std::nullopt;
}

// Built once on first use; these are the classes decoded into plain Json, and they form the whole
// allowed set for unarchiveObjectWithData.
const std::set<std::string>& propertyListClasses() {
  static const std::set<std::string> classes = {"NSDictionary", "NSMutableDictionary",
                                                "NSArray",      "NSMutableArray",
                                                "NSSet",        "NSMutableSet",
                                                "NSOrderedSet", "NSMutableOrderedSet",
                                                "NSString",     "NSMutableString",
                                                "NSData",       "NSMutableData",
                                                "NSDate",       "NSNull"};
  return classes;
}

class Decoder {
 public:
  Decoder(plist_t objects, const std::set<std::string>& allowed, bool appClasses)
      : objects_(objects),
        state_(plist_array_get_size(objects), State::kNew),
        allowed_(allowed),
        appClasses_(appClasses) {}

  std::string reason;

  std::optional<Json> decodeReference(plist_t reference, int depth) {
    auto uid = uidOf(reference);
    // A bad index or a depth past KeyedUnarchiver::kMaxDepth fails the whole decode, since every
    // caller turns an empty result into failure.
    if (!uid || *uid >= state_.size() || depth > KeyedUnarchiver::kMaxDepth) return std::nullopt;
    if (!spend(kNodeCost)) return std::nullopt;
    const auto index = static_cast<std::size_t>(*uid);
    // An object that contains itself cannot become a value.
    if (state_[index] == State::kDecoding) return std::nullopt;
    // kDecoding marks only the entries on the current path; resetting to kNew afterwards lets a
    // shared entry be decoded again elsewhere as an independent copy.
    state_[index] = State::kDecoding;
    auto value =
        decodeObject(plist_array_get_item(objects_, static_cast<uint32_t>(index)), index, depth);
    state_[index] = State::kNew;
    return value;
  }

 private:
  enum class State { kNew, kDecoding };
  // Shared references expand into copies; the budget stops an archive whose few objects refer to
  // each other over and over from growing without end.
  static constexpr std::uint64_t kBudget = std::uint64_t{64} << 20;
  // With 64 MiB of budget and 16 per reference, an archive made of nothing but references stops
  // after 4,194,304 of them; strings and data also spend their byte length.
  static constexpr std::uint64_t kNodeCost = 16;

  bool spend(std::uint64_t cost) {
    if (cost > budget_) return false;
    budget_ -= cost;
    return true;
  }

  std::optional<Json> decodeObject(plist_t node, std::size_t index, int depth) {
    switch (plist_get_node_type(node)) {
      case PLIST_STRING: {
        auto text = stringOf(node);
        // The "$null" marker counts as nil only at index 0; the same text anywhere else is an
        // ordinary string.
        if (index == 0 && text == "$null") return Json();
        if (!spend(text->size())) return std::nullopt;
        return Json(*text);
      }
      case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return Json(value != 0);
      }
      case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return Json(static_cast<std::int64_t>(value));
      }
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return Json(value);
      }
      case PLIST_DATA:
        return binaryOf(node);

      case PLIST_DICT:
        return decodeInstance(node, depth);
      // Arrays, dates, bare UIDs and other plist types are not accepted as table entries here and
      // fail.
      default:
        return std::nullopt;
    }
  }

  std::optional<Json> binaryOf(plist_t node) {
    uint64_t length = 0;
    const char* value = plist_get_data_ptr(node, &length);
    if (!spend(length)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
    return Json::binary(Json::binary_t::container_type(bytes, bytes + length));
  }

  std::optional<std::string> classNameOf(plist_t instance) {
    auto uid = uidOf(plist_dict_get_item(instance, "$class"));
    // The class description is read directly, without spending budget or marking its state.
    if (!uid || *uid >= state_.size()) return std::nullopt;
    plist_t description = plist_array_get_item(objects_, static_cast<uint32_t>(*uid));
    if (plist_get_node_type(description) != PLIST_DICT) return std::nullopt;
    return stringOf(plist_dict_get_item(description, "$classname"));
  }

  std::optional<std::vector<Json>> decodeList(plist_t list, int depth) {
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return std::nullopt;
    std::vector<Json> values;
    // Every item is a reference one level deeper, and one failed item fails the whole list.
    const uint32_t size = plist_array_get_size(list);
    values.reserve(size);
    for (uint32_t i = 0; i < size; ++i) {
      auto value = decodeReference(plist_array_get_item(list, i), depth + 1);
      if (!value) return std::nullopt;
      values.push_back(std::move(*value));
    }
    return values;
  }

  std::optional<Json> decodeInstance(plist_t instance, int depth) {
    auto className = classNameOf(instance);
    if (!className) {
      reason = "an object without a class";
      return std::nullopt;
    }
    const std::string& name = *className;
    // The allowed check comes first, so even a property-list class is refused unless the caller's
    // set names it.
    if (!allowed_.count(name)) {
      reason = "an object of class " + name + ", which is not allowed here";
      return std::nullopt;
    }
    if (!propertyListClasses().count(name)) {
      if (!appClasses_) return std::nullopt;
      return decodeAppInstance(instance, name, depth);
    }
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
      auto keys = decodeList(plist_dict_get_item(instance, "NS.keys"), depth);
      auto values = decodeList(plist_dict_get_item(instance, "NS.objects"), depth);
      // Keys that decode to anything but a string are dropped with their values; a repeated key
      // keeps its first place and takes the later value.
      if (!keys || !values || keys->size() != values->size()) return std::nullopt;
      Json object = Json::object();
      for (std::size_t i = 0; i < keys->size(); ++i) {
        if ((*keys)[i].is_string()) object[(*keys)[i].get<std::string>()] = std::move((*values)[i]);
      }
      return object;
    }
    // Sets and ordered sets come back as arrays in their stored order.
    if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" ||
        name == "NSMutableSet" || name == "NSOrderedSet" || name == "NSMutableOrderedSet") {
      auto values = decodeList(plist_dict_get_item(instance, "NS.objects"), depth);
      if (!values) return std::nullopt;
      return Json(std::move(*values));
    }
    if (name == "NSString" || name == "NSMutableString") {
      // NS.string wins over NS.bytes, and the bytes are taken as the string's contents with no
      // check of their encoding.
      if (auto text = stringOf(plist_dict_get_item(instance, "NS.string"))) {
        if (!spend(text->size())) return std::nullopt;
        return Json(*text);
      }
      plist_t bytes = plist_dict_get_item(instance, "NS.bytes");
      if (bytes && plist_get_node_type(bytes) == PLIST_DATA) {
        uint64_t length = 0;
        const char* value = plist_get_data_ptr(bytes, &length);
        if (!spend(length)) return std::nullopt;
        return Json(std::string(value ? value : "", value ? length : 0));
      }
      return std::nullopt;
    }
    if (name == "NSData" || name == "NSMutableData") {
      plist_t data = plist_dict_get_item(instance, "NS.data");
      if (!data || plist_get_node_type(data) != PLIST_DATA) return std::nullopt;
      return binaryOf(data);
    }
    if (name == "NSDate") {
      plist_t time = plist_dict_get_item(instance, "NS.time");
      if (!time || plist_get_node_type(time) != PLIST_REAL) return std::nullopt;
      double seconds = 0;
      plist_get_real_val(time, &seconds);
      // The stored seconds are shifted by kSecondsFrom1970To2001 onto the scale that constant
      // converts to.
      return Json(kSecondsFrom1970To2001 + seconds);
    }
    if (name == "NSNull") return Json();
    return std::nullopt;
  }

  // Keys coded by reference are decoded; booleans and numbers coded in place are taken as they are.
  std::optional<Json> decodeAppInstance(plist_t instance, const std::string& name, int depth) {
    // The class name goes in first, so it leads the object's keys, in the same form KeyedArchiver
    // takes as input.
    Json object = Json::object();
    object["$class"] = name;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(instance, &it);
    // The iterator and each key string are allocated by the library and released with free here.
    std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
    for (;;) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(instance, it, &key, &value);
      if (!key) break;
      std::string k(key);
      free(key);
      if (k == "$class") continue;
      std::optional<Json> decoded;
      if (uidOf(value)) {
        decoded = decodeReference(value, depth + 1);
      } else {
        switch (plist_get_node_type(value)) {
          case PLIST_BOOLEAN:
          case PLIST_UINT:
          case PLIST_REAL:
            // Index 1 only keeps the "$null" test for index 0 from applying; these node types
            // never look at the index.
            decoded = decodeObject(value, 1, depth);
            break;
          default:
            break;
        }
      }
      // Strings, data and other values stored in place are refused; a reason already set by a
      // deeper failure is kept, since it is more specific.
      if (!decoded) {
        if (reason.empty()) reason = "an unreadable value for key \"" + k + "\" of " + name;
        return std::nullopt;
      }
      object[k] = std::move(*decoded);
    }
    return object;
  }

  plist_t objects_;
  std::vector<State> state_;
  const std::set<std::string>& allowed_;
  bool appClasses_;
  std::uint64_t budget_ = kBudget;
};

}  // namespace

namespace {

Result<Json> unarchive(const Data& data, const std::set<std::string>& allowed, bool appClasses) {
  auto fail = &KeyedUnarchiver::readCorruptError;
  // Empty data and sizes beyond 32 bits are refused before parsing.
  if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max()) return fail("no archive");
  plist_t root = detail::readPropertyList(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!root) return fail("the data is not a property list");
  // The tree is freed when unarchive returns; by then the Json result holds its own copies.
  std::unique_ptr<void, decltype(&plist_free)> guard(root, &plist_free);
  if (plist_get_node_type(root) != PLIST_DICT) return fail("the data is not a keyed archive");
  if (stringOf(plist_dict_get_item(root, "$archiver")) != "NSKeyedArchiver") {
    return fail("the data is not a keyed archive");
  }
  plist_t objects = plist_dict_get_item(root, "$objects");
  plist_t top = plist_dict_get_item(root, "$top");
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top ||
      plist_get_node_type(top) != PLIST_DICT) {
    return fail("the archive has no objects");
  }
  Decoder decoder(objects, allowed, appClasses);
  auto value = decoder.decodeReference(plist_dict_get_item(top, "root"), 0);
  // Failures without a recorded reason, such as cycles, bad references or a spent budget, get the
  // generic text.
  if (!value) return fail(decoder.reason.empty() ? "the archive is malformed" : decoder.reason);
  return std::move(*value);
}

}  // namespace

// Every failure becomes the Cocoa coder-read-corrupt error, with the reason as its localized
// description.
Error KeyedUnarchiver::readCorruptError(std::string why) {
  return Error(kCocoaErrorDomain, kCoderReadCorruptError,
               Json{{kLocalizedDescriptionKey, std::move(why)}});
}

std::optional<Json> KeyedUnarchiver::unarchiveObjectWithData(const Data& data) {
  // Only property-list classes are allowed, app classes are off, and the reason is dropped, so any
  // failure is just no value.
  auto root = unarchive(data, propertyListClasses(), false);
  if (!root) return std::nullopt;
  return std::move(root).value();
}

Result<Json> KeyedUnarchiver::unarchivedObjectOfClasses(const std::set<std::string>& allowedClasses,
                                                        const Data& data) {
  // The caller's set decides which classes may appear, and any non-property-list classes among
  // them decode as tagged objects.
  return unarchive(data, allowedClasses, true);
}

}  // namespace ns
