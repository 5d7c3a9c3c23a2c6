#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {
class Image;
}

// The pixels that all "NativeObj" bitmaps of the app keep, in one account against one limit, so
// that pages cannot hold more than that in pictures however many bitmaps they fill: a bitmap takes
// a share for the image it keeps and gives it back when it lets the image go. Thread-safe.
class BitmapMemory {
 public:
  // Ten camera-size photos (4032 x 3024), or eight of the largest pictures a bitmap keeps (4096
  // wide and square).
  static constexpr std::uint64_t kLimitBytes = 512ull << 20;

  // One bitmap's share, given back when destroyed. Move-only.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() { release(); }

    void release();
    std::uint64_t bytes() const { return bytes_; }

   private:
    friend class BitmapMemory;
    explicit Share(std::uint64_t bytes) : bytes_(bytes) {}
    std::uint64_t bytes_ = 0;
  };

  // What the pixels of `image` take (every frame of an animated one).
  static std::uint64_t bytesOf(const ui::Image& image);
  // A share for `image`; nothing when it would pass the limit once the share `replacing` (the
  // one of the image it takes the place of) is given back.
  static std::optional<Share> take(const ui::Image& image, std::uint64_t replacing = 0);
  static std::uint64_t bytesHeld();
  // `image` holding a share of its own for as long as anyone keeps it (a picture a view draws);
  // nullptr when it would pass the limit.
  static std::shared_ptr<ui::Image> counted(std::shared_ptr<ui::Image> image);
};
