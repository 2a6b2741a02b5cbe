// The per-face loop preparation of the shaded render on bodies made through the B-rep builder:
// the prepared loops of faces with seams, poles and an apex must be closed, must carry the
// orientation their area has, and must bound exactly the face's region of its surface (checked
// at grid points against the body's own geometry); the view-dependent mode's point loops and
// whole-domain faces; faces skipped when a KvError is raised; seam loops of the cell-tree path.
#include "wrShadedFaceLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvBrepBuilderShapes.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvRxVoidStore.h"
#include "wrBrepTopology.h"
#include "wrCreateSurface.h"
#include "wrDrawContext.h"
#include "wrFaceTessellator.h"
#include "wrSurface.h"
#include "wrTestAdapters.h"

namespace {

using Describe = std::function<void(KvIBrepBuilder&)>;

std::string prepAscii(const KvString& text) {
  std::string out;
  for (std::u16string_view v = text.view(); char16_t ch : v)
    out.push_back(char(ch));
  return out;
}

constexpr int32_t kPrepSamplesPerEdge = 33;

// A body built through the builder, with the topology records the shaded render reads: every
// edge sampled once along its curve, its samples mapped into each face that uses it by that
// face's adapter, and the loops without edges given the adapter's points of their vertex.
struct PrepBody {
  explicit PrepBody(const Describe& describe, int32_t flag = 1) : topology(&vertices) {
    AcisBrepBuilderRX builder(flag);
    describe(builder);
    KvRxObjectPtr result;
    try {
      result = builder.build();
    } catch (const KvError& e) {
      std::string messages;
      for (const BrepBuilderError& error : *builder.validationErrors())
        messages += prepAscii(error.message) + " (edge " + std::to_string(error.edge) + ")";
      ADD_FAILURE() << "the builder refused the body: " << int(e.resultCode()) << messages;
      return;
    }
    auto* store = static_cast<KvRxVoidStore*>(result.get());
    file.reset(static_cast<ACIS::File*>(store ? store->data() : nullptr));
    if (!file) return;
    brep.setImplementation(file->brepFile());
    KvBrBrepFaceTraverser faceWalk;
    if (faceWalk.startOnBrep(brep) != kBrOk) return;
    for (; !faceWalk.isDone(); faceWalk.advance()) {
      faces.push_back(faceWalk.currentFace());
      adapters.emplace_back(wrCreateSurface(faces.back(), &context));
      wrSurface* a = adapters.back().get();
      if (a == nullptr) continue;
      a->settings = &context;
      a->faceSameSense = faces.back().isSameSenseAsSurface() ? 1 : 0;
      sampleFace(faces.back(), *a);
    }
  }

  void sampleFace(const KvBrFace& face, wrSurface& adapter) {
    KvBrFaceLoopTraverser loops;
    loops.startOnFace(face);
    for (; !loops.isDone(); loops.advance()) {
      const KvBrLoop loop = loops.currentLoop();
      KvBrLoopEdgeTraverser coedges;
      if (coedges.startOnLoop(loop) != kBrOk) {
        KvBrLoopVertexTraverser apex;
        if (apex.startOnLoop(loop) != kBrOk || apex.isDone()) continue;
        wrVertexLoop vertexLoop;
        vertexLoop.loop = loop;
        wrLoopUse use;
        use.loop = loop;
        const KvGePoint3d at = apex.currentVertex().position();
        adapter.sampleVertexLoop(at, &use.uv, &context);
        for (int32_t i = 0; i < use.uv.length(); ++i)
          vertexLoop.samples.pushBack(wrEdgeSample{vertexIndex(at), 0, 0});
        vertexLoop.uses.pushBack(use);
        topology.vertexLoops.pushBack(vertexLoop);
        continue;
      }
      for (int32_t k = 0; !coedges.isDone(); ++k, coedges.advance()) {
        const KvBrEdge edge = coedges.currentEdge();
        wrEdgeEntry& entry = topology.edgeTable[wrBrepTopology::keyOf(edge)];
        if (entry.samples.isEmpty()) sampleEdge(edge, entry);
        wrCoedgeEntry use;
        KvGePoint2d uv;
        for (const wrEdgeSample& s : entry.samples)
          use.uv.pushBack(adapter.paramOf(uv, vertices[s.vertexIndex], 1e-9));
        use.coedge = std::make_shared<KvBrLoopEdgeTraverser>();
        use.coedge->startOnLoop(loop);
        for (int32_t i = 0; i < k; ++i)
          use.coedge->advance();
        entry.coedges.pushBack(use);
      }
    }
  }

  // Evenly in the curve's parameter between the edge's ends, in curve order.
  void sampleEdge(const KvBrEdge& edge, wrEdgeEntry& entry) {
    entry.edge = edge;
    const std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
    if (!curve) return;
    KvGeParamInterval range;
    curve->getInterval(range);
    double from = range.lowerBound, to = range.upperBound;
    KvBrVertex a, b;
    if (!range.isBounded() && edge.getStartVertex(a) && edge.getEndVertex(b)) {
      from = curve->paramOf(a.position(), range);
      to = curve->paramOf(b.position(), range);
      if (from > to) std::swap(from, to);
    }
    for (int32_t i = 0; i < kPrepSamplesPerEdge; ++i) {
      const double t = from + (to - from) * i / (kPrepSamplesPerEdge - 1);
      entry.samples.pushBack(wrEdgeSample{vertexIndex(curve->evalPoint(t)), 0, 0});
      entry.parameters.pushBack(t);
    }
  }

  int32_t vertexIndex(const KvGePoint3d& p) {
    vertices.pushBack(p);
    return vertices.length() - 1;
  }

  wrDrawContext context;
  std::unique_ptr<ACIS::File> file;
  KvBrBrep brep;
  KvArray<KvGePoint3d> vertices;
  wrBrepTopology topology;
  std::vector<KvBrFace> faces;
  std::vector<std::unique_ptr<wrSurface>> adapters;
};

struct PrepOutcome {
  bool result = false;
  bool loopsFlipped = false;
  bool faceEmpty = false;
  KvGeExtents2d extents;
};

struct PrepFace {
  PrepFace(PrepBody& body, wrSurface* adapter)
      : tessellator(adapter, &body.vertices, &edges, &nodes) {}
  PrepOutcome prepare(PrepBody& body, size_t f, bool viewDependent, int32_t option = 0) {
    wrShadedFaceLoops prep{viewDependent, option};
    PrepOutcome out;
    out.result = prep.prepareFaceLoops(tessellator, body.faces[f], body.topology, &edges, &nodes,
                                       out.loopsFlipped, out.extents, out.faceEmpty);
    return out;
  }
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
};

// The winding number of a closed polyline around p.
int prepWinding(const std::vector<KvGePoint2d>& poly, const KvGePoint2d& p) {
  int w = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const KvGePoint2d& a = poly[i];
    const KvGePoint2d& b = poly[(i + 1) % poly.size()];
    const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y) {
      if (b.y > p.y && cross > 0) ++w;
    } else if (b.y <= p.y && cross < 0) {
      --w;
    }
  }
  return w;
}

double prepShoelace(const std::vector<KvGePoint2d>& poly) {
  double twice = 0.0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const KvGePoint2d& a = poly[i];
    const KvGePoint2d& b = poly[(i + 1) % poly.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return 0.5 * twice;
}

// The depth of a surface point inside the face (> 0 inside, < 0 outside), by the body's own
// geometry; grid points within the chordal error of the sampled edges are not judged.
using FaceDepth = std::function<double(size_t face, const KvGePoint3d& p)>;
constexpr double kPrepJudgeMargin = 0.05;
// Longer than any step between neighbouring edge samples of the bodies here.
constexpr double kPrepLongestStep = 0.5;

// Every prepared loop is closed, made of finite points, and its orientation bit agrees with the
// sign of its area; over a grid of the parameter domain the loops together wind once round the
// face's points and not at all round the others, the same way round in every loop.
void expectPreparedRegion(const wrFaceTessellator& t, wrSurface& adapter, size_t f,
                          bool loopsFlipped, const FaceDepth& depth, const std::string& what) {
  SCOPED_TRACE(what + ", face " + std::to_string(f));
  const KvGeSurface& s = *adapter.geSurface();
  KvGeParamInterval ur, vr;
  s.getEnvelope(ur, vr);
  std::vector<std::vector<KvGePoint2d>> polys;
  KvGeExtents2d box;
  for (const stLoop2d& loop : t.loops) {
    // The standard mode's graph closes a loop from its last node to its first; the view-
    // dependent mode repeats the first node at the end.
    const int32_t n = loop.nodes.length();
    ASSERT_GE(n, 3);
    const bool repeated = loop.nodes[0]->uv == loop.nodes[n - 1]->uv;
    std::vector<KvGePoint2d> poly;
    for (int32_t i = 0; i < (repeated ? n - 1 : n); ++i) {
      const KvGePoint2d& uv = loop.nodes[i]->uv;
      ASSERT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
      poly.push_back(uv);
      box.include(uv);
    }
    ASSERT_GE(poly.size(), 3u);
    // No step of a closed loop jumps across the domain: a step longer than the edge sampling
    // makes runs along one boundary line of the domain.
    for (size_t i = 0; i < poly.size(); ++i) {
      const KvGePoint2d& a = poly[i];
      const KvGePoint2d& b = poly[(i + 1) % poly.size()];
      if (a.distanceTo(b) <= kPrepLongestStep) continue;
      const bool alongU = a.x == b.x && (a.x == ur.lowerBound || a.x == ur.upperBound);
      const bool alongV = a.y == b.y && (a.y == vr.lowerBound || a.y == vr.upperBound);
      EXPECT_TRUE(alongU || alongV) << "step " << i << " from (" << a.x << ", " << a.y << ") to ("
                                    << b.x << ", " << b.y << ")";
    }
    const double area = prepShoelace(poly);
    // Flipping swaps the flags, not the node order, for the mesh builders to read; loops rebuilt
    // along the seams of a closed surface are classified afresh. The loop of a face that covers
    // its whole domain is marked clockwise whichever way its corners run.
    const uint32_t orientation = loop.flags & (stLoop2d::kCounterClockwise | stLoop2d::kClockwise);
    const bool closedSurface = s.isClosedInU() || s.isClosedInV();
    const bool ccw = (area > 0) != (loopsFlipped && !closedSurface);
    if ((loop.flags & stLoop2d::kNotBoundary) == 0)
      EXPECT_EQ(orientation, ccw ? stLoop2d::kCounterClockwise : stLoop2d::kClockwise)
          << "area " << area;
    polys.push_back(poly);
  }
  ASSERT_FALSE(polys.empty());
  // Bounded directions are judged over their range, the others a little beyond the loops.
  const double du = (box.maxPoint.x - box.minPoint.x) * 0.15 + 1e-3;
  const double dv = (box.maxPoint.y - box.minPoint.y) * 0.15 + 1e-3;
  const double u0 = ur.isBounded() ? ur.lowerBound : box.minPoint.x - du;
  const double u1 = ur.isBounded() ? ur.upperBound : box.maxPoint.x + du;
  const double v0 = vr.isBounded() ? vr.lowerBound : box.minPoint.y - dv;
  const double v1 = vr.isBounded() ? vr.upperBound : box.maxPoint.y + dv;
  int judged = 0, inside = 0, wrong = 0, inconsistent = 0, sign = 0;
  for (int i = 0; i < 47; ++i)
    for (int j = 0; j < 53; ++j) {
      const KvGePoint2d p(u0 + (u1 - u0) * (i + 0.4371) / 47, v0 + (v1 - v0) * (j + 0.5813) / 53);
      const double d = depth(f, s.evalPoint(p));
      if (std::fabs(d) < kPrepJudgeMargin) continue;
      ++judged;
      int w = 0;
      for (const auto& poly : polys)
        w += prepWinding(poly, p);
      if (d > 0) {
        ++inside;
        if (w != 1 && w != -1) ++wrong;
        if (sign == 0) sign = w;
        if (w != sign) ++inconsistent;
      } else if (w != 0) {
        ++wrong;
      }
    }
  EXPECT_EQ(wrong, 0) << "of " << judged << " judged grid points";
  EXPECT_EQ(inconsistent, 0) << "holes wind against their outer loop";
  EXPECT_GT(inside, 0);
}

double prepAxisDistance(const KvGePoint3d& p, double cx, double cy) {
  return std::hypot(p.x - cx, p.y - cy);
}

struct PrepBodyCase {
  const char* name;
  Describe describe;
  FaceDepth depth;
  int32_t flag;
};

std::vector<PrepBodyCase> prepBodyCases(kvbrepshapes::AcisBuilderShapes& shapes,
                                        kvbrepshapes::AcisBuilderBoxWithHole& holed,
                                        kvbrepshapes::AcisBuilderTrimmedNurbs& patch) {
  const auto whole = [](size_t, const KvGePoint3d&) { return 1.0; };
  return {
      {"capped cylinder", [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); },
       // Caps: inside the unit circle; the side is the whole of its surface.
       [](size_t f, const KvGePoint3d& p) {
         return f == 0 ? 1.0 : 1.0 - prepAxisDistance(p, 0, 0);
       },
       1},
      {"cone with apex", [&](KvIBrepBuilder& b) { shapes.coneWithApex(b); },
       // The apex lies below the base.
       [&shapes](size_t f, const KvGePoint3d& p) {
         if (f != 0) return 1.0 - prepAxisDistance(p, 0, 0);
         return std::min(-p.z, p.z - shapes.apex.z);
       },
       1},
      {"sphere", [&](KvIBrepBuilder& b) { shapes.sphere(b); }, whole, 1},
      {"hemisphere", [&](KvIBrepBuilder& b) { shapes.hemisphere(b); },
       // Above the equator on the sphere, inside it on the disc.
       [](size_t f, const KvGePoint3d& p) {
         return f == 0 ? p.z - 3.0 : 1.5 - prepAxisDistance(p, 1, 2);
       },
       1},
      {"torus", [&](KvIBrepBuilder& b) { shapes.torus(b); }, whole, 1},
      {"region with hole", [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); },
       [](size_t, const KvGePoint3d& p) {
         return std::min({p.x, 4.0 - p.x, p.y, 4.0 - p.y, prepAxisDistance(p, 2, 2) - 1.0});
       },
       0},
      {"box with hole", [&](KvIBrepBuilder& b) { holed.describe(b); },
       [&holed](size_t, const KvGePoint3d& p) {
         const double a = holed.box.corners[7].x, b = holed.box.corners[7].y;
         const double c = holed.box.corners[7].z;
         const double fromBore = prepAxisDistance(p, holed.hx, holed.hy) - holed.r;
         // A point of the bore itself is judged by its height alone.
         if (std::fabs(fromBore) < 1e-7) return std::min(p.z, c - p.z);
         // The face's own plane does not limit it.
         double d = fromBore;
         for (const double gap : {p.x, a - p.x, p.y, b - p.y, p.z, c - p.z})
           if (std::fabs(gap) > 1e-7) d = std::min(d, gap);
         return d;
       },
       1},
      {"trimmed NURBS", [&](KvIBrepBuilder& b) { patch.describe(b); },
       // The trim is a parameter rectangle: judged by the parameters of the point.
       [&patch](size_t, const KvGePoint3d& p) {
         const KvGePoint2d uv = patch.surface->paramOf(p);
         return std::min({uv.x - patch.u0, patch.u1 - uv.x, uv.y - patch.v0, patch.v1 - uv.y});
       },
       0},
  };
}

}  // namespace

TEST(WrShadedFaceLoops, StandardModeLoopsAreClosedOrientedAndBoundTheFace) {
  kvbrepshapes::AcisBuilderShapes shapes;
  kvbrepshapes::AcisBuilderBoxWithHole holed(4, 3, 2, 1.5, 1.4, 0.8);
  kvbrepshapes::AcisBuilderTrimmedNurbs patch;
  for (const PrepBodyCase& c : prepBodyCases(shapes, holed, patch)) {
    SCOPED_TRACE(c.name);
    PrepBody body(c.describe, c.flag);
    ASSERT_NE(body.file, nullptr);
    ASSERT_FALSE(body.faces.empty());
    for (size_t f = 0; f < body.faces.size(); ++f) {
      ASSERT_NE(body.adapters[f], nullptr);
      PrepFace face(body, body.adapters[f].get());
      const PrepOutcome out = face.prepare(body, f, false);
      ASSERT_TRUE(out.result) << "face " << f;
      EXPECT_FALSE(out.faceEmpty);
      EXPECT_FALSE(out.extents.isValidExtents()) << "the box is the view-dependent mode's";
      // The mesh builders read the orientation from the adapter: a plane reversed by its box
      // nesting, or an open curved face left with one counter-clockwise loop.
      const KvGeSurface& g = *body.adapters[f]->geSurface();
      bool reversed = false;
      if (g.kind() == kPlane)
        reversed = out.loopsFlipped;
      else if (!g.isClosedInU() && !g.isClosedInV())
        reversed = face.tessellator.loops.length() == 1 &&
                   face.tessellator.loops[0].flags == stLoop2d::kCounterClockwise;
      EXPECT_EQ(body.adapters[f]->loopsReversed != 0, reversed) << "face " << f;
      expectPreparedRegion(face.tessellator, *body.adapters[f], f, out.loopsFlipped, c.depth,
                           c.name);
    }
  }
}
// An open curved face read against its surface's sense keeps one loop the other way round, which
// the adapter must be told of so that the mesh is read reversed.
TEST(WrShadedFaceLoops, AReversedOpenCurvedFaceIsReadReversed) {
  for (const bool reversed : {false, true}) {
    kvbrepshapes::AcisBuilderTrimmedNurbs patch;
    patch.reversed = reversed;
    PrepBody body([&](KvIBrepBuilder& b) { patch.describe(b); }, 0);
    ASSERT_NE(body.file, nullptr);
    ASSERT_EQ(body.faces.size(), 1u);
    PrepFace face(body, body.adapters[0].get());
    const PrepOutcome out = face.prepare(body, 0, false);
    ASSERT_TRUE(out.result);
    ASSERT_EQ(face.tessellator.loops.length(), 1);
    EXPECT_EQ(out.loopsFlipped, !reversed) << "a face along its surface is read against its loops";
    EXPECT_EQ(face.tessellator.loops[0].flags & 0x3u, reversed ? 0x1u : 0x2u);
    EXPECT_EQ(body.adapters[0]->loopsReversed != 0, reversed);
  }
}

// In the view-dependent mode loops are only unwrapped and nested: the apex loop leaves its
// parameters in the box and goes, a face without loops covers its domain, loops round a period
// stay whole, and faces without seams bound their region as in the standard mode.
TEST(WrShadedFaceLoops, ViewDependentModeKeepsPeriodLoopsAndDropsPointLoops) {
  kvbrepshapes::AcisBuilderShapes shapes;
  kvbrepshapes::AcisBuilderBoxWithHole holed(4, 3, 2, 1.5, 1.4, 0.8);
  kvbrepshapes::AcisBuilderTrimmedNurbs patch;
  for (const PrepBodyCase& c : prepBodyCases(shapes, holed, patch)) {
    SCOPED_TRACE(c.name);
    PrepBody body(c.describe, c.flag);
    ASSERT_NE(body.file, nullptr);
    for (size_t f = 0; f < body.faces.size(); ++f) {
      SCOPED_TRACE(f);
      wrSurface& adapter = *body.adapters[f];
      const KvGeSurface& s = *adapter.geSurface();
      PrepFace face(body, &adapter);
      const PrepOutcome out = face.prepare(body, f, true);
      ASSERT_TRUE(out.result);
      // Only a plane's polygon nesting reverses the adapter's reading of the loops.
      EXPECT_EQ(adapter.loopsReversed != 0, s.kind() == kPlane && out.loopsFlipped);
      KvBrFaceLoopTraverser brepLoops;
      brepLoops.startOnFace(body.faces[f]);
      int32_t loopCount = 0;
      for (; !brepLoops.isDone(); brepLoops.advance())
        ++loopCount;
      if (loopCount == 0) {
        EXPECT_TRUE(out.faceEmpty) << "a face without loops covers its domain";
        EXPECT_TRUE(face.tessellator.loops.isEmpty());
        continue;
      }
      EXPECT_FALSE(out.faceEmpty);
      ASSERT_FALSE(face.tessellator.loops.isEmpty());
      for (const stLoop2d& loop : face.tessellator.loops) {
        EXPECT_FALSE(loop.singular) << "point loops leave the face";
        // Every loop node lies in the box handed back.
        for (const stNode* n : loop.nodes) {
          EXPECT_GE(n->uv.x, out.extents.minPoint.x);
          EXPECT_LE(n->uv.x, out.extents.maxPoint.x);
          EXPECT_GE(n->uv.y, out.extents.minPoint.y);
          EXPECT_LE(n->uv.y, out.extents.maxPoint.y);
        }
      }
      if (!s.isClosedInU() && !s.isClosedInV()) {
        expectPreparedRegion(face.tessellator, adapter, f, out.loopsFlipped, c.depth, c.name);
        continue;
      }
      // On a closed surface each circle of the bodies here winds once round the period.
      KvGeParamInterval ur, vr;
      s.getEnvelope(ur, vr);
      const double period = vr.upperBound - vr.lowerBound;
      for (const stLoop2d& loop : face.tessellator.loops) {
        EXPECT_NE(loop.flags & stLoop2d::kCrossesSeam, 0u);
        double lo = loop.nodes[0]->uv.y, hi = lo;
        for (const stNode* n : loop.nodes) {
          lo = std::min(lo, n->uv.y);
          hi = std::max(hi, n->uv.y);
        }
        EXPECT_NEAR(hi - lo, period, 1e-9);
      }
    }
  }
}

// The cone's apex loop is dropped in the view-dependent mode, yet the cells must reach the apex:
// its parameter stays in the box handed back.
TEST(WrShadedFaceLoops, TheApexParameterStaysInTheBoxOfAViewDependentFace) {
  kvbrepshapes::AcisBuilderShapes shapes;
  PrepBody body([&](KvIBrepBuilder& b) { shapes.coneWithApex(b); });
  ASSERT_FALSE(body.faces.empty());
  wrSurface& cone = *body.adapters[0];
  ASSERT_EQ(cone.geSurface()->kind(), kCone);
  const double apexU = cone.geSurface()->paramOf(shapes.apex).x;
  const double baseU = cone.geSurface()->paramOf(KvGePoint3d(1, 0, 0)).x;
  ASSERT_GT(std::fabs(apexU - baseU), 0.5);
  PrepFace face(body, &cone);
  const PrepOutcome out = face.prepare(body, 0, true);
  ASSERT_TRUE(out.result);
  ASSERT_EQ(face.tessellator.loops.length(), 1);
  for (const stNode* n : face.tessellator.loops[0].nodes)
    EXPECT_NEAR(n->uv.x, baseU, 1e-9) << "only the base circle is left";
  EXPECT_NEAR(out.extents.minPoint.x, std::min(apexU, baseU), 1e-9);
  EXPECT_NEAR(out.extents.maxPoint.x, std::max(apexU, baseU), 1e-9);

  // An apex point the surface could not map, and one that is no number, leave the box alone.
  ASSERT_EQ(body.topology.vertexLoops.length(), 1);
  wrVertexLoop& apex = body.topology.vertexLoops.writableAt(0);
  wrLoopUse& use = apex.uses.writableAt(0);
  const KvGePoint2d marks[2] = {KvGePoint2d(-std::numeric_limits<double>::infinity(), 0.5),
                                KvGePoint2d(std::numeric_limits<double>::quiet_NaN(), 0.5)};
  for (const KvGePoint2d& mark : marks) {
    use.uv.insertAtIndex(1, mark);
    apex.samples.insertAtIndex(1, apex.samples[0]);
  }
  PrepFace marked(body, &cone);
  const PrepOutcome again = marked.prepare(body, 0, true);
  ASSERT_TRUE(again.result);
  EXPECT_EQ(again.extents.minPoint, out.extents.minPoint);
  EXPECT_EQ(again.extents.maxPoint, out.extents.maxPoint);
}

namespace {

// An adapter of the test's own whose singular-side answers raise a KvError when asked to, as a
// surface that cannot answer would.
class PrepThrowingAdapter : public wrtest::SharedAdapter<KvGeSurface> {
 public:
  using wrtest::SharedAdapter<KvGeSurface>::SharedAdapter;
  bool isDegenerateSide(uint32_t) override {
    if (raise) throw KvError(eInvalidIndex);
    return false;
  }
  bool raise = false;
};

}  // namespace

TEST(WrShadedFaceLoops, AFaceWhosePreparationRaisesKvErrorIsSkipped) {
  kvbrepshapes::AcisBuilderShapes shapes;
  PrepBody body([&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); });
  ASSERT_EQ(body.faces.size(), 3u);
  for (const bool viewDependent : {false, true}) {
    for (const bool raise : {false, true}) {
      SCOPED_TRACE(std::string(viewDependent ? "view-dependent" : "standard") +
                   (raise ? ", raising" : ""));
      PrepThrowingAdapter adapter(body.faces[0].createSurface());
      adapter.jumpV = std::numbers::pi;
      adapter.settings = &body.context;
      adapter.faceSameSense = body.faces[0].isSameSenseAsSurface() ? 1 : 0;
      adapter.raise = raise;
      PrepFace face(body, &adapter);
      PrepOutcome out;
      EXPECT_NO_THROW(out = face.prepare(body, 0, viewDependent));
      EXPECT_EQ(out.result, !raise);
      // A skipped face leaves nothing to triangulate; the same face without the error does.
      EXPECT_EQ(face.tessellator.loops.isEmpty(), raise);
    }
  }
}

namespace {

struct PrepSeamVertex {
  double u = 0.0;
  double v = 0.0;
};

wrParamDomain prepSeamDomain(bool closedU, bool closedV) {
  wrParamDomain d;
  d.closedU = closedU;
  d.closedV = closedV;
  d.uLower = 0.0;
  d.uUpper = 1.0;
  d.vLower = -2.0;
  d.vUpper = 2.0;
  return d;
}

}  // namespace

// Degenerate loops lying along one copy of a seam in the direction that leaves the face outside
// its domain go over to the other copy, with their orientation swapped; all other loops stay.
TEST(WrShadedFaceLoops, SeamLoopsMoveToTheOtherCopyOfTheSeam) {
  using P = PrepSeamVertex;
  const struct {
    const char* name;
    bool closedU, closedV;
    std::vector<P> points;
    int32_t flags;
    std::vector<P> expected;
    int32_t expectedFlags;
  } cases[] = {
      {"along u lower, v growing",
       true,
       false,
       {{0, -1}, {0, 0}, {0, 1.5}},
       0x4 | 0x2,
       {{1, -1}, {1, 0}, {1, 1.5}},
       0x4 | 0x1},
      {"along u lower, v falling",
       true,
       false,
       {{0, 1.5}, {0, 0}},
       0x4 | 0x2,
       {{0, 1.5}, {0, 0}},
       0x4 | 0x2},
      {"along u upper, v falling",
       true,
       false,
       {{1, 1}, {1, 0}, {1, -1}},
       0x4 | 0x1,
       {{0, 1}, {0, 0}, {0, -1}},
       0x4 | 0x2},
      {"along v lower, u falling",
       false,
       true,
       {{0.8, -2}, {0.2, -2}},
       0x4 | 0x10,
       {{0.8, 2}, {0.2, 2}},
       0x4 | 0x10 | 0x1},
      {"along v upper, u growing",
       false,
       true,
       {{0.1, 2}, {0.5, 2}, {0.9, 2}},
       0x4 | 0x2,
       {{0.1, -2}, {0.5, -2}, {0.9, -2}},
       0x4 | 0x1},
      {"not degenerate", true, false, {{0, -1}, {0, 1}}, 0x2, {{0, -1}, {0, 1}}, 0x2},
      {"closed in neither",
       false,
       false,
       {{0, -1}, {0, 1}},
       0x4 | 0x2,
       {{0, -1}, {0, 1}},
       0x4 | 0x2},
      {"leaves the seam once",
       true,
       false,
       {{0, -1}, {0, 0}, {0.5, 0.5}},
       0x4 | 0x1,
       {{0, -1}, {0, 0}, {0.5, 0.5}},
       0x4 | 0x1},
      {"one point, closed in u", true, false, {{0.3, 0.7}}, 0x4, {{1, 0.7}}, 0x4 | 0x1},
      {"one point, closed in v only", false, true, {{0.3, 0.7}}, 0x4, {{0.3, 2}}, 0x4 | 0x1},
      {"down a seam corner to corner",
       true,
       true,
       {{0, 2}, {0, -2}},
       0x4 | 0x1,
       {{1, 2}, {1, -2}},
       0x4 | 0x2},
      {"both orientation bits",
       true,
       false,
       {{0, 0}, {0, 1}},
       0x4 | 0x3,
       {{1, 0}, {1, 1}},
       0x4 | 0x3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<KvArray<P>> loops;
    KvArray<P> loop;
    for (const P& p : c.points)
      loop.pushBack(p);
    loops.pushBack(loop);
    KvArray<int32_t> flags;
    flags.pushBack(c.flags);
    wrShadedFaceLoops::moveSeamLoops(prepSeamDomain(c.closedU, c.closedV), loops, flags, 1e-8);
    ASSERT_EQ(loops[0].length(), int32_t(c.expected.size()));
    for (int32_t i = 0; i < loops[0].length(); ++i) {
      EXPECT_EQ(loops[0][i].u, c.expected[size_t(i)].u) << i;
      EXPECT_EQ(loops[0][i].v, c.expected[size_t(i)].v) << i;
    }
    EXPECT_EQ(flags[0], c.expectedFlags);
  }
}

namespace {

// Every coedge of the face gets count points from the generator (k, count) in place of its
// mapped samples, with as many fresh samples on its edge.
void prepHostileTopology(PrepBody& body, size_t f, int32_t count,
                         const std::function<KvGePoint2d(int32_t, int32_t)>& point) {
  KvBrFaceLoopTraverser loops;
  loops.startOnFace(body.faces[f]);
  for (; !loops.isDone(); loops.advance()) {
    KvBrLoopEdgeTraverser coedges;
    if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
    for (; !coedges.isDone(); coedges.advance()) {
      wrEdgeEntry& entry = body.topology.edgeTable[wrBrepTopology::keyOf(coedges.currentEdge())];
      entry.samples = KvArray<wrEdgeSample>();
      for (int32_t i = 0; i < count; ++i)
        entry.samples.pushBack(wrEdgeSample{body.vertexIndex(KvGePoint3d(i, 0, 0)), 0, 0});
      for (int32_t k = 0; k < entry.coedges.length(); ++k) {
        wrCoedgeEntry& use = entry.coedges.writableAt(k);
        use.uv = KvArray<KvGePoint2d>();
        for (int32_t i = 0; i < count; ++i)
          use.uv.pushBack(point(i, count));
      }
    }
  }
}

}  // namespace

// Parameters no surface would give, on a plane and on a cylinder's side, in both modes: the
// preparation comes back, and what it keeps is fit for the triangulation.
TEST(WrShadedFaceLoops, HostileParametersStayBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    int32_t count;
    std::function<KvGePoint2d(int32_t, int32_t)> point;
  } cases[] = {
      {"no numbers", 40, [nan](int32_t, int32_t) { return KvGePoint2d(nan, nan); }},
      {"huge", 40,
       [](int32_t i, int32_t n) {
         return KvGePoint2d(1e300 * std::cos(6.28 * i / n), 1e300 * std::sin(6.28 * i / n));
       }},
      {"unmapped and unmarked", 40,
       [inf](int32_t i, int32_t) {
         return i % 3 == 0 ? KvGePoint2d(-inf, 0.0) : KvGePoint2d(inf, inf);
       }},
      {"all at one point", 40, [](int32_t, int32_t) { return KvGePoint2d(0.5, 0.5); }},
      // A star of 10,000 points whose every step crosses many others.
      {"self-intersecting star", 10000,
       [](int32_t i, int32_t n) {
         const double a = 2 * std::numbers::pi * double(i) * 4999 / n;
         return KvGePoint2d(0.5 + 0.4 * std::cos(a), 1.0 + 0.9 * std::sin(a));
       }},
  };
  kvbrepshapes::AcisBuilderShapes shapes;
  const struct {
    const char* name;
    Describe describe;
    int32_t flag;
    size_t face;
  } bodies[] = {
      {"region with hole", [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); }, 0, 0},
      {"cylinder side", [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }, 1, 0},
  };
  for (const auto& body : bodies) {
    for (const auto& c : cases) {
      for (const bool viewDependent : {false, true}) {
        SCOPED_TRACE(std::string(body.name) + ", " + c.name + (viewDependent ? ", vd" : ""));
        PrepBody hostile(body.describe, body.flag);
        ASSERT_GT(hostile.faces.size(), body.face);
        prepHostileTopology(hostile, body.face, c.count, c.point);
        PrepFace face(hostile, hostile.adapters[body.face].get());
        const PrepOutcome out = face.prepare(hostile, body.face, viewDependent);
        // Refused, or every node kept stands at finite parameters.
        int32_t nonFinite = 0;
        for (const stLoop2d& loop : face.tessellator.loops)
          for (const stNode* n : loop.nodes)
            nonFinite += !std::isfinite(n->uv.x) || !std::isfinite(n->uv.y);
        if (out.result) EXPECT_EQ(nonFinite, 0);
        // The box handed back holds finite values or none.
        if (out.extents.isValidExtents()) {
          EXPECT_TRUE(std::isfinite(out.extents.minPoint.x) &&
                      std::isfinite(out.extents.maxPoint.y));
        }
      }
    }
  }
}
