#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"
#include "KvMdTopology.h"

namespace kvmdsweepinputtest {

namespace {

constexpr double kInputPi = 3.14159265358979323846;
const KvGeTolerance kInputTol{1e-10, 1e-10};

// The sweep with its input steps reachable one by one. The faces step, which later stages
// supply, records that the run got there and stops it with eNotImplementedYet.
class InputSweep : public KvMdSweepImpl {
 public:
  using KvMdSweepImpl::KvMdSweepImpl;
  using KvMdSweepImpl::m_contourClosed;
  using KvMdSweepImpl::m_contourCount;
  using KvMdSweepImpl::m_contourGroups;
  using KvMdSweepImpl::m_contourGroupsOf;
  using KvMdSweepImpl::m_curveCounts;
  using KvMdSweepImpl::m_originContour;
  using KvMdSweepImpl::m_originPath;
  using KvMdSweepImpl::m_path;
  using KvMdSweepImpl::m_shells;
  using KvMdSweepImpl::m_sweepBaseData;

  bool reachedFaces = false;

  KvResult prepare() {
    if (const KvResult code = prepareContours()) return code;
    return prepareInput();
  }
  KvResult prepareOnly() { return prepareInput(); }
  KvResult check() { return checkInput(); }
  KvResult validate() { return validateContours(); }
  KvResult shells() { return createShells(); }

 protected:
  KvResult createFaces() override {
    reachedFaces = true;
    return eNotImplementedYet;
  }
  KvMdBody* assembleBody() override { return nullptr; }
};

// Owns the curves of a test and hands them out as contour lists and a path.
struct InputCurves {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> contours;

  KvGeCurve3d* keep(std::unique_ptr<KvGeCurve3d> curve) {
    owned.push_back(std::move(curve));
    return owned.back().get();
  }
  // Line segments through the points, in order.
  KvArray<KvGeCurve3d*> lines(const std::vector<KvGePoint3d>& points) {
    KvArray<KvGeCurve3d*> list;
    for (size_t i = 0; i + 1 < points.size(); ++i)
      list.pushBack(keep(std::make_unique<KvGeLineSeg3d>(points[i], points[i + 1])));
    return list;
  }
  void contour(const std::vector<KvGePoint3d>& points) { contours.pushBack(lines(points)); }
  // The closed square of side 2 about c, spanned by a and the z axis.
  void square(const KvGePoint3d& c, const KvGeVector3d& a) {
    const KvGeVector3d z(0, 0, 1);
    contour({c - a - z, c + a - z, c + a + z, c - a + z, c - a - z});
  }
  void flatSquare(double lo, double hi) {
    contour({{lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0}, {lo, lo, 0}});
  }
};

std::unique_ptr<InputSweep> makeInputSweep(const KvGeSurface& surface, const InputCurves& curves,
                                           const KvArray<KvGeCurve3d*>& path,
                                           const KvMdSweepSettings& settings,
                                           const KvGeVector3d& direction = KvGeVector3d(),
                                           bool createSolid = true) {
  const KvMdSweepBaseImpl::KvMdSweepBaseData data(surface, curves.contours, direction, createSolid,
                                                  kInputTol);
  return std::make_unique<InputSweep>(data, path, settings);
}

struct Raised {
  KvResult code = eOk;
  std::string message;
};

Raised raisedBy(const std::function<void()>& f) {
  Raised raised;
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

KvGePoint3d startOf(const KvGeCurve3d& curve) {
  KvGePoint3d p;
  EXPECT_TRUE(curve.hasStartPoint(p));
  return p;
}

// p turned by angle about the z axis through from, then moved so that from lands on to.
KvGePoint3d carriedPoint(const KvGePoint3d& p, double angle, const KvGePoint3d& from,
                         const KvGePoint3d& to) {
  const double x = p.x - from.x, y = p.y - from.y;
  const double c = std::cos(angle), s = std::sin(angle);
  return {to.x + c * x - s * y, to.y + s * x + c * y, to.z + p.z - from.z};
}

KvGeVector3d turnedVector(const KvGeVector3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

}  // namespace

TEST(KvMdSweepInput, PrepareInputCountsCurvesAndJudgesClosureStrictly) {
  struct Case {
    const char* what;
    double gap;  // how far the first point lies from the last one, along x
    bool closed;
  };
  // The point value of the operation's tolerance is 1e-10.
  const Case cases[] = {
      {"ends exactly at its start", 0.0, true},
      {"gap below the point value", 5e-11, true},
      {"gap equal to the point value", 1e-10, false},
      {"gap well above it", 1e-3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    // The gap at the first point, where a segment's end is evaluated exactly.
    curves.contour({{c.gap, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    // A second contour given as one 3D polyline of four points: three curves once exploded.
    KvArray<KvGePoint3d> points{{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 0, 0}};
    curves.contours.pushBack(
        KvArray<KvGeCurve3d*>{curves.keep(std::make_unique<KvGePolyline3d>(points))});
    const KvMdSweepSettings settings(kInputTol);
    const auto sweep =
        makeInputSweep(KvGePlane(), curves, curves.lines({{0, 0, 0}, {0, 0, 5}}), settings);
    ASSERT_EQ(sweep->prepare(), eOk);
    EXPECT_EQ(sweep->m_contourCount, 2);
    EXPECT_EQ(sweep->m_curveCounts, (KvArray<int32_t>{4, 3}));
    ASSERT_EQ(sweep->m_contourClosed.length(), 2);
    EXPECT_EQ(sweep->m_contourClosed[0], c.closed);
    EXPECT_TRUE(sweep->m_contourClosed[1]);
    // Preparing again starts the counts afresh.
    ASSERT_EQ(sweep->prepare(), eOk);
    EXPECT_EQ(sweep->m_curveCounts, (KvArray<int32_t>{4, 3}));
  }
}

TEST(KvMdSweepInput, PrepareInputRefusesChainsPrepareContoursNeverMakes) {
  struct Case {
    const char* what;
    std::function<void(KvArray<KvMdCurveChain>&)> spoil;
    KvResult code;
    const char* message;
  };
  const Case cases[] = {
      {"no chain", [](KvArray<KvMdCurveChain>& chains) { chains.clear(); }, eInvalidInput,
       "m_sweepBaseData.m_contours3d.size()>0"},
      {"a null first curve",
       [](KvArray<KvMdCurveChain>& chains) {
         KvMdCurveChain chain;
         chain.m_curves.pushBack(nullptr);
         chains.writableAt(0) = std::move(chain);
       },
       eInvalidInput, "m_sweepBaseData.m_contours3d[0].getCurve(0)"},
      // The index check of the chain answers before the null test is reached.
      {"first chain without curves",
       [](KvArray<KvMdCurveChain>& chains) { chains.writableAt(0) = KvMdCurveChain(); },
       eInvalidInput, "Incorrect index"},
      {"second chain without curves",
       [](KvArray<KvMdCurveChain>& chains) { chains.writableAt(1) = KvMdCurveChain(); },
       eInvalidInput, "m_sweepBaseData.m_contours3d[i].curvesCount()>0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    curves.flatSquare(0, 1);
    curves.flatSquare(2, 3);
    const KvMdSweepSettings settings(kInputTol);
    const auto sweep =
        makeInputSweep(KvGePlane(), curves, curves.lines({{0, 0, 0}, {0, 0, 5}}), settings);
    ASSERT_EQ(sweep->prepareContours(), eOk);
    c.spoil(sweep->m_sweepBaseData.m_contours3d);
    const Raised raised = raisedBy([&] { sweep->prepareOnly(); });
    EXPECT_EQ(raised.code, c.code);
    EXPECT_EQ(raised.message, c.message);
  }
}

TEST(KvMdSweepInput, CheckInputRefusesBrokenInputWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(InputSweep&)> spoil;
    // Settings: the contour origin and the path origin, null when not given.
    const KvGePoint3d* originContour;
    const KvGePoint3d* originPath;
    const char* message;  // empty: passes
  };
  const KvGePoint3d offPlane(0.5, 0.5, 1e-3);
  const KvGePoint3d farFromPath(0, 2e-10, 2.5);
  const KvGePoint3d nearPath(0, 5e-11, 2.5);
  const KvGePoint3d onSecondCurve(2.5, 0, 5);
  // On the line of the last path curve, past its end.
  const KvGePoint3d beyondPathEnd(7, 0, 5);
  const auto none = [](InputSweep&) {};
  const Case cases[] = {
      {"valid input", none, nullptr, nullptr, ""},
      {"no surface",
       [](InputSweep& s) {
         delete s.m_sweepBaseData.m_surface;
         s.m_sweepBaseData.m_surface = nullptr;
       },
       nullptr, nullptr, "sweep input incorrect: no surface"},
      {"no contours", [](InputSweep& s) { s.m_sweepBaseData.m_contours3d.clear(); }, nullptr,
       nullptr, "sweep input incorrect: no contours"},
      {"first contour empty",
       [](InputSweep& s) { s.m_sweepBaseData.m_contours3d.writableAt(0) = KvMdCurveChain(); },
       nullptr, nullptr, "sweep input incorrect: contour empty"},
      {"no path", [](InputSweep& s) { s.m_path = KvMdSweepPath(); }, nullptr, nullptr,
       "sweep input incorrect: no path"},
      {"contour origin off the plane", none, &offPlane, nullptr,
       "origin contour not On input plane"},
      // The contour origin is valid; the path origin misses the path by twice the point value.
      {"path origin off the path", none, nullptr, &farFromPath, "origin path not On path"},
      {"path origin past the path's end", none, nullptr, &beyondPathEnd, "origin path not On path"},
      {"path origin within the tolerance of the path", none, nullptr, &nearPath, ""},
      // Only the second of the two path curves holds it.
      {"path origin on the second path curve", none, nullptr, &onSecondCurve, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    curves.flatSquare(0, 1);
    KvMdSweepSettings settings(kInputTol);
    settings.setOriginContour(c.originContour);
    settings.setOriginPath(c.originPath);
    const auto sweep = makeInputSweep(KvGePlane(), curves,
                                      curves.lines({{0, 0, 0}, {0, 0, 5}, {5, 0, 5}}), settings);
    ASSERT_EQ(sweep->prepare(), eOk);
    c.spoil(*sweep);
    const Raised raised = raisedBy([&] { sweep->check(); });
    EXPECT_EQ(raised.code, *c.message ? eInvalidInput : eOk);
    EXPECT_EQ(raised.message, c.message);
    // After the checks the contours start at the start of the path.
    if (!*c.message) EXPECT_EQ(sweep->m_originPath.distanceTo({0, 0, 0}), 0.0);
  }
}

TEST(KvMdSweepInput, BoundedPlaneIsOpenedBeforeTheContourOriginIsTested) {
  InputCurves curves;
  curves.flatSquare(10, 11);
  KvGePlane bounded;
  ASSERT_TRUE(bounded.setEnvelope(KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(-1.0, 1.0)));
  const KvMdSweepSettings settings(kInputTol);
  const auto sweep =
      makeInputSweep(bounded, curves, curves.lines({{10, 10, 0}, {10, 10, 3}}), settings);
  ASSERT_EQ(sweep->prepare(), eOk);
  // The contour origin (10, 10, 0), the square's first corner, lies outside the caller's box.
  ASSERT_FALSE(sweep->m_sweepBaseData.m_surface->isOn(sweep->m_originContour, kInputTol));
  EXPECT_EQ(sweep->check(), eOk);
  EXPECT_TRUE(sweep->m_sweepBaseData.m_surface->isOn(sweep->m_originContour, kInputTol));
}

TEST(KvMdSweepInput, ContoursAreCarriedFromThePathOriginToThePathStart) {
  const double s = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::function<KvArray<KvGeCurve3d*>(InputCurves&)> path;
    KvGePoint3d originPath;
    KvGeVector3d across;  // the square's in-plane axis besides z, at the path origin
    // The expected motion: a turn by angle about z through from, from then landing on to.
    double angle;
    KvGePoint3d to;
    double tol;
  };
  const auto lPath = [](InputCurves& c) { return c.lines({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}); };
  // The quarter circle of radius 10 about the origin from (10, 0, 0) to (0, 10, 0).
  const auto arcPath = [](InputCurves& c) {
    return KvArray<KvGeCurve3d*>{
        c.keep(std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                               KvGeVector3d(1, 0, 0), 10.0, 0.0, kInputPi / 2))};
  };
  const Case cases[] = {
      // Nothing lies behind the path's start: the contours stay.
      {"origin at the path start", lPath, {0, 0, 0}, {0, 1, 0}, 0.0, {0, 0, 0}, 0.0},
      {"origin at the joint", lPath, {10, 0, 0}, {0, 1, 0}, 0.0, {0, 0, 0}, 1e-12},
      // Back over half the second line and the whole first, turning at the joint.
      {"origin in the middle of the second curve",
       lPath,
       {10, 5, 0},
       {1, 0, 0},
       -kInputPi / 2,
       {0, 0, 0},
       1e-12},
      {"origin at the path end", lPath, {10, 10, 0}, {1, 0, 0}, -kInputPi / 2, {0, 0, 0}, 1e-12},
      // Back along the arc: the turn about its centre by the arc's angle.
      {"origin half way along an arc",
       arcPath,
       {10 * s, 10 * s, 0},
       {s, s, 0},
       -kInputPi / 4,
       {10, 0, 0},
       1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    curves.square(c.originPath, c.across);
    KvMdSweepSettings settings(kInputTol);
    settings.setOriginContour(c.originPath);
    settings.setOriginPath(c.originPath);
    const KvGePlane profilePlane(c.originPath, c.across, KvGeVector3d(0, 0, 1));
    // A direction stands in the record to show that it turns as a vector, without the move.
    const auto sweep = makeInputSweep(profilePlane, curves, c.path(curves), settings, c.across);
    ASSERT_EQ(sweep->prepare(), eOk);
    ASSERT_EQ(sweep->check(), eOk);

    const KvArray<KvGeCurve3d*>& given = curves.contours[0];
    std::vector<KvGePoint3d> givenStarts;
    for (const KvGeCurve3d* curve : given)
      givenStarts.push_back(startOf(*curve));
    const KvMdCurveChain& chain = sweep->m_sweepBaseData.m_contours3d[0];
    ASSERT_EQ(chain.curvesCount(), given.length());
    for (int32_t k = 0; k < chain.curvesCount(); ++k) {
      SCOPED_TRACE(k);
      const KvGePoint3d expected = carriedPoint(givenStarts[k], c.angle, c.originPath, c.to);
      EXPECT_LE(startOf(*chain.getCurve(k)).distanceTo(expected), c.tol);
      // The moved contour lies in the moved surface.
      EXPECT_TRUE(
          sweep->m_sweepBaseData.m_surface->isOn(expected, KvGeTolerance{1e-6, c.tol + 1e-10}));
    }
    const KvGePoint3d pathStart = startOf(*sweep->m_path.getCurve(0));
    const bool moved = c.originPath.distanceTo(pathStart) > 0.0;
    // A moved chain holds copies of its own; the caller's curves stay where they were.
    EXPECT_EQ(chain.m_ownsCurves, moved);
    EXPECT_EQ(chain.getCurve(0) == given[0], !moved);
    EXPECT_EQ(startOf(*given[0]).distanceTo(c.originPath - c.across - KvGeVector3d(0, 0, 1)), 0.0);
    EXPECT_TRUE(chain.m_closed);
    EXPECT_TRUE(chain.m_connected);

    EXPECT_LE(sweep->m_originContour.distanceTo(c.to), c.tol);
    EXPECT_EQ(sweep->m_originPath.distanceTo(pathStart), 0.0);
    EXPECT_LE((sweep->m_sweepBaseData.m_direction - turnedVector(c.across, c.angle)).length(),
              c.tol);
  }
}

TEST(KvMdSweepInput, ExplodedPolylineContourKeepsValidSegmentsWhetherMovedOrNot) {
  struct Case {
    const char* what;
    KvGePoint3d originPath;
    bool moved;
  };
  const Case cases[] = {
      {"origin at the path start", {0, 0, 0}, false},
      {"origin in the middle of the path", {0, 0, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    const double z = c.originPath.z;
    KvArray<KvGePoint3d> points{{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}, {-1, -1, z}};
    curves.contours.pushBack(
        KvArray<KvGeCurve3d*>{curves.keep(std::make_unique<KvGePolyline3d>(points))});
    KvMdSweepSettings settings(kInputTol);
    settings.setOriginContour(c.originPath);
    settings.setOriginPath(c.originPath);
    const KvGePlane profilePlane(c.originPath, KvGeVector3d(0, 0, 1));
    const auto sweep =
        makeInputSweep(profilePlane, curves, curves.lines({{0, 0, 0}, {0, 0, 8}}), settings);
    ASSERT_EQ(sweep->prepare(), eOk);
    ASSERT_EQ(sweep->check(), eOk);
    const KvMdCurveChain& chain = sweep->m_sweepBaseData.m_contours3d[0];
    ASSERT_EQ(chain.curvesCount(), 4);
    ASSERT_EQ(chain.m_createdCurves.length(), 4);
    EXPECT_EQ(chain.m_ownsCurves, c.moved);
    for (int32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      // Each segment is listed once in both lists, and every one is readable (the sanitizer
      // catches a segment that went with a replaced chain).
      EXPECT_EQ(chain.getCurve(k), chain.m_createdCurves[k]);
      const KvGePoint3d p = startOf(*chain.getCurve(k));
      EXPECT_NEAR(p.z, 0.0, 1e-9);
      EXPECT_NEAR(p.x, points[k].x, 1e-9);
      EXPECT_NEAR(p.y, points[k].y, 1e-9);
    }
    // A straight path carries the contours by a pure move.
    EXPECT_LE(sweep->m_originContour.distanceTo({0, 0, 0}), 1e-9);
  }
}

TEST(KvMdSweepInput, ShellsFollowTheContourGroups) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> squares;  // closed unless open is set
    bool open;
    std::vector<std::vector<int32_t>> groupsOf;
    int32_t shells;
  };
  const Case cases[] = {
      {"nested squares, one group", {{0, 4}, {1, 2}}, false, {{0}, {0}}, 1},
      {"inner square given first", {{1, 2}, {0, 4}}, false, {{0}, {0}}, 1},
      {"disjoint squares, a group each", {{0, 1}, {2, 3}}, false, {{0}, {1}}, 2},
      {"open contours, a group each", {{0, 1}, {2, 3}}, true, {{0}, {1}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    for (const auto& [lo, hi] : c.squares) {
      if (c.open)
        curves.contour({{lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}});
      else
        curves.flatSquare(lo, hi);
    }
    const KvMdSweepSettings settings(kInputTol);
    const auto sweep = makeInputSweep(KvGePlane(), curves, curves.lines({{0, 0, 0}, {0, 0, 5}}),
                                      settings, KvGeVector3d(), !c.open);
    // Through the whole run: the input steps, the validation and the shells, up to the faces.
    KvMdBody* body = nullptr;
    EXPECT_EQ(sweep->run(body), eNotImplementedYet);
    EXPECT_EQ(body, nullptr);
    ASSERT_TRUE(sweep->reachedFaces);
    ASSERT_EQ(int32_t(c.groupsOf.size()), sweep->m_contourGroupsOf.length());
    for (size_t i = 0; i < c.groupsOf.size(); ++i) {
      const KvArray<int32_t>& of = sweep->m_contourGroupsOf[int32_t(i)];
      EXPECT_EQ(std::vector<int32_t>(of.begin(), of.end()), c.groupsOf[i]) << "contour " << i;
    }
    ASSERT_EQ(sweep->m_shells.length(), c.shells);
    for (int32_t g = 0; g < c.shells; ++g) {
      ASSERT_NE(sweep->m_shells[g], nullptr);
      for (int32_t h = 0; h < g; ++h)
        EXPECT_NE(sweep->m_shells[g], sweep->m_shells[h]);
    }
    // The bookkeeping starts afresh when made again.
    ASSERT_EQ(sweep->shells(), eOk);
    EXPECT_EQ(sweep->m_shells.length(), c.shells);
    EXPECT_EQ(sweep->m_contourGroupsOf.length(), int32_t(c.groupsOf.size()));
    EXPECT_EQ(sweep->m_contourGroupsOf[0].length(), 1);
  }
}

TEST(KvMdSweepInput, RunReturnsTheCheckCodeAndBuildsNothing) {
  struct Case {
    const char* what;
    KvGePoint3d originPath;
    KvResult code;
  };
  const Case cases[] = {
      {"path origin on the path", {0, 0, 2}, eNotImplementedYet},
      {"path origin off the path", {1, 0, 2}, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputCurves curves;
    curves.flatSquare(0, 1);
    // Placed at the path origin, level with it.
    for (KvGeCurve3d* curve : curves.contours[0])
      curve->transformBy(KvGeMatrix3d().makeTranslation({0, 0, c.originPath.z}));
    KvMdSweepSettings settings(kInputTol);
    settings.setOriginPath(c.originPath);
    const KvGePlane profilePlane(KvGePoint3d(0, 0, c.originPath.z), KvGeVector3d(0, 0, 1));
    const auto sweep =
        makeInputSweep(profilePlane, curves, curves.lines({{0, 0, 0}, {0, 0, 5}}), settings);
    KvMdBody* body = nullptr;
    EXPECT_EQ(sweep->run(body), c.code);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(sweep->reachedFaces, c.code == eNotImplementedYet);
    EXPECT_EQ(sweep->m_shells.length(), c.code == eNotImplementedYet ? 1 : 0);
  }
}

}  // namespace kvmdsweepinputtest
