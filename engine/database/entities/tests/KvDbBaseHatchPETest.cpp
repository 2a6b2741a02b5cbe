// The base hatch extension that the entities module attaches to hatches: what it answers of a
// hatch's loops and fill is what the hatch itself holds, edges becoming curves that run through
// the same points in the same direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvDbBaseHatchPE.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbLine.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeParamInterval.h"

namespace kvdbbasehatchpetest {

namespace {

constexpr double kPi = std::numbers::pi;

KvResult codeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The hatch's own point of an edge at a fraction of its run (0 start, 1 end).
KvGePoint2d edgePointAt(const KvDbHatchEdge& e, double fraction) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      return e.start + (e.end - e.start) * fraction;
    case KvDbHatchEdge::kCircArc:
    case KvDbHatchEdge::kEllipArc: {
      double end = e.endAngle;
      while (end < e.startAngle)
        end += 2 * kPi;
      return kvdbHatchArcPoint(e, e.startAngle + (end - e.startAngle) * fraction);
    }
    case KvDbHatchEdge::kSpline: {
      const std::optional<KvGeNurbCurve2d> spline = kvdbHatchSplineCurve(e);
      KvGeParamInterval range;
      spline->getInterval(range);
      return spline->evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * fraction);
    }
  }
  return KvGePoint2d();
}

KvGePoint2d curvePointAt(const KvGeCurve2d& curve, double fraction) {
  KvGeParamInterval range;
  curve.getInterval(range);
  return curve.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * fraction);
}

KvDbHatchEdge quadraticSpline() {
  KvDbHatchEdge e;
  e.kind = KvDbHatchEdge::kSpline;
  e.degree = 2;
  e.knots = KvArray<double>{0, 0, 0, 1, 1, 1};
  e.controlPoints = KvArray<KvGePoint2d>{KvGePoint2d(6, 0), KvGePoint2d(8, 3), KvGePoint2d(6, 6)};
  return e;
}

using BaseHatchExtension = KvDbEntitiesTest;

}  // namespace

TEST_F(BaseHatchExtension, AnswersTheHatchsLoopsAndFill) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  hatch->putHatchStyle(KvDbHatch::kStyleOuter);
  const KvArray<KvGePoint2d> vertices{KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 4)};
  const KvArray<double> bulges{0.0, 0.5, 0.0};
  hatch->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, vertices, bulges);
  const std::vector<KvDbHatchEdge> edges = {
      KvDbHatchEdge::line(KvGePoint2d(0, 0), KvGePoint2d(5, 0)),
      KvDbHatchEdge::arc(KvGePoint2d(5, 1), 1.0, -kPi / 2, kPi / 2, true),
      KvDbHatchEdge::arc(KvGePoint2d(5, 3), 1.0, kPi / 2, 3 * kPi / 2, false),
      KvDbHatchEdge::ellipse(KvGePoint2d(2, 4), KvGeVector2d(3, 1), 0.5, 0.3, 2.5, true),
      KvDbHatchEdge::ellipse(KvGePoint2d(2, 4), KvGeVector2d(-1, 2), 0.4, 1.0, 4.0, false),
      quadraticSpline(),
  };
  hatch->appendEdgeLoop(0, edges);
  const KvDbObjectId id = add(hatch.get());

  const KvSmartPtr<KvDbObject> object = id.openOrThrow();
  const KvSmartPtr<KvDbBaseHatchPE> pe = KvDbBaseHatchPE::query(object.get());
  ASSERT_TRUE(pe);
  EXPECT_TRUE(pe->isHatch(object.get()));
  EXPECT_EQ(pe->loopCount(object.get()), 2);
  EXPECT_EQ(pe->loopTypeAt(object.get(), 0), hatch->loopTypeAt(0));
  EXPECT_EQ(pe->loopTypeAt(object.get(), 1), hatch->loopTypeAt(1));
  EXPECT_EQ(pe->hatchStyle(object.get()), int32_t(KvDbHatch::kStyleOuter));
  EXPECT_EQ(pe->isSolidFill(object.get()), hatch->isSolidFill());
  EXPECT_EQ(pe->isGradient(object.get()), hatch->isGradient());

  KvArray<KvGePoint2d> gotVertices;
  KvArray<double> gotBulges;
  pe->polylineLoopAt(object.get(), 0, gotVertices, gotBulges);
  EXPECT_EQ(gotVertices, hatch->loopAt(0).vertices);
  EXPECT_EQ(gotBulges, hatch->loopAt(0).bulges);

  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  pe->edgeLoopAt(object.get(), 1, curves);
  const std::vector<KvDbHatchEdge>& stored = hatch->loopAt(1).edges;
  ASSERT_EQ(curves.size(), stored.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(curves[i]);
    for (const double fraction : {0.0, 0.25, 0.5, 1.0}) {
      const KvGePoint2d expected = edgePointAt(stored[i], fraction);
      const KvGePoint2d got = curvePointAt(*curves[i], fraction);
      EXPECT_NEAR(got.x, expected.x, 1e-9) << fraction;
      EXPECT_NEAR(got.y, expected.y, 1e-9) << fraction;
    }
  }

  // Each loop kind answers only its own form; indexes outside the loops are refused.
  EXPECT_EQ(codeOf([&] { pe->edgeLoopAt(object.get(), 0, curves); }), eNotApplicable);
  EXPECT_EQ(codeOf([&] { pe->polylineLoopAt(object.get(), 1, gotVertices, gotBulges); }),
            eNotApplicable);
  EXPECT_EQ(codeOf([&] { pe->loopTypeAt(object.get(), 2); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { pe->edgeLoopAt(object.get(), -1, curves); }), eInvalidIndex);
  EXPECT_EQ(curves.size(), stored.size()) << "a refused call leaves the curves given";
}

TEST_F(BaseHatchExtension, ANullObjectAnswersNothingAndAnotherObjectIsRefused) {
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  const KvSmartPtr<KvDbBaseHatchPE> pe = KvDbBaseHatchPE::query(hatch.get());
  ASSERT_TRUE(pe);
  EXPECT_FALSE(pe->isHatch(nullptr));
  EXPECT_EQ(pe->loopCount(nullptr), 0);
  EXPECT_EQ(pe->loopTypeAt(nullptr, 3), 0);
  EXPECT_EQ(pe->hatchStyle(nullptr), 0);
  EXPECT_FALSE(pe->isGradient(nullptr));
  EXPECT_FALSE(pe->isSolidFill(nullptr));
  KvArray<KvGePoint2d> vertices{KvGePoint2d(1, 1)};
  KvArray<double> bulges;
  pe->polylineLoopAt(nullptr, 0, vertices, bulges);
  EXPECT_EQ(vertices.length(), 1) << "nothing is written for a null object";

  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  EXPECT_FALSE(KvDbBaseHatchPE::query(line.get())) << "attached to hatches only";
  EXPECT_EQ(codeOf([&] { pe->isHatch(line.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(codeOf([&] { pe->loopCount(line.get()); }), eNotThatKindOfClass);
}

}  // namespace kvdbbasehatchpetest
