// libFuzzer target for hatch patterns and boundaries as drawings deliver them: any families
// (angles, offsets, dash lists, spacing down to nothing) over any loops of segments (crossing,
// touching, degenerate, not finite), under any style and loop flags. The dashes must come back as
// an answer without reading past anything and within the work the density limit allows, and the
// fill must give a shell whose every index lies within its vertices, or an error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "KvError.h"
#include "KvGeHatchStrokes.h"
#include "KvGeRegionCutter.h"

namespace kvgehatchdashesfuzz {

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Small numbers make touching corners and collinear edges; raw doubles anything at all.
  double number() {
    const uint8_t tag = byte();
    if (tag & 0x80) {
      double v = 0.0;
      for (size_t k = 0; k < 8; ++k) reinterpret_cast<uint8_t*>(&v)[k] = byte();
      return v;
    }
    return double(int32_t(tag % 16) - 4) / double(1 + (tag >> 4) % 4);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Counting : public KvGeHatchDashTaker {
 public:
  bool addDash(const KvGePoint2d&, const KvGePoint2d&) override { return ++count < 200000; }
  int64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const int32_t style = int32_t(in.byte() % 4);
  KvArray<KvHatchPatternLine> lines;
  for (int32_t f = 0, families = 1 + in.byte() % 3; f < families; ++f) {
    KvHatchPatternLine l;
    l.angle = in.number();
    l.basePoint = KvGePoint2d(in.number(), in.number());
    l.offset = KvGeVector2d(in.number(), in.number());
    for (int32_t d = 0, n = in.byte() % 5; d < n; ++d) l.dashes.pushBack(in.number());
    lines.pushBack(l);
  }
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> segmentLoop, loopTypes;
  for (int32_t loop = 0, loops = 1 + in.byte() % 3; loop < loops && in.more(); ++loop) {
    loopTypes.pushBack(int32_t(in.byte()) | (in.byte() & 1 ? 256 : 0));
    const int32_t n = 1 + in.byte() % 12;
    KvGePoint2d first(in.number(), in.number()), previous = first;
    for (int32_t k = 1; k <= n; ++k) {
      const KvGePoint2d next = k == n ? first : KvGePoint2d(in.number(), in.number());
      segments.pushBack(KvGeLineSeg2d(previous, next));
      segmentLoop.pushBack(loop);
      previous = next;
    }
  }
  Counting taker;
  // The limit keeps one input's work small; the generator's own ceiling is not for a fuzzer's
  // time budget.
  const KvResult r = kvgeGenerateHatchDashes(lines, segments, segmentLoop, loopTypes,
                                             kvgeDefaultTolerance, style, 20000, &taker, true,
                                             size > 0 && (data[0] & 0x10) != 0);
  if (r == eOk && taker.count > 200000) std::abort();

  KvGeHatchFillShell shell;
  KvGeEqualStepHatchStrokes unused(0.0, 1.0);
  try {
    kvgeCutRegionByLinesX(segments, segmentLoop, loopTypes, unused, style, true, nullptr,
                          kvgeDefaultTolerance, nullptr, &shell, false);
  } catch (const KvError&) {
    return 0;
  }
  if (shell.faces.length() % 4 != 0 || shell.edgeVisible.length() * 4 != shell.faces.length() * 3)
    std::abort();
  for (int32_t i = 0; i < shell.faces.length(); i += 4) {
    if (shell.faces[i] != 3) std::abort();
    for (int32_t k = 1; k <= 3; ++k)
      if (shell.faces[i + k] < 0 || shell.faces[i + k] >= shell.vertices.length()) std::abort();
  }
  return 0;
}

}  // namespace kvgehatchdashesfuzz
