// Cut output of cutting shapes: what each cutting shape removes from a polygon arrives in the cut
// list, one set of rings per input polygon, united over the cutting shapes. Expected parts are
// stated by their area and corners, worked out from the shapes by hand; the kept pieces and the
// cut parts together must cover the input exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ExClipSpace.h"

namespace exclipcutbuildertest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipSpace;
using ExClip::ClipVertex;

struct Plane {
  double nx, ny, offset;  // keeps nx·x + ny·y + offset >= 0
  bool cutting;
};

struct CutSpace {
  explicit CutSpace(std::initializer_list<Plane> planes) {
    for (const Plane& p : planes) {
      ExClip::ClipPlane* plane = space.createPlane();
      ExClip::ShapePlane record;
      record.normal = KvGeVector3d(p.nx, p.ny, 0);
      record.offset = p.offset;
      space.setPlane(plane, record);
      space.attachShape(plane);
      if (p.cutting) space.setShapeCutting(plane, true);
    }
    space.setCutting(true);
  }
  ~CutSpace() {
    list.clear();
    cut.clear();
    space.reset(true);
  }
  // A rectangle, counter-clockwise, at height z.
  void addRect(double x0, double y0, double x1, double y1, bool hole = false, double z = 0) {
    const double c[] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    const double h[] = {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z};
    space.appendChain(list, hole ? h : c, 4, 3, hole ? ExClip::ChainBody::kContinuation : 0);
  }
  ClipSpace space;
  ClipChainList list;
  ClipChainList cut;
};

double signedArea(const ClipChain& c) {
  double twice = 0;
  for (const ClipVertex* v = c.first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : c.first;
    twice += v->x * w->y - w->x * v->y;
  }
  return twice / 2;
}

// Outers add their area, holes take theirs away, whatever their orientation.
double regionArea(const ClipChainList& list) {
  double a = 0;
  for (const ClipChain* c = list.first; c; c = c->next)
    a += (c->flags & ExClip::ChainBody::kContinuation ? -1 : 1) * std::fabs(signedArea(*c));
  return a;
}

std::vector<KvGePoint3d> pointsOf(const ClipChain& c) {
  std::vector<KvGePoint3d> out;
  for (const ClipVertex* v = c.first; v; v = v->next)
    out.emplace_back(v->x, v->y, v->z);
  return out;
}

bool hasPoint(const std::vector<KvGePoint3d>& points, const KvGePoint3d& p, double tol) {
  return std::any_of(points.begin(), points.end(),
                     [&](const KvGePoint3d& q) { return q.distanceTo(p) <= tol; });
}

int ordinalOf(const ClipChain& c) { return c.sourceChain ? c.sourceChain->ordinal : -1; }

TEST(ClipCutBuilder, ASquareSplitByACuttingPlaneGivesTheRemovedHalfOnTheKeptHalfsCut) {
  // The square [0, 2] x [0, 2]; the plane keeps x <= 1.
  CutSpace s({{-1, 0, 1, true}});
  s.addRect(0, 0, 2, 2);
  EXPECT_TRUE(s.space.clipPolygons(s.list, &s.cut));
  ASSERT_EQ(s.list.size(), 1);
  ASSERT_EQ(s.cut.size(), 1);
  EXPECT_NEAR(regionArea(s.list), 2.0, 1e-12);
  EXPECT_NEAR(regionArea(s.cut), 2.0, 1e-12);
  const std::vector<KvGePoint3d> kept = pointsOf(*s.list.first);
  const std::vector<KvGePoint3d> removed = pointsOf(*s.cut.first);
  for (const KvGePoint3d& p : removed) EXPECT_GE(p.x, 1.0 - 1e-12);
  // The cut edge: both of its ends are vertices of the kept half too.
  for (const KvGePoint3d p : {KvGePoint3d(1, 0, 0), KvGePoint3d(1, 2, 0)}) {
    EXPECT_TRUE(hasPoint(removed, p, 1e-12)) << p.x << " " << p.y;
    EXPECT_TRUE(hasPoint(kept, p, 1e-12)) << p.x << " " << p.y;
  }
  EXPECT_TRUE(hasPoint(removed, KvGePoint3d(2, 0, 0), 1e-12));
  EXPECT_TRUE(hasPoint(removed, KvGePoint3d(2, 2, 0), 1e-12));
}

TEST(ClipCutBuilder, TheCutPartMeetsTheKeptPieceAtTheSameVertices) {
  // A tilted square, so that the plane's frame is a rotation and positions would not survive
  // its round trip bit for bit; every vertex carries attributes.
  CutSpace s({{-1, 0, 1, true}});
  const double c[] = {0, 0, 0, 2, 0, 0.3, 2, 2, 1.1, 0, 2, 0.8};
  ClipChain* chain = s.space.appendChain(s.list, c, 4, 3);
  for (ClipVertex* v = chain->first; v; v = v->next) {
    ExClip::ClipVertexData* d = s.space.vertexDataPool().acquire();
    d->flags = ExClip::ClipVertexData::kHasColor;
    ExClip::assignRef(v->data, d);
  }
  s.space.clipPolygons(s.list, &s.cut);
  ASSERT_EQ(s.list.size(), 1);
  ASSERT_EQ(s.cut.size(), 1);
  int shared = 0;
  for (const ClipVertex* k = s.list.first->first; k; k = k->next) {
    if (std::fabs(k->x - 1) > 1e-12) continue;
    const ClipVertex* match = nullptr;
    for (const ClipVertex* r = s.cut.first->first; r; r = r->next)
      if (r->x == k->x && r->y == k->y && r->z == k->z) match = r;
    ASSERT_NE(match, nullptr) << k->y;
    EXPECT_EQ(match->data, k->data);
    ++shared;
  }
  EXPECT_EQ(shared, 2);
}

TEST(ClipCutBuilder, APolygonWhollyOutsideIsCutWholeAndOneWhollyInsideGivesNothing) {
  struct Case {
    double offset;  // the plane keeps x <= offset
    double keptArea, cutArea;
    int cutRings;
  };
  // A square [0, 4]^2 with the hole [1, 3]^2: area 12.
  const Case cases[] = {{-1, 0, 12, 2}, {5, 12, 0, 0}, {2, 6, 6, 1}};
  for (const Case& c : cases) {
    CutSpace s({{-1, 0, c.offset, true}});
    s.addRect(0, 0, 4, 4);
    s.addRect(1, 1, 3, 3, true);
    s.space.clipPolygons(s.list, &s.cut);
    EXPECT_NEAR(regionArea(s.list), c.keptArea, 1e-9) << c.offset;
    EXPECT_NEAR(regionArea(s.cut), c.cutArea, 1e-9) << c.offset;
    EXPECT_EQ(s.cut.size(), c.cutRings) << c.offset;
    if (c.cutRings == 2) {
      // The snapshot unchanged: the outer and then its hole.
      EXPECT_EQ(s.cut.first->flags & ExClip::ChainBody::kContinuation, 0u);
      EXPECT_NE(s.cut.last->flags & ExClip::ChainBody::kContinuation, 0u);
      EXPECT_EQ(pointsOf(*s.cut.last).size(), 4u);
      EXPECT_TRUE(hasPoint(pointsOf(*s.cut.last), KvGePoint3d(3, 3, 0), 0.0));
    }
  }
}

TEST(ClipCutBuilder, TwoCuttingShapesGiveOneCutPartPerPolygon) {
  struct Case {
    Plane a, b;
    double cutArea;
    int rings;
    const char* name;
  };
  const Case cases[] = {
      // x <= 1.5, then y <= 1.5: the strip x > 1.5 and the strip y > 1.5 of what is left touch
      // and unite into one L.
      {{-1, 0, 1.5, true}, {0, -1, 1.5, true}, 1.0 + 0.75, 1, "touching"},
      // x + y <= 3.5 and x + y >= 0.5: two opposite corners, apart: two rings of the polygon.
      {{-1, -1, 3.5, true}, {1, 1, -0.5, true}, 0.125 + 0.125, 2, "apart"},
  };
  for (const Case& c : cases) {
    CutSpace s({c.a, c.b});
    s.addRect(0, 0, 2, 2);
    // A second square, which the first shape removes whole.
    s.addRect(5, 0, 7, 2);
    s.space.clipPolygons(s.list, &s.cut);
    // Every cut ring names its input polygon; the first square's rings are those within it.
    double cutOfFirst = 0;
    int ringsOfFirst = 0;
    for (const ClipChain* k = s.cut.first; k; k = k->next) {
      ASSERT_GE(ordinalOf(*k), 0) << c.name;
      bool inFirst = true;
      for (const ClipVertex* v = k->first; v; v = v->next) inFirst = inFirst && v->x <= 2 + 1e-12;
      if (!inFirst) continue;
      cutOfFirst += std::fabs(signedArea(*k));
      ++ringsOfFirst;
    }
    EXPECT_NEAR(cutOfFirst, c.cutArea, 1e-9) << c.name;
    EXPECT_EQ(ringsOfFirst, c.rings) << c.name;
    EXPECT_NEAR(regionArea(s.list) + regionArea(s.cut), 8.0, 1e-9) << c.name;
  }
}

TEST(ClipCutBuilder, CutPartsOfDifferentPolygonsStaySeparate) {
  CutSpace s({{-1, 0, 1, true}});
  s.addRect(0, 0, 2, 1);
  s.addRect(0, 2, 2, 3);
  s.space.clipPolygons(s.list, &s.cut);
  ASSERT_EQ(s.cut.size(), 2);
  EXPECT_NE(ordinalOf(*s.cut.first), ordinalOf(*s.cut.last));
  EXPECT_NEAR(std::fabs(signedArea(*s.cut.first)), 1.0, 1e-12);
  EXPECT_NEAR(std::fabs(signedArea(*s.cut.last)), 1.0, 1e-12);
}

TEST(ClipCutBuilder, ANonCuttingShapeClipsTheCutPartToo) {
  // The cutting plane keeps x <= 1; the plain plane after it keeps y <= 1 of both lists.
  CutSpace s({{-1, 0, 1, true}, {0, -1, 1, false}});
  s.addRect(0, 0, 2, 2);
  s.space.clipPolygons(s.list, &s.cut);
  EXPECT_NEAR(regionArea(s.list), 1.0, 1e-12);
  EXPECT_NEAR(regionArea(s.cut), 1.0, 1e-12);
  for (const ClipChain* k = s.cut.first; k; k = k->next)
    for (const ClipVertex* v = k->first; v; v = v->next) {
      EXPECT_GE(v->x, 1 - 1e-12);
      EXPECT_LE(v->y, 1 + 1e-12);
    }
}

TEST(ClipCutBuilder, ATiltedPolygonIsCutInItsOwnPlane) {
  // The square [0, 2]^2 tilted about the x axis: z = y. The plane keeps x <= 1.
  CutSpace s({{-1, 0, 1, true}});
  const double c[] = {0, 0, 0, 2, 0, 0, 2, 2, 2, 0, 2, 2};
  s.space.appendChain(s.list, c, 4, 3);
  s.space.clipPolygons(s.list, &s.cut);
  ASSERT_EQ(s.cut.size(), 1);
  const std::vector<KvGePoint3d> removed = pointsOf(*s.cut.first);
  ASSERT_EQ(removed.size(), 4u);
  for (const KvGePoint3d p : {KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 2),
                              KvGePoint3d(1, 2, 2)})
    EXPECT_TRUE(hasPoint(removed, p, 1e-9)) << p.x << " " << p.y << " " << p.z;
}

TEST(ClipCutBuilder, APrismCutsWhatLiesOutsideItsOutline) {
  // The prism over the square [0, 1]^2 as the cutting shape; the square [0, 2]^2 keeps its
  // lower left quarter and the L around it is cut.
  ClipSpace space;
  const KvGePoint3d outline[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  ExClip::ClipPoly* poly = space.createPoly();
  ExClip::PolygonDefinition def;
  def.count = 4;
  def.points = outline;
  ASSERT_TRUE(space.setPoly(poly, def, 0));
  space.attachShape(poly);
  space.setShapeCutting(poly, true);
  space.setCutting(true);
  ClipChainList list, cut;
  const double c[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
  space.appendChain(list, c, 4, 3);
  space.clipPolygons(list, &cut);
  EXPECT_NEAR(regionArea(list), 1.0, 1e-9);
  ASSERT_EQ(cut.size(), 1);
  EXPECT_NEAR(std::fabs(signedArea(*cut.first)), 3.0, 1e-9);
  EXPECT_TRUE(hasPoint(pointsOf(*cut.first), KvGePoint3d(1, 1, 0), 1e-9));
  list.clear();
  cut.clear();
  space.reset(true);
}

TEST(ClipCutBuilder, WithoutCuttingOnTheCutListIsLeftAlone) {
  CutSpace s({{-1, 0, 1, true}});
  s.space.setCutting(false);
  s.addRect(0, 0, 2, 2);
  s.space.clipPolygons(s.list, &s.cut);
  EXPECT_TRUE(s.cut.isEmpty());
  EXPECT_NEAR(regionArea(s.list), 2.0, 1e-12);
}

}  // namespace exclipcutbuildertest
