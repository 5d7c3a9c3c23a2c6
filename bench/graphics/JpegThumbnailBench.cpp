// Decode a 12-megapixel JPEG, downscale it to 1080 pixels wide and encode it as JPEG at 0.8:
// the export path of picked photos. The reduced-scale decode is the one to watch; the full
// decode is measured beside it for comparison. Then the two halves of a bitmap's load and save
// of the same photo: full-size decoding (of our own file, whose restart marker after every MCU
// row lets it decode in bands on several threads, and of the same without markers, decoded in one
// pass) and encoding at 0.8 (in bands), in real time.
#include <benchmark/benchmark.h>

#include "bench/graphics/BenchInput.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/JpegBands.h"
#include "platform/graphics/JpegCodec.h"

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

const cg::ImageRef& photo() {
  static const cg::ImageRef image = ns::valueOr(cg::JpegCodec::decode(input(), 0), cg::ImageRef());
  return image;
}

void BM_FullDecode(benchmark::State& state) {
  static const std::vector<std::uint8_t> withoutMarkers = [] {
    return ns::valueOr(cg::jpeg_bands::encodeRows(*photo(), 0, photo()->height(), 90, false, {}),
                       std::vector<std::uint8_t>());
  }();
  const auto& data = state.range(0) ? input() : withoutMarkers;
  for (auto _ : state) {
    auto image = ns::valueOr(cg::JpegCodec::decode(data, 0), cg::ImageRef());
    if (!image) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_FullDecode)
    ->ArgName("restartMarkers")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Encode80(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint8_t> out;
    if (!cg::JpegCodec::encode(*photo(), 0.8, 1, out)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Encode80)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
