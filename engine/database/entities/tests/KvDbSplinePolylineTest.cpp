// Splines turned into polylines: the kind of result, where its vertices lie, the arcs of its
// segments, the fit points it keeps and the precision that fits a vertex limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"

namespace kvdbsplinepolylinetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

constexpr uint32_t kNoLimit = 100000;

KvSmartPtr<KvDbSpline> controlSpline(const std::vector<P>& points) {
  // Clamped cubic knots with evenly spaced interior knots.
  const int32_t n = int32_t(points.size());
  const int32_t degree = std::min(3, n - 1);
  std::vector<double> knots;
  for (int32_t i = 0; i <= degree; ++i)
    knots.push_back(0.0);
  for (int32_t i = 1; i < n - degree; ++i)
    knots.push_back(double(i) / double(n - degree));
  for (int32_t i = 0; i <= degree; ++i)
    knots.push_back(1.0);
  KvArray<P> controlPoints;
  for (const P& p : points)
    controlPoints.append(p);
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  spline->setNurbsData(degree, false, false, false, controlPoints,
                       KvGeKnotSequence(int32_t(knots.size()), knots.data(), 1e-9),
                       KvArray<double>(), 1e-10);
  return spline;
}

const std::vector<P> kFlatWave = {P(0, 0, 0), P(1, 3, 0), P(3, 3, 0), P(5, -1, 0), P(7, 0, 0)};
// Only the first control point off Z = 0 still counts as flat.
const std::vector<P> kFlatButFirst = {P(0, 0, 4), P(1, 3, 0), P(3, 3, 0), P(5, -1, 0), P(7, 0, 0)};
const std::vector<P> kBentWave = {P(0, 0, 0), P(1, 3, 0), P(3, 3, 1), P(5, -1, 2), P(7, 0, 0)};

// The vertices of a lightweight polyline in world coordinates.
std::vector<P> polylinePoints(const KvDbPolyline& polyline) {
  std::vector<P> points;
  for (uint32_t i = 0; i < polyline.vertexCount(); ++i)
    points.push_back(polyline.fetchPoint3dAt(i));
  return points;
}

// The vertices of any of the three results, a 2D polyline read back through its lightweight
// twin and a 3D polyline through its segments.
std::vector<P> resultPoints(const KvSmartPtr<KvDbEntity>& entity) {
  if (const auto light = KvDbPolyline::query(entity.get())) return polylinePoints(*light);
  if (const auto twin = KvDb2dPolyline::query(entity.get())) {
    const auto light = KvDbPolyline::createInstance();
    EXPECT_EQ(light->fillFromPolyline2d(twin.get(), true), eOk);
    return polylinePoints(*light);
  }
  std::vector<P> points;
  const auto spatial = KvDb3dPolyline::query(entity.get());
  if (!spatial) return points;
  std::unique_ptr<KvGeCurve3d> curve;
  EXPECT_EQ(spatial->toGeCurve(curve), eOk);
  if (!curve) return points;
  KvGePoint3d start, end;
  KvGeParamInterval range;
  curve->getInterval(range, start, end);
  points.push_back(start);
  points.push_back(end);
  return points;
}

std::unique_ptr<KvGeNurbCurve3d> curveOf(const KvDbSpline& spline) {
  std::unique_ptr<KvGeNurbCurve3d> curve;
  EXPECT_EQ(spline.toGeCurve(curve), eOk);
  return curve;
}

using SplinePolyline = KvDbEntitiesTest;

}  // namespace

TEST_F(SplinePolyline, RefusesTooFewControlPointsAndTooLowALimit) {
  const struct {
    const char* name;
    std::vector<P> points;
    uint32_t limit;
    KvResult expected;
  } kCases[] = {
      {"two control points", {P(0, 0, 0), P(4, 1, 0)}, kNoLimit, eNotImplementedYet},
      {"three spans over a limit of two", kFlatWave, 2, eInvalidInput},
      {"three spans within a limit of three", kFlatWave, 3, eOk},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto spline = controlSpline(c.points);
    KvSmartPtr<KvDbEntity> result;
    EXPECT_EQ(spline->toPolyline(result, false, true, 4, nullptr, c.limit), c.expected);
    EXPECT_EQ(result.get() != nullptr, c.expected == eOk);
  }
  // Outside a database there are no host settings to take the defaults from.
  KvSmartPtr<KvDbEntity> result;
  EXPECT_EQ(controlSpline(kFlatWave)->toPolylineWithDefaults(result, 4, nullptr, kNoLimit),
            eNoDatabase);
}

TEST_F(SplinePolyline, GivesTheKindOfPolylineItsControlPointsAllow) {
  const struct {
    const char* name;
    std::vector<P> points;
    bool lightweight;
    const char* kind;
  } kCases[] = {
      {"flat, lightweight", kFlatWave, true, "lightweight"},
      {"flat, 2D", kFlatWave, false, "2d"},
      {"flat but its first point", kFlatButFirst, true, "lightweight"},
      {"bent", kBentWave, true, "3d"},
      {"bent, 2D asked", kBentWave, false, "3d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto spline = controlSpline(c.points);
    KvSmartPtr<KvDbEntity> result;
    ASSERT_EQ(spline->toPolyline(result, false, c.lightweight, 10, nullptr, kNoLimit), eOk);
    const std::string kind = KvDbPolyline::query(result.get())     ? "lightweight"
                             : KvDb2dPolyline::query(result.get()) ? "2d"
                             : KvDb3dPolyline::query(result.get()) ? "3d"
                                                                   : "other";
    EXPECT_EQ(kind, c.kind);
    const std::vector<P> points = resultPoints(result);
    ASSERT_GE(points.size(), 2u);
    P start, end;
    spline->pointOfStart(start);
    spline->pointOfEnd(end);
    // The 2D forms keep X and Y; the 3D form the whole point.
    const bool flat = std::string(c.kind) != "3d";
    auto planar = [&](P p) { return flat ? P(p.x, p.y, 0) : p; };
    EXPECT_LT(points.front().distanceTo(planar(start)), 1e-9);
    EXPECT_LT(points.back().distanceTo(planar(end)), 1e-9);
  }
}

TEST_F(SplinePolyline, VerticesLieOnTheCurveAndGrowWithThePrecision) {
  const auto spline = controlSpline(kFlatWave);
  const auto curve = curveOf(*spline);
  const int32_t spans = spline->numControlPoints() - 2;
  size_t previous = 0;
  for (int32_t precision : {0, 3, 10, 40, 99}) {
    SCOPED_TRACE(precision);
    KvSmartPtr<KvDbEntity> result;
    ASSERT_EQ(spline->toPolyline(result, false, true, precision, nullptr, kNoLimit), eOk);
    const std::vector<P> points = resultPoints(result);
    // Never fewer than the uniform count of the precision.
    EXPECT_GE(points.size(), size_t(spans * ((precision + 2) / 2)));
    EXPECT_GE(points.size(), previous);
    previous = points.size();
    for (const P& p : points)
      EXPECT_LT(curve->distanceTo(p), 1e-8);
  }
}

TEST_F(SplinePolyline, ArcSegmentsTurnWithTheCurve) {
  // A quarter of a circle of radius 10 about (2, 1): every arc segment, drawn from its bulge,
  // passes through the circle at its middle as well.
  const double pi = std::numbers::pi;
  const P center(2, 1, 0);
  const double radius = 10.0;
  const KvGeCircArc3d arc(center, V(0, 0, 1), V(1, 0, 0), radius, 0.0, pi / 2);
  const auto spline = KvDbSpline::createInstance();
  ASSERT_EQ(spline->fromGeCurve(arc, nullptr, kvgeDefaultTolerance), eOk);
  const struct {
    const char* name;
    bool arcs;
  } kCases[] = {{"arcs", true}, {"lines", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvSmartPtr<KvDbEntity> result;
    ASSERT_EQ(spline->toPolyline(result, c.arcs, true, 6, nullptr, kNoLimit), eOk);
    const auto polyline = KvDbPolyline::query(result.get());
    ASSERT_TRUE(polyline);
    const uint32_t n = polyline->vertexCount();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(polyline->fetchBulgeAt(n - 1), 0.0);
    for (uint32_t i = 0; i + 1 < n; ++i) {
      const KvGePoint2d a = polyline->fetchPoint2dAt(i);
      const KvGePoint2d b = polyline->fetchPoint2dAt(i + 1);
      const double bulge = polyline->fetchBulgeAt(i);
      if (!c.arcs) {
        EXPECT_EQ(bulge, 0.0) << i;
        continue;
      }
      // The sagitta is bulge times half the chord; a counter-clockwise arc (positive bulge)
      // swings out to the right of its chord, away from the centre.
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double half = std::hypot(dx, dy) / 2.0;
      const P middle((a.x + b.x) / 2.0 + dy / (2.0 * half) * bulge * half,
                     (a.y + b.y) / 2.0 - dx / (2.0 * half) * bulge * half, 0.0);
      EXPECT_GT(bulge, 0.0) << i;
      EXPECT_NEAR(middle.distanceTo(center), radius, 1e-7) << i;
    }
  }
}

TEST_F(SplinePolyline, KeepsInteriorFitPointsAndClosesClosedSplines) {
  const struct {
    const char* name;
    std::vector<P> fit;
    bool closed;
  } kCases[] = {
      {"open", {P(0, 0, 0), P(2, 3, 0), P(5, 1, 0), P(7, 4, 0), P(9, 0, 0)}, false},
      {"closed", {P(0, 0, 0), P(4, 1, 0), P(5, 5, 0), P(1, 4, 0), P(0, 0, 0)}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvArray<P> fit;
    for (const P& p : c.fit)
      fit.append(p);
    const auto spline = KvDbSpline::createInstance();
    ASSERT_EQ(spline->setFitData(fit, 3, 0.0, V(), V()), eOk);
    KvSmartPtr<KvDbEntity> result;
    ASSERT_EQ(spline->toPolyline(result, true, true, 3, nullptr, kNoLimit), eOk);
    const auto polyline = KvDbPolyline::query(result.get());
    ASSERT_TRUE(polyline);
    const std::vector<P> points = polylinePoints(*polyline);
    for (size_t i = 1; i + 1 < c.fit.size(); ++i) {
      bool found = false;
      for (const P& p : points)
        found = found || p.isEqualTo(c.fit[i], KvGeTolerance{0.0, 0.0});
      EXPECT_TRUE(found) << "fit point " << i;
    }
    bool closed = false;
    EXPECT_EQ(polyline->curveIsClosed(closed), eOk);
    EXPECT_EQ(closed, c.closed);
    // A closed polyline does not repeat its first vertex at its end.
    if (c.closed) EXPECT_FALSE(points.front().isEqualTo(points.back()));
  }
}

TEST_F(SplinePolyline, FindsTheFinestPrecisionWithinAVertexLimit) {
  const auto spline = controlSpline(kFlatWave);
  KvSmartPtr<KvDbEntity> finest;
  int32_t reported = 0;
  ASSERT_EQ(spline->toPolyline(finest, false, true, 99, &reported, kNoLimit), eOk);
  EXPECT_EQ(reported, -1);
  const size_t all = resultPoints(finest).size();
  ASSERT_GT(all, 40u);
  for (uint32_t limit : {uint32_t(all / 2), uint32_t(all / 5), 20u}) {
    SCOPED_TRACE(limit);
    KvSmartPtr<KvDbEntity> result;
    ASSERT_EQ(spline->toPolyline(result, false, true, 99, &reported, limit), eOk);
    ASSERT_GE(reported, 0);
    ASSERT_LT(reported, 99);
    // An automatic precision takes that one, and its polyline stays below the limit.
    KvSmartPtr<KvDbEntity> automatic;
    ASSERT_EQ(spline->toPolyline(automatic, false, true, -1, nullptr, limit), eOk);
    KvSmartPtr<KvDbEntity> chosen;
    ASSERT_EQ(spline->toPolyline(chosen, false, true, reported, nullptr, limit), eOk);
    EXPECT_EQ(resultPoints(automatic).size(), resultPoints(chosen).size());
    if (reported > 0) EXPECT_LT(resultPoints(chosen).size(), size_t(limit));
  }
}

namespace {

// Host settings that note each time the conversion asks for them.
class KvSplinePolylineHost : public KvEntitiesTestHost {
 public:
  int16_t fetchPLINECONVERTMODE() const override {
    asked.push_back("PLINECONVERTMODE");
    return convertMode;
  }
  int16_t fetchPLINETYPE() const override {
    asked.push_back("PLINETYPE");
    return plineType;
  }
  int16_t convertMode = 0;
  int16_t plineType = 2;
  mutable std::vector<std::string> asked;
};

}  // namespace

TEST_F(SplinePolyline, DefaultsComeFromTheHostSettings) {
  const struct {
    const char* name;
    int16_t convertMode;
    int16_t plineType;
    bool arcs;
    const char* kind;
  } kCases[] = {
      {"lines, lightweight", 0, 2, false, "lightweight"},
      {"arcs, lightweight", 1, 1, true, "lightweight"},
      {"arcs, 2D", 1, 0, true, "2d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvSplinePolylineHost recording;
    recording.convertMode = c.convertMode;
    recording.plineType = c.plineType;
    database->databaseImpl()->hostServices_ = &recording;
    const KvDbObjectId id = add(controlSpline(kFlatWave).get());
    const auto spline = KvDbSpline::cast(id.openOrThrow().get());
    KvSmartPtr<KvDbEntity> result;
    const KvResult made = spline->toPolylineWithDefaults(result, 5, nullptr, kNoLimit);
    database->databaseImpl()->hostServices_ = &host;
    ASSERT_EQ(made, eOk);
    EXPECT_EQ(recording.asked, (std::vector<std::string>{"PLINECONVERTMODE", "PLINETYPE"}));
    KvSmartPtr<KvDbPolyline> light = KvDbPolyline::query(result.get());
    EXPECT_EQ(light                                 ? "lightweight"
              : KvDb2dPolyline::query(result.get()) ? "2d"
                                                    : "other",
              std::string(c.kind));
    if (!light) {
      light = KvDbPolyline::createInstance();
      ASSERT_EQ(light->fillFromPolyline2d(KvDb2dPolyline::query(result.get()).get(), true), eOk);
    }
    bool bulged = false;
    for (uint32_t i = 0; i < light->vertexCount(); ++i)
      bulged = bulged || light->fetchBulgeAt(i) != 0.0;
    EXPECT_EQ(bulged, c.arcs);
  }
}

}  // namespace kvdbsplinepolylinetest
