#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/KeyedArchiveBuilder.h"
#include "tests/support/LegacyCipher.h"

namespace omvi::testing {

// The legacy storage files as the older app wrote them: "storage.plist", a property list of a
// dictionary, and "egarotsn", the keyed archive of a dictionary enciphered with AES-128 in ECB
// mode with PKCS#7 padding under a 16-byte key.
inline constexpr const char* kLegacyAESKey = "kqvtmzbwyrhxplfa";

inline void writeBytes(const std::filesystem::path& path, const ns::Data& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline void writeLegacyPlist(const std::filesystem::path& dataFolder, const Json& dictionary,
                             ns::PropertyList::Format format = ns::PropertyList::Format::kXml) {
  writeBytes(dataFolder / "storage.plist", *ns::PropertyList::serialize(dictionary, format));
}

inline void writeLegacyArchive(const std::filesystem::path& dataFolder, const Json& dictionary,
                               const std::string& key = kLegacyAESKey) {
  writeBytes(dataFolder / "egarotsn",
             encipherAES128ECB(KeyedArchiveBuilder::archive(dictionary), key));
}

}  // namespace omvi::testing
