// libFuzzer target for the checks of raw NURBS arrays: the bytes become counts, a check word,
// knots, weights and control points (NaN, infinities, huge and tiny values among them), handed
// to the validators and then, checked or not, to the knot refinement, the degree elevation, the
// trim and the knot clean-up; a valid curve also gets one knot edited to a value from the bytes
// and is evaluated, which runs its deferred checks. Everything must end in a result or a
// KvError. A definition that passes every check must really be usable, and whatever a reshaping
// routine accepts must keep one knot per control point plus the order: both are asserted.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvGeDegreeElevation.h"
#include "KvGeKnotRefinement.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsTrimming.h"
#include "KvGeNurbsValidation.h"
#include "KvGePoint3d.h"

namespace kvgenurbsvalidationfuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  double value() {
    switch (const uint8_t kind = byte(); kind < 10 ? kind : 10) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return -std::numeric_limits<double>::infinity();
      case 3:
        return 1e300;
      case 4:
        return 1e21;
      case 5:
        return 1e-9;
      case 6:
        return 0.0;
      case 7:
        return -1e-300;
      case 8:
        return 1e19;
      case 9:
        return 1e100;
      default:
        return (int(byte()) - 128) / 16.0;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The promise of a definition that passed every check: counts that fit its degree, finite
// sorted knots, positive weights and finite points.
void requireUsable(const std::vector<KvGePoint3d>& points, const std::vector<double>& weights,
                   const std::vector<double>& knots, double tol) {
  const int64_t p = int64_t(knots.size()) - int64_t(points.size()) - 1;
  if (p < 1 || p > 100 || int64_t(knots.size()) < 2 * p + 2) std::abort();
  if (!weights.empty() && weights.size() != points.size()) std::abort();
  for (size_t i = 0; i < knots.size(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1] - 2 * tol)) std::abort();
  for (double w : weights)
    if (!(w > 1e-9) || !std::isfinite(w)) std::abort();
  for (const KvGePoint3d& q : points)
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int32_t pointCount = in.byte() % 20;
  // Often exactly the count a degree of 1 to 4 needs.
  const uint8_t countByte = in.byte();
  const int32_t knotCount =
      countByte < 128 ? pointCount + 2 + countByte % 4 : int32_t(countByte % 28);
  const bool rational = in.byte() & 1;
  const uint32_t checks = uint32_t(in.byte()) | (uint32_t(in.byte() & 7) << 16);
  const double tolerances[] = {1e-9, 0.0, 1e-3, 0.5};
  const double tol = tolerances[in.byte() % 4];
  std::vector<double> knots;
  double knot = 0.0;
  for (int32_t i = 0; i < knotCount; ++i) {
    const uint8_t step = in.byte();
    knot += step % 5 == 0 ? in.value() : double(step % 3);
    knots.push_back(knot);
  }
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;
  for (int32_t i = 0; i < pointCount; ++i) {
    points.emplace_back(in.value(), in.value(), in.value());
    if (rational) weights.push_back(in.byte() % 4 == 0 ? in.value() : 0.5 + in.byte() / 64.0);
  }
  if (rational && (in.byte() & 1) && !weights.empty()) weights.pop_back();
  const int32_t degree = int32_t(in.byte() % 8) - 1;
  try {
    kvgeValidateKnots(knots.data(), int32_t(knots.size()), degree, tol, checks);
  } catch (const KvError&) {
  }
  try {
    kvgeValidateWeights(weights.data(), int32_t(weights.size()), 1e-9, checks);
  } catch (const KvError&) {
  }
  try {
    kvgeValidateNurbsData(points.data(), int32_t(points.size()), weights.data(),
                          int32_t(weights.size()), knots.data(), int32_t(knots.size()), tol,
                          checks);
  } catch (const KvError&) {
  }
  const uint32_t all =
      kNurbsCheckSizesAndValues | kNurbsChecksAfterKnotEdit | kNurbsCheckWeightsPositive;
  bool usable = true;
  try {
    kvgeValidateNurbsData(points.data(), int32_t(points.size()), weights.data(),
                          int32_t(weights.size()), knots.data(), int32_t(knots.size()), tol, all);
  } catch (const KvError&) {
    usable = false;
  }
  if (usable) requireUsable(points, weights, knots, tol);

  // The same arrays, valid or not, reshaped.
  auto reshaped = [&](int32_t p, const KvArray<double>& k, const KvArray<KvGePoint3d>& q,
                      const KvArray<double>& w) {
    if (int64_t(k.length()) != int64_t(q.length()) + p + 1) std::abort();
    if (!w.isEmpty() && w.length() != q.length()) std::abort();
  };
  // Mostly the degree the counts imply, so that the arrays fit and the routines get to work.
  const int32_t implied = int32_t(knots.size()) - int32_t(points.size()) - 1;
  const int32_t p = implied >= 1 && implied <= 8 && (in.byte() & 3) != 0 ? implied
                    : degree < 1                                         ? 1
                                                                         : degree;
  auto run = [&](int32_t which) {
    KvArray<double> k;
    for (double x : knots)
      k.append(x);
    KvArray<KvGePoint3d> q;
    for (const KvGePoint3d& x : points)
      q.append(x);
    KvArray<double> w;
    for (double x : weights)
      w.append(x);
    try {
      switch (which) {
        case 0: {
          KvArray<double> values;
          KvArray<int32_t> multiplicities;
          for (int32_t i = 0; i < 3; ++i) {
            values.append(in.value());
            multiplicities.append(int32_t(in.byte() % 8) - 1);
          }
          if (kvgeRefineCurveKnots(p, k, q, w, values, multiplicities, tol)) reshaped(p, k, q, w);
          break;
        }
        case 1: {
          int32_t elevated = p;
          if (kvgeElevateCurveDegree(elevated, k, q, w, int32_t(in.byte() % 4)))
            reshaped(elevated, k, q, w);
          break;
        }
        case 2: {
          KvGeKnotSequence sequence(k, tol);
          const double t0 = in.value(), t1 = in.value();
          if (kvgeTrimCurveData(p, sequence, q, w, t0, t1)) reshaped(p, sequence.asArray(), q, w);
          break;
        }
        default: {
          KvGeKnotSequence sequence(k, tol);
          kvgeNormalizeCurveKnotEnds(p, sequence, q, w, true);
          reshaped(p, sequence.asArray(), q, w);
          break;
        }
      }
    } catch (const KvError&) {
    }
  };
  for (int32_t which = 0; which < 4; ++which)
    run(which);

  // A knot of a valid cubic edited to a value of the bytes: the next evaluation checks it.
  KvArray<double> cubicKnots;
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0})
    cubicKnots.append(k);
  KvArray<KvGePoint3d> cubicPoints;
  for (int32_t i = 0; i < 6; ++i)
    cubicPoints.append(KvGePoint3d(i, i % 2, 0.0));
  KvGeNurbCurve3d curve(3, KvGeKnotSequence(cubicKnots, 1e-9), cubicPoints, KvArray<double>(),
                        false);
  try {
    curve.setKnotAt(in.byte() % 10, in.value());
    curve.setKnotAt(in.byte() % 10, in.value());
    (void)curve.evalPoint(in.value());
    (void)curve.evalPoint(1.5);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvgenurbsvalidationfuzz
