// The ACIS builder's validator: its record headers, edge tolerances against the model size,
// ellipse ratios, poles inside edges, zero-area faces and the faces the build then leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisBBValidator.h"
#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "AcisTolerantData.h"
#include "KvError.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGeLine3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvRxVoidStore.h"

namespace {

using Id = KvBrepBuilderId;

std::u16string bbValidatorText(const KvString& s) { return std::u16string(s.view()); }

KvResult bbValidatorCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A square of line edges in the plane z = 0 as one face of the builder's shell.
void bbValidatorSquare(KvBrepBuilderBase& b, const Id& shell, KvGePlane& plane,
                       std::vector<std::unique_ptr<KvGeLineSeg3d>>& lines, double x0, double size) {
  const KvGePoint3d p[4] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + size, 0, 0),
                            KvGePoint3d(x0 + size, size, 0), KvGePoint3d(x0, size, 0)};
  const Id loop = b.addLoop(b.addFace(&plane, false, shell));
  for (int32_t i = 0; i < 4; ++i) {
    lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
    b.addCoedge(loop, b.addEdge(lines.back().get()), false, nullptr);
  }
}

}  // namespace

TEST(AcisBBValidator, HeadersAreWrittenOncePerElement) {
  AcisBrepBuilderRX builder(0);
  AcisBBValidator& v = builder.acisValidator();
  v.addError(eInvalidInput, KvString(u"Title"), KvString(u"first"), 3, 1);
  v.addError(eInvalidInput, KvString(u"Title"), KvString(u"second"), 3, 1);
  v.addError(eInvalidInput, KvString(u"Other"), KvString(u"none"), -1, -1);
  ASSERT_EQ(v.errors().length(), 3);
  EXPECT_EQ(bbValidatorText(v.errors()[0].message), u"\n\nFace 3: Title\nLoop 1\n\tfirst");
  EXPECT_EQ(bbValidatorText(v.errors()[1].message), u"\n\tsecond");
  EXPECT_EQ(bbValidatorText(v.errors()[2].message), u"\n\tnone");
  for (const BrepBuilderError& e : v.errors()) {
    EXPECT_EQ(e.face, -1);
    EXPECT_EQ(e.loop, -1);
  }
  EXPECT_EQ(v.acisTolerance().equalPoint, 0.001);
  EXPECT_EQ(v.tolerance().equalPoint, 1e-6);
}

TEST(AcisBBValidator, LargeEdgeToleranceIsAWarningAgainstTheModelSize) {
  // A square of side 1 whose first edge lies 0.5 above the plane: tolerance 0.525 against a
  // threshold of a hundredth of the diagonal.
  AcisBrepBuilderRX builder(0);
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeLineSeg3d lifted(KvGePoint3d(0, 0, 0.5), KvGePoint3d(1, 0, 0.5));
  KvGeLineSeg3d b(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0));
  KvGeLineSeg3d c(KvGePoint3d(1, 1, 0), KvGePoint3d(0, 1, 0));
  KvGeLineSeg3d d(KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 0));
  const Id loop = builder.addLoop(builder.addFace(&plane, false, Id::noShell()));
  for (const KvGeLineSeg3d* line : {&lifted, &b, &c, &d})
    builder.addCoedge(loop, builder.addEdge(line), false, nullptr);
  AcisTolerantData data(&builder, nullptr);
  data.compute();
  AcisBBValidator& v = builder.acisValidator();
  v.setTolerantData(&data);
  EXPECT_TRUE(v.checkEdgeTolerances(1e-6));
  ASSERT_GE(v.errors().length(), 1);
  const double diagonal = (data.extents.maxPoint - data.extents.minPoint).length();
  KvString expected;
  expected.setFormatted(u"\n\t\nEdge %i has the tolerance (%.7f) which is greater than 0.01 of extense diagonal(%.7f).",
                        0, data.edges[0]->tolerance, diagonal / 100.0);
  EXPECT_EQ(bbValidatorText(v.errors()[0].message), bbValidatorText(expected));
  EXPECT_NEAR(data.edges[0]->tolerance, 0.525, 1e-9);
  // Without the tolerant data every edge is unprocessed: an error, not a warning.
  AcisBBValidator bare(KvGeTolerance{0.001, 0.001}, KvGeTolerance{1e-6, 1e-6}, &builder);
  EXPECT_FALSE(bare.checkEdgeTolerances(1e-6));
  EXPECT_EQ(bbValidatorText(bare.errors()[0].message),
            u"\n\t\nEdge 0 wasn't processed during tolerant geometry calculations.");
}

TEST(AcisBBValidator, EllipseRatiosAndPolesInsideEdges) {
  const struct {
    double major, minor;
    bool ok;
    const char16_t* title;
  } cases[] = {{2, 1, true, u""}, {1, 2, false, u"ellipse has radius ratio greater than 1.0."},
               {1, 1e-9, false, u"ellipse has zero radius ratio."}};
  for (const auto& c : cases) {
    // A fresh validator each time: the face header goes with the first record of a face only.
    AcisBrepBuilderRX builder(0);
    AcisBBValidator& v = builder.acisValidator();
    KvGeEllipArc3d e(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), c.major, c.minor);
    const int32_t before = v.errors().length();
    EXPECT_EQ(v.checkEdgeEllipse(&e, 1e-6, 4, 0, 7, 2), c.ok);
    if (c.ok) {
      EXPECT_EQ(v.errors().length(), before);
      continue;
    }
    ASSERT_EQ(v.errors().length(), before + 1);
    KvString detail;
    detail.setFormatted(u"\nEdge%i, coedge %i, radius ratio(m/M) = %.7f", 7, 2, c.minor / c.major);
    const std::u16string text = bbValidatorText(v.errors().last().message);
    EXPECT_EQ(text.find(std::u16string(u"\n\nFace 4: ") + c.title + u"\nLoop 0\n\t"), 0u);
    EXPECT_EQ(text.substr(text.size() - detail.view().size()), std::u16string(detail.view()));
  }
  // The north pole of a unit sphere inside a segment through it, and at a segment's end.
  AcisBrepBuilderRX builder(0);
  AcisBBValidator& v = builder.acisValidator();
  KvArray<KvGePoint3d> poles;
  poles.pushBack(KvGePoint3d(0, 0, 1));
  KvGeLineSeg3d through(KvGePoint3d(-1, 0, 1), KvGePoint3d(1, 0, 1));
  KvGeLineSeg3d ending(KvGePoint3d(-1, 0, 1), KvGePoint3d(0, 0, 1));
  const int32_t before = v.errors().length();
  EXPECT_TRUE(v.checkPoles(poles, &ending, 1e-6, 0, 0, 1));
  EXPECT_EQ(v.errors().length(), before);
  EXPECT_FALSE(v.checkPoles(poles, &through, 1e-6, 0, 0, 1));
  const std::u16string text = bbValidatorText(v.errors().last().message);
  EXPECT_NE(text.find(u"\nSurface 0 has pole (0.0000000, 0.0000000, 1.0000000) on edge 1"),
            std::u16string::npos);
}

TEST(AcisBBValidator, ZeroAreaFaceIsLeftOutOfASheetAndRefusedInASolid) {
  for (int32_t flag : {0, 1}) {
    AcisBrepBuilderRX builder(flag);
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
    const Id shell = builder.addShell(builder.addComplex());
    bbValidatorSquare(builder, shell, plane, lines, 0.0, 1.0);
    // A face whose loop runs out and back along one line: it encloses nothing.
    KvGeLineSeg3d out(KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0));
    KvGeLineSeg3d back(KvGePoint3d(6, 0, 0), KvGePoint3d(5, 0, 0));
    const Id sliver = builder.addLoop(builder.addFace(&plane, false, shell));
    builder.addCoedge(sliver, builder.addEdge(&out), false, nullptr);
    builder.addCoedge(sliver, builder.addEdge(&back), false, nullptr);
    AcisBBValidator& v = builder.acisValidator();
    EXPECT_FALSE(v.isZeroAreaFace(0, 1e-6));
    EXPECT_TRUE(v.isZeroAreaFace(1, 1e-6));
    if (flag == 1) {
      EXPECT_EQ(bbValidatorCodeOf([&] { builder.build(); }), eInvalidInput);
      continue;
    }
    KvRxObjectPtr result = builder.build();
    std::unique_ptr<ACIS::File> document(
        static_cast<ACIS::File*>(static_cast<KvRxVoidStore*>(result.get())->data()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->faceIds().size(), 1u);
    ASSERT_EQ(v.skipFaces().length(), 1);
    EXPECT_EQ(v.skipFaces()[0], 1);
    bool recorded = false;
    for (const BrepBuilderError& e : v.errors())
      recorded = recorded || bbValidatorText(e.message) == u"\n\t\nFace has zero area tol 0.0000000)";
    EXPECT_TRUE(recorded);
  }
}

TEST(AcisBBValidator, ParameterCurveRunningAgainstItsEdgeIsRefused) {
  const struct {
    KvGePoint2d from, to;
    bool ok;
  } cases[] = {{KvGePoint2d(0, 0), KvGePoint2d(1, 0), true},
               {KvGePoint2d(1, 0), KvGePoint2d(0, 0), false}};
  for (const auto& c : cases) {
    AcisBrepBuilderRX builder(0);
    builder.setValidationEnabled(false);  // the parameter curve is not a NURBS curve
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    KvGeLineSeg3d edge(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    KvGeLineSeg2d pcurve(c.from, c.to);
    const Id loop = builder.addLoop(builder.addFace(&plane, false, Id::noShell()));
    builder.addCoedge(loop, builder.addEdge(&edge), false, &pcurve);
    AcisBBValidator& v = builder.acisValidator();
    EXPECT_EQ(v.checkCurveDirections(1e-6), c.ok);
    if (c.ok) {
      EXPECT_TRUE(v.errors().isEmpty());
      continue;
    }
    ASSERT_EQ(v.errors().length(), 1);
    EXPECT_EQ(bbValidatorText(v.errors()[0].message),
              u"\n\nFace 0: parametric curve direction != 3d curve direction.\nLoop 0\n\tedge 0 coedge 0");
  }
}

namespace {

// The snapping of one loop's points done the plain way, every point looked at for every snap:
// the cells of the moved list must give the same points.
KvArray<KvGePoint3d> bbValidatorPlainSnap(KvArray<KvGePoint3d> points, double tol) {
  std::vector<bool> moved(size_t(points.length()), false);
  for (int32_t v = 0; v + 1 < points.length(); ++v) {
    if (!(points[v].distanceTo(points[v + 1]) < tol)) continue;
    const KvGePoint3d anchor = points[v];
    for (int32_t i = 0; i < points.length(); ++i) {
      if (moved[size_t(i)] || points[i].distanceTo(anchor) > tol) continue;
      points.writableAt(i) = anchor;
      moved[size_t(i)] = true;
    }
  }
  return points;
}

KvArray<KvGePoint3d> bbValidatorCellSnap(KvArray<KvGePoint3d> points, double tol) {
  AcisBBValidator::MovedPoints moved(points, tol);
  for (int32_t v = 0; v + 1 < points.length(); ++v)
    if (points[v].distanceTo(points[v + 1]) < tol) AcisBBValidator::snapNearPoints(points, v, moved);
  return points;
}

bool bbValidatorSamePoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

}  // namespace

TEST(AcisBBValidator, SnapMovesEachPointOnceToTheFirstAnchorNearIt) {
  const double tol = 1e-3;
  // A chain whose links are shorter than the distance but whose ends are not: the first snap
  // takes the first two points only, and the moved second point no longer starts a snap.
  KvArray<KvGePoint3d> chain;
  for (double x : {0.0, 0.6 * tol, 1.2 * tol})
    chain.pushBack(KvGePoint3d(x, 0, 0));
  const KvArray<KvGePoint3d> snapped = bbValidatorCellSnap(chain, tol);
  ASSERT_EQ(snapped.length(), 3);
  EXPECT_TRUE(bbValidatorSamePoint(snapped[0], chain[0]));
  EXPECT_TRUE(bbValidatorSamePoint(snapped[1], chain[0]));
  EXPECT_TRUE(bbValidatorSamePoint(snapped[2], chain[2]));

  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::function<void(KvArray<KvGePoint3d>&)> make;
  };
  const Case cases[] = {
      {"a polygon's edges sampled end to end, each joint twice and slightly apart",
       [&](KvArray<KvGePoint3d>& p) {
         const int32_t n = 300;
         for (int32_t k = 0; k < n; ++k)
           for (int32_t end : {k, k + 1}) {
             const double a = 2 * 3.141592653589793 * (end % n) / n;
             const double jitter = end == k ? 0.0 : 0.4 * tol;
             p.pushBack(KvGePoint3d(10 * std::cos(a) + jitter, 10 * std::sin(a), 0));
           }
       }},
      {"points exactly the distance apart and on both sides of cell borders",
       [&](KvArray<KvGePoint3d>& p) {
         for (int32_t k = -4; k <= 4; ++k) {
           p.pushBack(KvGePoint3d(k * 2 * tol, 0, 0));
           p.pushBack(KvGePoint3d(k * 2 * tol - 1e-12, 0, 0));
           p.pushBack(KvGePoint3d(k * 2 * tol + tol, 0, 0));
         }
       }},
      {"a cluster well inside the distance, in all three directions",
       [&](KvArray<KvGePoint3d>& p) {
         for (int32_t k = 0; k < 60; ++k)
           p.pushBack(KvGePoint3d(0.3 * tol * std::sin(k), 0.3 * tol * std::cos(3 * k),
                                  0.3 * tol * std::sin(7 * k)));
       }},
      {"coordinates that are not numbers or too far out for any cell",
       [&](KvArray<KvGePoint3d>& p) {
         p.pushBack(KvGePoint3d(0, 0, 0));
         p.pushBack(KvGePoint3d(0.5 * tol, 0, 0));
         p.pushBack(KvGePoint3d(nan, 0, 0));
         p.pushBack(KvGePoint3d(1e300, 0, 0));
         p.pushBack(KvGePoint3d(1e300, 0.5 * tol, 0));
         p.pushBack(KvGePoint3d(0, 0, 0.2 * tol));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvGePoint3d> points;
    c.make(points);
    const KvArray<KvGePoint3d> expected = bbValidatorPlainSnap(points, tol);
    const KvArray<KvGePoint3d> actual = bbValidatorCellSnap(points, tol);
    ASSERT_EQ(actual.length(), expected.length());
    int32_t differing = 0;
    for (int32_t i = 0; i < actual.length(); ++i)
      differing += bbValidatorSamePoint(actual[i], expected[i]) ? 0 : 1;
    EXPECT_EQ(differing, 0);
    // Something must have snapped, or the case shows nothing.
    int32_t moved = 0;
    for (int32_t i = 0; i < points.length(); ++i)
      moved += bbValidatorSamePoint(points[i], expected[i]) ? 0 : 1;
    EXPECT_GT(moved, 0);
  }
}

// A zero-area face leaves out that face alone: the face at the same place in another shell
// stays.
TEST(AcisBBValidator, ZeroAreaFaceLeavesOutOnlyItself) {
  AcisBrepBuilderRX builder(0);
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  const Id complex = builder.addComplex();
  const Id first = builder.addShell(complex);
  bbValidatorSquare(builder, first, plane, lines, 0.0, 1.0);
  KvGeLineSeg3d out(KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0));
  KvGeLineSeg3d back(KvGePoint3d(6, 0, 0), KvGePoint3d(5, 0, 0));
  const Id sliver = builder.addLoop(builder.addFace(&plane, false, first));
  builder.addCoedge(sliver, builder.addEdge(&out), false, nullptr);
  builder.addCoedge(sliver, builder.addEdge(&back), false, nullptr);
  const Id second = builder.addShell(complex);
  bbValidatorSquare(builder, second, plane, lines, 10.0, 1.0);
  bbValidatorSquare(builder, second, plane, lines, 20.0, 1.0);
  KvRxObjectPtr result = builder.build();
  std::unique_ptr<ACIS::File> document(
      static_cast<ACIS::File*>(static_cast<KvRxVoidStore*>(result.get())->data()));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->faceIds().size(), 3u);
  ASSERT_EQ(builder.acisValidator().skipFaces().length(), 1);
  EXPECT_EQ(builder.acisValidator().skipFaces()[0], 1);
}

// The threshold is a hundredth of the model's diagonal, never below the tolerance, while the
// text speaks of the diagonal either way.
TEST(AcisBBValidator, ToleranceThresholdFollowsTheModelSize) {
  const struct {
    double side, lift;
    bool warned;
    double threshold;
  } cases[] = {
      {700.0, 20.0, true, std::sqrt(2 * 700.0 * 700.0 + 20.0 * 20.0) / 100.0},
      {700.0, 5.0, false, 0.0},
      {7e-6, 2e-6, true, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    AcisBrepBuilderRX builder(0);
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    const double s = c.side;
    KvGeLineSeg3d lifted(KvGePoint3d(0, 0, c.lift), KvGePoint3d(s, 0, c.lift));
    KvGeLineSeg3d b(KvGePoint3d(s, 0, 0), KvGePoint3d(s, s, 0));
    KvGeLineSeg3d d(KvGePoint3d(s, s, 0), KvGePoint3d(0, s, 0));
    KvGeLineSeg3d e(KvGePoint3d(0, s, 0), KvGePoint3d(0, 0, 0));
    const Id loop = builder.addLoop(builder.addFace(&plane, false, Id::noShell()));
    for (const KvGeLineSeg3d* line : {&lifted, &b, &d, &e})
      builder.addCoedge(loop, builder.addEdge(line), false, nullptr);
    AcisTolerantData data(&builder, nullptr);
    data.compute();
    AcisBBValidator& v = builder.acisValidator();
    v.setTolerantData(&data);
    EXPECT_TRUE(v.checkEdgeTolerances(1e-6));
    KvString expected;
    expected.setFormatted(u"\n\t\nEdge %i has the tolerance (%.7f) which is greater than 0.01 of extense diagonal(%.7f).",
                          0, data.edges[0]->tolerance, c.threshold);
    bool found = false;
    for (const BrepBuilderError& r : v.errors())
      found = found || bbValidatorText(r.message).find(u"Edge 0 has the tolerance") != std::u16string::npos;
    EXPECT_EQ(found, c.warned);
    if (c.warned) EXPECT_EQ(bbValidatorText(v.errors()[0].message), bbValidatorText(expected));
  }
}

// Elliptical cones and cylinders whose minor radius exceeds the major one are refused, with the
// face's header and no detail; any other surface passes.
TEST(AcisBBValidator, EllipticalSurfacesWithARatioAboveOneAreRefused) {
  const KvGeVector3d z(0, 0, 1);
  const KvGeVector3d x(1, 0, 0);
  const KvGeParamInterval height(0.0, 1.0);
  KvGeEllipCylinder wideCylinder(2.0, 1.0, KvGePoint3d(), z, x, height, 0.0, 2 * M_PI);
  KvGeEllipCylinder cylinder(0.5, 1.0, KvGePoint3d(), z, x, height, 0.0, 2 * M_PI);
  KvGeEllipCone wideCone(0.8, 0.6, KvGePoint3d(), 2.0, 1.0, z, x, height, 0.0, 2 * M_PI);
  KvGeEllipCone cone(0.8, 0.6, KvGePoint3d(), 0.5, 1.0, z, x, height, 0.0, 2 * M_PI);
  KvGePlane plane;
  const struct {
    const char* name;
    const KvGeSurface* surface;
    bool ok;
  } cases[] = {{"wide cylinder", &wideCylinder, false},
               {"cylinder", &cylinder, true},
               {"wide cone", &wideCone, false},
               {"cone", &cone, true},
               {"plane", &plane, true}};
  for (const auto& c : cases) {
    AcisBrepBuilderRX builder(0);
    AcisBBValidator& v = builder.acisValidator();
    EXPECT_EQ(v.checkSurfaceRadiusRatio(c.surface, 3, 1e-6), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(v.errors().isEmpty()) << c.name;
      continue;
    }
    ASSERT_EQ(v.errors().length(), 1) << c.name;
    EXPECT_EQ(bbValidatorText(v.errors()[0].message),
              u"\n\nFace 3: Base curve (ellipse) has radius ratio greater than 1.0.\n\t")
        << c.name;
  }
}

// On a NURBS face, a NURBS edge whose parameter curve ends at another parameter is checked at
// that end: the edge's point against the surface's point over the parameter curve there.
TEST(AcisBBValidator, NurbsEdgeEndsOffTheirParameterCurveAreRefused) {
  const double unit[] = {0.0, 0.0, 1.0, 1.0};
  KvArray<KvGePoint3d> corners;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 10, 0), KvGePoint3d(10, 0, 0),
                               KvGePoint3d(10, 10, 0)})
    corners.pushBack(p);
  KvGeNurbSurface sheet(1, 1, 0, 0, 2, 2, corners, KvArray<double>(),
                        KvGeKnotSequence(4, unit, 1e-9), KvGeKnotSequence(4, unit, 1e-9));
  const KvGePoint3d from = sheet.evalPoint(KvGePoint2d(0, 0));
  const KvGePoint3d to = sheet.evalPoint(KvGePoint2d(1, 0));
  KvArray<KvGePoint3d> ends3d;
  ends3d.pushBack(from);
  ends3d.pushBack(to);
  KvGeNurbCurve3d edge(1, KvGeKnotSequence(4, unit, 1e-9), ends3d, KvArray<double>(), false);
  KvArray<KvGePoint2d> ends2d;
  ends2d.pushBack(KvGePoint2d(0, 0));
  ends2d.pushBack(KvGePoint2d(1, 0));
  const double twice[] = {0.0, 0.0, 2.0, 2.0};
  const struct {
    const char* name;
    const double* knots;
    bool ok;
  } cases[] = {{"same interval", unit, true}, {"longer interval", twice, false}};
  for (const auto& c : cases) {
    KvGeNurbCurve2d parameterCurve(1, KvGeKnotSequence(4, c.knots, 1e-9), ends2d);
    AcisBrepBuilderRX builder(0);
    builder.setValidationEnabled(false);
    builder.addCoedge(builder.addLoop(builder.addFace(&sheet, false, Id::noShell())),
                      builder.addEdge(&edge), false, &parameterCurve);
    builder.setValidationEnabled(true);
    AcisBBValidator& v = builder.acisValidator();
    EXPECT_EQ(v.checkNurbsEdgeEnds(1e-6), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(v.errors().isEmpty()) << c.name;
      continue;
    }
    ASSERT_EQ(v.errors().length(), 1) << c.name;
    EXPECT_EQ(bbValidatorText(v.errors()[0].message)
                  .find(u"\n\nFace 0: \nLoop 0\n\t\nEdge 0 end vertex not on curve:\nvertex loc = "),
              0u)
        << c.name;
  }
}
