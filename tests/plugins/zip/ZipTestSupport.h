/*
 * Builds the Zip feature tests' fixtures in code. It writes a sample folder tree and writes zip
 * archives through libzip, keeping entry names exactly as given and setting Unix modes where
 * asked. It also encodes images with a chosen EXIF orientation and decodes written images back
 * into format, orientation and pixels. RawEntry feeds buildArchive, and writeImage and decodeFile
 * form a round trip over the cg image encoder and decoder.
 */
#pragma once

// Fixtures of the "Zip" feature's tests, built in code: folder trees, archives with hostile
// entries, images with EXIF turns, and readers of what the feature wrote.

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "runtime/core/PTPathUtil.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/FileTree.h"
#include "tests/support/ZipEntries.h"

namespace zip_test {

namespace fs = std::filesystem;
using omvi::testing::checkedEntries;
using omvi::testing::randomBytes;
using omvi::testing::readFile;
using omvi::testing::snapshot;
using omvi::testing::writeFile;

// The system path of an app path ("_doc/a"), for the running app.
inline std::string sys(const std::string& appPath) {
  // value_or turns a path that cannot be mapped into an empty string rather than an empty
  // optional.
  return PTPathUtil::h5Path2SysPath(appPath, "", nullptr).value_or("");
}

// A small tree with nested, empty, binary and non-ASCII entries.
inline void makeTree(const fs::path& root) {
  writeFile(root / "readme.txt", "hello zip\n");
  writeFile(root / "data" / "random.bin", randomBytes(200000, 11));
  writeFile(root / "data" / "text.txt", std::string(50000, 'z'));
  writeFile(root / "data" / "deep" / "leaf.txt", "leaf");
  writeFile(root / "ünïcödé.txt", "name");
  fs::create_directories(root / "empty");
}

struct RawEntry {
  std::string name;
  std::string data;
  // When set, the mode goes into the high 16 bits of the entry's external attributes with the Unix
  // host system; unset leaves libzip's default attributes.
  std::optional<mode_t> unixMode;
};

// An archive holding exactly these entries, names stored as given.
inline bool buildArchive(const fs::path& path, const std::vector<RawEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  for (const auto& entry : entries) {
    // A free flag of 0 makes the source point into entry.data without owning it, so the entries
    // must stay alive until zip_close, where libzip reads the data.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // A source that was not added still belongs to the caller, so it is freed here, and
    // zip_discard drops the unfinished archive without writing it.
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    if (entry.unixMode) {
      // Unix modes live in the upper half of the 32-bit attributes: 0100755 is 0x81ED, stored as
      // 0x81ED0000.
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       *entry.unixMode << 16);
    }
  }
  return zip_close(archive) == 0;
}

inline void writeImage(const fs::path& path, const cg::ImageRef& image, std::string_view type,
                       int orientation = 1) {
  // A destination for one frame; finalize returns the encoded bytes, which are written after the
  // parent folder is created.
  auto destination = cg::ImageDestination::create(type, 1);
  cg::ImageDestinationFrameProperties properties;
  properties.quality = 0.95;
  properties.orientation = orientation;
  destination->addImage(image, properties);
  auto data = destination->finalize();
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
}

struct Decoded {
  cg::ImageFormat format = cg::ImageFormat::Unknown;
  int orientation = 1;
  cg::ImageRef image;
};

inline Decoded decodeFile(const fs::path& path) {
  Decoded out;
  auto source = cg::ImageSource::createWithFile(path);
  // A file that cannot be opened yields Unknown format, orientation 1 and a default image.
  if (!source) return out;
  out.format = source->format();
  out.orientation = source->propertiesAtIndex(0).orientation;
  out.image = source->createImageAtIndex(0);
  return out;
}

}  // namespace zip_test
