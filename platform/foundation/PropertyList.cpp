/*
 * Converts between libplist node trees and Json in both directions. parse reads bytes through
 * readPropertyList, turns the tree into Json with toJson, and frees the tree through a unique_ptr
 * guard. serialize builds a tree with fromJson, renders it as XML or binary, and copies the bytes
 * out before libplist's buffer is freed. readFile and writeFile wrap these with FileManager's
 * reads and writes, and no state is kept between calls.
 */
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PlistRead.h"

namespace ns {
namespace {

using Node = std::unique_ptr<void, decltype(&plist_free)>;

// Property-list dates count from 2001-01-01.

Json toJson(plist_t node) {
  // Any node type not listed below becomes Json null.
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      // libplist keeps every integer as 64 bits; the device's are signed.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // For example, a stored value of 0xFFFFFFFFFFFFFFFF reads back as -1.
      return static_cast<std::int64_t>(value);
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t length = 0;
      const char* value = plist_get_string_ptr(node, &length);
      // The string is copied by pointer and length, so every byte is kept. A null pointer gives an
      // empty string.
      return value ? std::string(value, length) : std::string();
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* value = plist_get_data_ptr(node, &length);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
      return Json::binary(Json::binary_t::container_type(bytes, bytes + length));
    }
    case PLIST_DATE: {
      int32_t sec = 0;
      int32_t usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // Seconds and microseconds after 2001 are moved to the 1970 epoch. For example, sec 0 and
      // usec 500000 give kSecondsFrom1970To2001 + 0.5.
      return kSecondsFrom1970To2001 + sec + usec / 1e6;
    }
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return value;
    }
    case PLIST_ARRAY: {
      Json array = Json::array();
      const uint32_t size = plist_array_get_size(node);
      for (uint32_t i = 0; i < size; ++i) array.push_back(toJson(plist_array_get_item(node, i)));
      return array;
    }
    case PLIST_DICT: {
      Json object = Json::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // Each step hands out a key that the caller owns. The loop stops when no value comes back,
      // and the key and then the iterator are released with free.
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        // A null key is stored under the empty string, and a key seen again overwrites the earlier
        // value.
        object[key ? key : ""] = toJson(value);
        std::free(key);
      }
      std::free(it);
      return object;
    }
    default:
      return nullptr;
  }
}

plist_t fromJson(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return plist_new_bool(value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      // A negative integer keeps its bits in the unsigned node, and toJson reads it back as
      // signed.
      return plist_new_uint(static_cast<uint64_t>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Above the signed range the plist integer would read back negative.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        // For example, 2^63 is stored as the real 9.223372036854775808e18. Above 2^53 a real loses
        // exactness.
        return plist_new_real(static_cast<double>(number));
      }
      return plist_new_uint(number);
    }
    case Json::value_t::number_float:
      return plist_new_real(value.get<double>());
    case Json::value_t::string:
      return plist_new_string(value.get_ref<const std::string&>().c_str());
    case Json::value_t::binary: {
      const auto& bytes = value.get_binary();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Json::value_t::array: {
      plist_t array = plist_new_array();
      for (const auto& item : value) {
        plist_t child = fromJson(item);
        // A child that cannot be converted, such as null or discarded, fails the whole value. The
        // partly built array is freed first.
        if (!child) {
          plist_free(array);
          return nullptr;
        }
        plist_array_append_item(array, child);
      }
      return array;
    }
    case Json::value_t::object: {
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : value.items()) {
        plist_t child = fromJson(item);
        if (!child) {
          plist_free(dict);
          return nullptr;
        }
        // The dictionary takes ownership of child, so it is not freed here.
        plist_dict_set_item(dict, key.c_str(), child);
      }
      return dict;
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<Json> PropertyList::parse(std::string_view bytes) {
  plist_t root = detail::readPropertyList(bytes);
  if (!root) return std::nullopt;
  // The guard frees the tree only after toJson has copied everything out of it.
  Node guard(root, &plist_free);
  return toJson(root);
}

std::optional<Json> PropertyList::parse(const Data& bytes) {
  // This views the same bytes as characters without copying them.
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Json> PropertyList::readFile(const std::filesystem::path& path) {
  auto data = FileManager::readData(path);
  if (!data) return std::nullopt;
  return parse(*data);
}

std::optional<Data> PropertyList::serialize(const Json& value, Format format) {
  plist_t root = fromJson(value);
  if (!root) return std::nullopt;
  Node guard(root, &plist_free);
  char* bytes = nullptr;
  uint32_t length = 0;
  if (format == Format::kXml) {
    // Both renderers allocate the output buffer. A null buffer means rendering failed.
    plist_to_xml(root, &bytes, &length);
  } else {
    plist_to_bin(root, &bytes, &length);
  }
  if (!bytes) return std::nullopt;
  // The bytes are copied into Data before the buffer is released with the free function that
  // matches the format.
  Data out(reinterpret_cast<const std::uint8_t*>(bytes),
           reinterpret_cast<const std::uint8_t*>(bytes) + length);
  if (format == Format::kXml) {
    plist_to_xml_free(bytes);
  } else {
    plist_to_bin_free(bytes);
  }
  return out;
}

Result<void> PropertyList::writeFile(const Json& value, const std::filesystem::path& path,
                                     Format format) {
  auto bytes = serialize(value, format);
  // The device reports a value that is not a property list as a write failure.
  if (!bytes) return FileManager::errorFromErrno(EINVAL, FileManager::Access::kWrite, path);
  return FileManager::writeData(*bytes, path, true);
}

}  // namespace ns
