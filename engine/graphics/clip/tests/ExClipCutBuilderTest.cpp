// Cut output of cutting shapes: what each cutting shape removes from a polygon arrives in the cut
// list, one set of rings per input polygon, united over the cutting shapes. Expected parts are
// stated by their area and corners, worked out from the shapes by hand; the kept pieces and the
// cut parts together must cover the input exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ExClipCutBuilder.h"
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

// Even-odd over every ring of the list, counted independently of the engine.
bool insideList(const ClipChainList& list, double x, double y) {
  bool in = false;
  for (const ClipChain* c = list.first; c; c = c->next)
    for (const ClipVertex* v = c->first; v; v = v->next) {
      const ClipVertex* w = v->next ? v->next : c->first;
      if ((v->y > y) != (w->y > y) && x < v->x + (y - v->y) * (w->x - v->x) / (w->y - v->y))
        in = !in;
    }
  return in;
}

double distanceToSegment(double x, double y, const KvGePoint3d& a, const KvGePoint3d& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
  const double t = l > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l, 0.0, 1.0) : 0.0;
  return std::hypot(x - a.x - t * dx, y - a.y - t * dy);
}

TEST(ClipCutBuilder, EveryPointOfARandomPolygonIsKeptOrCutExactlyOnce) {
  // Star-shaped polygons (some with a hole) cut by one to three random cutting planes: away
  // from every boundary, a point of the polygon lies in the kept part or in the cut part, never
  // in both and never in neither; a point outside the polygon lies in neither.
  std::mt19937 rng(7031);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 150; ++round) {
    std::vector<Plane> planes;
    const int count = 1 + round % 3;
    for (int k = 0; k < count; ++k) {
      const double a = unit(rng) * 2 * M_PI;
      planes.push_back({std::cos(a), std::sin(a), (unit(rng) - 0.5) * 4, true});
    }
    ClipSpace space;
    for (const Plane& p : planes) {
      ExClip::ClipPlane* plane = space.createPlane();
      ExClip::ShapePlane record;
      record.normal = KvGeVector3d(p.nx, p.ny, 0);
      record.offset = p.offset;
      space.setPlane(plane, record);
      space.attachShape(plane);
      space.setShapeCutting(plane, true);
    }
    space.setCutting(true);
    ClipChainList list, cut;
    std::vector<KvGePoint3d> outline;
    const int n = 5 + int(unit(rng) * 9);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, r = 2 + 3 * unit(rng);
      outline.emplace_back(r * std::cos(a), r * std::sin(a), 0);
    }
    std::vector<double> c;
    for (const KvGePoint3d& p : outline) c.insert(c.end(), {p.x, p.y, 0});
    space.appendChain(list, c.data(), n, 3);
    const bool hole = round % 4 == 1;
    std::vector<KvGePoint3d> holeOutline;
    if (hole) {
      const double h[] = {-0.8, -0.8, 0, -0.8, 0.8, 0, 0.8, 0.8, 0, 0.8, -0.8, 0};
      space.appendChain(list, h, 4, 3, ExClip::ChainBody::kContinuation);
      for (int i = 0; i < 4; ++i) holeOutline.emplace_back(h[3 * i], h[3 * i + 1], 0);
    }
    ClipChainList input;
    for (const ClipChain* k = list.first; k; k = k->next) {
      std::vector<double> xyz;
      for (const ClipVertex* v = k->first; v; v = v->next) xyz.insert(xyz.end(), {v->x, v->y, 0});
      space.appendChain(input, xyz.data(), int32_t(xyz.size() / 3), 3, k->flags & 1);
    }
    space.clipPolygons(list, &cut);
    int checked = 0;
    for (int s = 0; s < 300; ++s) {
      const double x = (unit(rng) - 0.5) * 12, y = (unit(rng) - 0.5) * 12;
      // Away from the outline, the hole and the cutting lines.
      double margin = 1e9;
      for (const auto* ring : {&outline, &holeOutline})
        for (size_t i = 0; i < ring->size(); ++i)
          margin = std::min(margin, distanceToSegment(x, y, (*ring)[i], (*ring)[(i + 1) % ring->size()]));
      for (const Plane& p : planes) margin = std::min(margin, std::fabs(p.nx * x + p.ny * y + p.offset));
      if (margin < 1e-6) continue;
      ++checked;
      const bool in = insideList(input, x, y);
      const bool kept = insideList(list, x, y), removed = insideList(cut, x, y);
      ASSERT_EQ(kept + removed, in ? 1 : 0) << "round " << round << " at " << x << "," << y
                                             << " kept " << kept << " cut " << removed;
    }
    EXPECT_GT(checked, 250);
    list.clear();
    cut.clear();
    input.clear();
    // Every record the cut made (junctions, inserted vertices, source records, rings) went back.
    EXPECT_FALSE(space.vertexPool().hasRecordsInUse()) << round;
    EXPECT_FALSE(space.crossingPool().hasRecordsInUse()) << round;
    EXPECT_FALSE(space.chainPool().hasRecordsInUse()) << round;
    EXPECT_FALSE(space.sourceChainPool().hasRecordsInUse()) << round;
    space.reset(true);
  }
}

// Rings made by the test for the builder's ring operations; each holds one reference.
struct RingSet {
  explicit RingSet(ClipSpace& s) : space(s) {}
  ~RingSet() { clear(); }
  ClipChain* add(std::initializer_list<double> xy, bool hole = false) {
    std::vector<double> c;
    for (auto it = xy.begin(); it != xy.end(); it += 2) {
      c.push_back(*it);
      c.push_back(*(it + 1));
      c.push_back(0.0);
    }
    ClipChainList list;
    ClipChain* chain = space.appendChain(list, c.data(), static_cast<int32_t>(c.size() / 3), 3,
                                         hole ? ExClip::ChainBody::kContinuation : 0);
    ExClip::addRef(chain);
    list.clear();
    rings.push_back(chain);
    return chain;
  }
  void clear() {
    for (ClipChain* c : rings) ExClip::releaseRef(c);
    rings.clear();
  }
  ClipSpace& space;
  ExClip::ClipCutBuilder::Rings rings;
};

double areaOf(const ExClip::ClipCutBuilder::Rings& rings) {
  double a = 0;
  for (const ClipChain* c : rings)
    a += (c->flags & ExClip::ChainBody::kContinuation ? -1 : 1) * std::fabs(signedArea(*c));
  return a;
}

// The ring's corners without the points that lie on a straight run, as a cyclic sequence that
// starts at its smallest point, in counter-clockwise order.
std::vector<KvGePoint3d> cornersOf(const ClipChain& c) {
  std::vector<KvGePoint3d> p = pointsOf(c), out;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint3d& a = p[(i + n - 1) % n];
    const KvGePoint3d& b = p[i];
    const KvGePoint3d& d = p[(i + 1) % n];
    if (std::fabs((b - a).cross(d - b).z) > 1e-12) out.push_back(b);
  }
  if (signedArea(c) < 0) std::reverse(out.begin(), out.end());
  const auto least = std::min_element(out.begin(), out.end(), [](const KvGePoint3d& a,
                                                                  const KvGePoint3d& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  std::rotate(out.begin(), least, out.end());
  return out;
}

TEST(ClipCutBuilderRings, LinkingJoinsVerticesAtVerticesAndInsideSegmentsWithinTheTolerance) {
  // The unit square's bottom edge from (0, 0) to (1, 0), and a second-set vertex placed near it.
  // With the tolerance 1e-10 the reach is 1.38e-8 in squared measures: 1.17e-4 off the edge.
  struct Case {
    double x, y;
    bool linked, inserted;
    const char* name;
  };
  const Case cases[] = {
      {0.0, 0.0, true, false, "on a corner"},
      {0.25, 0.0, true, true, "inside the edge"},
      {0.5, 1.1e-4, true, true, "just within the reach"},
      {0.5, 1.2e-4, false, false, "just beyond the reach"},
      {1.5, 0.0, false, false, "on the edge's line, past its end"},
  };
  for (const Case& c : cases) {
    ClipSpace space;
    RingSet a(space), b(space);
    a.add({0, 0, 1, 0, 1, 1, 0, 1});
    b.add({c.x, c.y, 0.5, 0.5, 0.2, 0.6});
    ExClip::ClipCutBuilder builder(space, 1e-10);
    ASSERT_TRUE(builder.linkSharedVertices(a.rings, b.rings)) << c.name;
    const ClipVertex* v = b.rings[0]->first;
    EXPECT_EQ(v->crossing != nullptr, c.linked) << c.name;
    EXPECT_EQ(a.rings[0]->vertexCount(), c.inserted ? 5 : 4) << c.name;
    // Only the one vertex is on the square's boundary.
    EXPECT_EQ(v->next->crossing, nullptr) << c.name;
    if (!c.linked) continue;
    const ExClip::ClipCrossing* j = v->crossing;
    EXPECT_EQ(j->vertex, v) << c.name;
    ASSERT_NE(j->partner, nullptr) << c.name;
    EXPECT_EQ(j->partner->crossing, j) << c.name;
    EXPECT_EQ((j->flags & ExClip::ClipCutBuilder::kInsertedJunction) != 0, c.inserted) << c.name;
    // The first-set vertex is the square's own corner, or a new one after (0, 0) in its place.
    EXPECT_EQ(j->partner->x, c.inserted ? c.x : 0.0) << c.name;
    if (c.inserted) EXPECT_EQ(j->partner->prev, a.rings[0]->first) << c.name;
    EXPECT_NE(a.rings[0]->flags & ExClip::ChainBody::kLinkedVertices, 0u) << c.name;
    ExClip::ClipCutBuilder::unlinkRings(a.rings);
    ExClip::ClipCutBuilder::unlinkRings(b.rings);
    EXPECT_EQ(v->crossing, nullptr) << c.name;
    EXPECT_EQ(a.rings[0]->flags & ExClip::ChainBody::kLinkedVertices, 0u) << c.name;
  }
}

TEST(ClipCutBuilderRings, ATinyShapeToleranceLinksAsTheDefaultOneDoes) {
  // Shapes through the origin have tolerances near the smallest normal double, whose square is
  // 0: the reach must neither become infinite nor shrink below what rounding leaves.
  for (const double tolerance : {2.2250738585072014e-308, 1e-200, 1e-20}) {
    ClipSpace space;
    RingSet a(space), b(space);
    a.add({0, 0, 2, 0, 2, 2, 0, 2});
    b.add({0, 0, 1, 0, 1, 2, 0, 2});
    ExClip::ClipCutBuilder builder(space, tolerance);
    ASSERT_TRUE(builder.linkSharedVertices(a.rings, b.rings)) << tolerance;
    // (1, 0) and (1, 2) were put into the square's edges; the corners were joined in place.
    EXPECT_EQ(a.rings[0]->vertexCount(), 6) << tolerance;
    for (const ClipVertex* v = b.rings[0]->first; v; v = v->next)
      EXPECT_NE(v->crossing, nullptr) << tolerance << " " << v->x << " " << v->y;
    bool ok = false;
    ExClip::ClipCutBuilder::Rings result = builder.stitchDifference(a.rings, b.rings, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NEAR(areaOf(result), 2.0, 0.0);
    for (ClipChain* r : result) ExClip::releaseRef(r);
    // A vertex 1.1e-4 off the edge is within the default reach, one 1.2e-4 off it is not.
    for (const double off : {1.1e-4, 1.2e-4}) {
      RingSet c(space), d(space);
      c.add({0, 0, 1, 0, 1, 1, 0, 1});
      d.add({0.5, off, 0.5, 0.5, 0.2, 0.6});
      ASSERT_TRUE(builder.linkSharedVertices(c.rings, d.rings)) << tolerance;
      EXPECT_EQ(d.rings[0]->first->crossing != nullptr, off < 1.15e-4) << tolerance << " " << off;
    }
  }
}

TEST(ClipCutBuilder, TrianglesOfASphereCutNearItsEquatorGiveOneRingEach) {
  // The crossings of a cutting plane through a tessellated sphere miss the triangles' edges by
  // rounding only: every split triangle must give one cut ring (the removed part), not its
  // whole outline with the kept part as a hole.
  const int slices = 40;
  std::vector<KvGePoint3d> ring0, ring1;
  for (int j = 0; j < slices; ++j) {
    const double th = 2 * M_PI * j / slices;
    ring0.emplace_back(std::cos(th), std::sin(th), 0.0);
    ring1.emplace_back(std::cos(0.03) * std::cos(th), std::cos(0.03) * std::sin(th), std::sin(0.03));
  }
  CutSpace s({});
  ExClip::ClipPlane* plane = s.space.createPlane();
  ExClip::ShapePlane record;
  record.normal = KvGeVector3d(0, 0, -1);
  record.offset = 0.0031;
  s.space.setPlane(plane, record);
  s.space.attachShape(plane);
  s.space.setShapeCutting(plane, true);
  s.space.setCutting(true);
  for (int j = 0; j < slices; ++j) {
    const KvGePoint3d& a = ring0[j];
    const KvGePoint3d& b = ring0[(j + 1) % slices];
    const KvGePoint3d& c = ring1[j];
    const KvGePoint3d& d = ring1[(j + 1) % slices];
    const double t1[] = {c.x, c.y, c.z, a.x, a.y, a.z, d.x, d.y, d.z};
    const double t2[] = {d.x, d.y, d.z, a.x, a.y, a.z, b.x, b.y, b.z};
    s.space.appendChain(s.list, t1, 3, 3);
    s.space.appendChain(s.list, t2, 3, 3);
  }
  s.space.clipPolygons(s.list, &s.cut);
  EXPECT_EQ(s.cut.size(), 2 * slices);
  for (const ClipChain* k = s.cut.first; k; k = k->next)
    EXPECT_EQ(k->flags & ExClip::ChainBody::kContinuation, 0u);
}

TEST(ClipCutBuilderRings, LinkingFailsWhereTwoVerticesMeetOneVertexOfTheFirstSet) {
  ClipSpace space;
  RingSet a(space), b(space);
  a.add({0, 0, 2, 0, 2, 2, 0, 2});
  // Two rings of the second set both touch the square's corner (2, 2).
  b.add({2, 2, 1, 1.5, 1.5, 1});
  b.add({2, 2, 1.5, 0.5, 1.8, 0.5});
  ExClip::ClipCutBuilder builder(space, 1e-10);
  EXPECT_FALSE(builder.linkSharedVertices(a.rings, b.rings));
}

TEST(ClipCutBuilderRings, StitchingWalksTheSharedBoundaries) {
  struct Case {
    std::vector<std::vector<double>> first, second;
    bool unite;
    double area;
    std::vector<std::vector<KvGePoint3d>> corners;  // the outers of the result, in order
    const char* name;
  };
  const std::vector<double> square = {0, 0, 2, 0, 2, 2, 0, 2};
  const Case cases[] = {
      // The square minus its kept left half: the right half, both orientations of the piece.
      {{square}, {{0, 0, 1, 0, 1, 2, 0, 2}}, false, 2,
       {{{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}}}, "half"},
      {{square}, {{0, 2, 1, 2, 1, 0, 0, 0}}, false, 2,
       {{{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}}}, "half, reversed piece"},
      // The kept piece is the square with a notch cut into its right side: the notch is cut.
      {{square},
       {{0, 0, 2, 0, 2, 0.5, 1.5, 0.5, 1.5, 1.5, 2, 1.5, 2, 2, 0, 2}},
       false, 0.5,
       {{{1.5, 0.5, 0}, {2, 0.5, 0}, {2, 1.5, 0}, {1.5, 1.5, 0}}}, "notch"},
      // Two kept corners: the cut is the cross between them... one ring of area 4 - 2 x 0.25.
      {{square},
       {{0, 0, 0.5, 0, 0.5, 0.5, 0, 0.5}, {1.5, 1.5, 2, 1.5, 2, 2, 1.5, 2}},
       false, 3.5,
       {{{0, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0, 0}, {2, 0, 0}, {2, 1.5, 0}, {1.5, 1.5, 0},
         {1.5, 2, 0}, {0, 2, 0}}},
       "two corners"},
      // Two cut parts sharing the edge x = 1: one ring.
      {{{0, 0, 1, 0, 1, 1, 0, 1}}, {{1, 0, 2, 0, 2, 1, 1, 1}}, true, 2,
       {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}, "union along an edge"},
      // Sharing part of an edge: the second sits on the first's top side.
      {{{0, 0, 3, 0, 3, 1, 0, 1}}, {{1, 1, 2, 1, 2, 2, 1, 2}}, true, 4,
       {{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0},
         {0, 1, 0}}},
       "union along part of an edge"},
  };
  for (const Case& c : cases) {
    ClipSpace space;
    RingSet a(space), b(space);
    const auto fill = [](RingSet& set, const std::vector<std::vector<double>>& rings) {
      for (const auto& r : rings) {
        std::vector<double> xyz;
        for (size_t i = 0; i + 1 < r.size(); i += 2) xyz.insert(xyz.end(), {r[i], r[i + 1], 0});
        ClipChainList list;
        ClipChain* chain =
            set.space.appendChain(list, xyz.data(), static_cast<int32_t>(xyz.size() / 3), 3);
        ExClip::addRef(chain);
        list.clear();
        set.rings.push_back(chain);
      }
    };
    fill(a, c.first);
    fill(b, c.second);
    ExClip::ClipCutBuilder builder(space, 1e-10);
    ASSERT_TRUE(builder.linkSharedVertices(a.rings, b.rings)) << c.name;
    bool ok = false;
    ExClip::ClipCutBuilder::Rings result = c.unite ? builder.stitchUnion(a.rings, b.rings, &ok)
                                                   : builder.stitchDifference(a.rings, b.rings, &ok);
    EXPECT_TRUE(ok) << c.name;
    EXPECT_NEAR(areaOf(result), c.area, 1e-12) << c.name;
    std::vector<std::vector<KvGePoint3d>> outers;
    for (const ClipChain* r : result)
      if (!(r->flags & ExClip::ChainBody::kContinuation)) outers.push_back(cornersOf(*r));
    ASSERT_EQ(outers.size(), c.corners.size()) << c.name;
    for (size_t k = 0; k < outers.size(); ++k) {
      ASSERT_EQ(outers[k].size(), c.corners[k].size()) << c.name;
      for (size_t i = 0; i < outers[k].size(); ++i)
        EXPECT_TRUE(outers[k][i].isEqualTo(c.corners[k][i])) << c.name << " corner " << i;
    }
    for (ClipChain* r : result) ExClip::releaseRef(r);
  }
}

TEST(ClipCutBuilderRings, ARingOfTheSecondSetApartFromTheBoundaryBecomesAHole) {
  ClipSpace space;
  RingSet a(space), b(space);
  a.add({0, 0, 4, 0, 4, 4, 0, 4});
  b.add({1, 1, 3, 1, 3, 3, 1, 3});
  ExClip::ClipCutBuilder builder(space, 1e-10);
  ASSERT_TRUE(builder.linkSharedVertices(a.rings, b.rings));
  bool ok = false;
  ExClip::ClipCutBuilder::Rings result = builder.stitchDifference(a.rings, b.rings, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0]->flags & ExClip::ChainBody::kContinuation, 0u);
  EXPECT_NE(result[1]->flags & ExClip::ChainBody::kContinuation, 0u);
  EXPECT_NEAR(areaOf(result), 12.0, 1e-12);
  for (ClipChain* r : result) ExClip::releaseRef(r);
}

// Drives one builder by hand: the clipped pieces are made by the test and refer to the
// records the builder took of the input.
struct HandCut {
  HandCut() : builder(space, 1e-10) {}
  ~HandCut() {
    input.clear();
    pieces.clear();
    cut.clear();
  }
  ClipChain* piece(const ClipChain& from, std::initializer_list<double> xy) {
    std::vector<double> c;
    for (auto it = xy.begin(); it != xy.end(); it += 2) c.insert(c.end(), {*it, *(it + 1), 0.0});
    ClipChain* p = space.appendChain(pieces, c.data(), static_cast<int32_t>(c.size() / 3), 3);
    ExClip::assignRef(p->sourceChain, from.sourceChain);
    return p;
  }
  ClipSpace space;
  ExClip::ClipCutBuilder builder;
  ClipChainList input, pieces, cut;
};

TEST(ClipCutBuilderRings, CopyModeWritesCopiesAndKeepsTheCutForTheNextCall) {
  using B = ExClip::ClipCutBuilder;
  for (const bool copy : {false, true}) {
    HandCut h;
    const double sq[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    h.space.appendChain(h.input, sq, 4, 3);
    h.builder.snapshotInput(h.input);
    // The left half is kept: the right half is cut.
    h.piece(*h.input.first, {0, 0, 1, 0, 1, 2, 0, 2});
    h.builder.cutFromClip(h.pieces, h.cut, B::kSplit | B::kMerge | (copy ? B::kCopy : 0));
    ASSERT_EQ(h.cut.size(), 1) << copy;
    EXPECT_NEAR(regionArea(h.cut), 2.0, 1e-12) << copy;
    EXPECT_EQ(h.builder.heldCuts().size(), copy ? 1u : 0u) << copy;
    if (copy) {
      // The written chain is a copy: other records at the same places.
      const ClipChain* held = h.builder.heldCuts().begin()->second.front();
      ASSERT_NE(held, h.cut.first);
      ASSERT_EQ(held->vertexCount(), h.cut.first->vertexCount());
      for (const ClipVertex *x = held->first, *y = h.cut.first->first; x; x = x->next, y = y->next) {
        EXPECT_NE(x, y);
        EXPECT_EQ(x->x, y->x);
        EXPECT_EQ(x->y, y->y);
      }
      EXPECT_EQ(ordinalOf(*h.cut.first), ordinalOf(*held));
    }
    // A second cut of the kept half, its top quarter, written into a fresh list: with copy mode
    // the builder unites it with the half it kept; without it only the quarter comes.
    ClipChainList second;
    h.input.clear();
    h.pieces.transferAll(h.input);
    h.builder.snapshotInput(h.input);
    h.piece(*h.input.first, {0, 0, 1, 0, 1, 1, 0, 1});
    h.builder.cutFromClip(h.pieces, second, B::kSplit | (copy ? B::kCopy : 0));
    // The kept half still names the square's ordinal.
    EXPECT_EQ(ordinalOf(*second.first), ordinalOf(*h.input.first)) << copy;
    EXPECT_NEAR(regionArea(second), copy ? 3.0 : 1.0, 1e-12) << copy;
    if (copy) {
      ASSERT_EQ(second.size(), 1);
      // The half and the quarter share the edge from (1, 1) to (1, 2): one L-shaped ring.
      EXPECT_EQ(cornersOf(*second.first).size(), 6u);
    }
    second.clear();
  }
}

}  // namespace exclipcutbuildertest
