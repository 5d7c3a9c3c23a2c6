#pragma once

// What an archive holds, as libzip reads it after its full consistency check; and archives of
// stored entries whose headers a test can change, as other archivers would have written them.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace omvi::testing {

// Entry names in archive order; nothing when the archive fails the check.
inline std::optional<std::vector<std::string>> checkedEntries(const std::filesystem::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) return std::nullopt;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(archive);
  return names;
}

struct StoredEntry {
  std::string name;  // a folder's ends with "/"
  std::string data;
};

// An archive of uncompressed entries, so their bytes can be found and changed in the file.
// `encrypt` encrypts the entry "middle.txt" with that method and the password "secret".
inline bool buildStoredArchive(const std::filesystem::path& path,
                               const std::vector<StoredEntry>& entries,
                               std::optional<zip_uint16_t> encrypt = std::nullopt) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  bool ok = true;
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (!entry.name.empty() && entry.name.back() == '/') {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
      ok = false;
      break;
    }
    auto i = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(archive, i, ZIP_CM_STORE, 0);
    if (encrypt && entry.name == "middle.txt" &&
        zip_file_set_encryption(archive, i, *encrypt, "secret") != 0) {
      ok = false;
      break;
    }
  }
  if (!ok || zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  return true;
}

// Changes the compression method and ORs general-purpose flags into both headers of the entry
// `name` (the local header and the central directory's).
inline bool patchEntry(const std::filesystem::path& zip, const std::string& name,
                       std::optional<std::uint16_t> method, std::uint16_t flags) {
  std::string b;
  {
    std::ifstream in(zip, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto le16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
  };
  auto set16 = [&](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  // Local header: flags +6, method +8, name length +26, name +30. Central directory: flags +8,
  // method +10, name length +28, name +46.
  for (auto [signature, flagsAt, methodAt, lengthAt, nameAt] :
       {std::tuple{std::string("PK\3\4", 4), 6, 8, 26, 30},
        std::tuple{std::string("PK\1\2", 4), 8, 10, 28, 46}}) {
    bool found = false;
    for (std::size_t at = b.find(signature); at != std::string::npos && !found;
         at = b.find(signature, at + 4)) {
      if (at + nameAt + name.size() > b.size() || le16(at + lengthAt) != name.size() ||
          b.compare(at + nameAt, name.size(), name) != 0) {
        continue;
      }
      set16(at + flagsAt, static_cast<std::uint16_t>(le16(at + flagsAt) | flags));
      if (method) set16(at + methodAt, *method);
      found = true;
    }
    if (!found) return false;
  }
  std::ofstream out(zip, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace omvi::testing
