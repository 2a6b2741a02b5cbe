// The prism intersector's polygons, raster images, bounding blocks and pass-through primitives,
// against a rectangular prism whose cuts are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGiEdgeData.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"

namespace kvgiorthoprismintersectorfacestest {

using P3 = KvGePoint3d;

struct FaceShell {
  std::vector<P3> vertices;
  std::vector<int32_t> faces;
  std::vector<uint8_t> visibility;
};

struct Image {
  P3 origin;
  std::vector<KvGePoint2d> boundary;
};

class Sink : public KvGiEmptyGeometry {
 public:
  void polygonProc(int32_t count, const P3* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    polygons.emplace_back(points, points + count);
  }
  void shellProc(int32_t vertexCount, const P3* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    FaceShell s;
    s.vertices.assign(vertices, vertices + vertexCount);
    s.faces.assign(faceList, faceList + faceListSize);
    if (edgeData && edgeData->visibility())
      s.visibility.assign(edgeData->visibility(), edgeData->visibility() + vertexCount);
    shells.push_back(s);
  }
  void rasterImageProc(const P3& origin, const KvGeVector3d&, const KvGeVector3d&,
                       const KvGiRasterImage*, int32_t count, const KvGePoint2d* boundary, bool,
                       double, double, double) override {
    images.push_back({origin, std::vector<KvGePoint2d>(boundary, boundary + count)});
  }
  void metafileProc(const P3&, const KvGeVector3d&, const KvGeVector3d&, const KvGiMetafile*,
                    bool, bool) override {
    ++metafiles;
  }
  std::vector<std::vector<P3>> polygons;
  std::vector<FaceShell> shells;
  std::vector<Image> images;
  int metafiles = 0;
};

struct Node {
  Node() : node(KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject()) {
    node->setDrawContext(&context);
    node->outputSide().attachDestination(sink);
  }
  kvgi_pipeline_test::Context context;
  Sink sink;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> node;
};

TEST(KvGiOrthoPrismFaces, APolygonKeepsItsFormUnlessTheCutMadeNewEdges) {
  struct Case {
    std::vector<P3> polygon;
    int polygons, shells;
    bool clipped;
    const char* name;
  };
  const Case cases[] = {
      {{{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}}, 1, 0, false, "inside"},
      {{{5, 2, 0}, {15, 2, 0}, {15, 8, 0}, {5, 8, 0}}, 0, 1, true, "half outside"},
      {{{20, 2, 0}, {30, 2, 0}, {25, 8, 0}}, 0, 0, true, "outside"},
  };
  for (const Case& c : cases) {
    Node n;
    n.node->setBoundary(KvArray<KvGePoint2d>{{0, 0}, {10, 10}});
    const KvGeVector3d normal(0, 0, 1);
    n.node->polygonProc(int32_t(c.polygon.size()), c.polygon.data(), &normal, nullptr);
    EXPECT_EQ(int(n.sink.polygons.size()), c.polygons) << c.name;
    EXPECT_EQ(int(n.sink.shells.size()), c.shells) << c.name;
    EXPECT_EQ((n.node->clipStatus() & 8) != 0, c.clipped) << c.name;
    if (c.polygons == 1) {
      ASSERT_EQ(n.sink.polygons[0].size(), c.polygon.size()) << c.name;
      for (const P3& p : c.polygon)
        EXPECT_TRUE(std::any_of(n.sink.polygons[0].begin(), n.sink.polygons[0].end(),
                                [&](const P3& q) { return q.isEqualTo(p); }))
            << c.name;
    }
    if (c.shells == 1) {
      const FaceShell& s = n.sink.shells[0];
      ASSERT_EQ(s.vertices.size(), 4u) << c.name;
      ASSERT_EQ(s.faces.size(), 5u) << c.name;
      ASSERT_EQ(s.visibility.size(), 4u) << c.name;
      // The edge on x = 10 is the cut's own and is hidden; the others are the polygon's.
      for (size_t k = 0; k < 4; ++k) {
        const P3& a = s.vertices[size_t(s.faces[1 + k])];
        const P3& b = s.vertices[size_t(s.faces[1 + (k + 1) % 4])];
        const bool onCut = std::fabs(a.x - 10) < 1e-9 && std::fabs(b.x - 10) < 1e-9;
        EXPECT_EQ(s.visibility[k], onCut ? kvgiEdgeInvisible : kvgiEdgeVisible) << c.name << k;
      }
    }
  }
}

TEST(KvGiOrthoPrismFaces, LimitsAloneClassifyWholePolygons) {
  struct Case {
    double z;
    int polygons;
    bool clipped;
  };
  const Case cases[] = {{1, 1, false}, {5, 0, true}};
  for (const Case& c : cases) {
    Node n;
    n.node->setLimits(0, 2);
    const P3 tri[] = {{0, 0, c.z}, {4, 0, c.z}, {0, 4, c.z}};
    n.node->polygonProc(3, tri, nullptr, nullptr);
    EXPECT_EQ(int(n.sink.polygons.size()), c.polygons) << c.z;
    EXPECT_TRUE(n.sink.shells.empty()) << c.z;
    EXPECT_EQ((n.node->clipStatus() & 8) != 0, c.clipped) << c.z;
  }
}

TEST(KvGiOrthoPrismFaces, ARasterImageArrivesOncePerPieceWithItsPixelBoundary) {
  // Ten by ten pixels of size 1 with the lower left corner at (5, 0): pixel (x, y) lies at
  // (5.5 + x, 9.5 - y). The prism [0, 10]^2 keeps pixel x up to 4.5.
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(10, 10);
  struct Case {
    double originX;
    int images;
    double maxPixelX;
    const char* name;
  };
  const Case cases[] = {{5, 1, 4.5, "half inside"}, {-20, 1, 10, "inside"},
                        {50, 0, 0, "outside"}};
  Node wide;
  wide.node->setBoundary(KvArray<KvGePoint2d>{{-30, -30}, {10, 10}});
  for (const Case& c : cases) {
    Node& n = wide;
    n.sink.images.clear();
    n.node->resetClipStatus();
    n.node->rasterImageProc(P3(c.originX, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                            image.get(), 0, nullptr, false, 50, 50, 0);
    ASSERT_EQ(int(n.sink.images.size()), c.images) << c.name;
    if (c.images == 0) {
      EXPECT_NE(n.node->clipStatus() & 8, 0) << c.name;
      continue;
    }
    const std::vector<KvGePoint2d>& b = n.sink.images[0].boundary;
    ASSERT_EQ(b.size(), 4u) << c.name;
    double maxX = -1e9, minX = 1e9, minY = 1e9, maxY = -1e9;
    for (const KvGePoint2d& p : b) {
      maxX = std::max(maxX, p.x);
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 0, 1e-9) << c.name;
    EXPECT_NEAR(maxX, c.maxPixelX, 1e-9) << c.name;
    EXPECT_NEAR(minY, 0, 1e-9) << c.name;
    EXPECT_NEAR(maxY, 10, 1e-9) << c.name;
  }
}

TEST(KvGiOrthoPrismFaces, BoundingBlocksAreClassifiedAgainstThePrism) {
  struct Case {
    P3 lo, hi;
    uint32_t expected;
    const char* name;
  };
  // The prism [0, 10]^2 between z = 0 and z = 5; the word starts with bit 1 set.
  const Case cases[] = {
      {{1, 1, 1}, {4, 4, 4}, 0x1, "inside"},
      {{20, 20, 1}, {30, 30, 4}, 0x1 | 0x18, "outside"},
      {{5, 5, 1}, {15, 15, 4}, 0x1 | 0x08, "crossing"},
      {{-5, -5, -5}, {15, 15, 15}, 0x1 | 0x08, "around the whole prism"},
      {{1, 1, 7}, {4, 4, 9}, 0x1 | 0x18, "above the upper limit"},
  };
  for (const Case& c : cases) {
    Node n;
    n.node->setBoundary(KvArray<KvGePoint2d>{{0, 0}, {10, 10}}, true, 0, true, 5);
    KvGeBoundBlock3d block(c.lo, c.hi);
    uint32_t flags = 0x1;
    n.node->boundaryBlockProc(block, flags);
    EXPECT_EQ(flags, c.expected) << c.name;
    // The classification is not the node's own clipping.
    EXPECT_EQ(n.node->clipStatus(), 0) << c.name;
  }
}

TEST(KvGiOrthoPrismFaces, MetafilesPassUnclipped) {
  Node n;
  n.node->setBoundary(KvArray<KvGePoint2d>{{0, 0}, {1, 1}});
  n.node->metafileProc(P3(50, 50, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), nullptr,
                       false, false);
  EXPECT_EQ(n.sink.metafiles, 1);
  EXPECT_EQ(n.node->clipStatus(), 0);
}

}  // namespace kvgiorthoprismintersectorfacestest
