// Section outlines: faces whose edges carry section-edge marks are clipped by a sectioning plane,
// and the outlines the plane cut are joined, nested and handed out as polygons and polylines.
// Expected outlines are computed from the solids' own geometry (where the plane meets their
// edges), never read back from the collector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "ExClipSectionCollector.h"
#include "ExClipSpace.h"
#include "KvGeExtents2d.h"
#include "KvGePoint2d.h"

namespace exclipsectioncollectortest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipSectionChainList;
using ExClip::ClipSpace;
using ExClip::ClipVertex;

struct Mesh {
  std::vector<KvGePoint3d> points;
  std::vector<std::vector<int>> faces;
};

// Appends each face as a chain whose vertices name the face's edges (one id per mesh edge, so
// neighbouring faces share it): index 1 the edge arriving, index 2 the edge leaving.
void appendMesh(ClipSpace& space, const Mesh& mesh, ClipChainList& list) {
  std::map<std::pair<int, int>, int> edgeIds;
  const auto edgeId = [&edgeIds](int a, int b) {
    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
    const auto it = edgeIds.find(key);
    if (it != edgeIds.end()) return it->second;
    const int id = static_cast<int>(edgeIds.size());
    edgeIds.emplace(key, id);
    return id;
  };
  for (const auto& face : mesh.faces) {
    ClipChain* chain = space.newChain();
    const int n = static_cast<int>(face.size());
    for (int k = 0; k < n; ++k) {
      const KvGePoint3d& p = mesh.points[face[k]];
      ClipVertex* v = space.newVertex(p.x, p.y, p.z);
      ExClip::ClipVertexData* d = space.vertexDataPool().acquire();
      d->index[0] = face[k];
      d->index[1] = edgeId(face[(k + n - 1) % n], face[k]);
      d->index[2] = edgeId(face[k], face[(k + 1) % n]);
      ExClip::assignRef(v->data, d);
      chain->appendVertex(v);
    }
    list.append(chain);
  }
}

// The side walls of a square tube of half-width h about the z axis from z = 0 to z = 1, as
// triangles.
void addSquareWalls(Mesh& mesh, double h) {
  const int base = static_cast<int>(mesh.points.size());
  const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int z = 0; z < 2; ++z)
    for (const auto& c : corners)
      mesh.points.emplace_back(c[0], c[1], z);
  for (int k = 0; k < 4; ++k) {
    const int a = base + k, b = base + (k + 1) % 4;
    mesh.faces.push_back({a, b, b + 4});
    mesh.faces.push_back({a, b + 4, a + 4});
  }
}

Mesh scaled(Mesh mesh, double s) {
  for (auto& p : mesh.points)
    p = KvGePoint3d(p.x * s, p.y * s, p.z * s);
  return mesh;
}

// The square pyramid over (+-1, +-1, 0) with apex (0, 0, 1): four triangles, no base.
Mesh pyramidSides() {
  Mesh m;
  m.points = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 4; ++k)
    m.faces.push_back({k, (k + 1) % 4, 4});
  return m;
}

// A space with one sectioning plane keeping normal·p + offset >= 0.
struct SectionSpace {
  SectionSpace(const KvGeVector3d& normal, double offset) {
    plane = space.createPlane();
    ExClip::ShapePlane record;
    record.normal = normal;
    record.offset = offset;
    space.setPlane(plane, record);
    space.attachShape(plane);
    space.setSectioning(true);
    space.setShapeSectioning(plane, true);
  }
  void section(const Mesh& mesh) {
    ClipChainList list;
    appendMesh(space, mesh, list);
    space.clipPolygons(list);
    list.clear();
    space.collectSections(true, polygons, chains, true, true, true);
  }
  ~SectionSpace() {
    polygons.clear();
    chains.clear();
    space.reset(true);
  }
  ClipSpace space;
  ExClip::ClipPlane* plane = nullptr;
  ClipChainList polygons;
  ClipSectionChainList chains;
};

std::vector<KvGePoint3d> pointsOf(const ExClip::ChainBody& c) {
  std::vector<KvGePoint3d> out;
  for (const ClipVertex* v = c.first; v; v = v->next)
    out.emplace_back(v->x, v->y, v->z);
  return out;
}

// Every expected point is met exactly once among the got points, within the tolerance.
void expectSamePointSet(const std::vector<KvGePoint3d>& got,
                        const std::vector<KvGePoint3d>& expected, double tol, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  std::vector<bool> taken(got.size(), false);
  for (const KvGePoint3d& e : expected) {
    bool found = false;
    for (size_t i = 0; i < got.size() && !found; ++i)
      if (!taken[i] && got[i].distanceTo(e) <= tol) taken[i] = found = true;
    EXPECT_TRUE(found) << what << ": no point at (" << e.x << ", " << e.y << ", " << e.z << ")";
  }
}

std::vector<KvGePoint3d> squareAt(double h, double z) {
  return {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
}

// The walls' diagonals are cut too: the corners and the middle of every side.
std::vector<KvGePoint3d> wallSection(double h, double z) {
  return {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z},
          {0, -h, z},  {h, 0, z},  {0, h, z}, {-h, 0, z}};
}

TEST(SectionCollector, FourTrianglesAroundASquareGiveOneClosedFourPointLoop) {
  // Keeps z <= 0.5; the pyramid's sides meet that plane in the square of half-width 0.5.
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  s.section(pyramidSides());
  ASSERT_EQ(s.polygons.size(), 1);
  const ClipChain& loop = *s.polygons.first;
  EXPECT_EQ(loop.flags & ExClip::ChainBody::kContinuation, 0u);
  EXPECT_NE(loop.flags & ExClip::ChainBody::kNormalKnown, 0u);
  EXPECT_DOUBLE_EQ(loop.normal[2], -1.0);
  expectSamePointSet(pointsOf(loop), squareAt(0.5, 0.5), 1e-12, "section");
  EXPECT_TRUE(s.chains.isEmpty());
  // One edge per cut face: the four triangles' cut edges meet at four merged points.
  EXPECT_EQ(s.plane->sectionCollector().pointCount(), 4u);
  EXPECT_EQ(s.plane->sectionCollector().edgeCount(), 4u);
}

TEST(SectionCollector, EmittedLoopsCarrySectionEdgeMarksOfTheirOwn) {
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  s.section(pyramidSides());
  ASSERT_EQ(s.polygons.size(), 1);
  // Each vertex's arriving edge is its predecessor's leaving edge, and none is unclaimed, so
  // clipping the loop again with sectioning on collects nothing new.
  const ClipChain& loop = *s.polygons.first;
  for (const ClipVertex* v = loop.first; v; v = v->next) {
    const ClipVertex* prev = v->prev ? v->prev : loop.last;
    ASSERT_TRUE(v->data && prev->data);
    EXPECT_EQ(v->data->index[1], prev->data->index[2]);
    EXPECT_GE(v->data->index[1], 0);
  }
  const size_t edges = s.plane->sectionCollector().edgeCount();
  ClipChainList again;
  again.append(s.space.copyChain(loop));
  s.space.clipPolygons(again);
  again.clear();
  EXPECT_EQ(s.plane->sectionCollector().edgeCount(), edges);
}

TEST(SectionCollector, FacesClippedOneCallAtATimeStillCloseTheLoop) {
  // Each face in a clip call of its own, the first far from the rest, so the point tree grows
  // and refiles what it holds between calls.
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  Mesh far = pyramidSides();
  for (auto& p : far.points)
    p = KvGePoint3d(p.x + 1000, p.y - 1000, p.z);
  Mesh near = pyramidSides();
  for (const Mesh* m : {&far, &near})
    for (const auto& f : m->faces) {
      Mesh one;
      one.points = m->points;
      one.faces = {f};
      ClipChainList list;
      appendMesh(s.space, one, list);
      s.space.clipPolygons(list);
      list.clear();
    }
  s.space.collectSections(true, s.polygons, s.chains, true, true, true);
  ASSERT_EQ(s.polygons.size(), 2);
  EXPECT_EQ(s.polygons.first->vertexCount(), 4);
  EXPECT_EQ(s.polygons.last->vertexCount(), 4);
  EXPECT_TRUE(s.chains.isEmpty());
}

TEST(SectionCollector, DuplicatedFacesContributeEachCutEdgeOnce) {
  Mesh twice = pyramidSides();
  const auto faces = twice.faces;
  for (const auto& f : faces)
    twice.faces.push_back(f);
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  s.section(twice);
  EXPECT_EQ(s.plane->sectionCollector().edgeCount(), 4u);
  ASSERT_EQ(s.polygons.size(), 1);
  EXPECT_EQ(s.polygons.first->vertexCount(), 4);
}

TEST(SectionCollector, AGapGivesAnOpenPolylineAndNoPolygon) {
  Mesh open = pyramidSides();
  open.faces.pop_back();
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  s.section(open);
  EXPECT_TRUE(s.polygons.isEmpty());
  ASSERT_EQ(s.chains.size(), 1);
  const std::vector<KvGePoint3d> got = pointsOf(*s.chains.first);
  // Three cut faces: four points, the missing face's cut edge left open.
  expectSamePointSet(got, squareAt(0.5, 0.5), 1e-12, "open section");
  EXPECT_GT(got.front().distanceTo(got.back()), 0.5);
  EXPECT_FALSE(s.chains.first->intervals.isEmpty());
}

struct NestingCase {
  double scale;
  const char* name;
};

TEST(SectionCollector, NestedSquaresGiveAnOuterWithItsHoleAndAnIslandOfItsOwn) {
  const NestingCase cases[] = {{1.0, "unit"}, {0.001, "0.001"}, {1000.0, "1000"}};
  for (const NestingCase& c : cases) {
    Mesh tubes;
    addSquareWalls(tubes, 2);
    addSquareWalls(tubes, 1);
    addSquareWalls(tubes, 0.5);
    SectionSpace s(KvGeVector3d(0, 0, -1), 0.5 * c.scale);
    s.section(scaled(tubes, c.scale));
    ASSERT_EQ(s.polygons.size(), 3) << c.name;
    const ClipChain* outer = s.polygons.first;
    const ClipChain* hole = outer->next;
    const ClipChain* island = hole->next;
    EXPECT_EQ(outer->flags & ExClip::ChainBody::kContinuation, 0u) << c.name;
    EXPECT_NE(hole->flags & ExClip::ChainBody::kContinuation, 0u) << c.name;
    EXPECT_EQ(island->flags & ExClip::ChainBody::kContinuation, 0u) << c.name;
    const double z = 0.5 * c.scale, tol = 1e-9 * c.scale;
    expectSamePointSet(pointsOf(*outer), wallSection(2 * c.scale, z), tol, c.name);
    expectSamePointSet(pointsOf(*hole), wallSection(1 * c.scale, z), tol, c.name);
    expectSamePointSet(pointsOf(*island), wallSection(0.5 * c.scale, z), tol, c.name);
  }
}

TEST(SectionCollector, WindingCountIsRightAtEveryScale) {
  const double scales[] = {1e-6, 0.001, 1.0, 1e6};
  for (double s : scales) {
    const std::vector<KvGePoint3d> square = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, 0}};
    EXPECT_EQ(std::abs(ExClip::windingCount(KvGePoint3d(s / 2, s / 2, 0), square.data(), 4, 3)), 1)
        << s;
    EXPECT_EQ(ExClip::windingCount(KvGePoint3d(2 * s, s / 2, 0), square.data(), 4, 3), 0) << s;
    // Seen along x the square is a segment: nothing is inside it.
    EXPECT_EQ(ExClip::windingCount(KvGePoint3d(0, s / 2, 0), square.data(), 4, 1), 0) << s;
  }
}

TEST(SectionCollector, TheProjectionDropsTheNormalsLargestAxisTiesGoingToTheLaterAxis) {
  struct Case {
    KvGeVector3d normal;
    int axis;
  };
  const Case cases[] = {{{0, 0, 1}, 3}, {{1, 1, 0}, 2}, {{1, 0, 0}, 1}, {{0, -1, 0}, 2},
                        {{1, 1, 1}, 3}, {{-3, 1, 2}, 1}, {{0, 1, 1}, 3}};
  for (const Case& c : cases) {
    ClipSpace space;
    ExClip::SectionCollector collector;
    // Four cut edges, each a chain of two vertices with unclaimed marks, around a square.
    ClipChainList list;
    const double square[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (int k = 0; k < 4; ++k) {
      ClipChain* chain = space.appendChain(list, &square[k][0], 2, 3);
      for (ClipVertex* v = chain->first; v; v = v->next)
        ExClip::assignRef(v->data, space.vertexDataPool().acquire());
    }
    collector.collectSectionChains(list);
    ExClip::ShapePlane plane;
    plane.normal = c.normal;
    collector.prepareSections(plane);
    ASSERT_EQ(collector.polylines().size(), 1u);
    EXPECT_TRUE(collector.polylines()[0]->closed);
    EXPECT_EQ(collector.polylines()[0]->projectionAxis, c.axis)
        << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    list.clear();
  }
}

TEST(SectionCollector, AResetThatKeepsTheEdgesPreparesTheSameLoopAgain) {
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  s.section(pyramidSides());
  ASSERT_EQ(s.polygons.size(), 1);
  const std::vector<KvGePoint3d> first = pointsOf(*s.polygons.first);
  s.plane->resetSections(false);
  EXPECT_TRUE(s.plane->sectionCollector().polylines().empty());
  s.space.collectSections(true, s.polygons, s.chains, true, true, true);
  ASSERT_EQ(s.polygons.size(), 1);
  expectSamePointSet(pointsOf(*s.polygons.first), first, 0.0, "second pass");
  s.plane->resetSections(true);
  s.space.collectSections(true, s.polygons, s.chains, true, true, true);
  EXPECT_TRUE(s.polygons.isEmpty());
}

TEST(SectionCollector, ALaterShapeClipsTheSectionOfAnEarlierOne) {
  // The section square of half-width 0.5 at z = 0.5, then x >= 0 kept by a second plane.
  SectionSpace s(KvGeVector3d(0, 0, -1), 0.5);
  ExClip::ClipPlane* half = s.space.createPlane();
  ExClip::ShapePlane record;
  record.normal = KvGeVector3d(1, 0, 0);
  s.space.setPlane(half, record);
  s.space.attachShape(half);
  s.section(pyramidSides());
  ASSERT_EQ(s.polygons.size(), 1);
  expectSamePointSet(pointsOf(*s.polygons.first),
                     {{0, -0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, 0.5, 0.5}, {0, 0.5, 0.5}}, 1e-12,
                     "half section");
}

Mesh sphereMesh(int slices, int stacks) {
  Mesh m;
  for (int i = 0; i <= stacks; ++i) {
    const double phi = M_PI * i / stacks;
    for (int j = 0; j < slices; ++j) {
      const double th = 2 * M_PI * j / slices;
      m.points.emplace_back(std::sin(phi) * std::cos(th), std::sin(phi) * std::sin(th),
                            std::cos(phi));
    }
  }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const int a = i * slices + j, b = i * slices + (j + 1) % slices;
      m.faces.push_back({a, a + slices, b});
      m.faces.push_back({b, a + slices, b + slices});
    }
  return m;
}

// Tilted planes through a sphere: one closed loop, every point on the plane, one point per mesh
// edge the plane crosses, and an area just under that of the circle the plane cuts.
TEST(SectionCollector, TiltedPlanesThroughASphereGiveOneLoopOnTheCircle) {
  const Mesh m = sphereMesh(40, 20);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 12; ++trial) {
    KvGeVector3d n(u(rng), u(rng), u(rng));
    if (n.length() < 0.1) continue;
    n = n * (1.0 / n.length());
    const double offset = 0.7 * u(rng);
    SectionSpace s(n, offset);
    s.section(m);
    ASSERT_EQ(s.polygons.size(), 1) << trial;
    EXPECT_TRUE(s.chains.isEmpty()) << trial;
    const std::vector<KvGePoint3d> loop = pointsOf(*s.polygons.first);
    // Where the plane crosses the mesh's edges; the poles' copies of one point give edges that
    // coincide, and so crossings that are one point.
    std::vector<KvGePoint3d> crossings;
    for (const auto& f : m.faces)
      for (int k = 0; k < 3; ++k) {
        const KvGePoint3d& a = m.points[f[k]];
        const KvGePoint3d& b = m.points[f[(k + 1) % 3]];
        const double sa = n.dotProduct(a - KvGePoint3d()) + offset;
        const double sb = n.dotProduct(b - KvGePoint3d()) + offset;
        if (sa * sb >= 0) continue;
        const KvGePoint3d x = a + (b - a) * (sa / (sa - sb));
        if (std::none_of(crossings.begin(), crossings.end(),
                         [&](const KvGePoint3d& c) { return c.distanceTo(x) < 1e-9; }))
          crossings.push_back(x);
      }
    expectSamePointSet(loop, crossings, 1e-9, "tilted section");
    KvGeVector3d twice(0, 0, 0);
    for (size_t k = 0; k < loop.size(); ++k) {
      EXPECT_NEAR(n.dotProduct(loop[k] - KvGePoint3d()) + offset, 0.0, 1e-9) << trial;
      const KvGePoint3d& p = loop[k];
      const KvGePoint3d& q = loop[(k + 1) % loop.size()];
      twice = twice + KvGeVector3d(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z,
                                   p.x * q.y - p.y * q.x);
    }
    const double circle = M_PI * (1 - offset * offset);
    const double area = twice.length() / 2;
    EXPECT_LE(area, circle) << trial;
    EXPECT_GE(area, 0.9 * circle) << trial;
  }
}

// A latitude-longitude sphere; the plane z = c between two rings meets each of the `slices`
// faces of the band once, so the section is one loop with one point per slice, each on the
// circle where the band's edges cross the plane.
TEST(SectionCollector, ASphereSectionIsOneLoopWithAPointPerSlice) {
  const int slices = 48, stacks = 24;
  const Mesh m = sphereMesh(slices, stacks);
  const double c = 0.03;
  SectionSpace s(KvGeVector3d(0, 0, -1), c);
  s.section(m);
  ASSERT_EQ(s.polygons.size(), 1);
  const std::vector<KvGePoint3d> got = pointsOf(*s.polygons.first);
  // Each band triangle's cut runs between its two edges that change side; the points are the
  // crossings of the band's meridian and diagonal edges with the plane.
  std::vector<KvGePoint3d> expected;
  std::map<std::pair<int, int>, bool> seen;
  for (const auto& f : m.faces)
    for (int k = 0; k < 3; ++k) {
      const int a = f[k], b = f[(k + 1) % 3];
      const KvGePoint3d& p = m.points[a];
      const KvGePoint3d& q = m.points[b];
      if ((p.z - c) * (q.z - c) >= 0) continue;
      if (!seen.emplace(std::make_pair(std::min(a, b), std::max(a, b)), true).second) continue;
      const double t = (c - p.z) / (q.z - p.z);
      expected.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), c);
    }
  EXPECT_EQ(expected.size(), static_cast<size_t>(2 * slices));
  expectSamePointSet(got, expected, 1e-9, "sphere section");
}


// The nesting nodes: a plane record copies whole, a node is an ancestor of every loop below it
// along the parent links (and of itself) and of nothing else, and a node made afresh forgets its
// old links.
TEST(SectionCollector, TreeNodeRoutinesFollowTheParentLinks) {
  ExClip::ShapePlane from;
  from.origin = KvGePoint3d(1, 2, 3);
  from.normal = KvGeVector3d(4, 5, 6);
  from.offset = 7;
  ExClip::ShapePlane to;
  ExClip::copyShapePlane(to, from);
  EXPECT_EQ(to.origin.x, 1.0);
  EXPECT_EQ(to.origin.y, 2.0);
  EXPECT_EQ(to.origin.z, 3.0);
  EXPECT_EQ(to.normal.x, 4.0);
  EXPECT_EQ(to.normal.y, 5.0);
  EXPECT_EQ(to.normal.z, 6.0);
  EXPECT_EQ(to.offset, 7.0);

  ExClip::ClipSectionChainPolyline n[5];
  n[1].parent = &n[0];
  n[2].parent = &n[1];
  n[3].parent = &n[0];
  struct Case {
    int node, other;
    bool expected;
  };
  const Case cases[] = {{0, 2, true}, {1, 2, true}, {2, 2, true}, {2, 1, false}, {3, 2, false},
                        {0, 3, true}, {4, 2, false}, {1, 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ExClip::isAncestor(&n[c.node], &n[c.other], 5), c.expected) << c.node << c.other;
  // A broken nesting (a cycle) ends at the bound.
  n[0].parent = &n[2];
  EXPECT_FALSE(ExClip::isAncestor(&n[4], &n[2], 5));
  n[0].parent = nullptr;

  n[2].children.push_back(&n[4]);
  KvGeExtents2d box(KvGePoint2d(-1, -2), KvGePoint2d(3, 4));
  ExClip::initTreeNode(n[2], &n[3], box, 12.5, 7);
  EXPECT_EQ(n[2].parent, &n[3]);
  EXPECT_TRUE(n[2].children.empty());
  EXPECT_EQ(n[2].planarBounds.minPoint.x, -1.0);
  EXPECT_EQ(n[2].planarBounds.minPoint.y, -2.0);
  EXPECT_EQ(n[2].planarBounds.maxPoint.x, 3.0);
  EXPECT_EQ(n[2].planarBounds.maxPoint.y, 4.0);
  EXPECT_EQ(n[2].planarArea, 12.5);
  EXPECT_EQ(n[2].count, 7);
  ExClip::initTreeNode(n[2], nullptr, box, 1.0, -3);
  EXPECT_EQ(n[2].parent, nullptr);
  EXPECT_EQ(n[2].count, 0);
}

// Two cut edges from (0, 0, 0) whose far ends lie d apart are one edge when d is within the
// merge tolerance the section tolerance setting gives, else two edges with three points.
TEST(SectionCollector, TheToleranceSettingDecidesWhichPointsMerge) {
  struct Case {
    int32_t mode;
    double value, tolerance, within, beyond;
  };
  const Case cases[] = {
      {0, 5.0, 1e-6, 5e-7, 2e-6},               // the value counts only in modes 1 to 3
      {1, 0.01, 0.01, 0.005, 0.02},             // the value itself
      {2, 1000.0, 1e-3, 5e-4, 2e-3},            // the value times 1e-6
      {3, 0.01, 0.010001, 0.0100005, 0.0101},  // the value plus 1e-6
  };
  for (const Case& c : cases) {
    for (const bool far : {false, true}) {
      ExClip::ClipContext ctx;
      ExClip::SectionCollector collector;
      collector.setToleranceSetting(ExClip::ToleranceSetting{c.value, c.mode});
      EXPECT_DOUBLE_EQ(collector.mergeTolerance(), c.tolerance) << "mode " << c.mode;
      for (const double end : {1.0, 1.0 + (far ? c.beyond : c.within)}) {
        ClipChainList list;
        ClipChain* chain = ctx.newChain();
        for (const double x : {0.0, end}) {
          ClipVertex* v = ctx.newVertex(x, 0, 0);
          ExClip::ClipVertexData* d = ctx.vertexDataPool().acquire();
          d->index[2] = x == 0.0 ? 7 : 8;  // index 1 stays -1: the cut edge, unclaimed
          ExClip::assignRef(v->data, d);
          chain->appendVertex(v);
        }
        list.append(chain);
        collector.collectSectionChains(list);
        list.clear();
      }
      EXPECT_EQ(collector.pointCount(), far ? 3u : 2u) << "mode " << c.mode << " far " << far;
      EXPECT_EQ(collector.edgeCount(), far ? 2u : 1u) << "mode " << c.mode << " far " << far;
    }
  }
}

}  // namespace exclipsectioncollectortest
