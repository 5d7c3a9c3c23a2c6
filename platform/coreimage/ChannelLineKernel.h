#pragma once

// A colour kernel that puts red, green and blue through one table that is a straight line,
// v' = gain * v + offset inside 0-255, alpha kept. Known by its type inside a row kernel, it lets
// a 4:2:0 frame be filtered on its planes: the same line holds for luma and chroma, so no pixel
// goes through RGB.

#include <array>
#include <cstdint>
#include <optional>

namespace ci {

struct ChannelLineKernel {
  std::array<std::uint8_t, 256> table{};
  double gain = 1, offset = 0;

  // The table's line when every entry lies within half a step of it and the line stays inside
  // 0-255; nullopt otherwise.
  static std::optional<ChannelLineKernel> fromTable(const std::array<std::uint8_t, 256>& table);

  // As any colour row kernel: straight values through the table, alpha kept.
  void operator()(const std::uint32_t* in, std::uint32_t* out, int count) const;

  // The same line on the planes of a 4:2:0 frame whose luma is `lumaOffset` plus `lumaSum` / 256
  // of the weighted RGB sum (16 and 220 for video range, 0 and 256 for full), in 16.16 fixed
  // point with the rounding folded in: sample' = (gain * sample + offset) >> 16, kept to 0-255.
  struct PlaneLine {
    std::int32_t gain, lumaOffset, chromaOffset;

    // `count` samples of one plane through the line with `offset` (the luma or the chroma one).
    void map(std::int32_t offset, const std::uint8_t* in, std::uint8_t* out, int count) const;
  };
  PlaneLine planeLine(int lumaOffset, int lumaSum) const;

  // `inner` first, then this one.
  ChannelLineKernel after(const ChannelLineKernel& inner) const;
};

}  // namespace ci
