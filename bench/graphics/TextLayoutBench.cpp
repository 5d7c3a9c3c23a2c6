// Laying out a long page text in a 359-point column, as a window shows loaded data and a label
// measures itself: words of eight letters between spaces, and one run without a place to break
// (a long URL, a Base64 data URL, minified script). Both should take time in proportion to the
// length ("chars").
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

}  // namespace
