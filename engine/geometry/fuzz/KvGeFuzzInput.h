// What the geometry library's fuzz targets share: a reader that turns the bytes into counts and
// numbers (now and then one that breaks arithmetic), a wrapper that takes a KvError for an answer,
// and the knots, control points and weights of NURBS definitions read from the bytes.
#ifndef KV_GE_FUZZ_INPUT_H
#define KV_GE_FUZZ_INPUT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeFuzzInput {
 public:
  KvGeFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Past the end every byte reads as 0, so that a short input still makes a whole definition.
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool empty() const { return at_ >= size_; }

  // One value in 32 is a hostile one, so that whole definitions still come through often; the
  // others lie within 16 of zero, on a grid fine enough to make near-repeats and coarse enough to
  // make exact ones.
  double value() {
    if (const uint8_t kind = byte(); kind < 8) return kHostile[byte() % kHostileCount];
    const int whole = int(byte()) - 128;
    return whole / 8.0 + byte() / 4096.0;
  }
  // The coordinates are read in order: the order of a call's arguments is left to the compiler.
  KvGePoint3d point() {
    const double x = value(), y = value();
    return KvGePoint3d(x, y, value());
  }
  KvGeVector3d vector() {
    const double x = value(), y = value();
    return KvGeVector3d(x, y, value());
  }

  // The values that break arithmetic or tolerances: not numbers, infinities, magnitudes whose
  // squares or products overflow, magnitudes at or below the tolerances (of either sign), zero and
  // a negative where a weight or a length belongs.
  static constexpr double kHostile[] = {
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      1e300,
      -1e300,
      -1e250,
      1e100,
      1e21,
      1e19,
      1e-9,
      1e-12,
      1e-300,
      -1e-300,
      0.0,
      -1.0,
  };
  static constexpr size_t kHostileCount = sizeof(kHostile) / sizeof(kHostile[0]);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Runs one operation; a KvError is an answer like any other.
template <class Call>
void kvgeFuzzAttempt(Call&& call) {
  try {
    call();
  } catch (const KvError&) {
  }
}

// A knot count near the consistent one for the degree and the control point count: the full form,
// the short form of one knot a point, the periodic form of one more, or the full form up to two
// off.
inline int32_t kvgeFuzzKnotCount(KvGeFuzzInput& in, int32_t degree, int32_t count) {
  const uint8_t shape = in.byte();
  const int32_t full = count + degree + 1;
  switch (shape % 4) {
    case 1:
      return count;
    case 2:
      return count + 1;
    case 3: {
      const int32_t near = full + int32_t(shape / 4 % 5) - 2;
      return near < 0 ? 0 : near;
    }
    default:
      return full;
  }
}

// Up to 64 knots, mostly non-decreasing with whole steps and many repeats (so that clamped ends
// come about); one step in eight adds a value of the bytes, which goes back, nearly repeats a knot
// or breaks every knot after it.
inline KvArray<double> kvgeFuzzKnots(KvGeFuzzInput& in, int32_t length) {
  KvArray<double> values;
  double knot = 0.0;
  for (int32_t i = 0; i < length && i < 64; ++i) {
    const uint8_t step = in.byte();
    knot += step % 8 == 0 ? in.value() : double(step % 3);
    values.append(knot);
  }
  return values;
}

// Mostly a positive weight; one in eight is a value of the bytes (zero, negative or hostile).
inline double kvgeFuzzWeight(KvGeFuzzInput& in) {
  return in.byte() % 8 == 0 ? in.value() : 0.25 + in.byte() / 64.0;
}

// Appends count control points, each with a weight when the definition is rational.
inline void kvgeFuzzControlPoints(KvGeFuzzInput& in, int32_t count, bool rational,
                                  KvArray<KvGePoint3d>& points, KvArray<double>& weights) {
  for (int32_t i = 0; i < count; ++i) {
    points.append(in.point());
    if (rational) weights.append(kvgeFuzzWeight(in));
  }
}

// Mostly the curve's own interval (also what the bytes past the end choose), else any range.
template <class Curve>
KvGeRange kvgeFuzzRangeOf(KvGeFuzzInput& in, const Curve& curve) {
  if ((in.byte() & 3) != 3) {
    KvGeParamInterval own;
    curve.getInterval(own);
    return KvGeRange{own.boundedBelow ? own.lowerBound : -1e100,
                     own.boundedAbove ? own.upperBound : 1e100};
  }
  const double lower = in.value();
  return KvGeRange{lower, lower + std::fabs(in.value())};
}

#endif  // KV_GE_FUZZ_INPUT_H
