/*
 * Builds keyed-archive property lists with libplist for test fixtures. Every added node is
 * appended to one owned objects array whose index 0 is "$null", and the index it lands at is the
 * reference that UIDs use. Class descriptions are cached by name, so each class is written once
 * and shared. addJson walks a Json value, reserving a container's slot before adding its children.
 * build then wraps a copy of the objects array in the "$archiver"/"$version"/"$top" dictionary and
 * serializes it as binary or XML.
 */
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace omvi::testing {

// Lays out keyed archives the way the device's keyed archiver does ("$archiver", "$version",
// "$top" with "root", "$objects" starting with "$null", class descriptions shared by reference),
// for fixtures. Objects are added one by one (add... answers the reference) or a whole Json value
// at once; raw nodes and references allow broken archives.
class KeyedArchiveBuilder {
 public:
  // "$null" sits at index 0, so reference 0 means nil; addJson answers 0 for null without
  // appending anything.
  KeyedArchiveBuilder() : objects_(plist_new_array()) {
    plist_array_append_item(objects_, plist_new_string("$null"));
  }
  // Freeing the array frees every node appended to it, including fields handed over to addRaw and
  // addInstance.
  ~KeyedArchiveBuilder() { plist_free(objects_); }
  // Copying is deleted because two builders would free the same node tree.
  KeyedArchiveBuilder(const KeyedArchiveBuilder&) = delete;
  KeyedArchiveBuilder& operator=(const KeyedArchiveBuilder&) = delete;

  // The new UID node belongs to the caller until it is put into a container that takes ownership.
  static plist_t uid(std::uint64_t reference) { return plist_new_uid(reference); }

  // Takes ownership of `node`.
  std::uint64_t addRaw(plist_t node) {
    plist_array_append_item(objects_, node);
    // The reference is the new node's index; on a fresh builder the first addRaw answers 1.
    return plist_array_get_size(objects_) - 1;
  }
  std::uint64_t addString(const std::string& text) {
    return addRaw(plist_new_string(text.c_str()));
  }

  // The first request for a name appends its description (the name, then NSObject, as the class
  // chain) and caches its index; later requests answer the cached index.
  std::uint64_t classReference(const std::string& name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string(name.c_str()));
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string(name.c_str()));
    plist_array_append_item(chain, plist_new_string("NSObject"));
    plist_dict_set_item(description, "$classes", chain);
    return classes_[name] = addRaw(description);
  }

  // An instance of `className` with `fields` (ownership taken); references in fields are UIDs.
  std::uint64_t addInstance(const std::string& className,
                            const std::map<std::string, plist_t>& fields) {
    // The instance comes first, then its class, as the archiver writes them.
    const std::uint64_t index = addRaw(plist_new_dict());
    // The dictionary now belongs to objects_, so it is looked up by index and filled in place.
    plist_t instance = plist_array_get_item(objects_, static_cast<uint32_t>(index));
    for (const auto& [key, value] : fields) plist_dict_set_item(instance, key.c_str(), value);
    // On a class's first use, its description is appended after the instance, so the class gets
    // the higher index.
    plist_dict_set_item(instance, "$class", uid(classReference(className)));
    return index;
  }

  // The map is ordered by key reference, so the keys and objects arrays line up entry by entry and
  // hold no duplicate keys.
  std::uint64_t addDictionary(const std::map<std::uint64_t, std::uint64_t>& entries,
                              const std::string& className = "NSMutableDictionary") {
    plist_t keys = plist_new_array();
    plist_t values = plist_new_array();
    for (const auto& [key, value] : entries) {
      plist_array_append_item(keys, uid(key));
      plist_array_append_item(values, uid(value));
    }
    return addInstance(className, {{"NS.keys", keys}, {"NS.objects", values}});
  }

  // Json as the archiver would write the equivalent objects (null is "$null").
  std::uint64_t addJson(const Json& value) {
    switch (value.type()) {
      case Json::value_t::null:
        // Null appends nothing and answers the "$null" reference.
        return 0;
      case Json::value_t::string:
        return addString(value.get<std::string>());
      case Json::value_t::boolean:
        return addRaw(plist_new_bool(value.get<bool>() ? 1 : 0));
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
        return addRaw(plist_new_uint(static_cast<uint64_t>(value.get<std::int64_t>())));
      case Json::value_t::number_float:
        return addRaw(plist_new_real(value.get<double>()));
      case Json::value_t::binary: {
        const auto& bytes = value.get_binary();
        return addRaw(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      }
      case Json::value_t::array: {
        // The array's slot is reserved before its items are added recursively, so a container's
        // index is lower than its children's.
        const std::uint64_t index = addRaw(plist_new_dict());
        plist_t items = plist_new_array();
        for (const auto& item : value) plist_array_append_item(items, uid(addJson(item)));
        // The dictionary is looked up again by index only after all children have been appended.
        plist_t instance = plist_array_get_item(objects_, static_cast<uint32_t>(index));
        plist_dict_set_item(instance, "NS.objects", items);
        plist_dict_set_item(instance, "$class", uid(classReference("NSArray")));
        return index;
      }
      case Json::value_t::object: {
        const std::uint64_t index = addRaw(plist_new_dict());
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        for (const auto& [key, item] : value.items()) {
          // Each key is appended as a new string object, so the same key in two objects gives two
          // string entries.
          plist_array_append_item(keys, uid(addString(key)));
          plist_array_append_item(values, uid(addJson(item)));
        }
        plist_t instance = plist_array_get_item(objects_, static_cast<uint32_t>(index));
        plist_dict_set_item(instance, "NS.keys", keys);
        plist_dict_set_item(instance, "NS.objects", values);
        plist_dict_set_item(instance, "$class", uid(classReference("NSDictionary")));
        return index;
      }
      // Any other value kind is written as a reference to "$null".
      default:
        return 0;
    }
  }

  // A copy of objects_ goes into the archive, so the builder is left unchanged and can build
  // again, for example with another root.
  ns::Data build(std::uint64_t root, bool binary = true) const {
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", uid(root));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", plist_copy(objects_));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary) {
      plist_to_bin(archive, &bytes, &length);
    } else {
      plist_to_xml(archive, &bytes, &length);
    }
    // The bytes from libplist are copied into the Data and then released with std::free.
    ns::Data data(bytes, bytes + length);
    std::free(bytes);
    plist_free(archive);
    return data;
  }

  // A one-shot helper: a fresh builder, the value added as the root, and a binary or XML archive.
  static ns::Data archive(const Json& value, bool binary = true) {
    KeyedArchiveBuilder builder;
    const std::uint64_t root = builder.addJson(value);
    return builder.build(root, binary);
  }

 private:
  plist_t objects_;
  std::map<std::string, std::uint64_t> classes_;
};

}  // namespace omvi::testing
