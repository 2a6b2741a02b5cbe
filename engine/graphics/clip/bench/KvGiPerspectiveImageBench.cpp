// Resampling a 1,600 x 1,200 image under a perspective: on the calling thread, and in row bands
// on a pool of four threads (the image came through a perspective preprocessor).
#include <benchmark/benchmark.h>

#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiPerspectiveRasterImage.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvThreadPool.h"

namespace {

bool startRuntime() {
  static KvFakeSystemServices services;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kKvGiModuleName, &kvgiModuleEntry},
      {kvrxThreadPoolModuleName, &kvrxThreadPoolModuleEntry},
      {nullptr, nullptr}};
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetThreadPoolSize(4);
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) return false;
    kvgiAcquireModule();
    return true;
  }();
  return started;
}

void perspectiveImage(benchmark::State& state) {
  if (!startRuntime()) {
    state.SkipWithError("no runtime");
    return;
  }
  const bool pooled = state.range(0) != 0;
  const uint32_t w = 1600, h = 1200;
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) pixels[size_t(y) * w + x] = 0xFF000000u | (x * 7 + y * 3);
  KvGiPixelBlockBGRA32 block{pixels.data(), w, h};
  const KvSmartPtr<KvGiRasterImage> image = KvGiRasterImageBGRA32Holder::create(block, 0);
  const KvSmartPtr<KvGiPerspectivePreprocessorImage> wrapped =
      KvRxObjectImpl<KvGiPerspectivePreprocessorImage>::createObject();
  wrapped->assignWrapped(image.get());
  const KvSmartPtr<KvGiPerspectivePreprocessorContext> context =
      KvRxObjectImpl<KvGiPerspectivePreprocessorContext>::createObject();
  wrapped->assignContext(context.get());
  KvGeMatrix3d m;
  m.entry[3][0] = 0.0004;
  m.entry[3][1] = -0.0002;
  uint64_t made = 0;
  for (auto _ : state) {
    KvGePoint3d origin(0, 0, 0);
    KvGeVector3d u(1, 0, 0), v(0, 1, 0);
    std::vector<KvGePoint2d> boundary;
    KvSmartPtr<KvGiRasterImage> result;
    makePerspectiveImage(result, pooled ? static_cast<const KvGiRasterImage&>(*wrapped) : *image,
                         origin, u, v, boundary, m, false);
    benchmark::DoNotOptimize(result->rowData());
    made = uint64_t(result->widthPixels()) * result->heightPixels();
  }
  state.counters["pixels"] = double(made);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(made));
}
BENCHMARK(perspectiveImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
