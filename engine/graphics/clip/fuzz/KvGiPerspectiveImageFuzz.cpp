// libFuzzer target for images under a perspective: arbitrary image sizes and depths, transform
// entries (NaN, huge, points behind the eye), placements and clip boundaries. Whatever comes
// back must be readable whole: a new image's rows are computed and copied, nothing is read
// outside the source, and nothing larger than the pixel budget is ever made.
#include <cstdint>
#include <vector>

#include "KvClipFuzzReader.h"
#include "KvGiPerspectiveRasterImage.h"
#include "KvGiRasterImage.h"

namespace kvgiperspectiveimagefuzz {

// Filling a new image resamples each of its pixels by the same code whatever its size, and under
// the fuzzer's instrumentation a pixel costs some 200 ns: rows are read of results up to a
// million pixels (about a quarter of a second), while larger ones, up to the engine's budget of 16
// million, are checked for their size alone.
constexpr uint64_t kFilledPixels = uint64_t(1) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvClipFuzzReader in(data, size, {1e300, -1e17, 1e-9});
  KvGiPixelBlockBGRA32 block;
  block.width = 1 + in.byte() % 24;
  block.height = 1 + in.byte() % 24;
  std::vector<uint32_t> pixels(size_t(block.width) * block.height);
  for (uint32_t& p : pixels) p = uint32_t(in.byte()) * 0x01010101u;
  block.pixels = pixels.data();
  const KvSmartPtr<KvGiRasterImage> source = KvGiRasterImageBGRA32Holder::create(block, 0);
  KvGeMatrix3d m;
  for (int k = 0; k < 6; ++k) {
    const uint8_t at = in.byte();
    m.entry[at % 4][(at >> 2) % 4] = in.coordinate() / 16.0;
  }
  KvGePoint3d origin(in.coordinate(), in.coordinate(), in.coordinate());
  KvGeVector3d u(in.coordinate(), in.coordinate(), in.coordinate());
  KvGeVector3d v(in.coordinate(), in.coordinate(), in.coordinate());
  std::vector<KvGePoint2d> boundary(in.byte() % 6);
  for (KvGePoint2d& b : boundary) b = KvGePoint2d(in.coordinate(), in.coordinate());
  const bool force = in.byte() & 1;
  KvSmartPtr<KvGiRasterImage> result;
  makePerspectiveImage(result, *source, origin, u, v, boundary, m, force);
  if (result) {
    const uint64_t count = uint64_t(result->widthPixels()) * result->heightPixels();
    if (count > kvgiPerspectiveImagePixelBudget) __builtin_trap();
    if (count > kFilledPixels) return 0;
    std::vector<uint8_t> rows(size_t(result->rowByteSize()) * result->heightPixels());
    if (!rows.empty()) result->copyRows(rows.data(), 0, result->heightPixels());
    const KvRxObjectPtr copy = result->duplicate();
    (void)copy;
  }
  return 0;
}

}  // namespace kvgiperspectiveimagefuzz
