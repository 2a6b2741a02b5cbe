#include <gtest/gtest.h>

#include <memory>

#include "KvGeEdgeCurve.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeCurveTestSupport.h"

namespace kvgeedgecurvetest {

namespace {

using kvgecurvetest::expectNear;
using P = KvGePoint3d;
using V = KvGeVector3d;

TEST(KvGeEdgeCurve, SharedAndOwnedParts) {
  KvGeLineSeg3d line(P(0, 0, 0), P(5, 0, 0));
  KvGeEdgeCurveRecord record;
  record.curve3d = &line;
  record.domain3d[0] = 0.0;
  record.domain3d[1] = 1.0;
  {
    const KvGeEdgeCurve shared(record, 0, false);
    EXPECT_EQ(shared.record().curve3d, &line);
  }
  // Deleting the sharing edge left the line intact.
  expectNear(line.evalPoint(1.0), P(5, 0, 0));
  auto owning = std::make_unique<KvGeEdgeCurve>(record, KvGeEdgeCurveRecord::kCurve3d, false);
  EXPECT_NE(owning->record().curve3d, &line);
  expectNear(owning->evalPoint(0.5), P(2.5, 0, 0));
  const KvGeEdgeCurve copy(*owning);
  EXPECT_NE(copy.record().curve3d, owning->record().curve3d);
  owning.reset();
  expectNear(copy.evalPoint(1.0), P(5, 0, 0));
  // setRecord releases the owned parts first (the sanitizer sees a leak otherwise), and adopt
  // takes the given objects themselves.
  KvGeEdgeCurve adopting(record, KvGeEdgeCurveRecord::kCurve3d, false);
  KvGeEdgeCurveRecord other;
  auto* adopted = new KvGeLineSeg3d(P(0, 0, 0), P(0, 2, 0));
  other.curve3d = adopted;
  other.domain3d[0] = 0.0;
  other.domain3d[1] = 1.0;
  adopting.setRecord(other, KvGeEdgeCurveRecord::kCurve3d, true);
  EXPECT_EQ(adopting.record().curve3d, adopted);
  EXPECT_EQ(adopting.mode(), 1);
}

TEST(KvGeEdgeCurve, ModesAndIntervals) {
  // Side 0: the segment (0, 0)-(1, 2) in the parameter space of the plane z = 1; the 3D curve a
  // different line, so the two paths differ.
  const KvGePlane plane(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg2d uv(KvGePoint2d(0, 0), KvGePoint2d(1, 2));
  const KvGeLineSeg3d line(P(0, 0, 0), P(4, 0, 0));
  KvGeEdgeCurveRecord record;
  record.curve3d = const_cast<KvGeLineSeg3d*>(&line);
  record.surface0 = const_cast<KvGePlane*>(&plane);
  record.uvCurve0 = const_cast<KvGeLineSeg2d*>(&uv);
  record.domain3d[0] = 0.0;
  record.domain3d[1] = 1.0;
  record.ectype = 2;
  KvGeEdgeCurve edge(record, 0, false);
  edge.setMode(0);
  expectNear(edge.evalPoint(0.5), line.evalPoint(0.5));
  const KvGeExtents3d a = edge.calcExtents(), b = line.calcExtents();
  expectNear(a.minPoint, b.minPoint);
  expectNear(a.maxPoint, b.maxPoint);
  edge.setMode(2);
  expectNear(edge.evalPoint(0.5), P(0.5, 1, 1), 1e-12);
  // The 3D curve's parameter, whatever the mode.
  EXPECT_NEAR(edge.parameterOf(P(2, 0, 0)), 0.5, 1e-12);

  struct Case {
    double lower, upper;
    bool below, above;
  };
  for (const Case& c : {Case{0, 5, true, true}, Case{-1e100, 5, false, true},
                        Case{0, 1e100, true, false}}) {
    KvGeEdgeCurveRecord r;
    r.curve3d = const_cast<KvGeLineSeg3d*>(&line);
    r.domain3d[0] = c.lower;
    r.domain3d[1] = c.upper;
    const KvGeEdgeCurve e(r, 0, false);
    KvGeParamInterval interval;
    e.getInterval(interval);
    EXPECT_EQ(interval.boundedBelow, c.below);
    EXPECT_EQ(interval.boundedAbove, c.above);
    if (c.above) EXPECT_EQ(interval.upperBound, c.upper);
  }
  EXPECT_EQ(edge.kind(), KvGeEdgeCurve::kKind);
}

}  // namespace

}  // namespace kvgeedgecurvetest
