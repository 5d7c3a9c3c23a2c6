/*
 * Flattens a Json tree into the object table of a keyed archive and writes it as a binary property
 * list. Encoder walks the tree depth first, appending each value to one shared array and returning
 * its index, which parents store as UID references. Class descriptions go into the same array,
 * once per class name. archivedDataWithRootObject wraps that array with the version, the archiver
 * name and the root's reference, then serialises the whole tree.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <plist/plist.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ns {
namespace {

class Encoder {
 public:
  // Index 0 is the "$null" marker, so a reference of 0 means nil and every real value gets an
  // index of 1 or more.
  Encoder() : objects_(plist_new_array()) {
    plist_array_append_item(objects_, plist_new_string("$null"));
  }

  plist_t objects() const { return objects_; }

  // The reference of a value, adding it to the object table.
  std::uint64_t encode(const Json& value) {
    if (value.is_null()) return 0;
    if (value.is_string()) return add(plist_new_string(value.get<std::string>().c_str()));
    if (value.is_boolean()) return add(plist_new_bool(value.get<bool>()));
    if (value.is_number_integer())
      return add(plist_new_uint(static_cast<std::uint64_t>(value.get<std::int64_t>())));
    if (value.is_number()) return add(plist_new_real(value.get<double>()));
    if (value.is_binary()) {
      const auto& bytes = value.get_binary();
      plist_t instance = plist_new_dict();
      // The instance is added before its contents, so a container's index is always lower than
      // those of the values it refers to.
      std::uint64_t self = add(instance);
      plist_dict_set_item(
          instance, "NS.data",
          plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      plist_dict_set_item(instance, "$class", plist_new_uid(classReference("NSData", {})));
      return self;
    }
    if (value.is_array()) {
      plist_t instance = plist_new_dict();
      std::uint64_t self = add(instance);
      plist_t list = plist_new_array();
      for (const auto& item : value) plist_array_append_item(list, plist_new_uid(encode(item)));
      plist_dict_set_item(instance, "NS.objects", list);
      plist_dict_set_item(instance, "$class", plist_new_uid(classReference("NSArray", {})));
      return self;
    }
    plist_t instance = plist_new_dict();
    std::uint64_t self = add(instance);
    // Only a Json object whose "$class" is a string becomes an instance of that class; any other
    // object is written as a dictionary below.
    if (auto cls = value.find("$class"); cls != value.end() && cls->is_string()) {
      std::vector<std::string> chain;
      if (auto classes = value.find("$classes"); classes != value.end() && classes->is_array()) {
        for (const auto& c : *classes) {
          if (c.is_string()) chain.push_back(c.get<std::string>());
        }
      }
      // Booleans and numbers sit in the instance under their own key, nulls are left out, and
      // every other value becomes a reference to its own table entry.
      for (const auto& [key, item] : value.items()) {
        if (key == "$class" || key == "$classes") continue;
        if (item.is_boolean()) {
          plist_dict_set_item(instance, key.c_str(), plist_new_bool(item.get<bool>()));
        } else if (item.is_number_integer()) {
          plist_dict_set_item(instance, key.c_str(),
                              plist_new_uint(static_cast<std::uint64_t>(item.get<std::int64_t>())));
        } else if (item.is_number()) {
          plist_dict_set_item(instance, key.c_str(), plist_new_real(item.get<double>()));
        } else if (!item.is_null()) {
          plist_dict_set_item(instance, key.c_str(), plist_new_uid(encode(item)));
        }
      }
      plist_dict_set_item(instance, "$class",
                          plist_new_uid(classReference(cls->get<std::string>(), chain)));
      return self;
    }
    plist_t keys = plist_new_array();
    plist_t values = plist_new_array();
    for (const auto& [key, item] : value.items()) {
      // Each key is encoded as a new string entry: add never looks for an equal earlier entry, so
      // repeated keys or strings take one entry each.
      plist_array_append_item(keys, plist_new_uid(encode(key)));
      plist_array_append_item(values, plist_new_uid(encode(item)));
    }
    plist_dict_set_item(instance, "NS.keys", keys);
    plist_dict_set_item(instance, "NS.objects", values);
    plist_dict_set_item(instance, "$class", plist_new_uid(classReference("NSDictionary", {})));
    return self;
  }

 private:
  std::uint64_t add(plist_t node) {
    plist_array_append_item(objects_, node);
    return plist_array_get_size(objects_) - 1;
  }

  // Class descriptions are cached by name. The first chain given for a name is the one every later
  // instance of that class shares, and a missing chain becomes the name followed by NSObject.
  std::uint64_t classReference(const std::string& name, std::vector<std::string> chain) {
    if (auto it = classes_.find(name); it != classes_.end()) return it->second;
    if (chain.empty()) chain = {name, "NSObject"};
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string(name.c_str()));
    plist_t list = plist_new_array();
    for (const auto& c : chain) plist_array_append_item(list, plist_new_string(c.c_str()));
    plist_dict_set_item(description, "$classes", list);
    std::uint64_t reference = add(description);
    classes_[name] = reference;
    return reference;
  }

  plist_t objects_;
  std::map<std::string, std::uint64_t> classes_;
};

}  // namespace

Data KeyedArchiver::archivedDataWithRootObject(const Json& root) {
  Encoder encoder;
  std::uint64_t top = encoder.encode(root);
  plist_t archive = plist_new_dict();
  // The guard frees the archive with everything attached to it, including the encoder's table once
  // it is set at $objects below.
  std::unique_ptr<void, decltype(&plist_free)> guard(archive, &plist_free);
  plist_dict_set_item(archive, "$version", plist_new_uint(100000));
  plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_t topDict = plist_new_dict();
  plist_dict_set_item(topDict, "root", plist_new_uid(top));
  plist_dict_set_item(archive, "$top", topDict);
  plist_dict_set_item(archive, "$objects", encoder.objects());
  char* bytes = nullptr;
  uint32_t length = 0;
  // The output buffer comes from the library and is released with free once its bytes are copied
  // into Data.
  plist_to_bin(archive, &bytes, &length);
  Data data(bytes, bytes + length);
  free(bytes);
  return data;
}

}  // namespace ns
