// Decode a 12-megapixel JPEG, downscale it to 1080 pixels wide and encode it as JPEG at 0.8:
// the export path of picked photos. The reduced-scale decode is the one to watch; the full
// decode is measured beside it for comparison.
#include <benchmark/benchmark.h>

#include "bench/graphics/BenchInput.h"
#include "platform/graphics/ImageSource.h"

namespace {

const std::vector<std::uint8_t>& input() {
  static const std::vector<std::uint8_t> data = graphics_bench::makePhotoJpeg(4000, 3000);
  return data;
}

void encode(const cg::ImageRef& image, benchmark::State& state) {
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(image, {0.8, 0, 1});
  auto out = dest->finalize();
  if (!out) state.SkipWithError("encoding failed");
  benchmark::DoNotOptimize(out);
}

void BM_Thumbnail1080ScaledDecode(benchmark::State& state) {
  for (auto _ : state) {
    auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(input()));
    auto thumb = source->createThumbnailAtIndex(0, {1080, false});
    if (!thumb || thumb->width() != 1080) state.SkipWithError("bad thumbnail");
    encode(thumb, state);
  }
}
BENCHMARK(BM_Thumbnail1080ScaledDecode)->Unit(benchmark::kMillisecond);

void BM_Thumbnail1080FullDecode(benchmark::State& state) {
  for (auto _ : state) {
    auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(input()));
    auto full = source->createImageAtIndex(0);
    auto thumb = full->scaledToSize(1080, 810);
    encode(thumb, state);
  }
}
BENCHMARK(BM_Thumbnail1080FullDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
