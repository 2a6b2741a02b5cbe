// The isolines check of sweep side surfaces: which records match, which isoline and deviation
// each keeps, the early end on surfaces without curved isolines, the errors and the ownership of
// the surfaces; and the frame alignments between two curves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "SweepIsolinesCheck.h"

namespace sweepisolinescheck {
namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kCheckTol{1e-8, 1e-8};

KvResult isolinesCodeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

// The unit circle about the z axis extruded by (0, 0, 2): u runs along the extrusion (degree 1),
// v around the circle, so the constant-u isolines are the circles.
KvGeSurface* circleExtrusion(double radius) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             radius, 0.0, 2 * kPi);
  const std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeConvertCurve3dToNurbs(circle, kvgeDefaultTolerance, false));
  auto* surface = new KvGeNurbSurface();
  EXPECT_TRUE(
      kvgeExtrudeNurbCurve(nurbs.get(), KvGeVector3d(0, 0, 2), *surface, kvgeDefaultTolerance));
  return surface;
}

// A flat patch: every isoline is straight.
KvGeSurface* flatPatch() {
  return new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
}

TEST(SweepIsolinesCheck, RecordsPerSampleAndContourCurve) {
  const KvGeCircArc3d unit(KvGePoint3d(5, 5, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(0, 1, 0), 1.0,
                           0.0, 2 * kPi);
  const KvGeCircArc3d reversed(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1), KvGeVector3d(1, 0, 0),
                               1.0, 0.0, 2 * kPi);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               3.0, 1.0, 0.0, 2 * kPi);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 3));
  KvArray<KvGeSurface*> surfaces;
  surfaces.pushBack(circleExtrusion(1.0));
  surfaces.pushBack(circleExtrusion(1.0));
  surfaces.pushBack(circleExtrusion(2.0));
  // A straight contour curve needs no surface: none is looked at.
  surfaces.pushBack(nullptr);
  KvArray<const KvGeCurve3d*> contour;
  contour.pushBack(&unit);
  contour.pushBack(&reversed);
  contour.pushBack(&ellipse);
  contour.pushBack(&segment);
  const int32_t n = 3;
  SweepIsolineRows rows;
  {
    SweepIsolinesCheck check(surfaces, contour, kCheckTol, n, 40);
    EXPECT_EQ(surfaces.length(), 4);
    rows = check.takeRows();
    EXPECT_TRUE(check.rows().empty());
  }
  // The check deleted the surfaces and emptied the list.
  EXPECT_EQ(surfaces.length(), 0);
  ASSERT_EQ(rows.size(), 3u);
  for (int32_t s = 0; s < n; ++s) {
    SCOPED_TRACE(testing::Message() << "sample " << s);
    ASSERT_EQ(rows[s].size(), 4u);
    // The circles, either way round: the first candidate (a constant-u circle aligned) matches
    // and the later ones, which would not, are not tried.
    for (int32_t i = 0; i < 2; ++i) {
      const SweepIsolineRecord& r = *rows[s][i];
      EXPECT_TRUE(r.matched) << i;
      EXPECT_LT(r.deviation, 1e-8) << i;
      ASSERT_TRUE(r.isoline) << i;
      // The unaligned isoline at u = s / (n - 1): the circle at that height.
      KvGePoint3d start;
      ASSERT_TRUE(r.isoline->startPointIfBounded(start));
      EXPECT_NEAR(start.z, 2.0 * s / (n - 1), 1e-12) << i;
      EXPECT_NEAR(std::hypot(start.x, start.y), 1.0, 1e-12) << i;
      KvGeLine3d line;
      EXPECT_FALSE(r.isoline->isStraight(line));
    }
    // An ellipse is no aligned circle: every candidate of both passes fails, the last one's
    // distance and isoline stay.
    const SweepIsolineRecord& e = *rows[s][2];
    EXPECT_FALSE(e.matched);
    EXPECT_TRUE(std::isfinite(e.deviation));
    EXPECT_GT(e.deviation, 0.1);
    ASSERT_TRUE(e.isoline);
    KvGePoint3d start;
    ASSERT_TRUE(e.isoline->startPointIfBounded(start));
    EXPECT_NEAR(std::hypot(start.x, start.y), 2.0, 1e-12);
    // The straight contour curve: matched, no isoline, no comparison.
    const SweepIsolineRecord& l = *rows[s][3];
    EXPECT_TRUE(l.matched);
    EXPECT_EQ(l.deviation, 0.0);
    EXPECT_FALSE(l.isoline);
  }
}

TEST(SweepIsolinesCheck, SurfaceWithoutCurvedIsolinesEndsTheConstructionEarly) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  KvArray<KvGeSurface*> surfaces;
  surfaces.pushBack(nullptr);
  surfaces.pushBack(flatPatch());
  surfaces.pushBack(circleExtrusion(1.0));
  KvArray<const KvGeCurve3d*> contour;
  contour.pushBack(&segment);
  contour.pushBack(&circle);
  contour.pushBack(&circle);
  SweepIsolinesCheck check(surfaces, contour, kCheckTol, 4, 20);
  const SweepIsolineRows& rows = check.rows();
  ASSERT_EQ(rows.size(), 4u);
  // The first sample's straight contour was matched before the flat patch ended the work.
  EXPECT_TRUE(rows[0][0]->matched);
  for (int32_t s = 0; s < 4; ++s) {
    ASSERT_EQ(rows[s].size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
      if (s == 0 && i == 0) continue;
      const SweepIsolineRecord& r = *rows[s][i];
      EXPECT_FALSE(r.matched) << s << " " << i;
      EXPECT_EQ(r.deviation, 0.0) << s << " " << i;
      EXPECT_FALSE(r.isoline) << s << " " << i;
    }
  }
}

// A quarter of the ellipse of radii 3 and 1 from (3, 0, 0) to (0, 1, 0), extruded by (0, 0, 2):
// the constant-u isolines are that quarter, the others straight.
KvGeSurface* quarterEllipseExtrusion() {
  const KvGeEllipArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0,
                           1.0, 0.0, kPi / 2);
  const std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeConvertCurve3dToNurbs(arc, kvgeDefaultTolerance, false));
  auto* surface = new KvGeNurbSurface();
  EXPECT_TRUE(
      kvgeExtrudeNurbCurve(nurbs.get(), KvGeVector3d(0, 0, 2), *surface, kvgeDefaultTolerance));
  return surface;
}

// A contour curve that runs the other way along the isolines matches only once they are
// reversed: the second pass finds it, and the record keeps the isoline as the surface has it.
TEST(SweepIsolinesCheck, ReversedIsolinesAreTriedWhenNoneMatchesAsItRuns) {
  const KvGeEllipArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0,
                           1.0, 0.0, kPi / 2);
  std::unique_ptr<KvGeNurbCurve3d> contourCurve(
      kvgeConvertCurve3dToNurbs(arc, kvgeDefaultTolerance, false));
  ASSERT_TRUE(contourCurve);
  contourCurve->reverseParam();
  KvArray<KvGeSurface*> surfaces;
  surfaces.pushBack(quarterEllipseExtrusion());
  KvArray<const KvGeCurve3d*> contour;
  contour.pushBack(contourCurve.get());
  SweepIsolinesCheck check(surfaces, contour, kCheckTol, 2, 20);
  const SweepIsolineRows& rows = check.rows();
  ASSERT_EQ(rows.size(), 2u);
  for (int32_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(rows[s].size(), 1u);
    const SweepIsolineRecord& r = *rows[s][0];
    EXPECT_TRUE(r.matched);
    EXPECT_LT(r.deviation, 1e-8);
    ASSERT_TRUE(r.isoline);
    KvGePoint3d start;
    ASSERT_TRUE(r.isoline->startPointIfBounded(start));
    EXPECT_NEAR(start.x, 3.0, 1e-9);
    EXPECT_NEAR(start.y, 0.0, 1e-9);
  }
}

TEST(SweepIsolinesCheck, BadInputRaisesAndStillReleasesTheSurfaces) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  struct Row {
    int32_t surfaceCount;
    int32_t n;
    const char* text;
    bool nullContour = false;
  };
  const Row rows[] = {
      {2, 3, "iSurfaces.size() == iContour.size()"},
      {0, 3, "iSurfaces.size() == iContour.size()"},
      // One sample would divide its parameter box by zero.
      {1, 1, "iNumSamples >= 2"},
      {1, 0, "iNumSamples >= 2"},
      {1, -4, "iNumSamples >= 2"},
      // A missing contour curve after a good one is refused before any record reads it.
      {2, 3, "iContour[i] is null", true},
  };
  for (const Row& r : rows) {
    KvArray<KvGeSurface*> surfaces;
    for (int32_t i = 0; i < r.surfaceCount; ++i)
      surfaces.pushBack(circleExtrusion(1.0));
    KvArray<const KvGeCurve3d*> contour;
    contour.pushBack(&circle);
    if (r.nullContour) contour.pushBack(nullptr);
    try {
      SweepIsolinesCheck check(surfaces, contour, kCheckTol, r.n, 20);
      ADD_FAILURE() << "no error for " << r.surfaceCount << " surfaces, n " << r.n;
    } catch (const KvError& e) {
      EXPECT_EQ(isolinesCodeOf(e), eInvalidInput);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find(r.text), std::string::npos);
    }
    EXPECT_EQ(surfaces.length(), 0);
  }
}

// A turn about a slanted axis and a shift.
KvGeMatrix3d isolinesMotion() {
  return KvGeMatrix3d::translationMatrix(KvGeVector3d(3, -1, 2)) *
         KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(1, 2, 3).unitCopy(), KvGePoint3d(1, 0, -1));
}

// A cubic that starts without curvature (its first three control points evenly on a line) and
// bends towards +y later.
KvGeNurbCurve3d inflectedCubic() {
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0),
                              KvGePoint3d(3, 2, 0)};
  return KvGeNurbCurve3d(3, KvGeKnotSequence(KvArray<double>{0, 0, 0, 0, 1, 1, 1, 1}, 1e-9), points,
                         KvArray<double>(), false);
}

TEST(KvMdFrameAlignments, TakeTheStartFrameOfOneCurveToTheOther) {
  const KvGeCircArc3d arc(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 1, 1), KvGeVector3d(1, 0, 0), 2.0,
                          0.3, 2.0);
  const KvGeNurbCurve3d cubic = inflectedCubic();
  const KvGeMatrix3d motion = isolinesMotion();
  const KvGeCurve3d* curves[] = {&arc, &cubic};
  for (const KvGeCurve3d* c : curves) {
    std::unique_ptr<KvGeCurve3d> moved = c->copyCurve();
    moved->transformBy(motion);
    // Itself: the identity, and a half turn about the start tangent.
    const KvArray<KvGeMatrix3d> self = kvmdFrameAlignments(*c, *c, kCheckTol);
    ASSERT_EQ(self.length(), 2);
    EXPECT_TRUE(self[0].isEqualTo(KvGeMatrix3d(), 1e-9));
    KvGePoint3d start;
    ASSERT_TRUE(c->startPointIfBounded(start));
    KvGeParamInterval interval;
    c->getInterval(interval);
    const KvGePoint3d later = c->evalPoint(interval.lowerBound + 0.4);
    KvGePoint3d turned = later;
    turned.rotateAbout(kPi, c->evalPoint(interval.lowerBound + 1e-3) - start, start);
    // The half turn about the tangent keeps the start and takes the curve's side to the other.
    KvGePoint3d mapped = later;
    mapped.applyMatrix(self[1]);
    KvGePoint3d origin = start;
    EXPECT_LT(origin.applyMatrix(self[1]).distanceTo(start), 1e-9);
    EXPECT_LT(mapped.distanceTo(turned), 0.05);
    EXPECT_GT(mapped.distanceTo(later), 0.05);
    // A rigid copy: the motion itself.
    const KvArray<KvGeMatrix3d> toMoved = kvmdFrameAlignments(*c, *moved, kCheckTol);
    ASSERT_EQ(toMoved.length(), 2);
    EXPECT_TRUE(toMoved[0].isEqualTo(motion, 1e-9));
  }
}

TEST(KvMdFrameAlignments, StraightCurvesHaveNoneAndUnboundedOnesRaise) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  // A straight NURBS curve whose speed changes: its bend runs along its tangent.
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(0.1, 0, 0), KvGePoint3d(3, 0, 0)};
  const KvGeNurbCurve3d uneven(2, KvGeKnotSequence(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9), points,
                               KvArray<double>(), false);
  EXPECT_EQ(kvmdFrameAlignments(segment, arc, kCheckTol).length(), 0);
  EXPECT_EQ(kvmdFrameAlignments(arc, segment, kCheckTol).length(), 0);
  EXPECT_EQ(kvmdFrameAlignments(uneven, arc, kCheckTol).length(), 0);
  const KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  // Either side, also after a straight curve that alone would give no alignments.
  const std::pair<const KvGeCurve3d*, const KvGeCurve3d*> unbounded[] = {
      {&line, &arc}, {&arc, &line}, {&segment, &line}, {&line, &segment}};
  for (const auto& [first, second] : unbounded) {
    try {
      kvmdFrameAlignments(*first, *second, kCheckTol);
      ADD_FAILURE() << "no error for kinds " << first->kind() << ", " << second->kind();
    } catch (const KvError& e) {
      EXPECT_EQ(isolinesCodeOf(e), eInvalidInput);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("infinity curve"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace sweepisolinescheck
