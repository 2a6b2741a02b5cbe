// Building a face's parameter-space loops from the records of the body's topology: one loop per
// loop of the face, coedges against their edge appended last point first, junctions once, and
// the topology mismatches that abandon the face.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeSurface.h"
#include "wrBrepTopology.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace {

using LoopsAdapter = wrtest::SharedAdapter<KvGeSurface>;

// The topology records of every face of a body, made the simple way: each edge sampled at its two
// vertices, each coedge's points the surface parameters of those vertices.
struct LoopsBody {
  explicit LoopsBody(ACIS::File& file) : topology(&vertices) {
    brep.setImplementation(file.brepFile());
    KvBrBrepFaceTraverser faces;
    EXPECT_EQ(faces.startOnBrep(brep), kBrOk);
    for (; !faces.isDone(); faces.advance()) {
      const KvBrFace face = faces.currentFace();
      faceList.push_back(face);
      surfaces.emplace_back(face.createSurface());
      const KvGeSurface& s = *surfaces.back();
      KvBrFaceLoopTraverser loops;
      loops.startOnFace(face);
      for (; !loops.isDone(); loops.advance()) {
        KvBrLoopEdgeTraverser coedges;
        if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
        for (int k = 0; !coedges.isDone(); ++k, coedges.advance()) {
          const KvBrEdge edge = coedges.currentEdge();
          wrEdgeEntry& entry = topology.edgeTable[wrBrepTopology::keyOf(edge)];
          KvBrVertex a, b;
          edge.getStartVertex(a);
          edge.getEndVertex(b);
          KvGePoint3d first = a.position(), second = b.position();
          if (!edge.isSameSenseAsCurve()) std::swap(first, second);
          if (entry.samples.isEmpty()) {
            entry.edge = edge;
            for (const KvGePoint3d& p : {first, second}) {
              entry.samples.pushBack(wrEdgeSample{vertices.length(), 0, 0});
              vertices.pushBack(p);
            }
          }
          wrCoedgeEntry use;
          use.uv.pushBack(s.paramOf(first));
          use.uv.pushBack(s.paramOf(second));
          use.coedge = std::make_shared<KvBrLoopEdgeTraverser>();
          use.coedge->startOnLoop(loops.currentLoop());
          for (int i = 0; i < k; ++i)
            use.coedge->advance();
          entry.coedges.pushBack(use);
        }
      }
    }
  }
  KvArray<KvGePoint3d> vertices;
  KvBrBrep brep;
  wrBrepTopology topology;
  std::vector<KvBrFace> faceList;
  std::vector<std::unique_ptr<KvGeSurface>> surfaces;
};

struct LoopsFace {
  LoopsFace(LoopsBody& body, size_t f)
      : adapter(body.faceList[f].createSurface()),
        tess(&adapter, &body.vertices, nullptr, &nodes) {}
  LoopsAdapter adapter;
  wrNodePool nodes;
  wrFaceTessellator tess;
};

}  // namespace

TEST(wrFaceLoops, BoxFacesBecomeClosedLoopsThroughTheirCorners) {
  ACIS::File box;
  box.buildBox(2.0, 4.0, 6.0);
  LoopsBody body(box);
  ASSERT_EQ(body.faceList.size(), 6u);
  for (size_t f = 0; f < body.faceList.size(); ++f) {
    for (const bool periodic : {false, true}) {
      LoopsFace face(body, f);
      ASSERT_TRUE(face.tess.buildLoops(body.faceList[f], body.topology, periodic, false));
      ASSERT_EQ(face.tess.loops.length(), 1);
      const stLoop2d& loop = face.tess.loops[0];
      EXPECT_EQ(loop.brepLoopIndex, 0);
      EXPECT_FALSE(loop.singular);
      // Four corners, each junction once, and the first again.
      ASSERT_EQ(loop.nodes.length(), 5) << "face " << f;
      EXPECT_EQ(loop.nodes[4]->uv, loop.nodes[0]->uv);
      const KvGeSurface& s = *body.surfaces[f];
      for (int32_t i = 0; i < 5; ++i) {
        const stNode* n = loop.nodes[i];
        // The sample names the vertex the node stands on: reversed with the points.
        const KvGePoint3d at = s.evalPoint(n->uv);
        ASSERT_GE(n->sample.vertexIndex, 0);
        EXPECT_LT(at.distanceTo(body.vertices[n->sample.vertexIndex]), 1e-9) << f << " " << i;
        if (i > 0) {
          const double side = at.distanceTo(s.evalPoint(loop.nodes[i - 1]->uv));
          EXPECT_TRUE(std::fabs(side - 2.0) < 1e-9 || std::fabs(side - 4.0) < 1e-9 ||
                      std::fabs(side - 6.0) < 1e-9)
              << "a box edge joins consecutive nodes, not " << side;
        }
      }
    }
  }
}

// A loop one of whose edges the topology marks as a seam edge says so; the plain loop does not.
TEST(wrFaceLoops, ASeamEdgeMarksItsLoop) {
  ACIS::File box;
  box.buildBox(1.0, 1.0, 1.0);
  LoopsBody body(box);
  const KvBrFace& face = body.faceList[0];
  KvBrFaceLoopTraverser loops;
  loops.startOnFace(face);
  KvBrLoopEdgeTraverser coedges;
  coedges.startOnLoop(loops.currentLoop());
  coedges.advance();
  for (const bool seam : {false, true}) {
    wrBrepTopology topology = body.topology;
    topology.edgeTable[wrBrepTopology::keyOf(coedges.currentEdge())].seamEdge = seam ? 1 : 0;
    for (const bool periodic : {false, true}) {
      LoopsFace f(body, 0);
      ASSERT_TRUE(f.tess.buildLoops(face, topology, periodic, false));
      ASSERT_EQ(f.tess.loops.length(), 1);
      EXPECT_EQ(f.tess.loops[0].hasSeamEdge, seam) << "periodic " << periodic;
    }
  }
}

TEST(wrFaceLoops, TopologyMismatchesAbandonTheFace) {
  ACIS::File box;
  box.buildBox(1.0, 1.0, 1.0);
  LoopsBody body(box);
  const KvBrFace& face = body.faceList[0];
  KvBrFaceLoopTraverser loops;
  loops.startOnFace(face);
  KvBrLoopEdgeTraverser coedges;
  coedges.startOnLoop(loops.currentLoop());
  const int64_t first = wrBrepTopology::keyOf(coedges.currentEdge());

  // A coedge whose points do not match the edge's samples adds nothing; the loop still closes,
  // on the first node it has: three corners and the first again.
  {
    wrBrepTopology shortened = body.topology;
    wrEdgeEntry& entry = shortened.edgeTable[first];
    for (int32_t i = 0; i < entry.coedges.length(); ++i) {
      if (entry.coedges[i].coedge->isSamePosition(coedges)) {
        KvArray<KvGePoint2d> one;
        one.pushBack(entry.coedges[i].uv[0]);
        entry.coedges.writableAt(i).uv = one;
      }
    }
    LoopsFace f(body, 0);
    EXPECT_TRUE(f.tess.buildLoops(face, shortened, false, false));
    ASSERT_EQ(f.tess.loops.length(), 1);
    ASSERT_EQ(f.tess.loops[0].nodes.length(), 4);
    EXPECT_EQ(f.tess.loops[0].nodes[3], f.tess.loops[0].nodes[0]);
  }
  coedges.advance();
  const int64_t second = wrBrepTopology::keyOf(coedges.currentEdge());
  // An edge the topology does not know.
  {
    wrBrepTopology missing = body.topology;
    missing.edgeTable.erase(second);
    LoopsFace f(body, 0);
    EXPECT_FALSE(f.tess.buildLoops(face, missing, false, false));
    ASSERT_EQ(f.tess.loops.length(), 1) << "the loop begun stays";
    EXPECT_EQ(f.tess.loops[0].nodes.length(), 2) << "with the first coedge's points";
  }
  // A coedge the edge's entry does not list.
  {
    wrBrepTopology noUse = body.topology;
    wrEdgeEntry& entry = noUse.edgeTable[second];
    KvArray<wrCoedgeEntry> others;
    for (const wrCoedgeEntry& c : entry.coedges)
      if (!c.coedge->isSamePosition(coedges)) others.pushBack(c);
    ASSERT_EQ(others.length(), entry.coedges.length() - 1);
    entry.coedges = others;
    LoopsFace f(body, 0);
    EXPECT_FALSE(f.tess.buildLoops(face, noUse, false, false));
  }
}

TEST(wrFaceLoops, AnApexLoopTakesItsVertexLoopsPoints) {
  ACIS::File cone;
  cone.buildFrustum(3.0, 2.0, 2.0, 0.0);
  LoopsBody body(cone);
  // Find the face with a loop without edges.
  for (size_t f = 0; f < body.faceList.size(); ++f) {
    KvBrFaceLoopTraverser loops;
    loops.startOnFace(body.faceList[f]);
    int ordinal = 0;
    for (; !loops.isDone(); loops.advance(), ++ordinal) {
      KvBrLoopEdgeTraverser coedges;
      if (coedges.startOnLoop(loops.currentLoop()) != kBrUnsuitableTopology) continue;
      {
        LoopsFace face(body, f);
        EXPECT_FALSE(face.tess.buildLoops(body.faceList[f], body.topology, false, false))
            << "no vertex loop recorded";
      }
      wrVertexLoop apex;
      apex.loop = loops.currentLoop();
      wrLoopUse use;
      use.loop = loops.currentLoop();
      for (int i = 0; i < 3; ++i) {
        use.uv.pushBack(KvGePoint2d(0.5 * i, 0.25));
        apex.samples.pushBack(wrEdgeSample{99, 0, 0});
      }
      wrBrepTopology withApex = body.topology;
      {
        wrVertexLoop unused = apex;
        unused.uses = KvArray<wrLoopUse>();
        withApex.vertexLoops.pushBack(unused);
        LoopsFace face(body, f);
        EXPECT_FALSE(face.tess.buildLoops(body.faceList[f], withApex, false, false))
            << "no use of the loop";
      }
      apex.uses.pushBack(use);
      withApex.vertexLoops = KvArray<wrVertexLoop>();
      withApex.vertexLoops.pushBack(apex);
      LoopsFace face(body, f);
      ASSERT_TRUE(face.tess.buildLoops(body.faceList[f], withApex, false, false));
      const stLoop2d& singular = face.tess.loops[ordinal];
      EXPECT_TRUE(singular.singular);
      EXPECT_EQ(singular.brepLoopIndex, ordinal);
      // Closed like any loop: without a degenerate side the last entry becomes the first node.
      ASSERT_EQ(singular.nodes.length(), 3);
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(singular.nodes[i]->uv, KvGePoint2d(0.5 * i, 0.25));
        EXPECT_EQ(singular.nodes[i]->sample.vertexIndex, 99);
      }
      EXPECT_EQ(singular.nodes[2], singular.nodes[0]);
      return;
    }
  }
  GTEST_SKIP() << "the frustum of top radius 0 has no loop without edges";
}
