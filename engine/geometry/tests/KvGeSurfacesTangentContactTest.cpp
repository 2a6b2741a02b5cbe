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
#include <random>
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

namespace {

// A cylinder of the tube radius whose axis runs along the elbow's core circle touches the torus
// along the tube circle at the tangent point, and meets it again in a loop through the top and
// bottom of that circle. The cases: the two pipe ends of the pump drawing as they stand, a long
// pipe holding the whole loop, and the neighbours of the first (radii apart by half the
// tolerance and by 1e-3, an axis turned by 1e-3 within the core plane and out of it).
struct TcTouchCase {
  const char* what;
  KvGePoint3d torusCentre;
  double major;
  KvGeVector3d torusAxis;
  KvGeVector3d torusRef;
  double radius;
  KvGePoint3d origin;
  KvGeVector3d axis;
  KvGeVector3d ref;
  KvGeParamInterval height;
  double tube = kTcTube;
};

// The cylinder's points (height h, angle a) in a frame of its own, independent of the class.
KvGePoint3d tcOnCylinder(const TcTouchCase& c, double h, double a) {
  const KvGeVector3d axis = c.axis.unitCopy();
  KvGeVector3d side = c.ref - axis * c.ref.dotProduct(axis);
  side = side.unitCopy();
  const KvGeVector3d up = axis.cross(side);
  return c.origin + axis * h + side * (c.radius * std::cos(a)) + up * (c.radius * std::sin(a));
}

double tcTouchTorusDistance(const TcTouchCase& c, const KvGePoint3d& p) {
  const KvGeVector3d q = p - c.torusCentre;
  const KvGeVector3d n = c.torusAxis.unitCopy();
  const double along = q.dotProduct(n);
  const double rho = (q - n * along).length();
  return std::sqrt((rho - c.major) * (rho - c.major) + along * along) - c.tube;
}

double tcTouchCylinderDistance(const TcTouchCase& c, const KvGePoint3d& p) {
  const KvGeVector3d q = p - c.origin;
  const KvGeVector3d a = c.axis.unitCopy();
  return (q - a * q.dotProduct(a)).length() - c.radius;
}

// Oracle: along each of many lines of constant angle on the cylinder, the points where the
// distance to the torus changes sign (bisected) and where it touches zero without changing sign
// (a local least of its magnitude, refined by golden section, kept when it reaches 1e-12).
std::vector<KvGePoint3d> tcTouchOracle(const TcTouchCase& c, double lo, double hi) {
  std::vector<KvGePoint3d> found;
  constexpr int32_t kAround = 360, kAlong = 1500;
  const auto d = [&](double h, double a) { return tcTouchTorusDistance(c, tcOnCylinder(c, h, a)); };
  for (int32_t k = 0; k < kAround; ++k) {
    const double a = 2 * kTcPi * (k + 0.5) / kAround;
    std::vector<double> hs(kAlong + 1), ds(kAlong + 1);
    for (int32_t j = 0; j <= kAlong; ++j) {
      hs[j] = lo + (hi - lo) * j / kAlong;
      ds[j] = d(hs[j], a);
    }
    for (int32_t j = 0; j < kAlong; ++j) {
      if ((ds[j] < 0) != (ds[j + 1] < 0)) {
        double l = hs[j], h = hs[j + 1];
        for (int32_t it = 0; it < 60; ++it) {
          const double m = 0.5 * (l + h);
          ((d(l, a) < 0) == (d(m, a) < 0) ? l : h) = m;
        }
        found.push_back(tcOnCylinder(c, 0.5 * (l + h), a));
      }
      if (j == 0 || std::fabs(ds[j]) > std::fabs(ds[j - 1]) ||
          std::fabs(ds[j]) > std::fabs(ds[j + 1]) || std::fabs(ds[j]) > 1e-3)
        continue;
      double l = hs[j - 1], h = hs[j + 1];
      for (int32_t it = 0; it < 120; ++it) {
        const double m1 = h - 0.618033988749895 * (h - l), m2 = l + 0.618033988749895 * (h - l);
        if (std::fabs(d(m1, a)) < std::fabs(d(m2, a)))
          h = m2;
        else
          l = m1;
      }
      const double m = 0.5 * (l + h);
      if (std::fabs(d(m, a)) <= 1e-12) found.push_back(tcOnCylinder(c, m, a));
    }
  }
  return found;
}

// The distance from q to the nearest of the points and of the polylines: on each polyline, the
// segments beside its sample nearest q (never less than the true distance).
double tcDistanceToSampled(const std::vector<KvGePoint3d>& points,
                           const std::vector<std::vector<KvGePoint3d>>& lines,
                           const KvGePoint3d& q) {
  double best = 1e300;
  for (const KvGePoint3d& p : points)
    best = std::fmin(best, p.distanceTo(q));
  for (const auto& line : lines) {
    size_t nearest = 0;
    double least = 1e300;
    for (size_t j = 0; j < line.size(); ++j) {
      const KvGeVector3d d = line[j] - q;
      const double d2 = d.dotProduct(d);
      if (d2 < least) {
        least = d2;
        nearest = j;
      }
    }
    for (size_t j = std::max<size_t>(nearest, 1); j <= nearest + 1 && j < line.size(); ++j) {
      const KvGeVector3d ab = line[j] - line[j - 1];
      const double l2 = ab.dotProduct(ab);
      const double t = l2 > 0 ? std::clamp((q - line[j - 1]).dotProduct(ab) / l2, 0.0, 1.0) : 0.0;
      best = std::fmin(best, q.distanceTo(line[j - 1] + ab * t));
    }
    if (line.size() == 1) best = std::fmin(best, std::sqrt(least));
  }
  return best;
}

// mustDecide: an undecided answer fails; touching: the tube circle must be found; exact: every
// crossing of the oracle must lie on a result.
void tcCheckTouchCase(const TcTouchCase& c, bool mustDecide, bool touching, bool exact) {
  SCOPED_TRACE(c.what);
  const KvGeTorus torus(c.major, c.tube, c.torusCentre, c.torusAxis, c.torusRef, -kTcPi, kTcPi,
                        -kTcPi, kTcPi);
  const KvGeCylinder cylinder(c.radius, c.origin, c.axis, c.ref, c.height, -kTcPi, kTcPi);
  const double tol = 1e-6;
  KvGeUvBox box0, box1;
  torus.getEnvelope(box0);
  cylinder.getEnvelope(box1);
  const std::vector<KvGePoint3d> oracle =
      exact ? tcTouchOracle(c, c.height.lowerBound, c.height.upperBound)
            : std::vector<KvGePoint3d>();
  for (int32_t order = 0; order < 2; ++order) {
    SCOPED_TRACE(order == 0 ? "torus first" : "cylinder first");
    const KvGeSurface* s0 = order == 0 ? static_cast<const KvGeSurface*>(&torus) : &cylinder;
    const KvGeSurface* s1 = order == 0 ? static_cast<const KvGeSurface*>(&cylinder) : &torus;
    const KvGeUvBox& b0 = order == 0 ? box0 : box1;
    const KvGeUvBox& b1 = order == 0 ? box1 : box0;
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, s0, kvgeIntersectorRange(b0.u), kvgeIntersectorRange(b0.v));
    ssi.setSurface(1, s1, kvgeIntersectorRange(b1.u), kvgeIntersectorRange(b1.v));
    ssi.setTolerance(KvGeTolerance{1e-10, tol});
    const bool decided = ssi.run();
    if (mustDecide) ASSERT_TRUE(decided);
    std::vector<std::vector<KvGePoint3d>> lines;
    std::vector<KvGePoint3d> points;
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      ASSERT_FALSE(r.isOverlap());
      if (r.isPoint()) {
        const KvGePoint3d p = s0->evalPoint(r.uv0);
        EXPECT_LE(std::fabs(tcTouchTorusDistance(c, p)), 10 * tol);
        EXPECT_LE(std::fabs(tcTouchCylinderDistance(c, p)), 10 * tol);
        points.push_back(p);
        continue;
      }
      std::vector<KvGePoint3d> line;
      constexpr int32_t kSamples = 2000;
      for (int32_t k = 0; k <= kSamples; ++k) {
        const double t = r.curveRange.lowerBound +
                         (r.curveRange.upperBound - r.curveRange.lowerBound) * k / kSamples;
        const KvGePoint3d p = r.curve->evalPoint(t);
        EXPECT_LE(std::fabs(tcTouchTorusDistance(c, p)), 10 * tol) << k;
        EXPECT_LE(std::fabs(tcTouchCylinderDistance(c, p)), 10 * tol) << k;
        line.push_back(p);
      }
      lines.push_back(std::move(line));
    }
    // An undecided answer (where the surfaces come too close along the circle for the seed
    // search to separate them) keeps only what it found, which must still lie on both.
    if (!decided) continue;
    const auto distanceToResults = [&](const KvGePoint3d& q) {
      return tcDistanceToSampled(points, lines, q);
    };
    if (touching) {
      // The tube circle at the foot of the torus's centre on the cylinder's axis, where the
      // drawing's edge runs: every sample of it lies on a result.
      const KvGeVector3d axis = c.axis.unitCopy();
      const KvGePoint3d foot = c.origin + axis * (c.torusCentre - c.origin).dotProduct(axis);
      const KvGeVector3d across = c.torusAxis.unitCopy();
      const KvGeVector3d out = axis.cross(across);
      double worstOnCircle = 0.0;
      for (int32_t k = 0; k < 50; ++k) {
        const double a = 2 * kTcPi * k / 50;
        const KvGePoint3d q = foot + across * (c.tube * std::cos(a)) + out * (c.tube * std::sin(a));
        worstOnCircle = std::fmax(worstOnCircle, distanceToResults(q));
      }
      EXPECT_LT(worstOnCircle, 1e-5);
    }
    // Where the surfaces only nearly touch, the exact crossings near the circle stray from it
    // by far more than the tolerance while the surfaces stay within it: no exact oracle there.
    if (!exact) continue;
    double worst = 0.0;
    for (const KvGePoint3d& q : oracle)
      worst = std::fmax(worst, distanceToResults(q));
    EXPECT_GT(oracle.size(), 100u);
    EXPECT_LT(worst, 1e-5);
  }
}

// The pump drawing's elbows.
const KvGePoint3d kTcLongCentre(-1.3381162415535073, 0, -2.7642736103782397);
constexpr double kTcLongMajor = 2.764288037264174;
const KvGePoint3d kTcShortCentre(2.0837766779113736, 0, -1.2076009043511107);
constexpr double kTcShortMajor = 1.209398142399299;

TEST(KvGeSurfacesTangentContact, ACylinderAlongTheCoreCircleTouchesTheTorusAlongTheTubeCircle) {
  const TcTouchCase cases[] = {
      {"the pipe ending at the long elbow", kTcLongCentre, kTcLongMajor, KvGeVector3d(0, 1, 0),
       KvGeVector3d(0, 0, 1), kTcTube, KvGePoint3d(-4.370490485936898, 0, 1.4426885940110878e-05),
       KvGeVector3d(1, 0, 0), KvGeVector3d(0, -1, 0),
       KvGeParamInterval(1.758584116879506, 3.0417110098503994)},
      {"the short pipe between the elbows", kTcShortCentre, kTcShortMajor, KvGeVector3d(0, -1, 0),
       KvGeVector3d(0, 0, -1), kTcTube, KvGePoint3d(2.149420250330877, 0, 1.4426885826424041e-05),
       KvGeVector3d(0.99852586910806418, 0, -0.054277884280663095), KvGeVector3d(0, 1, 0),
       KvGeParamInterval(-0.059940047037531134, 0.06001475302441165)},
      {"a long pipe holding the whole loop", kTcLongCentre, kTcLongMajor, KvGeVector3d(0, 1, 0),
       KvGeVector3d(0, 0, 1), kTcTube, KvGePoint3d(-1.3381162415535073, 0, 1.4426885940110878e-05),
       KvGeVector3d(1, 0, 0), KvGeVector3d(0, -1, 0), KvGeParamInterval(-3.5, 3.5)},
  };
  for (const TcTouchCase& c : cases) tcCheckTouchCase(c, true, true, true);
  // Within the tolerance of touching, the circle is the answer there.
  const TcTouchCase near = {"the first with a radius larger by half the tolerance", kTcLongCentre,
                            kTcLongMajor, KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                            kTcTube + 5e-7,
                            KvGePoint3d(-4.370490485936898, 0, 1.4426885940110878e-05),
                            KvGeVector3d(1, 0, 0), KvGeVector3d(0, -1, 0),
                            KvGeParamInterval(1.758584116879506, 3.0417110098503994)};
  tcCheckTouchCase(near, true, true, false);
}

// Seeded random placements of the touching pair: tori of any size and orientation, the pipe
// reaching over the circle by random lengths on both sides (often past the loop's far points),
// its seam turned at random.
TEST(KvGeSurfacesTangentContact, RandomPlacementsOfTheTouchingPipeGiveTheCircleAndTheLoop) {
  std::mt19937 random(4412);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto direction = [&] {
    for (;;) {
      const KvGeVector3d v(2 * unit(random) - 1, 2 * unit(random) - 1, 2 * unit(random) - 1);
      if (v.length() > 0.2 && v.length() < 1.0) return v.unitCopy();
    }
  };
  for (int32_t n = 0; n < 6; ++n) {
    const double tube = 0.3 + 1.7 * unit(random);
    const double major = tube * (1.5 + 2.5 * unit(random));
    const KvGeVector3d axis = direction();
    const KvGeVector3d ref = axis.cross(direction()).unitCopy();
    const KvGeVector3d outward = axis.cross(direction()).unitCopy();
    const KvGePoint3d centre(10 * unit(random) - 5, 10 * unit(random) - 5, 10 * unit(random) - 5);
    const KvGePoint3d touch = centre + outward * major;
    const KvGeVector3d along = axis.cross(outward);
    const double reach = 2.0 * std::sqrt(major * tube);
    const KvGeVector3d seam = along.cross(direction()).unitCopy();
    const TcTouchCase c = {"a random placement", centre, major, axis, ref, tube, touch, along,
                           seam,
                           KvGeParamInterval(-reach * (0.05 + 1.2 * unit(random)),
                                             reach * (0.05 + 1.2 * unit(random))),
                           tube};
    SCOPED_TRACE(n);
    tcCheckTouchCase(c, true, true, true);
  }
}

// Off the touching position the contact circle is no answer: a radius 1e-3 apart is traced
// (the surfaces stand apart along the circle, or cross in two curves beside it). An axis turned
// by 1e-3 about the tangent point out of the core plane leaves the surfaces up to 1e-3 apart
// around the circle; turned within it, the axis runs parallel to the tangent 1.4e-6 inside it,
// just beyond the tolerance. Both stay so close along the whole circle that the seed search may
// give up: the answer is then undecided, never the circle.
TEST(KvGeSurfacesTangentContact, NeighboursOfTheTouchingPipeAreTracedOrLeftUndecided) {
  const KvGePoint3d origin(-4.370490485936898, 0, 1.4426885940110878e-05);
  const KvGePoint3d touch(-1.3381162415535073, 0, 1.4426885940110878e-05);
  // Turned about the tangent point, which keeps its height on the axis.
  const double toTouch = touch.distanceTo(origin);
  const double turn = 1e-3;
  const KvGeVector3d inPlane(std::cos(turn), 0, std::sin(turn));
  const KvGeVector3d outOfPlane(std::cos(turn), std::sin(turn), 0);
  const TcTouchCase radii[] = {
      {"a radius larger by 1e-3", kTcLongCentre, kTcLongMajor, KvGeVector3d(0, 1, 0),
       KvGeVector3d(0, 0, 1), kTcTube + 1e-3, origin, KvGeVector3d(1, 0, 0),
       KvGeVector3d(0, -1, 0), KvGeParamInterval(1.758584116879506, 3.0417110098503994)},
      {"a radius smaller by 1e-3", kTcLongCentre, kTcLongMajor, KvGeVector3d(0, 1, 0),
       KvGeVector3d(0, 0, 1), kTcTube - 1e-3, origin, KvGeVector3d(1, 0, 0),
       KvGeVector3d(0, -1, 0), KvGeParamInterval(1.758584116879506, 3.0417110098503994)},
  };
  for (const TcTouchCase& c : radii) tcCheckTouchCase(c, true, false, true);
  const TcTouchCase turned[] = {
      {"an axis turned by 1e-3 in the core plane", kTcLongCentre, kTcLongMajor,
       KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), kTcTube, touch - inPlane * toTouch,
       inPlane, KvGeVector3d(0, -1, 0), KvGeParamInterval(1.758584116879506, 3.0417110098503994)},
      {"an axis turned by 1e-3 out of the core plane", kTcLongCentre, kTcLongMajor,
       KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), kTcTube,
       touch - outOfPlane * toTouch, outOfPlane, KvGeVector3d(0, 0, -1),
       KvGeParamInterval(1.758584116879506, 3.0417110098503994)},
  };
  for (const TcTouchCase& c : turned) tcCheckTouchCase(c, false, false, true);
}

}  // namespace

namespace {

// The elbow and the pipe as faces: the pipe's face ends at the tube circle, the elbow's face
// runs from it either away from the pipe (as in the drawing: the circle alone is where they
// meet) or back over it (the loop's halves lie in both faces as well). Every crossing that the
// oracle finds inside both faces lies on a result, every result lies on both surfaces, and the
// circle is found.
TEST(KvGeSurfacesTangentContact, FacesEndingAtTheTubeCircleMeetThereAndWhereTheyOverlap) {
  const TcTouchCase c = {"the pipe ending at the long elbow", kTcLongCentre, kTcLongMajor,
                         KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), kTcTube,
                         KvGePoint3d(-4.370490485936898, 0, 1.4426885940110878e-05),
                         KvGeVector3d(1, 0, 0), KvGeVector3d(0, -1, 0),
                         KvGeParamInterval(1.758584116879506, 3.0417110098503994)};
  const KvGeTorus torus(c.major, kTcTube, c.torusCentre, c.torusAxis, c.torusRef, -kTcPi, kTcPi,
                        -kTcPi, kTcPi);
  const KvGeCylinder cylinder(c.radius, c.origin, c.axis, c.ref, c.height, -kTcPi, kTcPi);
  const double tol = 1e-6;
  const KvGePoint3d touch(-1.3381162415535073, 0, 1.4426885940110878e-05);
  const double touchHeight = touch.distanceTo(c.origin);
  // The angle of a point about the torus's axis, from its reference direction.
  const KvGeVector3d side = c.torusAxis.cross(c.torusRef);
  const auto aroundTorus = [&](const KvGePoint3d& p) {
    const KvGeVector3d q = p - c.torusCentre;
    return std::atan2(q.dotProduct(side), q.dotProduct(c.torusRef));
  };
  // The faces in the surfaces' own parameters: the cylinder's up to the circle, found from a
  // point of it and one just short of it; the elbow's from the circle by 1.5 radians one way or
  // the other about its axis.
  const KvGePoint3d onCircle = touch + KvGeVector3d(0, 0, kTcTube);
  const KvGePoint2d circleOnCylinder = cylinder.paramOf(onCircle);
  const KvGePoint2d shortOfIt = cylinder.paramOf(onCircle - KvGeVector3d(0.01, 0, 0));
  KvGeUvBox torusBox, cylinderBox;
  torus.getEnvelope(torusBox);
  cylinder.getEnvelope(cylinderBox);
  const KvGeRange pipeU = shortOfIt.x < circleOnCylinder.x
                              ? KvGeRange{cylinderBox.u.lowerBound, circleOnCylinder.x}
                              : KvGeRange{circleOnCylinder.x, cylinderBox.u.upperBound};
  const KvGePoint2d circleOnTorus = torus.paramOf(onCircle);
  const double circleAngle = aroundTorus(onCircle);
  // Scanned past the circle, where the pipe's face ends, so that the circle is an inner least
  // of the distance; what lies past it is left out below.
  const std::vector<KvGePoint3d> oracle =
      tcTouchOracle(c, c.height.lowerBound, touchHeight + 0.05);
  for (const double sense : {1.0, -1.0}) {
    SCOPED_TRACE(sense > 0 ? "the elbow away from the pipe" : "the elbow back over the pipe");
    // The torus's parameter about its axis runs with the angle or against it.
    const double aheadAngle = circleAngle + 0.01 * sense;
    const KvGePoint2d ahead = torus.paramOf(
        c.torusCentre + (c.torusRef * std::cos(aheadAngle) + side * std::sin(aheadAngle)) *
                            (c.major + kTcTube));
    const bool rising = ahead.y > circleOnTorus.y;
    const KvGeRange elbowV = rising ? KvGeRange{circleOnTorus.y, circleOnTorus.y + 1.5}
                                    : KvGeRange{circleOnTorus.y - 1.5, circleOnTorus.y};
    KvGeSurfacesIntersector ssi;
    ssi.setSurface(0, &torus, kvgeIntersectorRange(torusBox.u), elbowV);
    ssi.setSurface(1, &cylinder, pipeU, kvgeIntersectorRange(cylinderBox.v));
    ssi.setTolerance(KvGeTolerance{1e-10, tol});
    ASSERT_TRUE(ssi.run());
    std::vector<KvGePoint3d> points;
    std::vector<std::vector<KvGePoint3d>> lines;
    for (const KvGeSurfacesIntersection& r : ssi.results()) {
      ASSERT_FALSE(r.isOverlap());
      std::vector<KvGePoint3d> on;
      if (r.isPoint()) on.push_back(torus.evalPoint(r.uv0));
      for (int32_t k = 0; r.isCurve() && k <= 2000; ++k)
        on.push_back(r.curve->evalPoint(r.curveRange.lowerBound +
                                        (r.curveRange.upperBound - r.curveRange.lowerBound) *
                                            k / 2000.0));
      for (const KvGePoint3d& p : on) {
        EXPECT_LE(std::fabs(tcTouchTorusDistance(c, p)), 10 * tol);
        EXPECT_LE(std::fabs(tcTouchCylinderDistance(c, p)), 10 * tol);
        // Inside the elbow's face, which runs 1.5 radians from the circle.
        const double a = sense * (aroundTorus(p) - circleAngle);
        EXPECT_GE(a, -10 * tol);
        EXPECT_LE(a, 1.5 + 10 * tol);
      }
      (r.isPoint() ? points : lines.emplace_back()) = on;
    }
    const auto nearest = [&](const KvGePoint3d& q) {
      return tcDistanceToSampled(points, lines, q);
    };
    int32_t inBoth = 0;
    double worst = 0.0;
    for (const KvGePoint3d& q : oracle) {
      const double a = sense * (aroundTorus(q) - circleAngle);
      const double height = (q - c.origin).dotProduct(c.axis.unitCopy());
      if (!(a >= -10 * tol && a <= 1.5 && height <= touchHeight + 10 * tol)) continue;
      ++inBoth;
      worst = std::fmax(worst, nearest(q));
    }
    double circleWorst = 0.0;
    for (int32_t k = 0; k < 50; ++k) {
      const double a = 2 * kTcPi * k / 50;
      const KvGePoint3d q = touch + KvGeVector3d(0, kTcTube * std::sin(a), kTcTube * std::cos(a));
      circleWorst = std::fmax(circleWorst, nearest(q));
    }
    EXPECT_GT(inBoth, 100);
    EXPECT_LT(worst, 1e-5);
    EXPECT_LT(circleWorst, 1e-5);
  }
}

}  // namespace
