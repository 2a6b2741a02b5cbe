#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbEllipse.h"
#include "KvDbEntityToGeCurve.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"

namespace kvdbentitytogecurvetest {

namespace {

class EntityToGeCurve : public KvDbDimStyleTest {
 protected:
  template <class T>
  KvSmartPtr<T> resident(KvSmartPtr<T> entity) {
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity.get());
    return entity;
  }
  static std::vector<KvGePoint3d> pointsOf(const KvGeCurve3d& curve) {
    EXPECT_TRUE(curve.isOfKind(kPolyline3d));
    const auto& polyline = static_cast<const KvGePolyline3d&>(curve);
    std::vector<KvGePoint3d> points;
    for (int32_t i = 0; i < polyline.numFitPoints(); ++i)
      points.push_back(polyline.vertexAtIndex(i));
    return points;
  }
  static std::vector<double> xsOf(const KvGeCurve3d& curve) {
    std::vector<double> xs;
    for (const KvGePoint3d& p : pointsOf(curve))
      xs.push_back(p.x);
    return xs;
  }
};

TEST_F(EntityToGeCurve, AClosedLightweightPolylineRepeatsItsFirstPointAndIgnoresBulges) {
  const KvSmartPtr<KvDbPolyline> polyline(new KvDbPolyline(), kvAdopt);
  polyline->insertVertex(0, KvGePoint2d(0, 0), 0.5);
  polyline->insertVertex(1, KvGePoint2d(4, 0), -1.0);
  polyline->insertVertex(2, KvGePoint2d(4, 3));
  polyline->putClosed(true);
  std::unique_ptr<KvGeCurve3d> curve;
  ASSERT_EQ(kvdbEntityToGeCurve(polyline.get(), curve), eOk);
  const std::vector<KvGePoint3d> points = pointsOf(*curve);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_TRUE(points[1].isEqualTo(KvGePoint3d(4, 0, 0)));
  EXPECT_TRUE(points[3].isEqualTo(points[0]));

  polyline->putClosed(false);
  ASSERT_EQ(kvdbEntityToGeCurve(polyline.get(), curve), eOk);
  EXPECT_EQ(pointsOf(*curve).size(), 3u);
  // No vertices, no curve.
  const KvSmartPtr<KvDbPolyline> empty(new KvDbPolyline(), kvAdopt);
  std::unique_ptr<KvGeCurve3d> none;
  EXPECT_EQ(kvdbEntityToGeCurve(empty.get(), none), eNotApplicable);
  EXPECT_FALSE(none);
}

TEST_F(EntityToGeCurve, EntitiesWithoutACurveGiveNone) {
  const KvSmartPtr<KvDbText> text(new KvDbText(), kvAdopt);
  std::unique_ptr<KvGeCurve3d> curve = std::make_unique<KvGeLineSeg3d>();
  const KvGeCurve3d* before = curve.get();
  EXPECT_EQ(kvdbEntityToGeCurve(text.get(), curve), eNotApplicable);
  EXPECT_EQ(curve.get(), before);
  EXPECT_EQ(kvdbEntityToGeCurve(nullptr, curve), eNotApplicable);
}

TEST_F(EntityToGeCurve, LinesAndArcsKeepTheirGeometry) {
  const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
  line->putStartPoint(KvGePoint3d(1, 2, 3));
  line->putEndPoint(KvGePoint3d(4, 5, 6));
  std::unique_ptr<KvGeCurve3d> curve;
  ASSERT_EQ(kvdbEntityToGeCurve(line.get(), curve), eOk);
  ASSERT_TRUE(curve->isOfKind(kLineSeg3d));
  const auto* segment = static_cast<const KvGeLineSeg3d*>(curve.get());
  EXPECT_TRUE(segment->startPoint().isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(segment->endPoint().isEqualTo(KvGePoint3d(4, 5, 6)));

  const KvSmartPtr<KvDbArc> arc(new KvDbArc(), kvAdopt);
  arc->putCenter(KvGePoint3d(1, 1, 0));
  arc->putNormal(KvGeVector3d(1, 0, 0));
  arc->putRadius(2);
  arc->putStartAngle(0.25);
  arc->putEndAngle(1.5);
  ASSERT_EQ(kvdbEntityToGeCurve(arc.get(), curve), eOk);
  ASSERT_TRUE(curve->isOfKind(kCircArc3d));
  const auto* circular = static_cast<const KvGeCircArc3d*>(curve.get());
  EXPECT_TRUE(circular->center().isEqualTo(KvGePoint3d(1, 1, 0)));
  EXPECT_TRUE(circular->normal().equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
  EXPECT_DOUBLE_EQ(circular->radius(), 2);
  EXPECT_DOUBLE_EQ(circular->startAngle(), 0.25);
  EXPECT_DOUBLE_EQ(circular->endAngle(), 1.5);
}

// A circle, an elliptical arc and a rational spline: the curve passes through the points the
// entity itself gives for its parameters, and keeps the entity's own data.
TEST_F(EntityToGeCurve, CirclesEllipsesAndSplinesGiveCurvesThroughTheEntitysPoints) {
  const KvGeVector3d tilted = KvGeVector3d(0, 1, 1).unitCopy();
  std::unique_ptr<KvGeCurve3d> curve;

  const KvSmartPtr<KvDbCircle> circle = resident(KvSmartPtr<KvDbCircle>(new KvDbCircle(), kvAdopt));
  circle->putCenter(KvGePoint3d(2, -1, 4));
  circle->putNormal(tilted);
  circle->putRadius(3);
  ASSERT_EQ(kvdbEntityToGeCurve(circle.get(), curve), eOk);
  ASSERT_TRUE(curve->isOfKind(kCircArc3d));
  const auto* full = static_cast<const KvGeCircArc3d*>(curve.get());
  EXPECT_TRUE(full->center().isEqualTo(KvGePoint3d(2, -1, 4)));
  EXPECT_TRUE(full->normal().equalsComponentwiseByDefault(tilted));
  EXPECT_DOUBLE_EQ(full->radius(), 3);
  EXPECT_TRUE(curve->isClosed());

  const KvSmartPtr<KvDbEllipse> ellipse =
      resident(KvSmartPtr<KvDbEllipse>(new KvDbEllipse(), kvAdopt));
  ellipse->putEllipse(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(4, 0, 0), 0.5,
                      0.3, 2.5);
  ASSERT_EQ(kvdbEntityToGeCurve(ellipse.get(), curve), eOk);
  ASSERT_TRUE(curve->isOfKind(kEllipArc3d));
  const auto* arc = static_cast<const KvGeEllipArc3d*>(curve.get());
  EXPECT_DOUBLE_EQ(arc->majorRadius(), 4);
  EXPECT_DOUBLE_EQ(arc->minorRadius(), 2);
  EXPECT_DOUBLE_EQ(arc->startAng(), 0.3);
  EXPECT_DOUBLE_EQ(arc->endAng(), 2.5);
  for (const double t : {0.3, 1.0, 2.5}) {
    SCOPED_TRACE(t);
    KvGePoint3d expected;
    ASSERT_EQ(ellipse->pointFromParam(t, expected), eOk);
    EXPECT_TRUE(curve->evalPoint(t).isEqualTo(expected));
  }

  const KvSmartPtr<KvDbSpline> spline = resident(KvSmartPtr<KvDbSpline>(new KvDbSpline(), kvAdopt));
  KvArray<KvGePoint3d> controls;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 1),
                               KvGePoint3d(4, 0, 1)})
    controls.pushBack(p);
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
    knots.pushBack(k);
  KvArray<double> weights;
  for (const double w : {1.0, 2.0, 0.5, 1.0})
    weights.pushBack(w);
  ASSERT_EQ(spline->setNurbsData(3, true, false, false, controls, knots, weights, 1e-10, 1e-9),
            eOk);
  ASSERT_EQ(kvdbEntityToGeCurve(spline.get(), curve), eOk);
  ASSERT_TRUE(curve->isOfKind(kNurbCurve3d));
  const auto* nurbs = static_cast<const KvGeNurbCurve3d*>(curve.get());
  EXPECT_EQ(nurbs->degree(), 3);
  EXPECT_TRUE(nurbs->isRational());
  ASSERT_EQ(nurbs->numControlPoints(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(nurbs->controlPointAt(i).isEqualTo(controls[i])) << i;
    EXPECT_DOUBLE_EQ(nurbs->weightAt(i), weights[i]) << i;
  }
  for (const double t : {0.0, 0.4, 1.0}) {
    SCOPED_TRACE(t);
    KvGePoint3d expected;
    ASSERT_EQ(spline->pointFromParam(t, expected), eOk);
    EXPECT_TRUE(nurbs->evalPoint(t).isEqualTo(expected));
  }
}

TEST_F(EntityToGeCurve, FittedPolylinesGiveOnlyTheVerticesTheirKindStandsOn) {
  struct Case {
    KvDb::Poly2dType type;
    std::vector<double> expected;
  };
  // Vertex x: 1 plain, 2 control, 3 spline fit, 4 curve fit.
  const Case cases[] = {
      {KvDb::k2dSimplePoly, {1, 1}},
      {KvDb::k2dFitCurvePoly, {1, 1}},
      {KvDb::k2dCubicSplinePoly, {3, 3}},
      {KvDb::k2dQuadSplinePoly, {3, 3}},
  };
  const KvDb::Vertex2dType kinds[] = {KvDb::k2dVertex, KvDb::k2dSplineCtlVertex,
                                      KvDb::k2dSplineFitVertex, KvDb::k2dCurveFitVertex};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    const KvSmartPtr<KvDb2dPolyline> polyline =
        resident(KvSmartPtr<KvDb2dPolyline>(new KvDb2dPolyline(), kvAdopt));
    for (int32_t i = 0; i < 4; ++i) {
      const KvSmartPtr<KvDb2dVertex> vertex(new KvDb2dVertex(), kvAdopt);
      vertex->putPosition(KvGePoint3d(i + 1, 0, 0));
      vertex->putVertexType(kinds[i]);
      polyline->appendVertex(vertex.get());
    }
    polyline->putPolyType(c.type);
    polyline->makeClosed();
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(kvdbEntityToGeCurve(polyline.get(), curve), eOk);
    EXPECT_EQ(xsOf(*curve), c.expected);
  }

  // Vertex x: 1 plain, 2 control, 3 spline fit. A simple 3D polyline takes its plain and its
  // control vertices, a splined one its plain and its fit vertices.
  const struct {
    KvDb::Poly3dType type;
    bool closed;
    std::vector<double> expected;
  } cases3d[] = {
      {KvDb::k3dSimplePoly, false, {1, 2}},
      {KvDb::k3dSimplePoly, true, {1, 2, 1}},
      {KvDb::k3dQuadSplinePoly, false, {1, 3}},
      {KvDb::k3dCubicSplinePoly, true, {1, 3, 1}},
  };
  const KvDb::Vertex3dType kinds3d[] = {KvDb::k3dSimpleVertex, KvDb::k3dControlVertex,
                                        KvDb::k3dFitVertex};
  for (const auto& c : cases3d) {
    SCOPED_TRACE(std::to_string(int(c.type)) + (c.closed ? " closed" : ""));
    const KvSmartPtr<KvDb3dPolyline> spatial =
        resident(KvSmartPtr<KvDb3dPolyline>(new KvDb3dPolyline(), kvAdopt));
    for (int32_t i = 0; i < 3; ++i) {
      const KvSmartPtr<KvDb3dPolylineVertex> vertex(new KvDb3dPolylineVertex(), kvAdopt);
      vertex->putPosition(KvGePoint3d(i + 1, 0, 0));
      vertex->putVertexType(kinds3d[i]);
      spatial->appendVertex(vertex.get());
    }
    // The kind lives in the spline-fit flag and the smoothing: 5 quadratic, 6 cubic.
    if (c.type != KvDb::k3dSimplePoly) {
      spatial->polylineImpl()->flags_ |= KvDbPolylineFlags::kSplineFit;
      spatial->polylineImpl()->smoothType_ = c.type == KvDb::k3dQuadSplinePoly ? 5 : 6;
    }
    ASSERT_EQ(spatial->fetchPolyType(), c.type);
    if (c.closed) spatial->makeClosed();
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(kvdbEntityToGeCurve(spatial.get(), curve), eOk);
    EXPECT_EQ(xsOf(*curve), c.expected);
  }

  // A spline-fit 2D polyline without spline-fit vertices has no point to go through.
  const KvSmartPtr<KvDb2dPolyline> bare =
      resident(KvSmartPtr<KvDb2dPolyline>(new KvDb2dPolyline(), kvAdopt));
  const KvSmartPtr<KvDb2dVertex> plain(new KvDb2dVertex(), kvAdopt);
  bare->appendVertex(plain.get());
  bare->putPolyType(KvDb::k2dCubicSplinePoly);
  std::unique_ptr<KvGeCurve3d> none;
  EXPECT_EQ(kvdbEntityToGeCurve(bare.get(), none), eNotApplicable);
  EXPECT_FALSE(none);
}

// A class of its own derived from the line class: what the class map knows as a line converts as
// one.
KvRxClass* gDerivedLineClass = nullptr;

class DerivedLine : public KvDbLine {
 public:
  KvRxClass* dynamicClass() const override { return gDerivedLineClass; }
};

TEST_F(EntityToGeCurve, AClassDerivedFromTheLineConvertsAsALine) {
  KvRxClassDescription d;
  d.name = KvString(u"KvDerivedLineForCurves");
  d.parent = KvDbLine::staticClass();
  kvrxRegisterClassInto(gDerivedLineClass, d);
  {
    const KvSmartPtr<DerivedLine> line(new DerivedLine(), kvAdopt);
    ASSERT_EQ(line->dynamicClass(), gDerivedLineClass);
    line->putStartPoint(KvGePoint3d(-1, 0, 2));
    line->putEndPoint(KvGePoint3d(3, 4, 2));
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(kvdbEntityToGeCurve(line.get(), curve), eOk);
    ASSERT_TRUE(curve->isOfKind(kLineSeg3d));
    const auto* segment = static_cast<const KvGeLineSeg3d*>(curve.get());
    EXPECT_TRUE(segment->startPoint().isEqualTo(KvGePoint3d(-1, 0, 2)));
    EXPECT_TRUE(segment->endPoint().isEqualTo(KvGePoint3d(3, 4, 2)));
  }
  kvrxUnregisterClassFrom(gDerivedLineClass);
}

}  // namespace

}  // namespace kvdbentitytogecurvetest
