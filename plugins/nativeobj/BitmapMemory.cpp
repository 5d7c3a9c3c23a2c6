/*
 * Keeps one process-wide byte count of bitmap pixels and hands out move-only shares against it.
 * `take` reserves an image's bytes with a compare-and-swap loop, and a share gives them back when
 * it is released, move-assigned over or destroyed. `counted` ties a share to the lifetime of a
 * shared_ptr, so the bytes go back when the last copy of the image is dropped.
 */
#include "plugins/nativeobj/BitmapMemory.h"

#include <atomic>
#include <utility>

#include "platform/graphics/UIImage.h"

namespace {

// Never destroyed with the statics: a load on a worker may still end at exit.
std::atomic<std::uint64_t>& held() {
  static auto* const bytes = new std::atomic<std::uint64_t>(0);
  return *bytes;
}

// Counts whole rows, padding included, times the rows: for example 16128 bytes per row and 3024
// rows give 48,771,072. An image without pixel data counts 0.
std::uint64_t pixelBytes(const ui::Image& image) {
  const auto& pixels = image.CGImage();
  return pixels
             ? std::uint64_t{pixels->bytesPerRow()} * static_cast<std::uint64_t>(pixels->height())
             : 0;
}

}  // namespace

// The source is left at 0, so its destructor gives nothing back and the bytes stay counted once.
BitmapMemory::Share::Share(Share&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}

BitmapMemory::Share& BitmapMemory::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    // The share held before the move is released first; otherwise its bytes would stay in the
    // account with no owner left to release them.
    release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void BitmapMemory::Share::release() {
  if (bytes_ == 0) return;
  held().fetch_sub(bytes_);
  bytes_ = 0;
}

std::uint64_t BitmapMemory::bytesOf(const ui::Image& image) {
  if (image.images().empty()) return pixelBytes(image);
  std::uint64_t bytes = 0;
  // A null frame counts 0.
  for (const auto& frame : image.images()) bytes += frame ? pixelBytes(*frame) : 0;
  return bytes;
}

std::optional<BitmapMemory::Share> BitmapMemory::take(const ui::Image& image,
                                                      std::uint64_t replacing) {
  const std::uint64_t bytes = bytesOf(image);
  std::uint64_t now = held().load();
  do {
    // The check is written as `kept > limit - bytes` so that `kept + bytes` cannot overflow.
    // `replacing` is only discounted here: the counter grows by `bytes` and drops back only when
    // the caller releases the replaced share. For example, with 500,000,000 held, a replaced share
    // of 48,771,072 and a new image of the same size, `kept` is 451,228,928 and the limit check
    // passes.
    const std::uint64_t kept = now > replacing ? now - replacing : 0;
    if (bytes > kLimitBytes || kept > kLimitBytes - bytes) return std::nullopt;
  } while (!held().compare_exchange_weak(now, now + bytes));
  return Share(bytes);
}

std::uint64_t BitmapMemory::bytesHeld() { return held().load(); }

std::shared_ptr<ui::Image> BitmapMemory::counted(std::shared_ptr<ui::Image> image) {
  if (!image) return nullptr;
  auto share = take(*image);
  if (!share) return nullptr;
  struct Held {
    std::shared_ptr<ui::Image> image;
    Share share;
  };
  auto held = std::make_shared<Held>(Held{std::move(image), std::move(*share)});
  // This is the aliasing constructor. The pointer points at the image but owns `Held`, so the
  // share is released only when the last copy goes.
  return std::shared_ptr<ui::Image>(held, held->image.get());
}
