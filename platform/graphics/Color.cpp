/*
 * Colours kept as a space, four components and an optional pattern image. Dynamic colours store
 * their resolved light and dark sides in a process-wide table that only grows, and carry a 1-based
 * handle into it. Writers intern pairs under a mutex, and readers look pairs up without a lock by
 * loading published chunk pointers. The current appearance is per thread and is set for a stretch
 * of code with AppearanceScope. Hex strings are parsed into RGB colours and formatted back.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/Mutex.h"

namespace ui {
namespace {

// Any character outside 0-9, a-f and A-F gives -1, which the parser rejects.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value is clamped to [0, 1] before rounding, so 0.5 gives 128 and out-of-range values give 0
// or 255.
int toByte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The light and dark colours of every dynamic colour made, never moved once written, so readers
// on any thread take them without a lock: entries sit in fixed chunks published atomically.
struct DynamicPair {
  Color light;
  Color dark;
};

// 256 chunks of 256 pairs allow 65536 distinct pairs; a chunk is only allocated when its first
// entry is written.
constexpr std::size_t kChunkSize = 256;
constexpr std::size_t kChunkCount = 256;

class DynamicTable {
 public:
  // The pair's handle, or 0 when the table is full.
  std::uint32_t intern(const Color& light, const Color& dark) {
    // Pattern colours differ by their image alone; the table keeps those images alive.
    Key key{{static_cast<double>(light.space()), light.red(), light.green(), light.blue(),
             light.alpha(), static_cast<double>(dark.space()), dark.red(), dark.green(),
             dark.blue(), dark.alpha()},
            light.patternImage().get(),
            dark.patternImage().get()};
    base::MutexLock lock(mutex_);
    // An equal pair, with the same components and the same pattern image pointers, gets its
    // existing handle back, so repeated calls do not grow the table.
    if (auto it = handles_.find(key); it != handles_.end()) return it->second;
    std::size_t index = handles_.size();
    if (index >= kChunkSize * kChunkCount) return 0;
    // A relaxed load is enough here, since only writers holding the mutex ever store these
    // pointers.
    DynamicPair* chunk = chunks_[index / kChunkSize].load(std::memory_order_relaxed);
    if (!chunk) {
      owned_.push_back(std::make_unique<DynamicPair[]>(kChunkSize));
      chunk = owned_.back().get();
    }
    // The entry is written before the release store, so a reader whose acquire load sees the chunk
    // also sees the pair.
    chunk[index % kChunkSize] = {light, dark};
    chunks_[index / kChunkSize].store(chunk, std::memory_order_release);
    // Handles are index + 1, so 0 stays free to mean "not dynamic" or "table full".
    auto handle = static_cast<std::uint32_t>(index + 1);
    handles_.emplace(key, handle);
    return handle;
  }

  // Only meant for a non-zero handle returned by intern; an entry once written is never changed,
  // so the returned reference stays valid.
  const DynamicPair& pair(std::uint32_t handle) const {
    std::size_t index = handle - 1;
    return chunks_[index / kChunkSize].load(std::memory_order_acquire)[index % kChunkSize];
  }

 private:
  base::Mutex mutex_;
  using Key = std::tuple<std::array<double, 10>, const Image*, const Image*>;
  std::map<Key, std::uint32_t> handles_;
  // Owns the chunks, which are never freed or moved, so pointers published in chunks_ stay valid.
  std::vector<std::unique_ptr<DynamicPair[]>> owned_;
  std::array<std::atomic<DynamicPair*>, kChunkCount> chunks_{};
};

DynamicTable& dynamicTable() {
  static auto* table = new DynamicTable;  // outlives every colour, even static ones
  return *table;
}

// Each thread starts in Light until an AppearanceScope changes it.
thread_local Color::Appearance t_appearance = Color::Appearance::Light;

}  // namespace

// Both inputs are resolved before interning, so a dynamic input contributes its plain light or
// dark colour. The result carries the light colour's own components, so code that ignores dynamic_
// sees the light colour.
Color Color::dynamicColor(const Color& light, const Color& dark) {
  Color l = light.resolvedColor(Appearance::Light);
  Color d = dark.resolvedColor(Appearance::Dark);
  std::uint32_t handle = dynamicTable().intern(l, d);
  // A full table (only reached by an unbounded stream of distinct pairs) keeps the light one.
  if (handle == 0) return l;
  Color c = l;
  c.dynamic_ = handle;
  return c;
}

const Color& Color::variant(Appearance appearance) const {
  const DynamicPair& pair = dynamicTable().pair(dynamic_);
  return appearance == Appearance::Dark ? pair.dark : pair.light;
}

Color::Appearance Color::currentAppearance() { return t_appearance; }

// The previous value is saved and put back in the destructor, so nested scopes unwind in order:
// Light, then Dark inside, then Light again.
Color::AppearanceScope::AppearanceScope(Appearance appearance) : previous_(t_appearance) {
  t_appearance = appearance;
}

Color::AppearanceScope::~AppearanceScope() { t_appearance = previous_; }

Color Color::colorWithRed(double red, double green, double blue, double alpha) {
  Color c;
  c.space_ = Space::RGB;
  c.c_[0] = red;
  c.c_[1] = green;
  c.c_[2] = blue;
  c.c_[3] = alpha;
  return c;
}

// The base colour is opaque white-space black, and the image is what a pattern colour adds.
Color Color::colorWithPatternImage(std::shared_ptr<const Image> image) {
  Color c = colorWithWhite(0, 1);
  c.pattern_ = std::move(image);
  return c;
}

// Only white and alpha are set; space_ and the other components keep their defaults.
Color Color::colorWithWhite(double white, double alpha) {
  Color c;
  c.c_[0] = white;
  c.c_[3] = alpha;
  return c;
}

// 3 or 4 digits are one per channel times 17, so "#F80" gives 255, 136, 0 with alpha 1; 6 or 8
// digits are pairs. Any other length, or any non-hex character, gives nullopt.
std::optional<Color> Color::colorWithHexString(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  int digits[8];
  if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) {
    return std::nullopt;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    digits[i] = hexDigit(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  double v[4] = {0, 0, 0, 1};
  bool shortForm = text.size() <= 4;
  size_t count = shortForm ? text.size() : text.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    int byte = shortForm ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1];
    v[i] = byte / 255.0;
  }
  return colorWithRed(v[0], v[1], v[2], v[3]);
}

// A dynamic colour rebuilds both sides with the new alpha and interns them as a new pair.
Color Color::colorWithAlphaComponent(double alpha) const {
  if (dynamic_) {
    return dynamicColor(variant(Appearance::Light).colorWithAlphaComponent(alpha),
                        variant(Appearance::Dark).colorWithAlphaComponent(alpha));
  }
  Color c = *this;
  c.c_[3] = alpha;
  return c;
}

// Alpha is written only when it does not round to 255; alpha 0.5 rounds to 128 and adds "80". The
// 16-byte buffer fits the nine characters and the terminator.
std::string Color::hexString() const {
  char buf[16];
  if (toByte(alpha()) == 255) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", toByte(red()), toByte(green()), toByte(blue()));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", toByte(red()), toByte(green()),
                  toByte(blue()), toByte(alpha()));
  }
  return buf;
}

}  // namespace ui
