// Reading a whole body's topology for the shaded render: one adapter per face, every edge
// sampled once into the shared vertices and mapped into every face along it, so that the loops
// of neighbouring faces run through the same vertex indices; vertex loops at apexes; face
// filters; bodies whose edges ask for too many samples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvBrepBuilderShapes.h"
#include "KvBrepRendererImpl.h"
#include "KvError.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvRxVoidStore.h"
#include "wrBrepTopology.h"
#include "wrDrawContext.h"
#include "wrFaceTessellator.h"
#include "wrSurface.h"
#include "wrTestAdapters.h"

namespace {

// One body read the way the shaded render reads it.
struct TopologyBody {
  explicit TopologyBody(const std::function<void(ACIS::File&)>& build)
      : owned(std::make_unique<ACIS::File>()), file(*owned) {
    build(file);
    brep.setImplementation(file.brepFile());
  }
  // A document the B-rep builder made.
  explicit TopologyBody(std::unique_ptr<ACIS::File> built) : owned(std::move(built)), file(*owned) {
    brep.setImplementation(file.brepFile());
  }

  // adjust, when given, changes the face table before the loops are read.
  bool read(const wrDrawContext& given, wrFaceFilter* filter = nullptr,
            const std::function<void(wrFaceTable&)>& adjust = nullptr) {
    // The adapters keep pointing at the context after the reading.
    context = given;
    faces.collectFaces(brep, &context);
    if (adjust) adjust(faces);
    return topology.readLoops(brep, faces, context, nullptr, filter, nullptr, nullptr);
  }

  // The vertex indices of the nodes of every loop the face builds from the records.
  std::set<int32_t> loopVertices(const wrFaceEntry& face) {
    wrNodePool nodes;
    wrFaceTessellator tess(face.surface, &vertices, nullptr, &nodes);
    std::set<int32_t> out;
    EXPECT_TRUE(tess.buildLoops(face.face, topology, false, false));
    for (const stLoop2d& loop : tess.loops)
      for (const stNode* n : loop.nodes)
        out.insert(n->sample.vertexIndex);
    return out;
  }

  std::unique_ptr<ACIS::File> owned;
  ACIS::File& file;
  KvBrBrep brep;
  wrDrawContext context;
  KvArray<KvGePoint3d> vertices;
  wrFaceTable faces;
  wrBrepTopology topology{&vertices};
};

// The records agree with each other: arrays parallel, vertices in range, and every face's point
// of a sample lies on the sample's vertex.
void expectConsistentRecords(TopologyBody& body, double tolerance) {
  for (const auto& [key, entry] : body.topology.edgeTable) {
    ASSERT_EQ(entry.samples.length(), entry.parameters.length());
    for (const wrEdgeSample& s : entry.samples) {
      ASSERT_GE(s.vertexIndex, 0);
      ASSERT_LT(s.vertexIndex, body.vertices.length());
    }
    for (const wrCoedgeEntry& c : entry.coedges) {
      ASSERT_NE(c.face, nullptr);
      ASSERT_EQ(c.uv.length(), entry.samples.length());
      const KvGeSurface& surface = *c.face->surface->geSurface();
      for (int32_t i = 0; i < c.uv.length(); ++i) {
        ASSERT_NE(c.uv[i].x, std::numeric_limits<double>::infinity()) << "left unmapped";
        const KvGePoint3d at = surface.evalPoint(c.uv[i]);
        EXPECT_LT(at.distanceTo(body.vertices[entry.samples[i].vertexIndex]), tolerance)
            << "face " << c.face->faceIndex << " sample " << i;
      }
    }
  }
}

// Every inner sample of every edge is a node of the loops of each face along the edge, by its
// vertex index; an edge's ends, where the loop joins two edges once, stand on a node of the face.
void expectFacesShareEdgeVertices(TopologyBody& body) {
  std::map<const wrFaceEntry*, std::set<int32_t>> byFace;
  for (auto& [key, face] : body.faces.entries)
    byFace[&face] = body.loopVertices(face);
  for (const auto& [key, entry] : body.topology.edgeTable) {
    const int32_t last = entry.samples.length() - 1;
    for (const wrCoedgeEntry& c : entry.coedges) {
      const std::set<int32_t>& nodes = byFace[c.face];
      for (int32_t i = 0; i <= last; ++i) {
        const int32_t v = entry.samples[i].vertexIndex;
        if (i > 0 && i < last) {
          EXPECT_EQ(nodes.count(v), 1u) << "face " << c.face->faceIndex << " sample " << i;
          continue;
        }
        bool standsOnNode = false;
        for (const int32_t n : nodes)
          standsOnNode = standsOnNode || body.vertices[n].distanceTo(body.vertices[v]) < 1e-9;
        EXPECT_TRUE(standsOnNode) << "face " << c.face->faceIndex << " end " << i;
      }
    }
  }
}

class SkipFaces : public wrFaceFilter {
 public:
  explicit SkipFaces(std::function<bool(int32_t)> skip) : skip_(std::move(skip)) {}
  bool skipFace(const KvBrFace&) override { return skip_(seen_++); }

 private:
  std::function<bool(int32_t)> skip_;
  int32_t seen_ = 0;
};

wrDrawContext topologyContext(bool viewDependent) {
  wrDrawContext context;
  context.viewDependent = viewDependent ? 1 : 0;
  return context;
}

}  // namespace

TEST(wrBrepTopology, BoxEdgesAreSampledOnceAndSharedByTheirTwoFaces) {
  for (const bool viewDependent : {false, true}) {
    SCOPED_TRACE(viewDependent);
    TopologyBody body([](ACIS::File& f) { f.buildBox(2.0, 3.0, 4.0); });
    ASSERT_TRUE(body.read(topologyContext(viewDependent)));
    ASSERT_EQ(body.faces.size(), 6);
    std::set<int32_t> indices;
    for (const auto& [key, face] : body.faces.entries)
      indices.insert(face.faceIndex);
    EXPECT_EQ(indices, (std::set<int32_t>{0, 1, 2, 3, 4, 5}));
    // Twelve segments of two samples each, and nothing else in the shared vertices.
    ASSERT_EQ(body.topology.edgeTable.size(), 12u);
    EXPECT_EQ(body.vertices.length(), 24);
    for (const auto& [key, entry] : body.topology.edgeTable) {
      EXPECT_EQ(entry.samples.length(), 2);
      ASSERT_EQ(entry.coedges.length(), 2);
      EXPECT_NE(entry.coedges[0].face, entry.coedges[1].face);
      EXPECT_EQ(entry.seamEdge, 0);
    }
    EXPECT_TRUE(body.topology.vertexLoops.isEmpty());
    expectConsistentRecords(body, 1e-9);
    expectFacesShareEdgeVertices(body);
  }
}

// The records made from a coedge or a loop alone name it and nothing else: the two faces along a
// box edge use it through different coedges of different loops.
TEST(wrBrepTopology, RecordsOfACoedgeOrALoopAloneNameTheirOwnOnly) {
  TopologyBody body([](ACIS::File& f) { f.buildBox(2.0, 3.0, 4.0); });
  ASSERT_TRUE(body.read(topologyContext(false)));
  ASSERT_FALSE(body.topology.edgeTable.empty());
  for (const auto& [key, entry] : body.topology.edgeTable) {
    ASSERT_EQ(entry.coedges.length(), 2);
    const KvBrLoopEdgeTraverser& first = *entry.coedges[0].coedge;
    const KvBrLoopEdgeTraverser& second = *entry.coedges[1].coedge;
    const wrCoedgeEntry alone(entry.coedges[0].coedge);
    EXPECT_EQ(alone.face, nullptr);
    EXPECT_TRUE(alone.uv.isEmpty());
    EXPECT_EQ(alone.parameterCurve, nullptr);
    EXPECT_EQ(alone.parameterShift, 0.0);
    EXPECT_TRUE(alone.isCoedge(first));
    EXPECT_FALSE(alone.isCoedge(second));
    EXPECT_TRUE(entry.coedges[1].isCoedge(second));
    EXPECT_FALSE(wrCoedgeEntry().isCoedge(first));

    const wrLoopUse use(first.ownerLoop());
    EXPECT_EQ(use.face, nullptr);
    EXPECT_TRUE(use.uv.isEmpty());
    EXPECT_TRUE(use.isLoop(first.ownerLoop()));
    EXPECT_FALSE(use.isLoop(second.ownerLoop()));
  }
}

TEST(wrBrepTopology, SeamMarkingModeRefinesBoxEdgesByTheLongestChord) {
  TopologyBody body([](ACIS::File& f) { f.buildBox(1.0, 1.0, 1.0); });
  wrDrawContext context = topologyContext(true);
  context.maxEdgeLength = 0.25;
  ASSERT_TRUE(body.read(context));
  ASSERT_EQ(body.topology.edgeTable.size(), 12u);
  // Each unit edge: its ends and three midpoints, made once for both faces.
  EXPECT_EQ(body.vertices.length(), 12 * 5);
  for (const auto& [key, entry] : body.topology.edgeTable)
    EXPECT_EQ(entry.samples.length(), 5);
  expectConsistentRecords(body, 1e-9);
  expectFacesShareEdgeVertices(body);
}

TEST(wrBrepTopology, CylinderCirclesAreSharedByTheSideAndTheirCap) {
  for (const bool viewDependent : {false, true}) {
    SCOPED_TRACE(viewDependent);
    TopologyBody body([](ACIS::File& f) { f.buildFrustum(2.0, 1.0, 1.0, 1.0); });
    ASSERT_TRUE(body.read(topologyContext(viewDependent)));
    ASSERT_EQ(body.faces.size(), 3);
    ASSERT_EQ(body.topology.edgeTable.size(), 2u);
    for (const auto& [key, entry] : body.topology.edgeTable) {
      ASSERT_EQ(entry.coedges.length(), 2);
      EXPECT_NE(entry.coedges[0].face, entry.coedges[1].face);
      EXPECT_GE(entry.samples.length(), 6);
      // Both circles lie at radius 1 about the axis.
      for (const wrEdgeSample& s : entry.samples) {
        const KvGePoint3d& p = body.vertices[s.vertexIndex];
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);
        EXPECT_NEAR(std::fabs(p.z), 1.0, 1e-9);
      }
    }
    expectConsistentRecords(body, 1e-7);
    expectFacesShareEdgeVertices(body);
  }
}

TEST(wrBrepTopology, ConeApexBecomesAVertexLoopOnOneVertex) {
  for (const bool viewDependent : {false, true}) {
    SCOPED_TRACE(viewDependent);
    TopologyBody body([](ACIS::File& f) { f.buildFrustum(2.0, 1.0, 1.0, 0.0); });
    ASSERT_TRUE(body.read(topologyContext(viewDependent)));
    ASSERT_EQ(body.topology.vertexLoops.length(), 1);
    const wrVertexLoop& apex = body.topology.vertexLoops[0];
    ASSERT_EQ(apex.uses.length(), 1);
    const wrLoopUse& use = apex.uses[0];
    EXPECT_TRUE(use.isLoop(apex.loop));
    ASSERT_NE(use.face, nullptr);
    ASSERT_GT(use.uv.length(), 0);
    ASSERT_EQ(apex.samples.length(), use.uv.length());
    const int32_t vertex = apex.samples[0].vertexIndex;
    // The apex of the cone of height 2 centred on the origin.
    EXPECT_LT(body.vertices[vertex].distanceTo(KvGePoint3d(0, 0, 1)), 1e-9);
    for (int32_t i = 0; i < apex.samples.length(); ++i) {
      EXPECT_EQ(apex.samples[i], (wrEdgeSample{vertex, 0, 0}));
      EXPECT_LT(
          use.face->surface->geSurface()->evalPoint(use.uv[i]).distanceTo(body.vertices[vertex]),
          1e-7);
    }
    expectConsistentRecords(body, 1e-7);
  }
}

TEST(wrBrepTopology, SphereWithoutLoopsRecordsNoEdges) {
  TopologyBody body([](ACIS::File& f) { f.buildSphere(1.5); });
  ASSERT_TRUE(body.read(topologyContext(false)));
  EXPECT_EQ(body.faces.size(), 1);
  EXPECT_TRUE(body.topology.edgeTable.empty());
  EXPECT_TRUE(body.topology.vertexLoops.isEmpty());
  EXPECT_TRUE(body.vertices.isEmpty());
  EXPECT_EQ(body.topology.faceTable, &body.faces);
}

TEST(wrBrepTopology, FaceFiltersLeaveOutTheEdgesOnlyTheirFacesUse) {
  const struct {
    const char* name;
    std::function<bool(int32_t)> skip;
    size_t edges;
  } cases[] = {
      {"every face", [](int32_t) { return true; }, 0},
      {"no face", [](int32_t) { return false; }, 12},
      // Every edge of a box has a second face that is read.
      {"one face", [](int32_t i) { return i == 0; }, 12},
      // Only the four edges of the face that is read.
      {"all but one", [](int32_t i) { return i != 0; }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyBody body([](ACIS::File& f) { f.buildBox(1.0, 2.0, 3.0); });
    SkipFaces filter(c.skip);
    ASSERT_TRUE(body.read(topologyContext(false), &filter));
    EXPECT_EQ(body.topology.edgeTable.size(), c.edges);
    EXPECT_EQ(body.vertices.length(), int32_t(2 * c.edges));
    expectConsistentRecords(body, 1e-9);
  }
}

TEST(wrBrepTopology, BodiesWhoseEdgesNeedTooManySamplesFailTheReading) {
  const struct {
    const char* name;
    double size;
    uint8_t viewDependent;
    double limit;
    int32_t segments;
  } cases[] = {
      {"chords of 1e-5", 1.0, 1, 1e-5, 0},
      {"1e300 box", 1e300, 1, 1.0, 0},
      {"segment count", 1.0, 0, 0.0, 60000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only curved edges take the segment count, and only where no face limits their steps:
    // the cylinder's side, which would, gets no adapter.
    TopologyBody body([&](ACIS::File& f) {
      if (c.segments != 0)
        f.buildFrustum(c.size, c.size, c.size, c.size);
      else
        f.buildBox(c.size, c.size, c.size);
    });
    wrDrawContext context = topologyContext(c.viewDependent != 0);
    context.maxEdgeLength = c.limit;
    context.edgeSegmentCount = c.segments;
    EXPECT_FALSE(body.read(context, nullptr, [&](wrFaceTable& faces) {
      if (c.segments == 0) return;
      for (auto it = faces.entries.begin(); it != faces.entries.end(); ++it) {
        if (!it->second.surface->geSurface()->isOfKind(kPlanarEnt)) {
          delete it->second.surface;
          faces.entries.erase(it);
          break;
        }
      }
      ASSERT_EQ(faces.size(), 2);
    }));
    for (const auto& [key, entry] : body.topology.edgeTable)
      EXPECT_LE(entry.samples.length(), wrBrepTopology::kMaxEdgeSamples);
  }
}

TEST(wrBrepTopology, FacesWithoutAdapterStillCountInTheFaceIndices) {
  // The first face has no surface, so the factory makes no adapter for it.
  const std::string sat = R"sat(700 6 1 0
16 Autodesk AutoCAD 17 ASM 6.0.4.7009 NT 24 Wed May 05 14:46:44 2004
1 9.9999999999999995e-007 1e-010
body $-1 -1 $-1 $1 $-1 $-1 #
lump $-1 -1 $-1 $-1 $2 $0 #
shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #
face $-1 -1 $-1 $4 $-1 $2 $-1 $-1 forward single #
face $-1 -1 $-1 $-1 $-1 $2 $-1 $5 forward single #
sphere-surface $-1 -1 $-1 0 0 0 2 1 0 0 0 0 1 forward_v I I I I #
)sat";
  TopologyBody body([&](ACIS::File& f) { f.readFromText(sat); });
  ASSERT_TRUE(body.read(topologyContext(false)));
  KvBrBrepFaceTraverser walk;
  ASSERT_EQ(walk.startOnBrep(body.brep), kBrOk);
  std::vector<KvBrFace> all;
  for (; !walk.isDone(); walk.advance())
    all.push_back(walk.currentFace());
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(body.faces.size(), 1);
  EXPECT_EQ(body.faces.find(all[0]), nullptr);
  const wrFaceEntry* sphere = body.faces.find(all[1]);
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->faceIndex, 1);
  EXPECT_TRUE(sphere->face.isSameEntity(all[1]));
  EXPECT_TRUE(sphere->surface->geSurface()->isOfKind(kSphere));
  EXPECT_EQ(sphere->surface->settings, &body.context);
  EXPECT_EQ(sphere->surface->wireMode, 0);
}

TEST(wrBrepTopology, BuilderBodiesShareTheirEdgeSamplesAcrossFaces) {
  using kvbrepshapes::AcisBuilderBox;
  using kvbrepshapes::AcisBuilderShapes;
  const struct {
    const char* name;
    std::function<void(KvIBrepBuilder&, AcisBuilderShapes&, AcisBuilderBox&)> describe;
    size_t edges;
    // Coedge entries of every edge.
    int32_t uses;
  } cases[] = {
      {"box", [](KvIBrepBuilder& b, AcisBuilderShapes&, AcisBuilderBox& box) { box.describe(b); },
       12, 2},
      {"capped cylinder",
       [](KvIBrepBuilder& b, AcisBuilderShapes& s, AcisBuilderBox&) { s.cappedCylinder(b); }, 2, 2},
      {"sphere", [](KvIBrepBuilder& b, AcisBuilderShapes& s, AcisBuilderBox&) { s.sphere(b); }, 0,
       0},
      {"region with hole",
       [](KvIBrepBuilder& b, AcisBuilderShapes& s, AcisBuilderBox&) { s.regionWithHole(b); }, 5, 1},
  };
  for (const auto& c : cases) {
    for (const bool viewDependent : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (viewDependent ? ", seam marking" : ", grid"));
      // Both keep their geometry until the build has run.
      AcisBuilderShapes shapes;
      AcisBuilderBox box(1, 2, 3);
      // The region is an open sheet, the others solids.
      AcisBrepBuilderRX builder(c.uses == 1 ? 0 : 1);
      c.describe(builder, shapes, box);
      const KvRxObjectPtr result = builder.build();
      auto* store = static_cast<KvRxVoidStore*>(result.get());
      ASSERT_NE(store, nullptr);
      TopologyBody body(std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store->data())));
      ASSERT_TRUE(body.read(topologyContext(viewDependent)));
      ASSERT_EQ(body.topology.edgeTable.size(), c.edges);
      // Each edge's samples came once into the shared vertices, whatever the faces along it:
      // every vertex belongs to exactly one edge (samples cut at a seam share one).
      std::map<int32_t, int64_t> owner;
      for (const auto& [key, entry] : body.topology.edgeTable) {
        EXPECT_EQ(entry.coedges.length(), c.uses);
        for (const wrEdgeSample& sample : entry.samples) {
          const auto [it, added] = owner.emplace(sample.vertexIndex, key);
          EXPECT_EQ(it->second, key) << "vertex " << sample.vertexIndex << " of two edges";
        }
        // A closed edge ends on the point it starts from, not on a second evaluation of it.
        if (entry.samples.length() > 2) {
          const int32_t first = entry.samples[0].vertexIndex;
          const int32_t last = entry.samples.last().vertexIndex;
          if (body.vertices.checkedAt(first).distanceTo(body.vertices.checkedAt(last)) <= 1e-9)
            EXPECT_EQ(first, last) << "closed edge " << key;
        }
      }
      EXPECT_EQ(int32_t(owner.size()), body.vertices.length());
      expectConsistentRecords(body, 1e-7);
      expectFacesShareEdgeVertices(body);
    }
  }
}

TEST(wrBrepTopology, AnEdgeOfThreeFacesGetsOneEntryWithThreeCoedges) {
  // Three square fins about the z axis, all bounded by the axis edge.
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;
  AcisBrepBuilderRX builder(0);
  const KvGePoint3d bottom(0, 0, 0), top(0, 0, 1);
  const KvBrepBuilderId vb = builder.addVertex(bottom), vt = builder.addVertex(top);
  auto line = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    keep.push_back(std::make_unique<KvGeLineSeg3d>(a, b));
    return static_cast<KvGeLineSeg3d*>(keep.back().get());
  };
  const KvBrepBuilderId axis = builder.addEdge(line(bottom, top), vb, vt);
  const KvBrepBuilderId shell = builder.addShell(builder.addComplex());
  for (const KvGeVector3d& out : {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                  KvGeVector3d(-1, -1, 0) * (1 / std::sqrt(2.0))}) {
    const KvGePoint3d ob = bottom + out, ot = top + out;
    const KvBrepBuilderId wb = builder.addVertex(ob), wt = builder.addVertex(ot);
    keep.push_back(std::make_unique<KvGePlane>(bottom, out, KvGeVector3d(0, 0, 1)));
    const KvBrepBuilderId face =
        builder.addFace(static_cast<KvGePlane*>(keep.back().get()), false, shell);
    const KvBrepBuilderId loop = builder.addLoop(face);
    builder.addCoedge(loop, builder.addEdge(line(bottom, ob), vb, wb), false, nullptr);
    builder.addCoedge(loop, builder.addEdge(line(ob, ot), wb, wt), false, nullptr);
    builder.addCoedge(loop, builder.addEdge(line(ot, top), wt, vt), false, nullptr);
    builder.addCoedge(loop, axis, true, nullptr);
    builder.endLoop(loop);
    builder.endFace(face);
  }
  builder.endShell(shell);
  const KvRxObjectPtr result = builder.build();
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  ASSERT_NE(store, nullptr);
  ASSERT_NE(store->data(), nullptr);
  TopologyBody body(std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store->data())));
  ASSERT_TRUE(body.read(topologyContext(false)));
  ASSERT_EQ(body.faces.size(), 3);
  // The axis and three more edges per fin.
  ASSERT_EQ(body.topology.edgeTable.size(), 10u);
  int32_t triple = 0;
  for (const auto& [key, entry] : body.topology.edgeTable) {
    if (entry.coedges.length() != 3) {
      EXPECT_EQ(entry.coedges.length(), 1);
      continue;
    }
    ++triple;
    std::set<const wrFaceEntry*> faces;
    for (const wrCoedgeEntry& c : entry.coedges)
      faces.insert(c.face);
    EXPECT_EQ(faces.size(), 3u);
  }
  EXPECT_EQ(triple, 1);
  expectConsistentRecords(body, 1e-9);
  expectFacesShareEdgeVertices(body);
}

TEST(wrBrepTopology, HostileDimensionsEndWithParallelRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::function<void(ACIS::File&)> build;
  } cases[] = {
      {"NaN box", [&](ACIS::File& f) { f.buildBox(nan, 1, 1); }},
      {"infinite box", [&](ACIS::File& f) { f.buildBox(inf, 1, 1); }},
      {"1e300 cylinder", [](ACIS::File& f) { f.buildFrustum(1e300, 1e300, 1e300, 1e300); }},
      {"zero radius cylinder", [](ACIS::File& f) { f.buildFrustum(1, 0, 0, 0); }},
      {"NaN cone", [&](ACIS::File& f) { f.buildFrustum(nan, 1, 1, 0); }},
      {"flat cone", [](ACIS::File& f) { f.buildFrustum(0, 1, 1, 0); }},
      {"infinite torus", [&](ACIS::File& f) { f.buildTorus(inf, 1); }},
      {"zero wedge", [](ACIS::File& f) { f.buildWedge(0, 0, 0); }},
  };
  for (const auto& c : cases) {
    for (const bool viewDependent : {false, true}) {
      for (const double limit : {0.0, 1e-300, 0.5}) {
        SCOPED_TRACE(std::string(c.name) + (viewDependent ? " seam marking " : " grid ") +
                     std::to_string(limit));
        TopologyBody body(c.build);
        wrDrawContext context = topologyContext(viewDependent);
        context.maxEdgeLength = limit;
        // A surface the geometry refuses leaves its face without adapter; an error the
        // geometry raises while edges are read ends the render (the modeller catches it), and
        // what was read until then must still hold together.
        try {
          body.read(context);
        } catch (const KvError&) {
          EXPECT_GT(body.faces.size(), 0) << "raised before any face";
        }
        for (const auto& [key, entry] : body.topology.edgeTable) {
          ASSERT_EQ(entry.samples.length(), entry.parameters.length());
          EXPECT_LE(entry.samples.length(), wrBrepTopology::kMaxEdgeSamples);
          for (const wrEdgeSample& s : entry.samples) {
            ASSERT_GE(s.vertexIndex, 0);
            ASSERT_LT(s.vertexIndex, body.vertices.length());
          }
          for (const wrCoedgeEntry& u : entry.coedges)
            EXPECT_EQ(u.uv.length(), entry.samples.length());
        }
        for (const wrVertexLoop& loop : body.topology.vertexLoops)
          for (const wrEdgeSample& s : loop.samples)
            EXPECT_LT(s.vertexIndex, body.vertices.length());
      }
    }
  }
}

namespace {

// A face whose surface the geometry refuses to invert points on.
class RaisingAdapter : public wrtest::SharedAdapter<KvGeSurface> {
 public:
  RaisingAdapter(KvGeSurface* surface, KvResult code)
      : wrtest::SharedAdapter<KvGeSurface>(surface), code_(code) {}
  KvGePoint2d& edgePointParam(KvGePoint2d&, const KvGeCurve2d*, double, const KvGePoint3d&,
                              double) override {
    throw KvError(code_);
  }

 private:
  KvResult code_;
};

}  // namespace

TEST(wrBrepTopology, GeometryErrorsWhileMappingFailTheReadingButMemoryErrorsGoOn) {
  const struct {
    KvResult code;
    bool raised;
  } cases[] = {{eInvalidInput, false}, {eNotApplicable, false}, {eOutOfMemory, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    TopologyBody body([](ACIS::File& f) { f.buildBox(1.0, 1.0, 1.0); });
    auto swap = [&](wrFaceTable& faces) {
      wrFaceEntry& first = faces.entries.begin()->second;
      wrSurface* replaced = first.surface;
      first.surface = new RaisingAdapter(first.face.createSurface(), c.code);
      delete replaced;
    };
    bool raised = false;
    try {
      EXPECT_FALSE(body.read(topologyContext(false), nullptr, swap));
    } catch (const KvError& error) {
      raised = true;
      EXPECT_EQ(error.resultCode(), c.code);
    }
    EXPECT_EQ(raised, c.raised);
    // The edges read before the refusing face stay, with their arrays parallel.
    for (const auto& [key, entry] : body.topology.edgeTable)
      for (const wrCoedgeEntry& u : entry.coedges)
        EXPECT_EQ(u.uv.length(), entry.samples.length());
  }
}
