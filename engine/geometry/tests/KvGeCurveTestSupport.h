#ifndef KV_GE_CURVE_TEST_SUPPORT_H
#define KV_GE_CURVE_TEST_SUPPORT_H

// What the curve tests share: point comparisons and brute-force oracles that know nothing of the
// curves' own algorithms (dense evaluation only).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"

namespace kvgecurvetest {

inline void expectNear(const KvGePoint3d& actual, const KvGePoint3d& expected,
                       double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void expectNear(const KvGeVector3d& actual, const KvGeVector3d& expected,
                       double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void expectNear(const KvGePoint2d& actual, const KvGePoint2d& expected,
                       double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

inline void expectNear(const KvGeVector2d& actual, const KvGeVector2d& expected,
                       double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

// The result code a call raises, eOk when it raises none.
inline KvResult errorRaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The code a call raises, looking through a message's error to the code it carries as its
// previous error; eOk when it raises none.
inline KvResult codeBehindMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    const KvSmartPtr<KvErrorContext>& previous = e.context()->previous();
    return e.resultCode() == eExtendedError && previous ? previous->resultCode() : e.resultCode();
  }
  return eOk;
}

// The description of the error a call raises, empty when it raises none.
inline std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return KvAnsiString(e.description(), kvCodePageUtf8).c_str();
  }
  return "";
}

inline KvGeParamInterval rangeOf(const KvGeCurve2d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  return range;
}

inline KvGeParamInterval rangeOf(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  return range;
}

// Checks a nearest point against n + 1 points at even parameters: no sample may lie nearer than
// the answer, and the answer may beat the nearest sample only by what the spacing of the samples
// (maxSpeed * step) allows.
inline void expectNearest(const KvGeCurve3d& curve, const KvGePoint3d& point,
                          const KvGePoint3d& nearest, double lower, double upper, double maxSpeed,
                          int n = 20000) {
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= n; ++i)
    best = std::min(best, curve.evalPoint(lower + (upper - lower) * i / n).distanceTo(point));
  const double answer = nearest.distanceTo(point);
  EXPECT_LE(answer, best + 1e-12);
  EXPECT_GE(answer, best - maxSpeed * (upper - lower) / n);
}

// The box of the curve's points at n + 1 even parameters.
inline KvGeExtents3d sampledBox(const KvGeCurve3d& curve, double lower, double upper,
                                int n = 100000) {
  KvGeExtents3d box;
  for (int i = 0; i <= n; ++i)
    box.include(curve.evalPoint(lower + (upper - lower) * i / n));
  return box;
}

// Derivatives by central differences of the curve's points.
inline KvGeVector3d differenceQuotient(const KvGeCurve3d& curve, double t, double h = 1e-5) {
  return (curve.evalPoint(t + h) - curve.evalPoint(t - h)) * (0.5 / h);
}

}  // namespace kvgecurvetest

#endif  // KV_GE_CURVE_TEST_SUPPORT_H
