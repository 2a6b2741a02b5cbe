// libFuzzer target for the geometry of complex linetype strokes: arbitrary dash points (repeated,
// huge, infinite or not numbers), widths, sides, caps and deviations through the wide stroke
// outline, the sideways offset and the chord search must end, never crash, and keep the outline
// within its bound of points.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "KvError.h"
#include "KvGePolyline3d.h"
#include "KvGiDgCurveOps.h"
#include "KvGiDgLinetypeRecord.h"
#include "KvGiDgWideStroke.h"

namespace kvgidgstrokefuzz {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  double value() {
    const uint8_t kind = byte();
    const int16_t raw = int16_t(uint16_t(byte()) | uint16_t(byte()) << 8);
    switch (kind % 16) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return 0.0;
      case 3:
        return double(raw) * 1e300 / 32768.0;
      case 4:
        return double(raw) * 1e-12;
      default:
        return double(raw) / 64.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace kvgidgstrokefuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgidgstrokefuzz;
  Reader in(data, size);
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  const int32_t count = in.byte() % 24;
  double s = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    // Repeats are frequent: runs of equal points are the offsets' hard case.
    const KvGePoint3d p =
        (i > 0 && (in.byte() & 3) == 0) ? points.last() : KvGePoint3d(in.value(), in.value(), 0.0);
    points.append(p);
    params.append(s += std::fabs(in.value()));
  }
  KvGiDgLinetypeStroke stroke;
  stroke.flags = in.byte();
  stroke.widthSides = in.byte() % 5;
  const int32_t caps[] = {0, 1, 2, 3, 4, 5, 30, -7};
  stroke.capKind = caps[in.byte() % 8];
  KvGiDgLinetypeModifiers m;
  m.flags = uint32_t(in.byte()) | uint32_t(in.byte()) << 8;
  m.startWidth = in.value();
  m.endWidth = in.value();
  KvGiDgLinetypeModifierState state;
  state.assign(&m);
  state.curveLength = in.value();
  KvGiDgStrokeFrame frame;
  frame.linetypeScale = in.value();
  frame.deviation = in.value();
  frame.modifiers = &state;
  const double ws = in.value(), we = in.value(), chord = in.value(), offset = in.value();
  const bool closed = in.byte() & 1;
  try {
    KvArray<KvGePoint3d> shifted;
    kvgiDgOffsetPolylineVertices(points, shifted, frame.normal, offset);
    if (shifted.length() != points.length()) std::abort();
    if (points.length() >= 2) {
      const KvGePolyline3d curve(points);
      (void)kvgiDgParamAtChord(curve, params[0] - params[0], chord, 1e-6);
    }
    const int32_t before = points.length();
    kvgiDgBuildWideStroke(frame, points, params, stroke, ws, we, in.byte() & 1, closed);
    // Three points per dash point at most, and two bounded caps.
    if (points.length() > 3 * before + 2 * 256) {
      std::fprintf(stderr, "outline of %d points from %d\n", points.length(), before);
      std::abort();
    }
  } catch (const KvError& e) {
    // Directions that cannot be made unit (not numbers) are refused by the geometry library.
    if (e.resultCode() != eInvalidInput) {
      std::fprintf(stderr, "raised %d\n", int(e.resultCode()));
      std::abort();
    }
  }
  return 0;
}
