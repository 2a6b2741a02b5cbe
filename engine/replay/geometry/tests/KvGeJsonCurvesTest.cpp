// Curves in replay documents: each curve record stated key by key, every kind read back and
// sampled against the original, the readers' defaults, and hostile records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeArc2dImpl.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePolyline2d.h"
#include "KvGePolyline3d.h"
#include "KvGeRay2d.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace {

constexpr double kGeJsonCurvePi = 3.14159265358979323846;

// The typed object the curve is written as, in the dump form.
std::string geJsonCurveRecord(const KvGeCurve3d& curve) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeCurve3d("c", curve);
  return kvJsonTestDocs::dumpOf(file.root(), "c");
}
std::string geJsonCurveRecord(const KvGeCurve2d& curve) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeCurve2d("c", curve);
  return kvJsonTestDocs::dumpOf(file.root(), "c");
}

// Written as the element of an array into one document, copied into another (the reader works
// on a document the writer never saw) and read back from the copy.
std::unique_ptr<KvGeCurve3d> geJsonCurveBack(const KvGeCurve3d& curve) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  w.addArray("list");
  KvGeJsonSerializer(w).writeCurve3d(nullptr, curve);
  KvJsonData::JFile copy(false);
  KvJsonData::Reader r(copy.duplicate(file.root(), true));
  EXPECT_EQ(r.enterArray("list"), 1);
  auto back = KvGeJsonDeserializer(r).readCurve3d(nullptr);
  r.exitNode();
  EXPECT_EQ(r.depth(), 1u);
  return back;
}
std::unique_ptr<KvGeCurve2d> geJsonCurveBack(const KvGeCurve2d& curve) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer(w).writeCurve2d("c", curve);
  KvJsonData::Reader r(file.root());
  return KvGeJsonDeserializer(r).readCurve2d("c");
}

template <class Curve>
void geJsonExpectSameCurve(const Curve& a, const Curve& b) {
  ASSERT_EQ(a.kind(), b.kind());
  KvGeParamInterval ia, ib;
  a.getInterval(ia);
  b.getInterval(ib);
  EXPECT_EQ(ia.boundedBelow, ib.boundedBelow);
  EXPECT_EQ(ia.boundedAbove, ib.boundedAbove);
  if (ia.boundedBelow) EXPECT_NEAR(ia.lowerBound, ib.lowerBound, 1e-12);
  if (ia.boundedAbove) EXPECT_NEAR(ia.upperBound, ib.upperBound, 1e-12);
  const double lo = ia.boundedBelow ? ia.lowerBound : (ia.boundedAbove ? ia.upperBound - 4 : -2);
  const double hi = ia.boundedAbove ? ia.upperBound : lo + 4;
  for (int i = 0; i <= 8; ++i) {
    const double t = lo + (hi - lo) * i / 8.0;
    EXPECT_LT((a.evalPoint(t) - b.evalPoint(t)).length(), 1e-12) << t;
  }
}

// The read's error text; "" when it read.
std::string geJsonReadError(const char* literal, int which) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, literal);
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  try {
    if (which == 0)
      d.readCurve3d("g");
    else if (which == 1)
      d.readCurve2d("g");
    else
      d.readSurface("g");
  } catch (const KvDataReaderError& e) {
    return e.message();
  }
  return std::string();
}

}  // namespace

TEST(KvGeJsonCurves, EachRecordHoldsItsKeysInOrder) {
  struct Case {
    std::function<std::string()> record;
    const char* expected;
  };
  const Case cases[] = {
      {[] { return geJsonCurveRecord(KvGeLine3d(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 2))); },
       "{type:\"line3d\",origin:[1,2,3]~,direction:[0,0,2]~}"},
      {[] { return geJsonCurveRecord(KvGeRay3d(KvGePoint3d(1, 0, 0), KvGeVector3d(0, 1, 0))); },
       "{type:\"ray3d\",origin:[1,0,0]~,direction:[0,1,0]~}"},
      {[] {
         KvGeRay3d ray(KvGePoint3d(1, 0, 0), KvGeVector3d(0, -1, 0));
         ray.reverseParam();  // now along +y, ending at the origin
         return geJsonCurveRecord(ray);
       },
       "{type:\"ray3d\",origin:[1,0,0]~,direction:[0,1,0]~,reversed:true}"},
      {[] { return geJsonCurveRecord(KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0))); },
       "{type:\"lineseg3d\",start:[0,0,0]~,end:[4,0,0]~,"
       "interval:{lowerBound:0,upperBound:1}~}"},
      {[] {
         return geJsonCurveRecord(KvGeCircArc3d(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1),
                                                KvGeVector3d(1, 0, 0), 2.0, 0.0, 1.5));
       },
       "{type:\"circarc3d\",center:[0,0,1]~,normal:[0,0,1]~,refVec:[1,0,0]~,minorAxis:[0,1,0]~,"
       "radius:2,startAngle:0,endAngle:1.5}"},
      {[] {
         return geJsonCurveRecord(KvGeEllipArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0),
                                                 KvGeVector3d(-1, 0, 0), 3.0, 1.0, 0.5, 2.5));
       },
       "{type:\"elliparc3d\",center:[0,0,0]~,majorAxis:[0,1,0]~,minorAxis:[-1,0,0]~,"
       "majorRadius:3,minorRadius:1,startAngle:0.5,endAngle:2.5}"},
      {[] {
         const double knots[] = {0, 0, 1, 1};
         KvGePoint3d points[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0)};
         return geJsonCurveRecord(KvGeNurbCurve3d(1, 4, knots, 2, points, nullptr));
       },
       "{type:\"nurbcurve3d\",degree:1,knots:{array:[0,0,1,1]},points:[[0,0,0]~,[1,1,0]~]}"},
      {[] {
         const double knots[] = {0, 0, 0, 2, 2, 2};
         KvGePoint3d points[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(2, 0, 0)};
         const double weights[] = {1, 0.5, 1};
         KvGeNurbCurve3d curve(2, 6, knots, 3, points, weights);
         curve.setInterval(KvGeParamInterval(0.5, 2.0));
         return geJsonCurveRecord(curve);
       },
       "{type:\"nurbcurve3d\",degree:2,rational:true,knots:{array:[0,0,0,2,2,2]},"
       "points:[[0,0,0,1]~,[1,1,0,0.5]~,[2,0,0,1]~],interval:{lowerBound:0.5,upperBound:2}~}"},
      {[] {
         KvGePoint3d points[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0), KvGePoint3d(3, 4, 12)};
         return geJsonCurveRecord(KvGePolyline3d(3, points));
       },
       "{type:\"polyline3d\",points:[[0,0,0]~,[3,4,0]~,[3,4,12]~]}"},
      {[] { return geJsonCurveRecord(KvGeLine2d(KvGePoint2d(1, 2), KvGeVector2d(0, 3))); },
       "{type:\"line2d\",origin:[1,2]~,direction:[0,3]~}"},
      {[] { return geJsonCurveRecord(KvGeRay2d(KvGePoint2d(1, 2), KvGeVector2d(1, 0))); },
       "{type:\"ray2d\",origin:[1,2]~,direction:[1,0]~}"},
      {[] { return geJsonCurveRecord(KvGeLineSeg2d(KvGePoint2d(0, 1), KvGePoint2d(2, 1))); },
       "{type:\"lineseg2d\",start:[0,1]~,end:[2,1]~,interval:{lowerBound:0,upperBound:1}~}"},
      {[] {
         return geJsonCurveRecord(
             KvGeCircArc2d(KvGePoint2d(1, 1), 2.0, 0.0, 1.0, KvGeVector2d(1, 0), true));
       },
       "{type:\"circarc2d\",center:[1,1]~,refVec:[1,0]~,minorAxis:[0,-1]~,radius:2,"
       "startAngle:0,endAngle:1,clockwise:true}"},
      {[] {
         return geJsonCurveRecord(KvGeEllipArc2d(KvGePoint2d(0, 0), KvGeVector2d(1, 0),
                                                 KvGeVector2d(0, 1), 2.0, 1.0, 0.0, 3.0));
       },
       "{type:\"elliparc2d\",center:[0,0]~,majorAxis:[1,0]~,minorAxis:[0,1]~,majorRadius:2,"
       "minorRadius:1,startAngle:0,endAngle:3}"},
      {[] {
         const double values[] = {0, 0, 1, 1};
         KvArray<KvGePoint2d> points;
         points.pushBack(KvGePoint2d(0, 0));
         points.pushBack(KvGePoint2d(1, 2));
         return geJsonCurveRecord(KvGeNurbCurve2d(1, KvGeKnotSequence(4, values, 1e-6), points));
       },
       "{type:\"nurbcurve2d\",degree:1,knots:{array:[0,0,1,1],tolerance:9.9999999999999995e-07},"
       "points:[[0,0]~,[1,2]~]}"},
      {[] {
         KvArray<KvGePoint2d> points;
         points.pushBack(KvGePoint2d(0, 0));
         points.pushBack(KvGePoint2d(3, 4));
         KvGePolyline2d polyline(points);
         polyline.setKnotAt(1, 2.0);
         return geJsonCurveRecord(polyline);
       },
       "{type:\"polyline2d\",knots:{array:[0,2]},points:[[0,0]~,[3,4]~]}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.record(), c.expected);
}

TEST(KvGeJsonCurves, EveryCurveKindReadsBackAsTheSameCurve) {
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  curves.push_back(std::make_unique<KvGeLine3d>(KvGePoint3d(1, 2, 3), KvGeVector3d(0.5, -1, 2)));
  curves.push_back(std::make_unique<KvGeRay3d>(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, -2)));
  auto reversed = std::make_unique<KvGeRay3d>(KvGePoint3d(-1, 0, 4), KvGeVector3d(1, 1, 0));
  reversed->reverseParam();
  curves.push_back(std::move(reversed));
  auto segment = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(1, 2, 3), KvGePoint3d(-2, 0, 1));
  segment->setInterval(KvGeParamInterval(0.25, 3.5));
  curves.push_back(std::move(segment));
  // A segment collapsed to a point, as a cone's apex edge is, with and without its own interval.
  curves.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, -1), KvGePoint3d(0, 0, -1)));
  auto collapsed = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(2, 1, 0), KvGePoint3d(2, 1, 0));
  collapsed->setInterval(KvGeParamInterval(-0.5, 0.75));
  curves.push_back(std::move(collapsed));
  curves.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(1, 0, 0), KvGeVector3d(0, 1, 1),
                                                   KvGeVector3d(1, 0, 0), 2.5, 0.3, 5.0));
  auto turned = std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                                KvGeVector3d(0, 1, 0), 1.0, -1.0, 2.0);
  turned->reverseParam();
  curves.push_back(std::move(turned));
  curves.push_back(std::make_unique<KvGeEllipArc3d>(KvGePoint3d(0, 1, 2), KvGeVector3d(1, 1, 0),
                                                    KvGeVector3d(-1, 1, 0), 3.0, 1.0, -0.5, 2.0));
  {
    const double knots[] = {0, 0, 0, 0.4, 1, 1, 1};
    KvGePoint3d points[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0), KvGePoint3d(3, 2, 1),
                            KvGePoint3d(4, 0, 0)};
    const double weights[] = {1, 0.5, 2, 1};
    curves.push_back(std::make_unique<KvGeNurbCurve3d>(2, 7, knots, 4, points, nullptr));
    auto rational = std::make_unique<KvGeNurbCurve3d>(2, 7, knots, 4, points, weights);
    rational->setInterval(KvGeParamInterval(0.1, 0.9));
    curves.push_back(std::move(rational));
  }
  {
    KvGePoint3d points[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 1)};
    curves.push_back(std::make_unique<KvGePolyline3d>(3, points));
  }
  for (const auto& curve : curves) {
    auto back = geJsonCurveBack(*curve);
    ASSERT_NE(back, nullptr);
    geJsonExpectSameCurve(*curve, *back);
    // Read again, the record stays the same key by key. The first reading may move a unit axis
    // by an ulp, as the arcs make their axes unit once more; from then on nothing moves.
    EXPECT_EQ(geJsonCurveRecord(*geJsonCurveBack(*back)), geJsonCurveRecord(*back));
  }

  std::vector<std::unique_ptr<KvGeCurve2d>> flat;
  flat.push_back(std::make_unique<KvGeLine2d>(KvGePoint2d(1, 2), KvGeVector2d(-1, 3)));
  auto ray = std::make_unique<KvGeRay2d>(KvGePoint2d(1, 2), KvGeVector2d(0, 1));
  ray->reverseParam();
  flat.push_back(std::move(ray));
  auto segment2 = std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(2, 1));
  segment2->setInterval(KvGeParamInterval(-1.0, 0.5));
  flat.push_back(std::move(segment2));
  auto collapsed2 = std::make_unique<KvGeLineSeg2d>(KvGePoint2d(3, -1), KvGePoint2d(3, -1));
  collapsed2->setInterval(KvGeParamInterval(0.0, 2.0));
  flat.push_back(std::move(collapsed2));
  flat.push_back(
      std::make_unique<KvGeCircArc2d>(KvGePoint2d(1, -1), 2.0, 0.5, 4.0, KvGeVector2d(0, 1), true));
  flat.push_back(std::make_unique<KvGeEllipArc2d>(KvGePoint2d(0, 0), KvGeVector2d(1, 1),
                                                  KvGeVector2d(-1, 1), 2.0, 0.5, 1.0, 3.0));
  {
    const double values[] = {0, 0, 0, 1, 2, 2, 2};
    KvArray<KvGePoint2d> points;
    KvArray<double> weights;
    for (int i = 0; i < 4; ++i) {
      points.pushBack(KvGePoint2d(i, (i % 2) * 2.0));
      weights.pushBack(1.0 + i);
    }
    const KvGeKnotSequence knots(7, values, 1e-9);
    flat.push_back(std::make_unique<KvGeNurbCurve2d>(2, knots, points));
    flat.push_back(std::make_unique<KvGeNurbCurve2d>(2, knots, points, weights));
    auto polyline = std::make_unique<KvGePolyline2d>(points);
    polyline->setKnotAt(2, 2.5);
    flat.push_back(std::move(polyline));
  }
  for (const auto& curve : flat) {
    auto back = geJsonCurveBack(*curve);
    ASSERT_NE(back, nullptr);
    geJsonExpectSameCurve(*curve, *back);
    EXPECT_EQ(geJsonCurveRecord(*geJsonCurveBack(*back)), geJsonCurveRecord(*back));
  }
}

TEST(KvGeJsonCurves, ArcsCarryTheirAngleOffsetOnlyWhenItIsNotZero) {
  // A full circle: offset 0, no parameter keys.
  const std::string full =
      geJsonCurveRecord(KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0));
  EXPECT_EQ(full.find("paramToAngle"), std::string::npos) << full;
  EXPECT_EQ(full.find("startParam"), std::string::npos) << full;

  // Offset 0.5 over [0.1, 1.1]: the angles 0.6 and 1.6, the three keys written back as read.
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"g":{"type":"circarc3d","center":[0,0,0],"normal":[0,0,1],)"
                             R"("refVec":[1,0,0],"radius":1,"startAngle":0.6,"endAngle":1.6,)"
                             R"("paramToAngle":0.5,"startParam":0.1,"endParam":1.1}})");
  KvJsonData::Reader r(file.root());
  auto offsetArc = KvGeJsonDeserializer(r).readCurve3d("g");
  const EllipImpl* impl = EllipImpl::arcOf(*offsetArc);
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->paramToAngle(), 0.5);
  EXPECT_EQ(impl->startParam(), 0.1);
  EXPECT_EQ(impl->endParam(), 1.1);
  // The point at parameter t is the one at angle t + 0.5.
  EXPECT_LT((offsetArc->evalPoint(0.1) - KvGePoint3d(std::cos(0.6), std::sin(0.6), 0)).length(),
            1e-15);
  const std::string again = geJsonCurveRecord(*offsetArc);
  EXPECT_NE(
      again.find("startAngle:0.59999999999999998,endAngle:1.6000000000000001,"
                 "paramToAngle:0.5,startParam:0.10000000000000001,endParam:1.1000000000000001"),
      std::string::npos)
      << again;

  // The angles alone: parameters from the angles, offset 0.
  KvJsonData::JFile plain;
  kvJsonTestDocs::fill(plain, R"({"g":{"type":"elliparc2d","center":[0,0],"majorAxis":[1,0],)"
                              R"("minorAxis":[0,1],"majorRadius":2,"minorRadius":1,)"
                              R"("startAngle":0.6,"endAngle":1.6}})");
  KvJsonData::Reader pr(plain.root());
  auto anglesOnly = KvGeJsonDeserializer(pr).readCurve2d("g");
  const KvGeArc2dImpl* flat = KvGeArc2dImpl::arcOf(*anglesOnly);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->paramToAngle(), 0.0);
  EXPECT_EQ(flat->startParam(), 0.6);
  EXPECT_EQ(flat->endParam(), 1.6);
}

TEST(KvGeJsonCurves, ArcsWrittenReadAndWrittenAgainGiveTheSameRecord) {
  // Axes turned by angles whose cosines and sines are not exact: a unit vector of such parts,
  // divided by its length again, can move in its last bit.
  std::vector<std::unique_ptr<KvGeCurve3d>> spatial;
  std::vector<std::unique_ptr<KvGeCurve2d>> planar;
  for (int step = 1; step <= 12; ++step) {
    const double a = 0.37 * step;
    const KvGeVector3d normal(std::cos(a) * std::sin(2 * a), std::sin(a) * std::sin(2 * a),
                              std::cos(2 * a));
    const KvGeVector3d across = normal.cross(KvGeVector3d(0.3, -0.7, 0.2));
    const KvGeVector3d major = across * (1.0 / across.length());
    spatial.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(step, -1, 2), normal, major,
                                                      1.5, 0.2, 2.9));
    spatial.push_back(std::make_unique<KvGeEllipArc3d>(KvGePoint3d(1, step, 0), major,
                                                       normal.cross(major), 3.0, 1.25, 0.1, 4.0));
    const KvGeVector2d flat(std::cos(a), std::sin(a));
    planar.push_back(std::make_unique<KvGeCircArc2d>(KvGePoint2d(step, 3), 2.0, 0.3, 5.0, flat,
                                                     step % 2 == 0));
    planar.push_back(std::make_unique<KvGeEllipArc2d>(KvGePoint2d(-step, 0), flat,
                                                      KvGeVector2d(-flat.y, flat.x), 4.0, 0.5,
                                                      0.0, 2.5));
  }
  for (const auto& curve : spatial) {
    const std::string first = geJsonCurveRecord(*curve);
    const std::unique_ptr<KvGeCurve3d> back = geJsonCurveBack(*curve);
    ASSERT_NE(back, nullptr) << first;
    EXPECT_EQ(geJsonCurveRecord(*back), first);
  }
  for (const auto& curve : planar) {
    const std::string first = geJsonCurveRecord(*curve);
    const std::unique_ptr<KvGeCurve2d> back = geJsonCurveBack(*curve);
    ASSERT_NE(back, nullptr) << first;
    EXPECT_EQ(geJsonCurveRecord(*back), first);
  }
}

TEST(KvGeJsonCurves, MissingAxesAndIntervalsTakeTheirDefaults) {
  struct Case {
    const char* literal;
    int which;
    KvGePoint3d at;     // the point at parameter pi/2
    const char* error;  // or the read's error
  };
  const Case cases[] = {
      // The minor axis from normal x refVec.
      {R"({"g":{"type":"circarc3d","center":[0,0,0],"normal":[0,0,1],"refVec":[1,0,0],)"
       R"("radius":1,"startAngle":0,"endAngle":3}})",
       0, KvGePoint3d(0, 1, 0), ""},
      // A given minor axis wins over the normal.
      {R"({"g":{"type":"circarc3d","center":[0,0,0],"normal":[0,0,1],"refVec":[1,0,0],)"
       R"("minorAxis":[0,0,1],"radius":1,"startAngle":0,"endAngle":3}})",
       0, KvGePoint3d(0, 0, 1), ""},
      {R"({"g":{"type":"circarc2d","center":[0,0],"refVec":[1,0],"radius":1,)"
       R"("startAngle":0,"endAngle":3,"clockwise":false}})",
       1, KvGePoint3d(0, 1, 0), ""},
      {R"({"g":{"type":"circarc2d","center":[0,0],"refVec":[1,0],"radius":1,)"
       R"("startAngle":0,"endAngle":3,"clockwise":true}})",
       1, KvGePoint3d(0, -1, 0), ""},
      {R"({"g":{"type":"circarc2d","center":[0,0],"refVec":[1,0],"radius":1,)"
       R"("startAngle":0,"endAngle":3}})",
       1, KvGePoint3d(), "g->radius: no property named \"clockwise\""},
      {R"({"g":{"type":"lineseg2d","start":[0,0],"end":[1,0]}})", 1, KvGePoint3d(),
       "g->(NULL): no property named \"interval\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geJsonReadError(c.literal, c.which), c.error) << c.literal;
    if (*c.error) continue;
    KvJsonData::JFile file;
    kvJsonTestDocs::fill(file, c.literal);
    KvJsonData::Reader r(file.root());
    KvGeJsonDeserializer d(r);
    if (c.which == 0) {
      const KvGePoint3d p = d.readCurve3d("g")->evalPoint(kGeJsonCurvePi / 2);
      EXPECT_LT((p - c.at).length(), 1e-15) << c.literal;
    } else {
      const KvGePoint2d p = d.readCurve2d("g")->evalPoint(kGeJsonCurvePi / 2);
      EXPECT_LT((KvGePoint3d(p.x, p.y, 0) - c.at).length(), 1e-15) << c.literal;
    }
  }
  // A 3D segment without interval runs over [0, 1].
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"g":{"type":"lineseg3d","start":[0,0,0],"end":[2,0,0]}})");
  KvJsonData::Reader r(file.root());
  auto segment = KvGeJsonDeserializer(r).readCurve3d("g");
  KvGeParamInterval interval;
  segment->getInterval(interval);
  EXPECT_TRUE(interval.isBounded());
  EXPECT_EQ(interval.lowerBound, 0.0);
  EXPECT_EQ(interval.upperBound, 1.0);
  EXPECT_EQ(segment->evalPoint(0.5).x, 1.0);
}

TEST(KvGeJsonCurves, PolylineKnotsAreWrittenOnlyWhenTheyAreNotTheChordLengths) {
  KvArray<KvGePoint3d> points;
  points.pushBack(KvGePoint3d(0, 0, 0));
  points.pushBack(KvGePoint3d(3, 4, 0));
  points.pushBack(KvGePoint3d(3, 4, 12));
  // Chord lengths 5 and 13: knots 0, 5, 17.
  KvGePolyline3d chord(points);
  EXPECT_EQ(geJsonCurveRecord(chord).find("knots"), std::string::npos);
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"g":{"type":"polyline3d","knots":{"array":[0,1,2]},)"
                             R"("points":[[0,0,0],[3,4,0],[3,4,12]]}})");
  KvJsonData::Reader r(file.root());
  auto uniform = KvGeJsonDeserializer(r).readCurve3d("g");
  // Knot 1 at (3, 4, 0): half way along the second leg is parameter 1.5.
  EXPECT_LT((uniform->evalPoint(1.5) - KvGePoint3d(3, 4, 6)).length(), 1e-12);
  EXPECT_EQ(geJsonCurveRecord(*uniform),
            "{type:\"polyline3d\",knots:{array:[0,1,2]},points:[[0,0,0]~,[3,4,0]~,[3,4,12]~]}");
  // More knots than vertices: the knot setter's index error.
  KvJsonData::JFile many;
  kvJsonTestDocs::fill(many, R"({"g":{"type":"polyline3d","knots":[0,1,2,3],)"
                             R"("points":[[0,0,0],[1,0,0]]}})");
  KvJsonData::Reader mr(many.root());
  try {
    KvGeJsonDeserializer(mr).readCurve3d("g");
    ADD_FAILURE() << "four knots were set on two vertices";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST(KvGeJsonCurves, HostileCurveRecordsAreRefusedWithThePathOfTheFault) {
  struct Case {
    const char* literal;
    int which;
    const char* message;
  };
  const Case cases[] = {
      {R"({"g":{"type":"spiral"}})", 0, "g->(NULL): unknown curve3d type"},
      {R"({"g":{"type":"spiral"}})", 1, "g->(NULL): unknown curve2d type"},
      {R"({"g":{"type":"line3d","origin":[0,0,0],"direction":[0,0,0]}})", 0,
       "g->(NULL): property \"direction\" holds no direction"},
      {R"({"g":{"type":"lineseg3d","start":[0,0],"end":[1,0,0]}})", 0,
       "g->start->(NULL): Vector3d: expected 3 elements, found 2"},
      {R"({"g":{"type":"lineseg3d","start":[-1e308,0,0],"end":[1e308,0,0]}})", 0,
       "g->(NULL): property \"end\" is not finite"},
      {R"({"g":{"type":"lineseg2d","start":[0,-1e308],"end":[0,1e308],"interval":[0,1]}})", 1,
       "g->interval: property \"end\" is not finite"},
      {R"({"g":{"type":"circarc3d","center":[0,0,0],"normal":[0,0,1],"refVec":[1,0,0],)"
       R"("radius":0,"startAngle":0,"endAngle":1}})",
       0, "g->startAngle: property \"radius\" is no radius"},
      {R"({"g":{"type":"circarc3d","center":[0,0,0],"normal":[1,0,0],"refVec":[1,0,0],)"
       R"("radius":1,"startAngle":0,"endAngle":1}})",
       0, "g->refVec: property \"minorAxis\" holds no direction"},
      {R"({"g":{"type":"line2d","origin":[0,0],"direction":["x",0]}})", 1,
       "g->direction->[1]: property \"\" has type 1 instead of 2"},
      {R"({"g":{"type":"nurbcurve3d","degree":0,"knots":[0,1],"points":[[0,0,0]]}})", 0,
       "g->(NULL): spline degree 0 out of range"},
      {R"({"g":{"type":"nurbcurve3d","degree":1.5,"knots":[0,0,1,1],"points":[[0,0,0],[1,1,1]]}})",
       0, "g->knots: expected integer, found real 1.5"},
      {R"({"g":{"type":"nurbcurve3d","degree":99,"knots":[0,0,1,1],"points":[[0,0,0],[1,1,1]]}})",
       0, "g->(NULL): spline degree 99 out of range"},
      {R"({"g":{"type":"nurbcurve3d","degree":1,"knots":[0,0,2,1],"points":[[0,0,0],[1,1,1]]}})", 0,
       "g->(NULL): knot 3 does not rise"},
      {R"({"g":{"type":"nurbcurve3d","degree":1,"knots":[0,0,1],"points":[[0,0,0],[1,1,1]]}})", 0,
       "g->(NULL): 3 knots do not fit 2 control points of degree 1"},
      {R"({"g":{"type":"nurbcurve3d","degree":1,"knots":[0,0,0,0],"points":[[0,0,0],[1,1,1]]}})", 0,
       "g->(NULL): knots span nothing"},
      {R"({"g":{"type":"nurbcurve3d","degree":1,"rational":true,"knots":[0,0,1,1],)"
       R"("points":[[0,0,0],[1,1,1]]}})",
       0, "g->points->[0]->(NULL): Point4d: expected 4 elements, found 3"},
      {R"({"g":{"type":"nurbcurve2d","degree":1,"knots":{"array":[0,0,1,1]},"points":[[0,0],[1]]}})",
       1, "g->points->[1]->(NULL): Vector2d: expected 2 elements, found 1"},
      {R"({"g":{"type":"elliparc3d","center":[0,0,0],"majorAxis":[1,0,0],"minorAxis":[0,0,0],)"
       R"("majorRadius":1,"minorRadius":1,"startAngle":0,"endAngle":1}})",
       0, "g->majorRadius: property \"minorAxis\" holds no direction"},
      {R"({"g":7})", 0, "(NULL): property \"g\" has type 2 instead of 4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geJsonReadError(c.literal, c.which), c.message) << c.literal;
}
