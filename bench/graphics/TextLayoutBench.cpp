// Laying out a long page text in a 359-point column, as a window shows loaded data and a label
// measures itself: words of eight letters between spaces, and one run without a place to break
// (a long URL, a Base64 data URL, minified script). Both should take time in proportion to the
// length ("chars") up to the 64 KiB one layout shapes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

namespace {

ns::AttributedString pageText(std::size_t length, bool spaces) {
  // Letters and digits as Base64 or a URL's path has them; 200,000 of them stay within the
  // width pango can lay out on one line, so the run without spaces is really shaped.
  const std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = spaces && i % 9 == 8 ? ' ' : alphabet[(i * 7) % alphabet.size()];
  }
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(16);
  return ns::AttributedString(std::move(text), attributes);
}

void BM_TextLayout(benchmark::State& state) {
  const ns::AttributedString text =
      pageText(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    ui::TextLayout layout(text, {359, 0});
    benchmark::DoNotOptimize(layout.usedRect());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLayout)
    ->ArgNames({"chars", "spaces"})
    ->ArgsProduct({{10'000, 100'000, 200'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// Texts a page may choose to be slow: one letter under a cluster of acute accents, lines of one
// letter, letters alternating in direction. Each should take time in proportion to its length up
// to the 64 KiB one layout shapes, and no longer beyond.
std::string hostileText(std::size_t bytes, int kind) {
  const std::string_view unit = kind == 0   ? "\xCC\x81"    // U+0301
                                : kind == 1 ? "x\n"         // a paragraph each
                                            : "a\xD7\x90";  // a, alef
  std::string text = kind == 0 ? "a" : "";
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void BM_TextLayoutHostile(benchmark::State& state) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(16);
  const ns::AttributedString text(
      hostileText(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1))),
      attributes);
  for (auto _ : state) {
    ui::TextLayout layout(text, {359, 0});
    benchmark::DoNotOptimize(layout.usedRect());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLayoutHostile)
    ->ArgNames({"bytes", "kind"})
    ->ArgsProduct({{8'000, 32'000, 64'000, 200'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
