/*
 * Builds test JPEGs that carry EXIF metadata. libexif assembles an Intel byte-order block holding
 * the orientation and, when given, the original capture date. The block is then spliced in as an
 * APP1 segment between the input's SOI marker and the rest of its bytes.
 */
#pragma once

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace omvi::testing {

// Puts an APP1 EXIF block right after a JPEG's SOI marker, holding the orientation tag and, when
// given, the date the picture was taken ("YYYY:MM:DD HH:MM:SS").
inline std::vector<std::uint8_t> withExif(const std::vector<std::uint8_t>& jpeg, int orientation,
                                          const std::optional<std::string>& taken = std::nullopt) {
  ExifData* exif = exif_data_new();
  exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
  ExifEntry* entry = exif_entry_new();
  exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
  exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
  exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
  exif_entry_unref(entry);
  if (taken) {
    ExifEntry* date = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], date);
    exif_entry_initialize(date, EXIF_TAG_DATE_TIME_ORIGINAL);
    std::memset(date->data, 0, date->size);
    // The memset plus copying at most size - 1 bytes leaves a terminating zero, so a longer date
    // is cut short rather than run past the entry's buffer.
    std::memcpy(date->data, taken->c_str(), std::min<std::size_t>(taken->size(), date->size - 1));
    exif_entry_unref(date);
  }
  unsigned char* block = nullptr;
  unsigned int size = 0;
  exif_data_save_data(exif, &block, &size);
  exif_data_unref(exif);
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.push_back(0xFF);
  out.push_back(0xE1);
  // The big-endian segment length counts its own two bytes but not the marker: a 100-byte block
  // gives 0x00, 0x66.
  out.push_back(static_cast<std::uint8_t>((size + 2) >> 8));
  out.push_back(static_cast<std::uint8_t>((size + 2) & 0xFF));
  out.insert(out.end(), block, block + size);
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  std::free(block);
  return out;
}

}  // namespace omvi::testing
