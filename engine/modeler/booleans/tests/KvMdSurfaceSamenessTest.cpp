#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMerger.h"

namespace kvmdsurfacesamenesstest {
namespace {

constexpr double kPi = std::numbers::pi;

KvGeKnotSequence unitKnots() {
  KvArray<double> k;
  for (double v : {0.0, 0.0, 1.0, 1.0})
    k.append(v);
  return KvGeKnotSequence(k, 1e-9);
}

// A free-form surface that is a rectangle: the bilinear patch over four corners in (u, v) order
// (0, 0), (0, 1), (1, 0), (1, 1).
std::unique_ptr<KvGeSurface> bilinear(const KvGePoint3d& p00, const KvGePoint3d& p01,
                                      const KvGePoint3d& p10, const KvGePoint3d& p11) {
  KvArray<KvGePoint3d> net;
  for (const KvGePoint3d& p : {p00, p01, p10, p11})
    net.append(p);
  return std::make_unique<KvGeNurbSurface>(1, 1, 0, 0, 2, 2, net, KvArray<double>(), unitKnots(),
                                           unitKnots());
}

std::unique_ptr<KvGeSurface> flatAt(double z) {
  return bilinear({0, 0, z}, {0, 2, z}, {3, 0, z}, {3, 2, z});
}

// A free-form surface that is a cylinder of radius r about the z axis: the surface ruled between
// two equal circles.
std::unique_ptr<KvGeSurface> ruledCylinder(double r) {
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  const KvGeCircArc3d bottom(KvGePoint3d(0, 0, 0), z, x, r, 0.0, kPi);
  const KvGeCircArc3d top(KvGePoint3d(0, 0, 4), z, x, r, 0.0, kPi);
  return std::make_unique<KvGeRuled>(bottom, top);
}

TEST(KvMdSurfaceSamenessTest, SimplifiedSurfacesCompareByTheirAnalyticForms) {
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const KvGePlane plane(KvGePoint3d(5, 5, 1), x, y);
  const KvGePlane above(KvGePoint3d(5, 5, 1.001), x, y);
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, -3), z, x, KvGeParamInterval(0.0, 1.0), 0,
                              2 * kPi);
  const KvGeCylinder wider(2.5, KvGePoint3d(0, 0, -3), z, x, KvGeParamInterval(0.0, 1.0), 0,
                           2 * kPi);
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), z, x, -kPi / 2, kPi / 2, 0, 2 * kPi);
  const std::unique_ptr<KvGeSurface> flat = flatAt(1.0), otherFlat = flatAt(1.0);
  const std::unique_ptr<KvGeSurface> ruled = ruledCylinder(2.0);
  // A patch whose corner is lifted: no plane at all.
  const std::unique_ptr<KvGeSurface> twisted = bilinear({0, 0, 1}, {0, 2, 1}, {3, 0, 1}, {3, 2, 2});
  struct Case {
    const char* name;
    const KvGeSurface* a;
    const KvGeSurface* b;
    bool compare, simplify;
    bool same;
  };
  const Case cases[] = {
      {"flat patch and its plane, as they are", flat.get(), &plane, true, false, false},
      {"flat patch and its plane, simplified", flat.get(), &plane, true, true, true},
      {"its plane and the flat patch, simplified", &plane, flat.get(), true, true, true},
      {"two flat patches, simplified", flat.get(), otherFlat.get(), true, true, true},
      {"flat patch and a parallel plane", flat.get(), &above, true, true, false},
      {"ruled cylinder and its cylinder, as they are", ruled.get(), &cylinder, true, false, false},
      {"ruled cylinder and its cylinder, simplified", ruled.get(), &cylinder, true, true, true},
      {"ruled cylinder and a wider one", ruled.get(), &wider, true, true, false},
      {"flat patch and a cylinder", flat.get(), &cylinder, true, true, false},
      {"ruled cylinder and a sphere", ruled.get(), &sphere, true, true, false},
      {"twisted patch and a plane", twisted.get(), &plane, true, true, false},
      {"without geometry comparison", flat.get(), &plane, false, true, false},
  };
  for (const Case& c : cases) {
    KvMdTopologyMerger merger;
    merger.setCompareGeometry(c.compare);
    merger.setSimplifySurfaces(c.simplify);
    EXPECT_EQ(merger.isSameSurface(c.a, c.b), c.same) << c.name;
  }
}

// A strip of unit squares in the plane z = 0, each face on a plane object of its own; squares
// given by their lowest x share the edges between neighbours. Faces in the order given.
struct SquareStrip {
  KvMdTopologyFactory factory;
  std::unique_ptr<KvMdBody> body;
  std::vector<KvMdFace*> faces;

  explicit SquareStrip(const std::vector<int>& lowestX) {
    int top = 0;
    for (int x : lowestX)
      top = std::max(top, x + 1);
    // Corner 2i at (i, 0, 0), corner 2i + 1 at (i, 1, 0).
    std::vector<KvMdVertex*> corners;
    for (int i = 0; i <= top; ++i) {
      corners.push_back(factory.createVertex(KvGePoint3d(i, 0, 0)));
      corners.push_back(factory.createVertex(KvGePoint3d(i, 1, 0)));
    }
    kvmdtest::BoxEdgeMap edges;
    kvmdtest::BoxEdgeBook book{factory, corners.data(), {}, &edges};
    KvArray<KvMdFace*> made;
    for (int x : lowestX) {
      const int q[4] = {2 * x, 2 * x + 2, 2 * x + 3, 2 * x + 1};
      const KvGePoint2d uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      KvArray<KvMdCoedge*> loop;
      for (int k = 0; k < 4; ++k)
        loop.pushBack(book.coedge(q[k], q[(k + 1) % 4], uv[k], uv[(k + 1) % 4]));
      auto* plane =
          new KvGePlane(KvGePoint3d(x, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
      made.pushBack(
          factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false));
      faces.push_back(made.last());
    }
    body.reset(
        factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(made))));
  }
  const KvGeSurface* surface(size_t i) const { return faces[i]->surface; }
};

TEST(KvMdSurfaceSamenessTest, EqualSurfacesGroupThroughChainsOfSharedEdges) {
  // Squares at x = 0, 1, 2 in a chain and one at x = 4 apart from them; the chain is given out of
  // order so that the group comes from adjacency, not from the face order.
  SquareStrip strip({0, 2, 4, 1});
  KvMdTopologyMerger merger;
  merger.setBody(strip.body.get());
  merger.groupEqualSurfaces();
  const int32_t chain = merger.surfaceGroupOf(strip.surface(0));
  ASSERT_GE(chain, 0);
  EXPECT_EQ(merger.surfaceGroupOf(strip.surface(1)), chain);
  EXPECT_EQ(merger.surfaceGroupOf(strip.surface(3)), chain);
  const int32_t apart = merger.surfaceGroupOf(strip.surface(2));
  ASSERT_GE(apart, 0);
  EXPECT_NE(apart, chain);

  // Once grouped, the group answers without looking at the geometry again; the square apart is
  // the same plane only by its geometry.
  struct Case {
    size_t a, b;
    bool compare;
    bool same;
  };
  const Case cases[] = {
      {0, 1, false, true},  {1, 0, false, true},  {0, 3, false, true},
      {0, 2, false, false}, {3, 2, false, false}, {0, 2, true, true},
  };
  for (const Case& c : cases) {
    merger.setCompareGeometry(c.compare);
    EXPECT_EQ(merger.isSameSurface(strip.surface(c.a), strip.surface(c.b)), c.same)
        << c.a << " and " << c.b << (c.compare ? " by geometry" : " by group");
  }
}

}  // namespace
}  // namespace kvmdsurfacesamenesstest
