#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbSpline.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"

namespace kvdbcurveextensiontest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// Records which extension operation was called, with which curve and arguments, and answers a
// code of its own so that the forwarded result can be told from a default.
class RecordingCurvePE : public KvDbCurvePE {
 public:
  KvResult orthoProjectedCurve(const KvDbCurve* c, const KvGePlane&,
                               KvSmartPtr<KvDbCurve>&) override {
    return note(c, "orthoProjectedCurve");
  }
  KvResult projectedCurve(const KvDbCurve* c, const KvGePlane&, const V& d,
                          KvSmartPtr<KvDbCurve>&) override {
    return note(c, "projectedCurve " + std::to_string(int(d.z)));
  }
  KvResult offsetCurves(const KvDbCurve* c, double distance,
                        KvArray<KvSmartPtr<KvDbEntity>>&) override {
    return note(c, "offsetCurves " + std::to_string(int(distance)));
  }
  KvResult offsetCurvesGivenPlaneNormal(const KvDbCurve* c, const V& n, double distance,
                                        KvArray<KvSmartPtr<KvDbEntity>>&) override {
    return note(c, "offsetCurvesGivenPlaneNormal " + std::to_string(int(n.y)) + " " +
                       std::to_string(int(distance)));
  }
  KvResult splitCurvesAtPoints(const KvDbCurve* c, const KvArray<P>& points,
                               KvArray<KvSmartPtr<KvDbEntity>>&) override {
    return note(c, "splitCurvesAtPoints " + std::to_string(points.length()));
  }
  KvResult splitCurvesAtParams(const KvDbCurve* c, const KvArray<double>& params,
                               KvArray<KvSmartPtr<KvDbEntity>>&) override {
    return note(c, "splitCurvesAtParams " + std::to_string(params.length()));
  }
  KvResult extendToPoint(KvDbCurve* c, bool start, const P& p) override {
    return note(
        c, std::string("extendToPoint ") + (start ? "start " : "end ") + std::to_string(int(p.x)));
  }
  KvResult extendToParam(KvDbCurve* c, double t) override {
    return note(c, "extendToParam " + std::to_string(int(t)));
  }
  KvResult convertToSpline(const KvDbCurve* c, KvSmartPtr<KvDbSpline>&) override {
    return note(c, "convertToSpline");
  }
  KvResult closestPointToAlong(const KvDbCurve* c, const P& given, const V& d, P&,
                               bool extend) override {
    return note(c, "closestPointToAlong " + std::to_string(int(given.x)) + " " +
                       std::to_string(int(d.x)) + (extend ? " extend" : ""));
  }
  KvResult closestPointTo(const KvDbCurve* c, const P& given, P&, bool extend) override {
    return note(c, "closestPointTo " + std::to_string(int(given.x)) + (extend ? " extend" : ""));
  }

  const KvDbCurve* lastCurve = nullptr;
  std::vector<std::string> heard;

 private:
  KvResult note(const KvDbCurve* c, const std::string& what) {
    lastCurve = c;
    heard.push_back(what);
    return eWasErased;  // a code no default gives
  }
};

KvStaticRxObject<RecordingCurvePE> gCurveExtension;

// Every forwarded operation, called on a curve, with the record the extension must keep.
struct CurveExtensionCall {
  std::function<KvResult(KvDbCurve&)> call;
  const char* heard;
};

std::vector<CurveExtensionCall> curveExtensionCalls() {
  return {
      {[](KvDbCurve& c) {
         P p;
         return c.closestPointToAlong(P(4, 0, 0), V(2, 0, 0), p, true);
       },
       "closestPointToAlong 4 2 extend"},
      {[](KvDbCurve& c) {
         P p;
         return c.closestPointTo(P(6, 0, 0), p, false);
       },
       "closestPointTo 6"},
      {[](KvDbCurve& c) {
         KvSmartPtr<KvDbSpline> s;
         return c.convertToSpline(s);
       },
       "convertToSpline"},
      {[](KvDbCurve& c) { return c.extendToPoint(true, P(9, 0, 0)); }, "extendToPoint start 9"},
      {[](KvDbCurve& c) { return c.extendToParam(7.0); }, "extendToParam 7"},
      {[](KvDbCurve& c) {
         KvSmartPtr<KvDbCurve> out;
         return c.orthoProjectedCurve(KvGePlane(), out);
       },
       "orthoProjectedCurve"},
      {[](KvDbCurve& c) {
         KvSmartPtr<KvDbCurve> out;
         return c.projectedCurve(KvGePlane(), V(0, 0, 3), out);
       },
       "projectedCurve 3"},
      {[](KvDbCurve& c) {
         KvArray<KvSmartPtr<KvDbEntity>> out;
         return c.offsetCurves(5.0, out);
       },
       "offsetCurves 5"},
      {[](KvDbCurve& c) {
         KvArray<KvSmartPtr<KvDbEntity>> out;
         return c.offsetCurvesGivenPlaneNormal(V(0, 8, 0), 2.0, out);
       },
       "offsetCurvesGivenPlaneNormal 8 2"},
      {[](KvDbCurve& c) {
         KvArray<KvSmartPtr<KvDbEntity>> out;
         KvArray<P> points;
         points.append(P(1, 0, 0));
         points.append(P(2, 0, 0));
         return c.splitCurvesAtPoints(points, out);
       },
       "splitCurvesAtPoints 2"},
      {[](KvDbCurve& c) {
         KvArray<KvSmartPtr<KvDbEntity>> out;
         KvArray<double> params;
         params.append(1.0);
         return c.splitCurvesAtParams(params, out);
       },
       "splitCurvesAtParams 1"},
  };
}

class CurveExtension : public KvDbEntitiesTest {
 protected:
  void TearDown() override {
    if (KvDbCurve::staticClass())
      KvDbCurve::staticClass()->removeExtension(KvDbCurvePE::staticClass());
    if (KvDbLine::staticClass())
      KvDbLine::staticClass()->removeExtension(KvDbCurvePE::staticClass());
    KvDbEntitiesTest::TearDown();
  }
};

}  // namespace

TEST_F(CurveExtension, WithoutAnExtensionEveryForwardedOperationIsNotImplemented) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(P(10, 0, 0));
  const std::vector<CurveExtensionCall> calls = curveExtensionCalls();
  ASSERT_EQ(calls.size(), 11u);
  for (const CurveExtensionCall& c : calls) {
    SCOPED_TRACE(c.heard);
    EXPECT_EQ(c.call(*line), eNotImplementedYet);
  }
}

TEST_F(CurveExtension, EachOperationReachesItsExtensionOperationWithTheCurveAndArguments) {
  // Held by the curve base's class it serves every curve; held by the line's class, lines.
  for (KvRxClass* (*holder)() : {&KvDbCurve::staticClass, &KvDbLine::staticClass}) {
    holder()->addExtension(KvDbCurvePE::staticClass(), &gCurveExtension);
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(P(10, 0, 0));
    for (const CurveExtensionCall& c : curveExtensionCalls()) {
      SCOPED_TRACE(c.heard);
      gCurveExtension.heard.clear();
      gCurveExtension.lastCurve = nullptr;
      EXPECT_EQ(c.call(*line), eWasErased);
      ASSERT_EQ(gCurveExtension.heard.size(), 1u);
      EXPECT_EQ(gCurveExtension.heard[0], c.heard);
      EXPECT_EQ(gCurveExtension.lastCurve, line.get());
    }
    holder()->removeExtension(KvDbCurvePE::staticClass());
  }
  // A circle sees the extension held by the curve base only.
  KvDbLine::staticClass()->addExtension(KvDbCurvePE::staticClass(), &gCurveExtension);
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  KvSmartPtr<KvDbSpline> spline;
  EXPECT_EQ(circle->convertToSpline(spline), eNotImplementedYet);
}

// Splitting a spline at parameters is its own operation and needs no extension.
TEST_F(CurveExtension, SplinesSplitThroughTheCurveInterfaceWithoutAnExtension) {
  const double knots[] = {0, 0, 0, 0.5, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 2, 0), P(3, 2, 0), P(4, 0, 0)};
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  KvArray<P> controlPoints;
  for (const P& p : points)
    controlPoints.append(p);
  ASSERT_EQ(spline->setNurbsData(2, false, false, false, controlPoints,
                                 KvGeKnotSequence(7, knots, 1e-9), KvArray<double>(), 1e-10),
            eOk);
  KvDbCurve& asCurve = *spline;
  KvArray<double> params;
  params.append(0.25);
  KvArray<KvSmartPtr<KvDbEntity>> pieces;
  ASSERT_EQ(asCurve.splitCurvesAtParams(params, pieces), eOk);
  EXPECT_EQ(pieces.length(), 2);
}

}  // namespace kvdbcurveextensiontest
