#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"
#include "KvMdSweepSections.h"
#include "KvMdSweepUtilities.h"

namespace kvmdsweepsectionstest {

namespace {

constexpr double kSecPi = std::numbers::pi;
const KvGeTolerance kSecTol{1e-10, 1e-10};

// The sweep run up to its sections: the input steps of a real run, then the sections sized as
// the body step sizes them.
class SectionSweep : public KvMdSweepImpl {
 public:
  using KvMdSweepImpl::buildSections;
  using KvMdSweepImpl::extendPathCurves;
  using KvMdSweepImpl::extensionLengths;
  using KvMdSweepImpl::KvMdSweepImpl;
  using KvMdSweepImpl::lineContourRotation;
  using KvMdSweepImpl::m_curveCounts;
  using KvMdSweepImpl::m_path;
  using KvMdSweepImpl::m_Sections;
  using KvMdSweepImpl::placementRotation;
  using KvMdSweepImpl::sectionScaleTwist;
  using KvMdSweepImpl::SectionScaleTwist;

  void prepare() {
    if (prepareContours() || prepareInput() || checkInput() || validateContours())
      throw KvError(eInvalidInput, "test sweep input refused");
  }
  void sizeSections(int32_t count) {
    m_Sections.resize(count);
    for (int32_t i = 0; i < count; ++i)
      m_Sections.writableAt(i).size(m_curveCounts);
  }
  void build() {
    prepare();
    sizeSections(m_path.curvesCount());
    buildSections();
  }

 protected:
  KvResult createFaces() override { return eOk; }
  KvMdBody* assembleBody() override { return nullptr; }
};

using CurveList = std::vector<std::shared_ptr<KvGeCurve3d>>;

KvArray<KvGeCurve3d*> rawList(const CurveList& curves) {
  KvArray<KvGeCurve3d*> list;
  for (const auto& c : curves)
    list.pushBack(c.get());
  return list;
}

CurveList secLines(const std::vector<KvGePoint3d>& points) {
  CurveList curves;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    curves.push_back(std::make_shared<KvGeLineSeg3d>(points[i], points[i + 1]));
  return curves;
}

// The circle of radius r about the origin in the plane of normal n, running counter-clockwise
// about n.
CurveList secCircle(const KvGeVector3d& n, double r = 1.0) {
  return {std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), n, r)};
}

// The quarter arc from the origin (tangent +z) to (5, 0, 5) about (5, 0, 0).
CurveList secQuarterArc() {
  return {std::make_shared<KvGeCircArc3d>(KvGePoint3d(5, 0, 0), KvGeVector3d(0, 1, 0),
                                          KvGeVector3d(-1, 0, 0), 5.0, 0.0, kSecPi / 2.0)};
}

struct SweepFixture {
  CurveList contour;
  CurveList path;
  KvGePlane plane;
  KvMdSweepSettings settings;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  std::unique_ptr<SectionSweep> sweep;

  SweepFixture(CurveList c, CurveList p, const KvGeVector3d& normal)
      : contour(std::move(c)), path(std::move(p)), plane(KvGePoint3d(0, 0, 0), normal) {
    contours.pushBack(rawList(contour));
    // The contours are placed by the origin, about which the circles are centred.
    settings.setOriginContour(KvGePoint3d(0, 0, 0));
  }
  SectionSweep& make(bool createSolid = true) {
    const KvMdSweepBaseImpl::KvMdSweepBaseData data(plane, contours, KvGeVector3d(), createSolid,
                                                    kSecTol);
    sweep = std::make_unique<SectionSweep>(data, rawList(path), settings);
    return *sweep;
  }
};

KvGePoint3d secStart(const KvGeCurve3d& c) { return kvmdCurveEndPoint(c, false); }
KvGePoint3d secEnd(const KvGeCurve3d& c) { return kvmdCurveEndPoint(c, true); }

// Centre and mean radius of a closed section curve from evenly spread points.
struct Ring {
  KvGePoint3d centre;
  double radius = 0.0;
};
Ring ringOf(const KvGeCurve3d& curve) {
  KvArray<KvGePoint3d> points;
  curve.sampleUniform(16, points);
  KvGeVector3d sum;
  for (int32_t i = 0; i < points.length(); ++i)
    sum += points[i].asVector();
  Ring ring;
  ring.centre = KvGePoint3d::kOrigin + sum * (1.0 / points.length());
  for (int32_t i = 0; i < points.length(); ++i)
    ring.radius += points[i].distanceTo(ring.centre);
  ring.radius /= points.length();
  return ring;
}

// Largest distance of the curve's sample points from the plane through p with normal n.
double offPlane(const KvGeCurve3d& curve, const KvGePoint3d& p, const KvGeVector3d& n) {
  KvArray<KvGePoint3d> points;
  curve.sampleUniform(16, points);
  double worst = 0.0;
  for (int32_t i = 0; i < points.length(); ++i)
    worst = std::max(worst, std::fabs((points[i] - p).dotProduct(n.unitCopy())));
  return worst;
}

struct SecRaised {
  KvResult code = eOk;
  std::string message;
};

SecRaised secRaisedBy(const std::function<void()>& f) {
  SecRaised raised;
  try {
    f();
  } catch (const KvError& e) {
    raised.code = e.resultCode();
    if (e.resultCode() == eExtendedError && e.context()->previous()) {
      raised.code = e.context()->previous()->resultCode();
      raised.message = e.context()->messageText().toAnsi();
    }
  }
  return raised;
}

void expectPoint(const KvGePoint3d& got, const KvGePoint3d& want, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST(KvMdSweepSections, ScaleAndTwistAreSharedOutRelativeToEarlierSections) {
  struct Case {
    const char* what;
    std::vector<double> lengths;
    double a, b, c, d;
    std::vector<SectionSweep::SectionScaleTwist> want;
  };
  const double q = kSecPi / 4.0;
  const Case cases[] = {
      {"scale 1 to 3 over two equal curves", {5, 5}, 1, 3, 0, 0, {{1, 2, 0, 0}, {1, 1.5, 0, 0}}},
      {"twist 0 to 90 degrees over two equal curves",
       {5, 5},
       1,
       1,
       0,
       kSecPi / 2.0,
       {{1, 1, 0, q}, {1, 1, 0, q}}},
      // 2 -> 2.5 on the first quarter; 2.5 -> 4 is 1.6 times what it arrives with.
      {"scale 2 to 4 over curves of 1 and 3",
       {1, 3},
       2,
       4,
       0.5,
       1.5,
       {{2, 2.5, 0.5, 0.75}, {1, 1.6, 0, 0.75}}},
      {"one curve takes everything", {7}, 0.5, 2, -1, 1, {{0.5, 2, -1, 1}}},
      {"three equal curves shrinking",
       {2, 2, 2},
       3,
       0,
       0,
       0,
       {{3, 2, 0, 0}, {1, 0.5, 0, 0}, {1, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KvGePoint3d> points{{0, 0, 0}};
    for (double l : c.lengths)
      points.push_back(points.back() + KvGeVector3d(0, 0, l));
    SweepFixture fx(secCircle(KvGeVector3d(0, 0, 1)), secLines(points), KvGeVector3d(0, 0, 1));
    SectionSweep& sweep = fx.make();
    for (size_t f = 0; f < c.want.size(); ++f) {
      const auto got = sweep.sectionScaleTwist(c.a, c.b, c.c, c.d, sweep.m_path, int32_t(f));
      EXPECT_NEAR(got.startScale, c.want[f].startScale, 1e-12) << "section " << f;
      EXPECT_NEAR(got.endScale, c.want[f].endScale, 1e-12) << "section " << f;
      EXPECT_NEAR(got.startTwist, c.want[f].startTwist, 1e-12) << "section " << f;
      EXPECT_NEAR(got.endTwist, c.want[f].endTwist, 1e-12) << "section " << f;
    }
  }
}

// The pieces of the path held at corners keep what they start with; the others share the whole
// scale and twist by their lengths alone, so that the contours still end at the whole amount.
TEST(KvMdSweepSections, HeldCurvesTakeNoShareOfScaleAndTwist) {
  const CurveList curves = secLines({{0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 0, 4}, {0, 0, 6}});
  const KvMdSweepPath path(rawList(curves), 1.0, 1.0, kSecTol);
  const KvArray<bool> held{true, false, true, false};
  const SectionSweep::SectionScaleTwist want[] = {
      {1, 1, 0.5, 0.5}, {1, 2, 0, 0.25}, {1, 1, 0, 0}, {1, 1.5, 0, 0.25}};
  for (int32_t f = 0; f < 4; ++f) {
    const auto got = SectionSweep::sectionScaleTwist(1, 3, 0.5, 1, path, f, &held);
    EXPECT_NEAR(got.startScale, want[f].startScale, 1e-12) << "section " << f;
    EXPECT_NEAR(got.endScale, want[f].endScale, 1e-12) << "section " << f;
    EXPECT_NEAR(got.startTwist, want[f].startTwist, 1e-12) << "section " << f;
    EXPECT_NEAR(got.endTwist, want[f].endTwist, 1e-12) << "section " << f;
  }
}

TEST(KvMdSweepSections, ScaleAndTwistRefuseShareOutsThatDivideByZero) {
  struct Case {
    const char* what;
    std::vector<KvGePoint3d> path;
    double a, b;
    int32_t section;
    const char* message;
  };
  const Case cases[] = {
      {"scale through zero at the joint",
       {{0, 0, 0}, {0, 0, 5}, {0, 0, 10}},
       1,
       -1,
       1,
       "sweep scaling vanishes within the path"},
      {"scale -1 to 2 vanishing where the first of three curves ends",
       {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
       -1,
       2,
       1,
       "sweep scaling vanishes within the path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CurveList curves = secLines(c.path);
    const KvMdSweepPath path(rawList(curves), 1.0, 1.0, kSecTol);
    const SecRaised raised =
        secRaisedBy([&] { SectionSweep::sectionScaleTwist(c.a, c.b, 0.0, 0.0, path, c.section); });
    EXPECT_EQ(raised.code, eInvalidInput);
    EXPECT_EQ(raised.message, c.message);
  }
  // The first section of the same scaling is still well defined.
  const CurveList curves = secLines({{0, 0, 0}, {0, 0, 5}, {0, 0, 10}});
  const KvMdSweepPath path(rawList(curves), 1.0, 1.0, kSecTol);
  EXPECT_NEAR(SectionSweep::sectionScaleTwist(1, -1, 0, 0, path, 0).endScale, 0.0, 1e-12);
}

TEST(KvMdSweepSections, ScaledAndTwistedContoursEndAtTheWholeAmount) {
  // Two equal collinear curves: the joint is smooth, so nothing is lengthened.
  const std::vector<KvGePoint3d> axis{{0, 0, 0}, {0, 0, 5}, {0, 0, 10}};
  {
    SCOPED_TRACE("scale 1 to 3");
    SweepFixture fx(secCircle(KvGeVector3d(0, 0, 1)), secLines(axis), KvGeVector3d(0, 0, 1));
    fx.settings.setStartScaling(1.0).setEndScaling(3.0);
    SectionSweep& sweep = fx.make();
    ASSERT_NO_THROW(sweep.build());
    const double wantRadius[] = {2.0, 3.0};
    for (int32_t f = 0; f < 2; ++f) {
      const KvMdSweepSection& s = sweep.m_Sections[f];
      EXPECT_EQ(s.sideSurfaces[0][0]->kind(), kNurbSurface);
      const KvGePoint3d centre(0, 0, 5.0 * (f + 1));
      KvArray<KvGePoint3d> points;
      s.endSectionCurves[0][0]->sampleUniform(16, points);
      for (int32_t i = 0; i < points.length(); ++i) {
        EXPECT_NEAR(points[i].distanceTo(centre), wantRadius[f], 1e-6) << "section " << f;
        EXPECT_NEAR(points[i].z, centre.z, 1e-6) << "section " << f;
      }
    }
  }
  {
    SCOPED_TRACE("twist 0 to 90 degrees");
    // A single straight contour from the axis outwards: its far end turns about the axis.
    SweepFixture fx(secLines({{0, 0, 0}, {1, 0, 0}}), secLines(axis), KvGeVector3d(0, 0, 1));
    fx.settings.setStartTwist(0.0).setEndTwist(kSecPi / 2.0);
    SectionSweep& sweep = fx.make(false);
    const SecRaised why = secRaisedBy([&] { sweep.build(); });
    ASSERT_EQ(why.code, eOk) << why.message;
    const KvGeVector3d original(1, 0, 0);
    const double wantAngle[] = {kSecPi / 4.0, kSecPi / 2.0};
    for (int32_t f = 0; f < 2; ++f) {
      const KvGeCurve3d& endCurve = *sweep.m_Sections[f].endSectionCurves[0][0];
      const KvGePoint3d base(0, 0, 5.0 * (f + 1));
      const KvGeVector3d arm = secEnd(endCurve) - base;
      EXPECT_NEAR(arm.length(), 1.0, 1e-6) << "section " << f;
      EXPECT_NEAR(arm.angleBetween(original), wantAngle[f], 1e-6) << "section " << f;
      expectPoint(secStart(endCurve), base, 1e-6);
    }
  }
}

TEST(KvMdSweepSections, SectionsOfStraightBentAndArcPaths) {
  const double r2 = std::sqrt(2.0);
  // The bent path's corner is a gap for a circle of radius 1 (contour radius sqrt 2): each leg
  // is lengthened past it by 5 tan(45 degrees) sqrt 2.
  const double ext = 5.0 * r2;
  struct SectionWant {
    KvGeEntityKind side;
    KvGePoint3d startCentre;
    KvGePoint3d endCentre;
    KvGeVector3d endNormal;
  };
  struct Case {
    const char* what;
    CurveList path;
    KvGeVector3d contourNormal;
    std::vector<SectionWant> want;
  };
  const Case cases[] = {
      {"a line perpendicular to the contour",
       secLines({{0, 0, 0}, {0, 0, 10}}),
       {0, 0, 1},
       {{kCylinder, {0, 0, 0}, {0, 0, 10}, {0, 0, 1}}}},
      {"a line in the contour's plane: turned by 90 degrees about x",
       secLines({{0, 0, 0}, {0, 0, 10}}),
       {0, 1, 0},
       {{kCylinder, {0, 0, 0}, {0, 0, 10}, {0, 0, 1}}}},
      {"a line against the contour's normal: turned by 180 degrees",
       secLines({{0, 0, 0}, {0, 0, -10}}),
       {0, 0, 1},
       {{kCylinder, {0, 0, 0}, {0, 0, -10}, {0, 0, 1}}}},
      {"two lines with a corner",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       {0, 0, 1},
       {{kCylinder, {0, 0, 0}, {0, 0, 10 + ext}, {0, 0, 1}},
        {kCylinder, {-ext, 0, 10}, {10, 0, 10}, {1, 0, 0}}}},
      {"a quarter arc", secQuarterArc(), {0, 0, 1}, {{kTorus, {0, 0, 0}, {5, 0, 5}, {1, 0, 0}}}},
      // Closed: every leg is lengthened at both ends, the first from the closing joint; the last
      // section's end curves start the first section again.
      {"a closed square",
       secLines({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}),
       {1, 0, 0},
       {{kCylinder, {-ext, 0, 0}, {10 + ext, 0, 0}, {1, 0, 0}},
        {kCylinder, {10, -ext, 0}, {10, 10 + ext, 0}, {0, 1, 0}},
        {kCylinder, {10 + ext, 10, 0}, {-ext, 10, 0}, {1, 0, 0}},
        {kCylinder, {0, 10 + ext, 0}, {0, -ext, 0}, {0, 1, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SweepFixture fx(secCircle(c.contourNormal), c.path, c.contourNormal);
    SectionSweep& sweep = fx.make();
    ASSERT_NO_THROW(sweep.build());
    ASSERT_EQ(sweep.m_Sections.length(), int32_t(c.want.size()));
    for (int32_t f = 0; f < sweep.m_Sections.length(); ++f) {
      SCOPED_TRACE("section " + std::to_string(f));
      const KvMdSweepSection& s = sweep.m_Sections[f];
      const SectionWant& w = c.want[f];
      ASSERT_TRUE(s.sideSurfaces[0][0]);
      EXPECT_EQ(s.sideSurfaces[0][0]->kind(), w.side);
      ASSERT_TRUE(s.generalSurfaces[0][0]);
      EXPECT_EQ(s.generalSurfaces[0][0]->kind(), kNurbSurface);
      for (int uv = 0; uv < 2; ++uv)
        for (int ud = 0; ud < 2; ++ud)
          EXPECT_TRUE(s.iLine[uv][ud][0][0]) << uv << ud;
      EXPECT_EQ(s.startSectionCurves[0][0], s.iLine[0][0][0][0]);
      EXPECT_EQ(s.endSectionCurves[0][0], s.iLine[0][1][0][0]);
      const int32_t next = (f + 1) % sweep.m_Sections.length();
      EXPECT_EQ(sweep.m_Sections[next].startCurves[0][0], s.endSectionCurves[0][0]);

      const Ring start = ringOf(*s.startSectionCurves[0][0]);
      const Ring end = ringOf(*s.endSectionCurves[0][0]);
      expectPoint(start.centre, w.startCentre, 1e-8);
      expectPoint(end.centre, w.endCentre, 1e-8);
      EXPECT_NEAR(start.radius, 1.0, 1e-8);
      EXPECT_NEAR(end.radius, 1.0, 1e-8);
      EXPECT_LT(offPlane(*s.endSectionCurves[0][0], w.endCentre, w.endNormal), 1e-8);
      // The rails run from the contour curve's start point at the section start to the same
      // point at its end.
      expectPoint(secStart(*s.iLine[1][0][0][0]), secStart(*s.startSectionCurves[0][0]), 1e-8);
      expectPoint(secEnd(*s.iLine[1][0][0][0]), secStart(*s.endSectionCurves[0][0]), 1e-8);

      // The start surface holds the placed contour, the end plane the contour at the end.
      ASSERT_TRUE(s.startSurface && s.endPlane);
      EXPECT_TRUE(s.startSurface->isOn(secStart(*s.startSectionCurves[0][0]), kSecTol));
      ASSERT_EQ(s.endPlane->kind(), kPlane);
      const auto& endPlane = static_cast<const KvGePlane&>(*s.endPlane);
      EXPECT_TRUE(endPlane.isOnPlane(w.endCentre, KvGeTolerance{1e-8, 1e-8}));
      EXPECT_NEAR(std::fabs(endPlane.unitNormal().dotProduct(w.endNormal)), 1.0, 1e-9);
    }
  }
}

TEST(KvMdSweepSections, SideFacesFaceAwayFromThePathWhicheverWayTheContourRuns) {
  struct Case {
    const char* what;
    KvGeVector3d contourNormal;
    CurveList path;
  };
  const Case cases[] = {
      {"counter-clockwise along +z", {0, 0, 1}, secLines({{0, 0, 0}, {0, 0, 10}})},
      {"clockwise along +z", {0, 0, -1}, secLines({{0, 0, 0}, {0, 0, 10}})},
      {"counter-clockwise along -z", {0, 0, 1}, secLines({{0, 0, 0}, {0, 0, -10}})},
      {"counter-clockwise along an arc", {0, 0, 1}, secQuarterArc()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SweepFixture fx(secCircle(c.contourNormal), c.path, KvGeVector3d(0, 0, 1));
    SectionSweep& sweep = fx.make();
    ASSERT_NO_THROW(sweep.build());
    const KvMdSweepSection& s = sweep.m_Sections[0];
    const KvGeSurface& side = *s.sideSurfaces[0][0];
    const KvGePoint3d p = secStart(*s.startSectionCurves[0][0]);
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    side.evalPoint(side.parameterOf(p), 1, derivatives, normal);
    if (s.faceReversed[0][0]) normal = -normal;
    // The contour starts at distance 1 from the path's start point, which is the origin.
    EXPECT_GT(normal.dotProduct(p - KvGePoint3d(0, 0, 0)), 0.99);
  }
}

TEST(KvMdSweepSections, KeepAngleAndGeneralizedModesPlaceTheContoursAsTheyAre) {
  // A square with a corner at the origin in a plane tilted about x.
  const KvGeVector3d tilted = KvGeVector3d(0, 1, 1).unitCopy();
  const KvGeVector3d a(1, 0, 0);
  const KvGeVector3d b = tilted.cross(a);
  const KvGePoint3d o(0, 0, 0);
  {
    SCOPED_TRACE("keep angle: translation only");
    SweepFixture fx(secLines({o, o + a, o + a + b, o + b, o}), secLines({{0, 0, 0}, {0, 0, 10}}),
                    tilted);
    fx.settings.setIsKeepAngleMode(true);
    SectionSweep& sweep = fx.make();
    ASSERT_NO_THROW(sweep.build());
    const KvMdSweepSection& s = sweep.m_Sections[0];
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(s.sideSurfaces[0][k]->kind(), kPlane);
      expectPoint(secStart(*s.startSectionCurves[0][k]), secStart(*fx.contour[k]), 1e-9);
      expectPoint(secStart(*s.endSectionCurves[0][k]),
                  secStart(*fx.contour[k]) + KvGeVector3d(0, 0, 10), 1e-9);
    }
    EXPECT_LT(offPlane(*s.startSectionCurves[0][1], o, tilted), 1e-9);
  }
  {
    SCOPED_TRACE("without keep angle the square is turned into z = 0");
    SweepFixture fx(secLines({o, o + a, o + a + b, o + b, o}), secLines({{0, 0, 0}, {0, 0, 10}}),
                    tilted);
    SectionSweep& sweep = fx.make();
    ASSERT_NO_THROW(sweep.build());
    for (int32_t k = 0; k < 4; ++k)
      EXPECT_LT(offPlane(*sweep.m_Sections[0].startSectionCurves[0][k], o, {0, 0, 1}), 1e-9);
  }
  {
    SCOPED_TRACE("generalized: no turn at the joint, no lengthening, mean-normal end planes");
    SweepFixture fx(secCircle({0, 0, 1}), secLines({{0, 0, 0}, {0, 0, 10}, {5, 0, 20}}),
                    KvGeVector3d(0, 0, 1));
    fx.settings.setIsGeneralizedSweepMode(true);
    SectionSweep& sweep = fx.make();
    ASSERT_NO_THROW(sweep.build());
    const KvGePoint3d ends[] = {{0, 0, 10}, {5, 0, 20}};
    for (int32_t f = 0; f < 2; ++f) {
      SCOPED_TRACE("section " + std::to_string(f));
      const KvMdSweepSection& s = sweep.m_Sections[f];
      EXPECT_EQ(s.sideSurfaces[0][0]->kind(), kNurbSurface);
      const Ring end = ringOf(*s.endSectionCurves[0][0]);
      expectPoint(end.centre, ends[f], 1e-8);
      // The circle stays parallel to z = 0 all the way.
      EXPECT_LT(offPlane(*s.endSectionCurves[0][0], ends[f], {0, 0, 1}), 1e-8);
      ASSERT_EQ(s.endPlane->kind(), kPlane);
      const auto& plane = static_cast<const KvGePlane&>(*s.endPlane);
      EXPECT_TRUE(plane.isOnPlane(ends[f]));
      EXPECT_NEAR(std::fabs(plane.unitNormal().z), 1.0, 1e-12);
    }
  }
}

TEST(KvMdSweepSections, PlacementRotationTurnsOneDirectionOntoTheOther) {
  struct Case {
    const char* what;
    KvGeVector3d from, to, axis;
    KvGeVector3d probe, probeImage;
  };
  const KvGePoint3d centre(1, 2, 3);
  const Case cases[] = {
      {"same direction", {0, 0, 2}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
      {"a quarter turn", {0, 1, 0}, {0, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"a quarter turn keeps the axis of turning",
       {0, 1, 0},
       {0, 0, 1},
       {0, 0, 1},
       {1, 0, 0},
       {1, 0, 0}},
      {"opposite: half a turn about the reference axis",
       {0, 0, 1},
       {0, 0, -1},
       {1, 0, 0},
       {0, 1, 1},
       {0, -1, -1}},
      {"opposite: the reference axis stays",
       {0, 0, 1},
       {0, 0, -1},
       {1, 0, 0},
       {1, 0, 0},
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeMatrix3d m = SectionSweep::placementRotation(c.from, c.to, c.axis, centre, kSecTol);
    expectPoint(m * (centre + c.probe), centre + c.probeImage, 1e-12);
    expectPoint(m * centre, centre, 1e-12);
  }
}

TEST(KvMdSweepSections, LineContourRotationTurnsTheLineAcrossThePath) {
  struct Case {
    const char* what;
    KvGeVector3d tangent;
    KvGeVector3d wantDirection;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {"already across the path", {0, 1, 0}, {-1, 0, 0}},
      {"along the path", {1, 0, 0}, {0, 1, 0}},
      {"at 45 degrees", {h, h, 0}, {-h, h, 0}},
      {"path along the plane's normal: no turn", {0, 0, 1}, {1, 0, 0}},
  };
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLineSeg3d line(KvGePoint3d(2, 1, 0), KvGePoint3d(4, 1, 0));
  const KvGePoint3d centre(2, 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeMatrix3d m = SectionSweep::lineContourRotation(plane, line, c.tangent,
                                                             KvGePoint3d(0, 0, 0), centre, kSecTol);
    expectPoint(m * KvGePoint3d(2, 1, 0), centre, 1e-12);
    expectPoint(m * KvGePoint3d(4, 1, 0), centre + 2.0 * c.wantDirection, 1e-12);
  }
}

TEST(KvMdSweepSections, ExtensionLengthsFollowTheBisectorPlanes) {
  struct Case {
    const char* what;
    CurveList path;
    int32_t index;
    bool atStart, atEnd;
    double radius;
    double want[2];
  };
  const double turn60 = kSecPi / 3.0;
  const double quarterArcHalf = (2.0 * kSecPi - kSecPi / 2.0 - 10e-10) / 2.0;
  const Case cases[] = {
      {"right angle, end of the first",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       0,
       false,
       true,
       1.0,
       {0.0, 5.0}},
      {"right angle, start of the second",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       1,
       true,
       false,
       2.0,
       {10.0, 0.0}},
      {"right angle, not asked for",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       0,
       false,
       false,
       1.0,
       {0.0, 0.0}},
      {"60 degree turn",
       secLines({{0, 0, 0}, {0, 0, 10}, {10 * std::sin(turn60), 0, 10 + 10 * std::cos(turn60)}}),
       0,
       false,
       true,
       1.0,
       {0.0, 5.0 * std::tan(turn60 / 2.0)}},
      {"straight on",
       secLines({{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}),
       0,
       true,
       true,
       1.0,
       {0.0, 0.0}},
      {"an arc with a corner at its end",
       [] {
         CurveList p = secQuarterArc();
         p.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(5, 0, 5), KvGePoint3d(5, 0, 15)));
         return p;
       }(),
       0,
       false,
       true,
       1.0,
       {0.0, quarterArcHalf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvMdSweepPath path(rawList(c.path), c.radius, c.radius, kSecTol);
    double got[2] = {-1.0, -1.0};
    SectionSweep::extensionLengths(path, c.index, c.atStart, c.atEnd, c.radius, kSecTol, got);
    EXPECT_NEAR(got[0], c.want[0], 1e-9);
    EXPECT_NEAR(got[1], c.want[1], 1e-9);
  }
}

TEST(KvMdSweepSections, PathCurvesAreLengthenedOnlyAtTheirCutJoints) {
  struct Case {
    const char* what;
    CurveList path;
    double jointRadius;
    bool generalized;
    std::vector<double> wantLengths;
  };
  const double quarter = 5.0 * kSecPi / 2.0;
  const Case cases[] = {
      {"open corner with a gap",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       1.0,
       false,
       {15.0, 15.0}},
      {"open corner without a gap",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       0.0,
       false,
       {10.0, 10.0}},
      {"curves that do not meet", secLines({{0, 0, 0}, {0, 0, 10}}), 0.0, false, {15.0, 15.0}},
      {"closed square",
       secLines({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}),
       1.0,
       false,
       {20.0, 20.0, 20.0, 20.0}},
      {"closed smooth circle",
       {std::make_shared<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 5.0)},
       1.0,
       false,
       {10.0 * kSecPi}},
      {"generalized corner",
       secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
       1.0,
       true,
       {10.0, 10.0}},
      {"arc then corner",
       [] {
         CurveList p = secQuarterArc();
         p.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(5, 0, 5), KvGePoint3d(5, 0, 15)));
         return p;
       }(),
       1.0,
       false,
       {quarter + 5.0 * (2.0 * kSecPi - kSecPi / 2.0 - 10e-10) / 2.0, 15.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurveList curves = c.path;
    if (std::string(c.what) == "curves that do not meet")
      curves.push_back(
          std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 1, 10), KvGePoint3d(10, 1, 10)));
    const KvMdSweepPath path(rawList(curves), 1.0, c.jointRadius, kSecTol);
    const KvArray<KvGeCurve3d*> made =
        SectionSweep::extendPathCurves(path, 1.0, kSecTol, c.generalized);
    std::vector<std::unique_ptr<KvGeCurve3d>> owned;
    for (int32_t i = 0; i < made.length(); ++i)
      owned.emplace_back(made[i]);
    ASSERT_EQ(owned.size(), c.wantLengths.size());
    for (size_t i = 0; i < owned.size(); ++i) {
      EXPECT_NE(owned[i].get(), path.getCurve(int32_t(i))) << "curve " << i;
      EXPECT_NEAR(owned[i]->length(kSecTol), c.wantLengths[i], 1e-7) << "curve " << i;
      // Lengthened curves keep their course: the original ends lie on them.
      EXPECT_TRUE(owned[i]->isOn(secStart(*path.getCurve(int32_t(i))), kSecTol)) << i;
      EXPECT_TRUE(owned[i]->isOn(secEnd(*path.getCurve(int32_t(i))), kSecTol)) << i;
    }
  }
}

TEST(KvMdSweepSections, SameParamRangeListsComparesShapeAndIntervals) {
  const auto a = std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const auto b = std::make_shared<KvGeLineSeg3d>(KvGePoint3d(5, 5, 0), KvGePoint3d(6, 5, 0));
  auto shifted = std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  ASSERT_TRUE(shifted->setInterval(KvGeParamInterval(0.5, 1.5)));
  using Lists = KvArray<KvArray<KvGeCurve3d*>>;
  const auto lists = [](std::vector<CurveList> v) {
    Lists out;
    for (const auto& l : v)
      out.pushBack(rawList(l));
    return out;
  };
  struct Case {
    const char* what;
    Lists x, y;
    bool want;
  };
  const Case cases[] = {
      {"two empty arrays", Lists(), Lists(), true},
      {"same intervals, other places", lists({{a, a}, {a}}), lists({{b, b}, {b}}), true},
      {"other contour count", lists({{a}}), lists({{a}, {a}}), false},
      {"other curve count", lists({{a, a}}), lists({{a}}), false},
      {"shifted interval", lists({{a}, {a}}), lists({{a}, {shifted}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kvmdSameParamRangeLists(c.x, c.y, kSecTol), c.want);
    EXPECT_EQ(kvmdSameParamRangeLists(c.y, c.x, kSecTol), c.want);
  }
}

TEST(KvMdSweepSections, FailuresRaiseAndLeaveNoBuiltGeometry) {
  {
    SCOPED_TRACE("no sections");
    SweepFixture fx(secCircle({0, 0, 1}), secLines({{0, 0, 0}, {0, 0, 10}}), {0, 0, 1});
    SectionSweep& sweep = fx.make();
    sweep.prepare();
    const SecRaised raised = secRaisedBy([&] { sweep.buildSections(); });
    EXPECT_EQ(raised.code, eInvalidInput);
    EXPECT_EQ(raised.message, "m_Sections.isEmpty()");
  }
  {
    SCOPED_TRACE("a section left unsized after one was built");
    SweepFixture fx(secCircle({0, 0, 1}), secLines({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}),
                    {0, 0, 1});
    SectionSweep& sweep = fx.make();
    sweep.prepare();
    sweep.sizeSections(2);
    sweep.m_Sections.writableAt(1) = KvMdSweepSection();
    EXPECT_NE(secRaisedBy([&] { sweep.buildSections(); }).code, eOk);
    // Everything the first section took over from its builders is gone and its slots are null;
    // the leak checker of the test run sees whether it was deleted.
    const KvMdSweepSection& s = sweep.m_Sections[0];
    EXPECT_FALSE(s.sideSurfaces[0][0]);
    EXPECT_FALSE(s.generalSurfaces[0][0]);
    for (int uv = 0; uv < 2; ++uv)
      for (int ud = 0; ud < 2; ++ud)
        EXPECT_FALSE(s.iLine[uv][ud][0][0]);
    EXPECT_FALSE(s.startSectionCurves[0][0]);
    EXPECT_FALSE(s.endSectionCurves[0][0]);
    EXPECT_FALSE(sweep.m_Sections[1].startCurves[0][0]);
    // The start surface waits for the destructor.
    EXPECT_TRUE(s.startSurface);
  }
  {
    SCOPED_TRACE("more sections than path curves");
    SweepFixture fx(secCircle({0, 0, 1}), secLines({{0, 0, 0}, {0, 0, 10}}), {0, 0, 1});
    SectionSweep& sweep = fx.make();
    sweep.prepare();
    sweep.sizeSections(2);
    EXPECT_EQ(secRaisedBy([&] { sweep.buildSections(); }).code, eInvalidInput);
  }
}

}  // namespace kvmdsweepsectionstest
