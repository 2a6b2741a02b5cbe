#include <gtest/gtest.h>

#include "KvGeLine3d.h"
#include "KvGePointOnCurve3d.h"

namespace kvgepointoncurvetest {

namespace {

using P = KvGePoint3d;

TEST(KvGePointOnCurve3d, EqualityNeedsEqualCurvesAndNearParameters) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(2, 0, 0));
  const KvGeLineSeg3d twin(P(0, 0, 0), P(2, 0, 0));
  const KvGeLineSeg3d other(P(0, 0, 0), P(2, 1, 0));
  const KvGeTolerance tol{1e-10, 1e-3};
  struct Case {
    const char* what;
    const KvGeCurve3d* curveA;
    double paramA;
    const KvGeCurve3d* curveB;
    double paramB;
    bool equal;
  };
  const Case cases[] = {
      {"same curve, same parameter", &segment, 0.5, &segment, 0.5, true},
      {"parameters one tolerance apart", &segment, 0.5, &segment, 0.5 + 0.9e-3, true},
      {"parameters further apart", &segment, 0.5, &segment, 0.5 + 1.1e-3, false},
      {"an equal curve object of its own", &segment, 0.5, &twin, 0.5, true},
      {"a curve of other shape", &segment, 0.5, &other, 0.5, false},
      {"one detached", &segment, 0.0, nullptr, 0.0, false},
      {"both detached", nullptr, 0.0, nullptr, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve3d a, b;
    if (c.curveA) a.attachCurve(*c.curveA);
    if (c.curveB) b.attachCurve(*c.curveB);
    a.setCurveParameter(c.paramA);
    b.setCurveParameter(c.paramB);
    EXPECT_EQ(a.isEqualTo(b, tol), c.equal);
    EXPECT_EQ(b.isEqualTo(a, tol), c.equal);
  }
  // A detached point is not even equal to itself, and comparing it reads no curve.
  const KvGePointOnCurve3d detached;
  EXPECT_FALSE(detached.isEqualTo(detached));
}

}  // namespace

}  // namespace kvgepointoncurvetest
