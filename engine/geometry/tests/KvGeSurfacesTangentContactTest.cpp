// Surfaces that touch rather than cross: a point contact of two cylinders, and the pipe elbow of a
// real drawing, where cylinders of the elbow's tube radius meet its torus at a small angle or
// along a whole circle. Each answer is checked against a dense sampling of the two surfaces'
// implicit distance written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveSurfaceIntersection.h"
#include "KvGeCylinder.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeSurfacesSeedSearch.h"
#include "KvGeTolerance.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

namespace {

constexpr double kTcPi = 3.14159265358979323846;
constexpr double kTcOpen = 1e100;

TEST(KvGeSurfacesTangentContact, TwoCylindersTouchingAtOnePointGiveThatPoint) {
  // Radius 1 about x through the origin; radius 0.5 about y through (0, 0, 1.5): the second
  // lies above the first except at (0, 0, 1), where both have the normal along z. The touching
  // point lies inside the second face, or on its seam (reference direction +z).
  const KvGeCylinder big(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                         KvGeParamInterval(-2.0, 2.0), -kTcPi, kTcPi);
  // Oracle: the signed distance of the small cylinder's points from the big one,
  // sqrt(y^2 + z^2) - 1, never below zero and zero at one place only.
  double least = 1e300;
  KvGePoint3d where;
  constexpr int32_t kAround = 720, kAlong = 400;
  for (int32_t i = 0; i < kAround; ++i)
    for (int32_t j = 0; j <= kAlong; ++j) {
      const double a = 2 * kTcPi * i / kAround, y = -2.0 + 4.0 * j / kAlong;
      const KvGePoint3d p(0.5 * std::sin(a), y, 1.5 - 0.5 * std::cos(a));
      const double d = std::sqrt(p.y * p.y + p.z * p.z) - 1.0;
      ASSERT_GE(d, -1e-12) << "the oracle's cylinders cross";
      if (d < least) {
        least = d;
        where = p;
      }
    }
  ASSERT_LT(least, 1e-9);
  for (const KvGeVector3d& reference : {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1)}) {
    SCOPED_TRACE(reference.z == 0 ? "inside the face" : "on the seam");
    const KvGeCylinder small(0.5, KvGePoint3d(0, 0, 1.5), KvGeVector3d(0, 1, 0), reference,
                             KvGeParamInterval(-2.0, 2.0), -kTcPi, kTcPi);
    const double tol = 1e-7;
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, &big, {-kTcOpen, kTcOpen}, {-kTcOpen, kTcOpen});
    ssi.setSurface(1, &small, {-kTcOpen, kTcOpen}, {-kTcOpen, kTcOpen});
    ssi.setTolerance(KvGeTolerance{tol, tol});
    ASSERT_TRUE(ssi.run());
    int32_t points = 0, others = 0;
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      if (!r.isPoint()) {
        ++others;
        continue;
      }
      ++points;
      const KvGePoint3d p = big.evalPoint(r.uv0);
      EXPECT_NEAR(std::sqrt(p.y * p.y + p.z * p.z), 1.0, tol);
      EXPECT_NEAR(std::sqrt(p.x * p.x + (p.z - 1.5) * (p.z - 1.5)), 0.5, tol);
      EXPECT_LT(p.distanceTo(where), 1e-2);
    }
    EXPECT_EQ(points, 1);
    EXPECT_EQ(others, 0);
  }
}

// The pipe elbow of the pump drawing: tube radius and the placement of its torus and cylinders.
constexpr double kTcTube = 0.93367654670092104;

// The signed distance from p to a torus about the y axis through its centre.
double tcTorusDistance(const KvGePoint3d& p, const KvGePoint3d& centre, double major) {
  const KvGeVector3d q = p - centre;
  const double rho = std::sqrt(q.x * q.x + q.z * q.z);
  return std::sqrt((rho - major) * (rho - major) + q.y * q.y) - kTcTube;
}

// The signed distance from p to the cylinder of the tube radius about the line (origin, axis).
double tcCylinderDistance(const KvGePoint3d& p, const KvGePoint3d& origin,
                          const KvGeVector3d& axis) {
  const KvGeVector3d q = p - origin;
  const KvGeVector3d a = axis.unitCopy();
  return (q - a * q.dotProduct(a)).length() - kTcTube;
}

struct TcCurveCase {
  const char* what;
  KvGeCircArc3d circle;
  std::shared_ptr<KvGeSurface> surface;
  std::function<double(const KvGePoint3d&)> distance;
};

// A circle of a pipe's end or of the elbow's tube runs beside the other surface closer than a
// hundredth of the radius, crossing it at a small angle or not at all: the subdivision must come
// to an answer, every crossing that dense sampling of the exact distance shows must be found,
// and every point found must lie on both.
TEST(KvGeSurfacesTangentContact, CirclesRunningBesideThePipeSurfacesAreDecided) {
  const KvGePoint3d elbowCentre(-1.3381162415535073, 0, -2.7642736103782397);
  const double elbowMajor = 2.764288037264174;
  const KvGeTorus elbow(elbowMajor, kTcTube, elbowCentre, KvGeVector3d(0, 1, 0),
                        KvGeVector3d(0, 0, 1), -kTcPi, kTcPi, -kTcPi, kTcPi);
  const KvGePoint3d bendCentre(2.0837766779113736, 0, -1.2076009043511107);
  const double bendMajor = 1.209398142399299;
  const KvGePoint3d stubOrigin(2.149420250330877, 0, 1.4426885826424041e-05);
  const KvGeVector3d stubAxis(0.99852586910806418, 0, -0.054277884280663095);
  const KvGeCylinder stub(kTcTube, stubOrigin, stubAxis, KvGeVector3d(0, 1, 0),
                          KvGeParamInterval(-0.2, 0.2), -kTcPi, kTcPi);
  const KvGeTolerance conversion{1e-10, 1e-10};
  const std::shared_ptr<KvGeSurface> elbowNurbs(
      kvgeConvertSurfaceToNurbs(elbow, conversion, false));
  const std::shared_ptr<KvGeSurface> stubNurbs(kvgeConvertSurfaceToNurbs(stub, conversion, false));
  ASSERT_TRUE(elbowNurbs && stubNurbs);
  const TcCurveCase cases[] = {
      {"a pipe's end circle just past the circle where it touches the elbow",
       KvGeCircArc3d(KvGePoint3d(-1.3287794760864986, 0, 1.4426885940110878e-05),
                     KvGeVector3d(1, 0, 0), kTcTube),
       elbowNurbs,
       [&](const KvGePoint3d& p) { return tcTorusDistance(p, elbowCentre, elbowMajor); }},
      {"the elbow's end circle against the short pipe tilted to it",
       KvGeCircArc3d(KvGePoint3d(2.0837766779113736, 0, 0.0017972), KvGeVector3d(1, 0, 0), kTcTube),
       stubNurbs,
       [&](const KvGePoint3d& p) { return tcCylinderDistance(p, stubOrigin, stubAxis); }},
  };
  const double tol = 1e-6;
  for (const TcCurveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Oracle: sign changes of the exact distance along the circle, refined by bisection; the
    // conversion's 1e-10 is far below what separates them.
    std::vector<KvGePoint3d> crossings;
    double nearest = 1e300;
    constexpr int32_t kSamples = 20000;
    const auto at = [&](double t) { return c.circle.evalPoint(t); };
    for (int32_t k = 0; k < kSamples; ++k) {
      double lo = 2 * kTcPi * k / kSamples, hi = 2 * kTcPi * (k + 1) / kSamples;
      nearest = std::fmin(nearest, std::fabs(c.distance(at(lo))));
      if ((c.distance(at(lo)) < 0) == (c.distance(at(hi)) < 0)) continue;
      for (int32_t it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        ((c.distance(at(lo)) < 0) == (c.distance(at(mid)) < 0) ? lo : hi) = mid;
      }
      crossings.push_back(at(0.5 * (lo + hi)));
    }
    // The circle keeps within a hundredth of the radius of the surface all round.
    EXPECT_LT(nearest, 1e-2 * kTcTube);
    KvGeGeometryIntersector intersector;
    intersector.setTolerance(KvGeTolerance{tol, tol});
    intersector.setCurve(&c.circle, KvGeRange{0, 2 * kTcPi}, false);
    intersector.setSurface(c.surface.get(), KvGeRange{-1e100, 1e100}, KvGeRange{-1e100, 1e100},
                           nullptr);
    ASSERT_TRUE(intersector.run());
    std::vector<KvGePoint3d> found;
    for (const KvGeCurveSurfaceIntersection& r : intersector.results()) {
      ASSERT_FALSE(r.isOverlap());
      const KvGePoint3d p = c.circle.evalPoint(r.param);
      EXPECT_LE(std::fabs(c.distance(p)), 10 * tol);
      EXPECT_LE(p.distanceTo(c.surface->evalPoint(r.uv)), 10 * tol);
      found.push_back(p);
    }
    for (const KvGePoint3d& q : crossings) {
      double best = 1e300;
      for (const KvGePoint3d& p : found)
        best = std::fmin(best, p.distanceTo(q));
      EXPECT_LT(best, 1e-3) << "a crossing at (" << q.x << ", " << q.y << ", " << q.z << ")";
    }
  }
}

// The pipe entering the elbow of the pump drawing: a cylinder of the tube radius whose axis
// crosses the elbow's core circle at 0.054 radians. The surfaces meet in two curves through the
// points where they touch, and lie within 0.002 of each other along the tube's sides, where the
// seed search keeps a long band of pairs. Every crossing that dense sampling of the exact
// distances shows lies on a traced curve, and every traced point lies on both surfaces.
TEST(KvGeSurfacesTangentContact, APipeCrossingTheElbowAtASmallAngleIsTraced) {
  const KvGePoint3d pipeOrigin(2.9352592809664202, 0, 1.4426885940110878e-05);
  const KvGeVector3d pipeAxis(-1, 0, -1.148313126782006e-13);
  const KvGeParamInterval height(0.4097079143276347, 0.82053348015401661);
  const KvGeCylinder pipe(kTcTube, pipeOrigin, pipeAxis, KvGeVector3d(0, 0, -1), height, -kTcPi,
                          kTcPi);
  const KvGePoint3d bendCentre(2.0837766779113736, 0, -1.2076009043511107);
  const double bendMajor = 1.209398142399299;
  const KvGeTorus bend(bendMajor, kTcTube, bendCentre, KvGeVector3d(0, -1, 0),
                       KvGeVector3d(0, 0, -1), -kTcPi, kTcPi, -kTcPi, kTcPi);
  const double tol = 1.91824e-06;
  KvGeUvBox box0, box1;
  pipe.getEnvelope(box0);
  bend.getEnvelope(box1);
  KvGeSurfacesIntersector ssi;
  ssi.setSurface(0, &pipe, kvgeIntersectorRange(box0.u), kvgeIntersectorRange(box0.v));
  ssi.setSurface(1, &bend, kvgeIntersectorRange(box1.u), kvgeIntersectorRange(box1.v));
  ssi.setTolerance(KvGeTolerance{1e-10, tol});
  ASSERT_TRUE(ssi.run());
  std::vector<std::vector<KvGePoint3d>> lines;
  for (const KvGeSurfacesIntersection& r : ssi.results()) {
    if (!r.isCurve()) continue;
    std::vector<KvGePoint3d> line;
    constexpr int32_t kSamples = 2000;
    for (int32_t k = 0; k <= kSamples; ++k) {
      const double t = r.curveRange.lowerBound +
                       (r.curveRange.upperBound - r.curveRange.lowerBound) * k / kSamples;
      const KvGePoint3d p = r.curve->evalPoint(t);
      EXPECT_LE(std::fabs(tcCylinderDistance(p, pipeOrigin, pipeAxis)), 10 * tol) << k;
      EXPECT_LE(std::fabs(tcTorusDistance(p, bendCentre, bendMajor)), 10 * tol) << k;
      line.push_back(p);
    }
    lines.push_back(std::move(line));
  }
  ASSERT_FALSE(lines.empty());
  // Oracle: around the pipe at each of many stations along it, sign changes of the distance to
  // the torus, refined by bisection.
  const KvGeVector3d axis = pipeAxis.unitCopy();
  const KvGeVector3d side(0, 1, 0);
  const KvGeVector3d up = axis.cross(side);
  const auto onPipe = [&](double h, double a) {
    return pipeOrigin + axis * h + side * (kTcTube * std::cos(a)) + up * (kTcTube * std::sin(a));
  };
  const auto distance = [&](const KvGePoint3d& p) {
    return tcTorusDistance(p, bendCentre, bendMajor);
  };
  int32_t crossings = 0;
  double worst = 0.0;
  constexpr int32_t kStations = 400, kAround = 720;
  for (int32_t i = 0; i <= kStations; ++i) {
    const double h = height.lowerBound + (height.upperBound - height.lowerBound) * i / kStations;
    for (int32_t k = 0; k < kAround; ++k) {
      double lo = 2 * kTcPi * k / kAround, hi = 2 * kTcPi * (k + 1) / kAround;
      if ((distance(onPipe(h, lo)) < 0) == (distance(onPipe(h, hi)) < 0)) continue;
      for (int32_t it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        ((distance(onPipe(h, lo)) < 0) == (distance(onPipe(h, mid)) < 0) ? lo : hi) = mid;
      }
      const KvGePoint3d q = onPipe(h, 0.5 * (lo + hi));
      ++crossings;
      double best = 1e300;
      for (const auto& line : lines)
        for (size_t j = 1; j < line.size(); ++j) {
          const KvGeVector3d ab = line[j] - line[j - 1];
          const double l2 = ab.dotProduct(ab);
          const double t =
              l2 > 0 ? std::clamp((q - line[j - 1]).dotProduct(ab) / l2, 0.0, 1.0) : 0.0;
          best = std::fmin(best, q.distanceTo(line[j - 1] + ab * t));
        }
      worst = std::fmax(worst, best);
    }
  }
  EXPECT_GT(crossings, 100);
  EXPECT_LT(worst, 1e-4);
}

// The same pipe and elbow in the seed search alone: it comes to an end within its pair bound and
// seeds the two points where the surfaces touch, (x, +-r, z) with (x, z) where the pipe's axis
// meets the elbow's core circle. Both are turning points of the curves through them as well, so
// a seed there may carry either flag; at least one is known as a tangency.
TEST(KvGeSurfacesTangentContact, TheSeedSearchFindsWhereThePipeTouchesTheElbow) {
  const KvGePoint3d pipeOrigin(2.9352592809664202, 0, 1.4426885940110878e-05);
  const KvGeCylinder pipe(
      kTcTube, pipeOrigin, KvGeVector3d(-1, 0, -1.148313126782006e-13), KvGeVector3d(0, 0, -1),
      KvGeParamInterval(0.4097079143276347, 0.82053348015401661), -kTcPi, kTcPi);
  const KvGePoint3d bendCentre(2.0837766779113736, 0, -1.2076009043511107);
  const double bendMajor = 1.209398142399299;
  const KvGeTorus bend(bendMajor, kTcTube, bendCentre, KvGeVector3d(0, -1, 0),
                       KvGeVector3d(0, 0, -1), -kTcPi, kTcPi, -kTcPi, kTcPi);
  KvGeUvBox box0, box1;
  pipe.getEnvelope(box0);
  bend.getEnvelope(box1);
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &pipe, kvgeIntersectorRange(box0.u), kvgeIntersectorRange(box0.v), nullptr);
  search.setSurface(1, &bend, kvgeIntersectorRange(box1.u), kvgeIntersectorRange(box1.v), nullptr);
  search.setTolerance(KvGeTolerance{1e-7, 1e-7});
  search.setFlags(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
  ASSERT_TRUE(search.run());
  const double dz = pipeOrigin.z - bendCentre.z;
  const double x = bendCentre.x + std::sqrt(bendMajor * bendMajor - dz * dz);
  const KvArray<KvGeSurfacesSeedSearch::Seed> touching =
      search.seeds(KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning);
  EXPECT_GE(search.seeds(KvGeSurfacesSeedSearch::kTangency).length(), 1);
  for (const double y : {kTcTube, -kTcTube}) {
    const KvGePoint3d expected(x, y, pipeOrigin.z);
    double best = 1e300;
    for (int32_t k = 0; k < touching.length(); ++k)
      best = std::fmin(best, touching[k].point.distanceTo(expected));
    EXPECT_LT(best, 1e-6) << "y " << y;
  }
  for (int32_t k = 0; k < touching.length(); ++k) {
    const KvGePoint3d& p = touching[k].point;
    EXPECT_LE(std::fabs(tcTorusDistance(p, bendCentre, bendMajor)), 1e-6);
    EXPECT_LE(
        std::fabs(std::sqrt(p.y * p.y + (p.z - pipeOrigin.z) * (p.z - pipeOrigin.z)) - kTcTube),
        1e-6);
  }
}

}  // namespace
