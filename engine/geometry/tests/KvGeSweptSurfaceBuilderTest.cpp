#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeReplaySweptSurface.h"
#include "KvGeSurface.h"
#include "KvGeSweepControlPoints.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace {

using V = KvGeVector3d;
using P = KvGePoint3d;

constexpr double kSweptPi = 3.14159265358979323846;

KvArray<const KvGeCurve3d*> contoursOf(std::initializer_list<const KvGeCurve3d*> curves) {
  KvArray<const KvGeCurve3d*> out;
  for (const KvGeCurve3d* c : curves) out.pushBack(c);
  return out;
}

std::unique_ptr<KvGeNurbSurface> sweep(std::initializer_list<const KvGeCurve3d*> contours,
                                       const KvGeCurve3d& path,
                                       const KvGeSweptSurfaceSettings& settings) {
  KvGeSweptSurfaceBuilder builder(contoursOf(contours), &path, settings);
  return std::unique_ptr<KvGeNurbSurface>(builder.takeSurface());
}

// The largest |f| of an implicit function over a dense grid of the surface's envelope.
template <class F>
double largestResidual(const KvGeNurbSurface& s, F&& f, int32_t n = 60) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  double worst = 0.0;
  for (int32_t i = 0; i <= n; ++i)
    for (int32_t j = 0; j <= n; ++j) {
      const KvGePoint2d uv(u.lowerBound + (u.upperBound - u.lowerBound) * i / n,
                           v.lowerBound + (v.upperBound - v.lowerBound) * j / n);
      worst = std::fmax(worst, std::fabs(f(s.evalPoint(uv))));
    }
  return worst;
}

// The code a failure was raised with: a message is held as an error of its own whose previous
// error carries the code.
KvResult raisedCode(const KvError& e) {
  const KvErrorContext* context = e.context().get();
  while (context->resultCode() == eExtendedError && context->previous())
    context = context->previous().get();
  return context->resultCode();
}

// Row j of the net: the 2n control points along the path.
P netPoint(const KvGeNurbSurface& s, int32_t j, int32_t i) {
  return s.controlPointAt(j, i);
}

TEST(KvGeSweptSurfaceBuilder, ACircleSweptAlongALineIsACylinder) {
  const KvGeCircArc3d circle(P(1, 2, 3), V(0, 0, 1), 2.0);
  const KvGeLineSeg3d path(P(1, 2, 3), P(1, 2, 13));
  for (int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    KvGeSweptSurfaceSettings settings;
    settings.frameMode = mode;
    settings.referenceVector = V(0, 1, 0);
    const auto s = sweep({&circle}, path, settings);
    ASSERT_TRUE(s);
    const double r = largestResidual(*s, [](const P& p) {
      return std::hypot(p.x - 1, p.y - 2) - 2.0;
    });
    EXPECT_LT(r, 1e-9 * 10.0);
    const double z = largestResidual(*s, [](const P& p) {
      return p.z < 3 ? 3 - p.z : (p.z > 13 ? p.z - 13 : 0.0);
    });
    EXPECT_LT(z, 1e-12);
  }
}

TEST(KvGeSweptSurfaceBuilder, ACircleSweptAlongAQuarterArcIsATorusPatch) {
  const double big = 10.0, small = 2.0;
  const KvGeCircArc3d path(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), big, 0.0, kSweptPi / 2);
  const KvGeCircArc3d contour(P(big, 0, 0), V(0, 1, 0), small);
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
    KvGeSweptSurfaceSettings settings;
    settings.frameMode = mode;
    settings.referenceVector = V(0, 0, 1);
    settings.referenceSurface = &plane;
    const auto s = sweep({&contour}, path, settings);
    ASSERT_TRUE(s);
    const double r = largestResidual(*s, [&](const P& p) {
      return std::hypot(std::hypot(p.x, p.y) - big, p.z) - small;
    }, 80);
    EXPECT_LT(r, 1e-9 * (big + small));
    // The patch stays in the quarter the path turns through.
    const double outside = largestResidual(*s, [](const P& p) {
      return std::fmin(p.x, 0.0) + std::fmin(p.y, 0.0);
    });
    EXPECT_LT(outside, 1e-9);
  }
}

TEST(KvGeSweptSurfaceBuilder, TheNetHasTwoRowsPerSampleAndTheEndRowsAreTheContourPlacedInTheEndFrames) {
  // A square contour in the start plane of a straight path: the first row is the contour, the
  // last the contour moved by the path.
  const P corners[] = {P(0, -1, -1), P(0, 1, -1), P(0, 1, 1), P(0, -1, 1), P(0, -1, -1)};
  const double knots[] = {0, 0, 1, 2, 3, 4, 4};
  const KvGeNurbCurve3d square(1, 7, knots, 5, corners, nullptr);
  const KvGeLineSeg3d path(P(0, 0, 0), P(6, 0, 0));
  KvGeSweptSurfaceSettings settings;
  KvGeSweptSurfaceBuilder builder(contoursOf({&square}), &path, settings);
  const std::unique_ptr<KvGeNurbSurface> s(builder.takeSurface());
  ASSERT_TRUE(s);
  const int32_t n = builder.samples()->count();
  ASSERT_GE(n, 2);
  EXPECT_EQ(s->numControlPointsInV(), 2 * n);
  EXPECT_EQ(s->numKnotsInV(), 2 * n + 4);
  EXPECT_EQ(s->numControlPointsInU(), 5);
  EXPECT_EQ(s->degreeInU(), 1);
  EXPECT_EQ(s->degreeInV(), 3);
  for (int32_t j = 0; j < 5; ++j) {
    EXPECT_LT(netPoint(*s, j, 0).distanceTo(corners[j]), 1e-12) << j;
    EXPECT_LT(netPoint(*s, j, 2 * n - 1).distanceTo(corners[j] + V(6, 0, 0)), 1e-12) << j;
  }
  // Taken once: the builder keeps nothing for a second caller.
  EXPECT_EQ(builder.takeSurface(), nullptr);
}

// Fresh settings: tolerance 1e-10 both ways, no scale or twist, rotation-minimising frames with
// the x axis as reference, nothing borrowed and no section parameters.
TEST(KvGeSweptSurfaceBuilder, SettingsStartAtTheirDefaults) {
  const KvGeSweptSurfaceSettings settings;
  EXPECT_EQ(settings.tolerance.equalPoint, 1e-10);
  EXPECT_EQ(settings.tolerance.equalVector, 1e-10);
  EXPECT_EQ(settings.startScale, 1.0);
  EXPECT_EQ(settings.endScale, 1.0);
  EXPECT_EQ(settings.startTwist, 0.0);
  EXPECT_EQ(settings.endTwist, 0.0);
  EXPECT_EQ(settings.frameMode, 2);
  EXPECT_EQ(kSweepFrameRefVector, 0);
  EXPECT_EQ(kSweepFrameRefSurface, 1);
  EXPECT_EQ(kSweepFrameRotationMinimizing, 2);
  EXPECT_EQ(settings.referenceVector.x, 1.0);
  EXPECT_EQ(settings.referenceVector.y, 0.0);
  EXPECT_EQ(settings.referenceVector.z, 0.0);
  EXPECT_EQ(settings.referenceSurface, nullptr);
  EXPECT_EQ(settings.contourOrigin, nullptr);
  EXPECT_EQ(settings.contourXDirection, nullptr);
  EXPECT_TRUE(settings.sectionParams.isEmpty());
}

// Along the path the knots are the sample parameters: the first and last four times each, every
// one between twice, so that the cubic pieces meet with C1 joints.
TEST(KvGeSweptSurfaceBuilder, KnotsAlongThePathAreTheSampleParameters) {
  const KvGeCircArc3d path(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 10.0, 0.0, kSweptPi / 2);
  const KvGeCircArc3d contour(P(10, 0, 0), V(0, 1, 0), 2.0);
  KvGeSweptSurfaceSettings settings;
  KvGeSweptSurfaceBuilder builder(contoursOf({&contour}), &path, settings);
  const std::unique_ptr<KvGeNurbSurface> s(builder.takeSurface());
  ASSERT_TRUE(s);
  const ISamples& samples = *builder.samples();
  const int32_t n = samples.count();
  ASSERT_GE(n, 3) << "a curved path needs inner samples";
  KvGeKnotSequence knots;
  s->getKnotsInV(knots);
  ASSERT_EQ(knots.length(), 2 * n + 4);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(knots[k], samples.parameter(0)) << k;
    EXPECT_EQ(knots[2 * n + k], samples.parameter(n - 1)) << k;
  }
  for (int32_t i = 1; i + 1 < n; ++i) {
    EXPECT_EQ(knots[2 * i + 2], samples.parameter(i)) << i;
    EXPECT_EQ(knots[2 * i + 3], samples.parameter(i)) << i;
  }
}

TEST(KvGeSweptSurfaceBuilder, ScaleGrowsTheContourAboutThePathPointFromStartToEnd) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(1, 0, 0), 1.0);
  const KvGeLineSeg3d path(P(0, 0, 0), P(4, 0, 0));
  KvGeSweptSurfaceSettings settings;
  settings.startScale = 1.0;
  settings.endScale = 3.0;
  const auto s = sweep({&circle}, path, settings);
  ASSERT_TRUE(s);
  // A cone frustum: radius 1 + x / 2.
  const double r = largestResidual(*s, [](const P& p) { return std::hypot(p.y, p.z) - (1 + p.x / 2); });
  EXPECT_LT(r, 1e-9 * 4);
}

TEST(KvGeSweptSurfaceBuilder, AStraightPathIsSweptAlongItsChord) {
  // A cubic on a line with uneven speed, over [2, 7]: swept as the segment over [0, 1].
  const double knots[] = {2, 2, 2, 2, 7, 7, 7, 7};
  const P points[] = {P(0, 0, 0), P(0, 0, 0.2), P(0, 0, 4.5), P(0, 0, 5)};
  const KvGeNurbCurve3d path(3, 8, knots, 4, points, nullptr);
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeSweptSurfaceSettings settings;
  KvGeSweptSurfaceBuilder builder(contoursOf({&circle}), &path, settings);
  const std::unique_ptr<KvGeNurbSurface> s(builder.takeSurface());
  ASSERT_TRUE(s);
  KvGeParamInterval u, v;
  s->getEnvelope(u, v);
  EXPECT_NEAR(v.lowerBound, 0.0, 1e-15);
  EXPECT_NEAR(v.upperBound, 1.0, 1e-15);
  // The chord moves at constant speed: two knots suffice.
  EXPECT_EQ(builder.samples()->count(), 2);
}

TEST(KvGeSweptSurfaceBuilder, UFlagsTellClosedAndRationalSections) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, 1.0);
  const P pts[] = {P(1, 0, 0), P(0, 1, 0), P(-1, 0, 0)};
  const double knots[] = {0, 0, 1, 2, 2};
  const KvGeNurbCurve3d polyline(1, 5, knots, 3, pts, nullptr);
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 2));
  struct Case {
    const char* name;
    const KvGeCurve3d* contour;
    int32_t flags;
  };
  const Case cases[] = {{"circle", &circle, 30}, {"arc", &arc, 25}, {"polyline", &polyline, 17}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto s = sweep({k.contour}, path, KvGeSweptSurfaceSettings());
    ASSERT_TRUE(s);
    int32_t du, dv, pu, pv, nu, nv;
    KvArray<P> net;
    KvArray<double> w;
    KvGeKnotSequence ku, kv;
    s->getDefinition(du, dv, pu, pv, nu, nv, net, w, ku, kv);
    EXPECT_EQ(pu, k.flags);
    EXPECT_EQ(pv, 17);
    EXPECT_EQ(w.isEmpty(), (k.flags & 8) == 0);
  }
}

TEST(KvGeSweptSurfaceBuilder, EndTransformOfASegmentIsItsTranslation) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(10, 0, 0));
  const KvGeMatrix3d m = kvgeSweepEndTransform(&path, KvGeTolerance());
  EXPECT_TRUE(m.isEqualTo(KvGeMatrix3d::translationMatrix(V(10, 0, 0)), 1e-12));
  EXPECT_TRUE(kvgeSweepEndTransform(nullptr, KvGeTolerance()).isEqualTo(KvGeMatrix3d::kIdentity));
  // A quarter arc: the frame turns by a quarter about the arc's axis through its centre.
  const KvGeCircArc3d arc(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 3.0, 0.0, kSweptPi / 2);
  const KvGeMatrix3d turn = kvgeSweepEndTransform(&arc, KvGeTolerance());
  EXPECT_TRUE(turn.isEqualTo(KvGeMatrix3d::rotationMatrix(kSweptPi / 2, V(0, 0, 1), P(1, 1, 0)), 1e-8));
}

TEST(KvGeSweptSurfaceBuilder, EndTransformOverASubIntervalSpansOnlyThatPart) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(10, 0, 0));
  const KvGeMatrix3d m =
      kvgeSweepEndTransformOver(&path, KvGeParamInterval(0.2, 0.7), KvGeTolerance());
  EXPECT_TRUE(m.isEqualTo(KvGeMatrix3d::translationMatrix(V(5, 0, 0)), 1e-12));
  EXPECT_TRUE(kvgeSweepEndTransformOver(nullptr, KvGeParamInterval(0.2, 0.7), KvGeTolerance())
                  .isEqualTo(KvGeMatrix3d::kIdentity));
}

// The size is the largest local |x| or |y| of the contour's control points in the start frame,
// measured from the given origin (else from the path start moved into the contour's plane).
TEST(KvGeSweptSurfaceBuilder, ContourSizeIsTheLargestLocalCoordinateInTheStartFrame) {
  const P corners[] = {P(2, -1, -2), P(2, 1, -2), P(2, 1, 2), P(2, -1, 2), P(2, -1, -2)};
  const double knots[] = {0, 0, 1, 2, 3, 4, 4};
  const KvGeNurbCurve3d rectangle(1, 7, knots, 5, corners, nullptr);
  const KvGeLineSeg3d path(P(0, 0, 0), P(6, 0, 0));
  const KvGeSweptSurfaceSettings settings;
  const P off(0, 3, 0);
  struct Case {
    const char* name;
    const KvGeNurbCurve3d* contour;
    const P* origin;
    double size;
  };
  // Along x the world x axis is the tangent: the local x axis is the world y axis, y the z axis.
  const Case cases[] = {{"no contour", nullptr, nullptr, 0.0},
                        {"centred", &rectangle, nullptr, 2.0},
                        {"from an origin off the centre", &rectangle, &off, 4.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_NEAR(kvgeSweepContourSize(k.contour, path, settings, k.origin, nullptr), k.size,
                1e-14);
  }
}

TEST(KvGeSweptSurfaceBuilder, WithoutContoursOnlyTheFramesAreBuilt) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 5, 0));
  const KvGeSweptSurfaceSettings settings;
  KvGeSweptSurfaceBuilder builder(KvArray<const KvGeCurve3d*>(), &path, settings);
  EXPECT_EQ(builder.takeSurface(), nullptr);
  ASSERT_TRUE(builder.samples());
  EXPECT_GE(builder.samples()->count(), 2);
  EXPECT_TRUE(builder.startToEndTransform().isEqualTo(KvGeMatrix3d::translationMatrix(V(0, 5, 0)),
                                                      1e-12));
  EXPECT_THROW(builder.samples()->values(builder.samples()->count()), KvError);
}

TEST(KvGeSweptSurfaceBuilder, TwoContoursBlendLinearlyAlongThePath) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 8));
  const KvGeCircArc3d small(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d twice(P(0, 0, 0), V(0, 0, 1), 2.0);
  const KvGeSweptSurfaceSettings settings;
  // The same contour twice: the section never changes, a cylinder.
  const auto same = sweep({&small, &small}, path, settings);
  ASSERT_TRUE(same);
  EXPECT_LT(largestResidual(*same, [](const P& p) { return std::hypot(p.x, p.y) - 1.0; }),
            1e-9 * 8);
  // The second twice the first about its centre: the radius grows linearly along the path.
  const auto growing = sweep({&small, &twice}, path, settings);
  ASSERT_TRUE(growing);
  EXPECT_LT(largestResidual(*growing,
                            [](const P& p) { return std::hypot(p.x, p.y) - (1.0 + p.z / 8); }),
            1e-9 * 8);
}

TEST(KvGeSweptSurfaceBuilder, ThreeContoursAreLoftedAtTheSectionParameters) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 1));
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d b(P(0, 0, 0), V(0, 0, 1), 2.0);
  const KvGeCircArc3d c(P(0, 0, 0), V(0, 0, 1), 3.0);
  KvGeSweptSurfaceSettings settings;
  settings.sectionParams = KvArray<double>{0.0, 0.5, 1.0};
  const auto s = sweep({&a, &b, &c}, path, settings);
  ASSERT_TRUE(s);
  // Radii 1, 2, 3 at 0, 1/2, 1: the spline through them is the line 1 + 2 z.
  EXPECT_LT(largestResidual(*s, [](const P& p) { return std::hypot(p.x, p.y) - (1.0 + 2 * p.z); }),
            1e-8);
  settings.sectionParams = KvArray<double>();
  EXPECT_THROW(sweep({&a, &b, &c}, path, settings), KvError);
}

TEST(KvGeSweptSurfaceBuilder, HostilePathsAndContoursAreRefused) {
  const double nan = std::nan("");
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeLineSeg3d nanPath(P(0, 0, 0), P(nan, 0, 1));
  const KvGeLineSeg3d farPath(P(0, 0, 0), P(1e300, 0, 1));
  const KvGeLineSeg3d pointPath(P(1, 1, 1), P(1, 1, 1));
  const KvGeLine3d unbounded(P(0, 0, 0), V(0, 0, 1));
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 1));
  const KvGeLineSeg3d nanContour(P(nan, 0, 0), P(1, 0, 0));
  const KvGeSweptSurfaceSettings settings;
  KvGeSweptSurfaceSettings nanTolerance;
  nanTolerance.tolerance.equalPoint = nan;
  struct Case {
    const char* name;
    const KvGeCurve3d* contour;
    const KvGeCurve3d* path;
    const KvGeSweptSurfaceSettings* settings;
  };
  const Case cases[] = {{"nan path", &circle, &nanPath, &settings},
                        {"far path", &circle, &farPath, &settings},
                        {"zero-length path", &circle, &pointPath, &settings},
                        {"unbounded path", &circle, &unbounded, &settings},
                        {"no path", &circle, nullptr, &settings},
                        {"nan contour", &nanContour, &path, &settings},
                        {"no contour", nullptr, &path, &settings},
                        {"nan tolerance", &circle, &path, &nanTolerance}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    try {
      KvGeSweptSurfaceBuilder builder(contoursOf({k.contour}), k.path, *k.settings);
      ADD_FAILURE() << "built";
    } catch (const KvError& e) {
      EXPECT_EQ(raisedCode(e), eInvalidInput) << e.fullText().toAnsi();
    }
  }
}

TEST(KvGeSweptSurfaceBuilder, TheSweepIsRecordedAndItsRunBuildsTheSameSurface) {
  struct Listener : KvReplayTestListener {
    std::string input, output;
    const KvGeSurface* surface = nullptr;
    bool owned = true;
    void inputRecord(const KvReplay::Operator& op, const std::string&) override {
      input = op.name().toAnsi();
    }
    void outputRecord(const KvReplay::Operator& op, const std::string&) override {
      output = op.name().toAnsi();
      if (auto* s = dynamic_cast<const KvGeReplaySweptSurface*>(&op)) {
        surface = s->surface.get();
        owned = s->surface.owns();
      }
    }
  } listener;
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const KvGeCircArc3d path(P(5, 0, 0), V(0, 1, 0), V(-1, 0, 0), 5.0, 0.0, 1.0);
  const KvGeSweptSurfaceSettings settings;
  const ReplayManager::Settings saved = ReplayManager::instance().settings();
  ReplayManager::Settings on;
  on.enabled = true;
  ReplayManager::instance().configure(on);
  ReplayManager::instance().setListener(&listener);
  std::unique_ptr<KvGeNurbSurface> built;
  std::unique_ptr<KvGeReplaySweptSurface> op(
      KvGeReplaySweptSurface::create(contoursOf({&circle}), &path, false, settings));
  {
    KvGeSweptSurfaceBuilder builder(contoursOf({&circle}), &path, settings);
    built.reset(builder.takeSurface());
  }
  ReplayManager::instance().setListener(nullptr);
  ReplayManager::instance().configure(saved);
  EXPECT_EQ(listener.input, "Sweptsurface");
  EXPECT_EQ(listener.output, "Sweptsurface");
  ASSERT_TRUE(built);
  EXPECT_EQ(listener.surface, built.get());
  EXPECT_FALSE(listener.owned) << "the builder's caller owns it";
  op->run();
  ASSERT_TRUE(op->surface.get());
  EXPECT_TRUE(op->surface.owns());
  EXPECT_TRUE(op->surface.get()->isEqualTo(*built, KvGeTolerance{1e-12, 1e-12}));
  EXPECT_TRUE(op->validate().ok);
}

}  // namespace
