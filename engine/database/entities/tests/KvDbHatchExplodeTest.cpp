// A hatch exploded into entities and to geometry: fills as 2D solids that tile the filled area
// (holes left open) in the hatch's plane, pattern pieces as lines, both explodes alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbLine.h"
#include "KvDbSolid.h"

namespace kvdbhatchexplodetest {

namespace {

using HatchExplode = KvDbEntitiesTest;
constexpr int32_t kPolyline = KvDbHatchLoop::kPolyline;
constexpr int32_t kExternal = KvDbHatchLoop::kExternal;

KvArray<KvGePoint2d> square(double x, double y, double side) {
  KvArray<KvGePoint2d> points;
  for (const KvGePoint2d& p : {KvGePoint2d(x, y), KvGePoint2d(x + side, y),
                               KvGePoint2d(x + side, y + side), KvGePoint2d(x, y + side)})
    points.pushBack(p);
  return points;
}

struct Plane {
  KvGeVector3d normal;
  double elevation;
};

KvArray<KvGePoint2d> reversed(const KvArray<KvGePoint2d>& points) {
  KvArray<KvGePoint2d> out;
  for (int32_t i = points.length() - 1; i >= 0; --i)
    out.pushBack(points[i]);
  return out;
}

// A solid fill over the square (0, 0)-(10, 10), with the square (3, 3)-(7, 7) left open when
// asked for; the loops run clockwise when asked for.
KvSmartPtr<KvDbHatch> solidHatch(bool hole, bool clockwise, const Plane& plane) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->putNormal(plane.normal);
  h->putElevation(plane.elevation);
  const auto loop = [clockwise](double x, double y, double side) {
    return clockwise ? reversed(square(x, y, side)) : square(x, y, side);
  };
  h->appendPolylineLoop(kPolyline | kExternal, loop(0, 0, 10), {});
  if (hole) h->appendPolylineLoop(kPolyline, loop(3, 3, 4), {});
  h->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  return h;
}

enum class Explode { kEntities, kGeometry };

KvResult explode(const KvDbHatch& h, Explode how, KvArray<KvDbObjectPtr>& out) {
  return how == Explode::kEntities ? h.explodeEntity(out) : h.explodeGeometry(out);
}

struct Solid {
  KvGePoint3d points[4];  // as the solid holds them
  KvGePoint2d ring[4];    // points 0, 1, 3, 2 in the hatch plane
  KvGeVector3d normal;
};

// The solids of an explode in the hatch plane; every piece must be one.
std::vector<Solid> solidsOf(const KvArray<KvDbObjectPtr>& pieces, const Plane& plane,
                            const std::string& label) {
  std::vector<Solid> out;
  for (const KvDbObjectPtr& piece : pieces) {
    const KvSmartPtr<KvDbSolid> s = KvDbSolid::query(piece.get());
    EXPECT_TRUE(s) << label << ": a piece that is no 2D solid";
    if (!s) continue;
    Solid solid;
    for (int32_t i = 0; i < 4; ++i)
      solid.points[i] = s->pointAt(i);
    const int32_t order[4] = {0, 1, 3, 2};
    for (int32_t i = 0; i < 4; ++i) {
      const KvGePoint3d q = kvdbWcsToOcs(solid.points[order[i]], plane.normal);
      EXPECT_NEAR(q.z, plane.elevation, 1e-9) << label << ": a corner off the hatch plane";
      solid.ring[i] = KvGePoint2d(q.x, q.y);
    }
    solid.normal = s->fetchNormal();
    out.push_back(solid);
  }
  return out;
}

bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

double ringArea(const Solid& s) {
  double twice = 0.0;
  for (int32_t i = 0; i < 4; ++i)
    twice += s.ring[i].x * s.ring[(i + 1) % 4].y - s.ring[(i + 1) % 4].x * s.ring[i].y;
  return twice / 2.0;
}

// Strictly inside the solid's ring (convex, either turning sense).
bool covers(const Solid& s, const KvGePoint2d& p) {
  int positive = 0, negative = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const KvGePoint2d& a = s.ring[i];
    const KvGePoint2d& b = s.ring[(i + 1) % 4];
    if (a.isEqualTo(b)) continue;
    const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (side > 1e-12)
      ++positive;
    else if (side < -1e-12)
      ++negative;
    else
      return false;
  }
  return positive == 0 || negative == 0;
}

}  // namespace

TEST_F(HatchExplode, FillsBecomeSolidsThatTileTheFilledAreaInEitherExplode) {
  const double r = 1.0 / std::sqrt(14.0);
  const struct {
    const char* name;
    bool hole;
    bool clockwise;
    Plane plane;
    double area;
  } cases[] = {
      {"square", false, false, {KvGeVector3d(0, 0, 1), 0.0}, 100.0},
      {"square with a hole", true, false, {KvGeVector3d(0, 0, 1), 0.0}, 84.0},
      {"clockwise, with a hole", true, true, {KvGeVector3d(0, 0, 1), 0.0}, 84.0},
      {"raised, tilted, with a hole", true, false, {KvGeVector3d(r, 2 * r, 3 * r), 5.0}, 84.0},
      {"upside down, clockwise", false, true, {KvGeVector3d(0, 0, -1), 1.5}, 100.0},
  };
  for (const auto& c : cases)
    for (const bool gradient : {false, true}) {
      const std::string name = std::string(c.name) + (gradient ? ", gradient" : "");
      const KvSmartPtr<KvDbHatch> h = solidHatch(c.hole, c.clockwise, c.plane);
      // A gradient explodes as its plain fill.
      if (gradient) h->setGradient(KvString(u"LINEAR"), {}, {});
      std::vector<Solid> byHow[2];
      for (const Explode how : {Explode::kEntities, Explode::kGeometry}) {
        const std::string label =
            name + (how == Explode::kEntities ? ", into entities" : ", to geometry");
        KvArray<KvDbObjectPtr> pieces;
        ASSERT_EQ(explode(*h, how, pieces), eOk) << label;
        const std::vector<Solid> solids = solidsOf(pieces, c.plane, label);
        ASSERT_EQ(solids.size(), size_t(pieces.length())) << label;
        double area = 0.0;
        for (const Solid& s : solids) {
          area += std::fabs(ringArea(s));
          // Whichever way the loops run, the solids face the way the hatch does.
          EXPECT_NEAR(s.normal.dotProduct(c.plane.normal), 1.0, 1e-12) << label;
          // The fill is triangles: the last corner is repeated.
          EXPECT_TRUE(s.points[2].isEqualTo(s.points[3], KvGeTolerance{0.0, 0.0})) << label;
        }
        EXPECT_NEAR(area, c.area, 1e-9) << label;
        // Every point of the filled area is covered once, the hole and the outside not at all.
        for (double x = -0.45; x < 10.5; x += 0.5)
          for (double y = -0.38; y < 10.5; y += 0.5) {
            const KvGePoint2d p(x, y);
            const bool inSquare = x > 0 && x < 10 && y > 0 && y < 10;
            const bool inHole = c.hole && x > 3 && x < 7 && y > 3 && y < 7;
            int32_t count = 0;
            for (const Solid& s : solids)
              count += covers(s, p) ? 1 : 0;
            EXPECT_EQ(count, inSquare && !inHole ? 1 : 0) << label << " at " << x << ", " << y;
          }
        byHow[how == Explode::kEntities ? 0 : 1] = solids;
      }
      // Both explodes give the same solids, corner by corner.
      ASSERT_EQ(byHow[0].size(), byHow[1].size()) << name;
      for (size_t i = 0; i < byHow[0].size(); ++i) {
        for (int32_t k = 0; k < 4; ++k)
          EXPECT_TRUE(
              byHow[0][i].points[k].isEqualTo(byHow[1][i].points[k], KvGeTolerance{0.0, 0.0}))
              << name << ": solid " << i << " corner " << k;
        EXPECT_TRUE(sameVector(byHow[0][i].normal, byHow[1][i].normal)) << name << ": solid " << i;
      }
    }
}

TEST_F(HatchExplode, APatternExplodesIntoTheLinesOfItsPiecesInEitherExplode) {
  const Plane plane{KvGeVector3d(0.0, 0.6, 0.8), -2.0};
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->putNormal(plane.normal);
  h->putElevation(plane.elevation);
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  h->appendPolylineLoop(kPolyline | kExternal, square(0.5, 0.5, 3.0), {});
  h->appendPolylineLoop(kPolyline, square(1.5, 1.2, 1.0), {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  impl->patternLines_.clear();
  KvHatchPatternLine line;
  line.angle = 0.3;
  line.offset = KvGeVector2d(-0.1, 0.25);
  impl->patternLines_.pushBack(line);
  for (const Explode how : {Explode::kEntities, Explode::kGeometry}) {
    const char* label = how == Explode::kEntities ? "into entities" : "to geometry";
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(explode(*h, how, pieces), eOk) << label;
    ASSERT_GT(h->numHatchLines(), 4) << label;
    ASSERT_EQ(pieces.length(), h->numHatchLines()) << label;
    for (int32_t i = 0; i < pieces.length(); ++i) {
      const KvSmartPtr<KvDbLine> l = KvDbLine::query(pieces[i].get());
      ASSERT_TRUE(l) << label << ": piece " << i << " is no line";
      KvGePoint2d start, end;
      h->fetchHatchLine(i, start, end);
      const KvGePoint3d from =
          kvdbOcsToWcs(KvGePoint3d(start.x, start.y, plane.elevation), plane.normal);
      const KvGePoint3d to = kvdbOcsToWcs(KvGePoint3d(end.x, end.y, plane.elevation), plane.normal);
      EXPECT_TRUE(l->fetchStartPoint().isEqualTo(from, KvGeTolerance{1e-12, 1e-12}))
          << label << " " << i;
      EXPECT_TRUE(l->fetchEndPoint().isEqualTo(to, KvGeTolerance{1e-12, 1e-12}))
          << label << " " << i;
    }
  }
}

TEST_F(HatchExplode, AFaceBecomesASolidWhoseCrossedOrderRunsRoundIt) {
  const KvGePoint3d quad[4] = {KvGePoint3d(0, 0, 1), KvGePoint3d(4, 0, 1), KvGePoint3d(4, 3, 1),
                               KvGePoint3d(0, 3, 1)};
  const KvGeVector3d down(0.0, 0.0, -1.0);
  // Tilted by less than the tolerance: the normal is made exactly the Z axis.
  const KvGePoint3d nearlyFlat[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 1e-13),
                                     KvGePoint3d(0, 1, 0)};
  const KvGePoint3d inLine[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(2, 2, 0),
                                 KvGePoint3d(3, 3, 0)};
  const struct {
    const char* name;
    int32_t count;
    const KvGePoint3d* corners;
    const KvGeVector3d* normal;
    bool made;
    int32_t cornerAt[4];  // the corner each solid point takes
    KvGeVector3d expectedNormal;
  } cases[] = {
      {"quad", 4, quad, nullptr, true, {0, 1, 3, 2}, KvGeVector3d(0, 0, 1)},
      {"triangle", 3, quad, nullptr, true, {0, 1, 2, 2}, KvGeVector3d(0, 0, 1)},
      {"quad with its normal", 4, quad, &down, true, {0, 1, 3, 2}, down},
      {"nearly flat", 3, nearlyFlat, nullptr, true, {0, 1, 2, 2}, KvGeVector3d(0, 0, 1)},
      {"two corners", 2, quad, nullptr, false, {}, {}},
      {"five corners", 5, quad, nullptr, false, {}, {}},
      {"corners in a line", 4, inLine, nullptr, false, {}, {}},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbEntity> made = kvdbSolidFromFace(c.count, c.corners, c.normal);
    ASSERT_EQ(bool(made), c.made) << c.name;
    if (!made) continue;
    const KvSmartPtr<KvDbSolid> s = KvDbSolid::query(made.get());
    ASSERT_TRUE(s) << c.name;
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_TRUE(s->pointAt(i).isEqualTo(c.corners[c.cornerAt[i]], KvGeTolerance{0.0, 0.0}))
          << c.name << ": point " << i;
    EXPECT_TRUE(sameVector(s->fetchNormal(), c.expectedNormal)) << c.name;
  }
}

}  // namespace kvdbhatchexplodetest
