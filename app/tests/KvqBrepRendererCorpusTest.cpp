// Every region, 3D solid and body of the development corpus (never copied into the project)
// drawn by the B-rep renderer through the access handles: its edges once and loop by loop and
// its isolines, without error; its extents, taken with four isolines each way, hold every vertex
// of its data and every point of the edges and of the four isolines each way it draws.
// Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>
#include <iostream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepRenderCache.h"
#include "KvBrepRendererImpl.h"
#include "KvDbModelerGeometry.h"
#include "KvGeExtents3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"
#include "wrDrawContext.h"
#include "wrFaceWalk.h"
#include "wrMeshChecks.h"
#include "wrRenderBrep.h"
#include "wrShellRecorder.h"

namespace {

// The box of points on every curve primitive drawn (arcs and circles sampled on the curves
// themselves), and how many primitives came.
class RendererCorpusSink : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t) override {
    for (int32_t i = 0; i < count; ++i) box.include(points[i]);
    ++primitives;
  }
  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d*) override {
    const KvGeVector3d k = n * (1.0 / n.length());
    const KvGeVector3d any = k.anyPerpendicular();
    turn(c, any * (r / any.length()), k, 2 * M_PI);
  }
  // The start vector gives the direction of the arc's start; the radius its distance.
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t, const KvGeVector3d*) override {
    turn(c, s * (r / s.length()), n * (1.0 / n.length()), sweep);
  }
  void circle3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                     const KvGeVector3d*) override {
    throughThree(a, b, c, true);
  }
  void circArc3ptProc(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c, int32_t,
                      const KvGeVector3d*) override {
    throughThree(a, b, c, false);
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override {
    KvGeParamInterval range;
    curve.getInterval(range);
    for (int i = 0; i <= 256; ++i)
      box.include(curve.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 256));
    ++primitives;
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t,
                    const KvGeVector3d*) override {
    KvGeParamInterval range;
    arc.getInterval(range);
    for (int i = 0; i <= 256; ++i)
      box.include(arc.evalPoint(range.lowerBound + (range.upperBound - range.lowerBound) * i / 256));
    if (ends) box.include(ends[0]).include(ends[1]);
    ++primitives;
  }
  KvGeExtents3d box;
  int64_t primitives = 0;

 private:
  void turn(const KvGePoint3d& c, const KvGeVector3d& s, const KvGeVector3d& k, double sweep) {
    for (int i = 0; i <= 256; ++i) {
      const double t = sweep * i / 256;
      box.include(c + s * std::cos(t) + k.cross(s) * std::sin(t));
    }
    ++primitives;
  }
  // The circle through a, b and c: the whole of it, or the arc from a through b to c.
  void throughThree(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                    bool whole) {
    const KvGeVector3d ab = b - a, ac = c - a;
    const KvGeVector3d n = ab.cross(ac);
    const double nn = n.dotProduct(n);
    if (!(nn > 0.0)) {
      box.include(a).include(b).include(c);
      ++primitives;
      return;
    }
    const KvGePoint3d centre =
        a + (n.cross(ab) * ac.dotProduct(ac) + ac.cross(n) * ab.dotProduct(ab)) * (1.0 / (2.0 * nn));
    const KvGeVector3d k = n * (1.0 / std::sqrt(nn));
    const KvGeVector3d s = a - centre;
    auto angleOf = [&](const KvGePoint3d& p) {
      const KvGeVector3d v = p - centre;
      double t = std::atan2(k.cross(s).dotProduct(v) / s.length(), s.dotProduct(v) / s.length());
      return t < 0 ? t + 2 * M_PI : t;
    };
    turn(centre, s, k, whole ? 2 * M_PI : angleOf(c));
  }
};

bool rendererCorpusWithin(const KvGeExtents3d& outer, const KvGePoint3d& p, double slack) {
  return p.x >= outer.minPoint.x - slack && p.x <= outer.maxPoint.x + slack &&
         p.y >= outer.minPoint.y - slack && p.y <= outer.maxPoint.y + slack &&
         p.z >= outer.minPoint.z - slack && p.z <= outer.maxPoint.z + slack;
}

namespace {

// The faces' surfaces in traversal order, the k-th drawn under the marker 4k + 5 unless the face
// has a marker of its own.
std::vector<std::unique_ptr<KvGeSurface>> shadedCorpusSurfaces(const KvBrBrep& brep,
                                                               std::vector<int32_t>& markers) {
  std::vector<std::unique_ptr<KvGeSurface>> surfaces;
  wrForEachFace(brep, [&](const KvBrFace& face, int32_t marker) {
    surfaces.emplace_back(face.createSurface());
    markers.push_back(marker);
    return true;
  });
  return surfaces;
}


// Shaded on both tessellation paths at 1 % of its diagonal: each triangle within the deviation of
// its face's surface, the mesh inside the extents grown by the deviation, and a body whose edges
// all bound two faces drawn watertight with a positive volume.
struct ShadedCorpusCounts {
  int64_t shells = 0;
  int64_t triangles = 0;
  int64_t closed = 0;
  // Renders that drew no shell: bodies without faces.
  int64_t empty = 0;
};

void shadeCorpusSolid(const KvBrBrep& brep, const KvGeExtents3d& extents, const std::string& file,
                      ShadedCorpusCounts& counts) {
  int64_t& shells = counts.shells;
  int64_t& triangles = counts.triangles;
  int64_t& closed = counts.closed;
  std::vector<int32_t> markers;
  const auto surfaces = shadedCorpusSurfaces(brep, markers);
  const double deviation = 0.01 * (extents.maxPoint - extents.minPoint).length();
  for (const uint8_t viewDependent : {uint8_t(0), uint8_t(1)}) {
    wrDrawContext context;
    context.viewDependent = viewDependent;
    context.deviation = deviation;
    // The standard path steps by angle: the one whose chord on a circle as wide as the body
    // stands off by half the deviation.
    if (!viewDependent)
      context.maxAngle = 2.0 * std::acos(1.0 - 0.005) * 180.0 / M_PI;
    wrtest::RecordingDraw draw;
    std::unique_ptr<wrRenderCache> cache;
    wrRenderBrep render(context, nullptr, &cache, nullptr);
    render.render(brep, &draw, false);
    if (draw.geometry.shells.empty()) ++counts.empty;
    wrmeshcheck::Mesh joined;
    std::map<std::tuple<double, double, double>, int32_t> index;
    for (const wrtest::RecordedShell& shell : draw.geometry.shells) {
      ++shells;
      wrmeshcheck::Mesh own;
      ASSERT_TRUE(wrmeshcheck::fromShellFaceList(
          shell.vertices.data(), int32_t(shell.vertices.size()), shell.faceList.data(),
          int32_t(shell.faceList.size()), own))
          << file;
      triangles += int64_t(own.triangles.size());
      const auto at = std::find(markers.begin(), markers.end(), int32_t(shell.traits.marker));
      ASSERT_NE(at, markers.end()) << file << ": a shell under no face's marker";
      const KvGeSurface* surface = surfaces[size_t(at - markers.begin())].get();
      if (surface) {
        // Shells and surfaces are both in the body's own space; the placement is pushed as
        // the model transform.
        const wrmeshcheck::ChordalError error = wrmeshcheck::chordalError(
            own, [&](const KvGePoint3d& p) { return surface->closestPointTo(p); });
        EXPECT_LE(error.worst(), deviation * (1.0 + 1e-6) + 1e-9)
            << file << " path " << int(viewDependent) << " face marker "
            << shell.traits.marker;
      }
      for (const KvGePoint3d& p : shell.vertices) {
        const KvGePoint3d q = shell.modelToWorld * p;
        EXPECT_TRUE(rendererCorpusWithin(extents, q, deviation + 1e-9))
            << file << ": a mesh point outside the extents grown by the deviation";
      }
      std::vector<int32_t> map;
      for (const KvGePoint3d& p : shell.vertices) {
        auto [it, added] = index.emplace(std::make_tuple(std::round(p.x / 1e-9),
                                                         std::round(p.y / 1e-9),
                                                         std::round(p.z / 1e-9)),
                                         int32_t(joined.vertices.size()));
        if (added) joined.vertices.push_back(p);
        map.push_back(it->second);
      }
      for (const auto& t : own.triangles)
        joined.triangles.push_back(
            {map[size_t(t[0])], map[size_t(t[1])], map[size_t(t[2])]});
    }
    // A body is closed when every edge of its B-rep bounds two faces: then its mesh must
    // be too.
    bool twoSided = true;
    KvBrBrepEdgeTraverser edges;
    if (edges.startOnBrep(brep) == kBrOk) {
      for (; !edges.isDone() && twoSided; edges.advance()) {
        KvBrEdgeLoopTraverser uses;
        int32_t count = 0;
        if (uses.startOnEdge(edges.currentEdge()) == kBrOk)
          for (; !uses.isDone(); uses.advance()) ++count;
        twoSided = count == 2;
      }
    }
    if (!twoSided || joined.triangles.empty()) continue;
    ++closed;
    const wrmeshcheck::Watertightness tight = wrmeshcheck::checkWatertight(joined);
    EXPECT_TRUE(tight.watertight()) << file << " path " << int(viewDependent) << ": "
                                    << tight.firstProblem;
    EXPECT_GT(wrmeshcheck::volume(joined), 0.0) << file << " path " << int(viewDependent);
  }
}

}  // namespace

TEST(KvqBrepRendererCorpus, EverySolidDrawsItsEdgesIsolinesAndShadedFacesWithinItsExtents) {
  KvqServices engine;
  engine.initializeKit();
  kvgi_pipeline_test::Runtime runtime;
  int64_t solids = 0, drawn = 0, isolinePrimitives = 0;
  ShadedCorpusCounts shaded;
  const bool corpus =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string file = std::filesystem::path(path).filename().string();
        int64_t here = 0;
        forEachSolidEntity(database, [&](const KvDbEntity& entity) {
          const std::vector<uint8_t> data = kvdbModelerDataOf(entity);
          ACIS::File document;
          if (!document.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false))
            return;
          KvBrBrep brep;
          brep.setImplementation(document.brepFile());
          KvBrepRendererImpl renderer;
          renderer.setBrep(&brep);
          // Four isolines each way, for the extents and for the drawing with given counts.
          const uint32_t isolines = 4;
          KvGeExtents3d extents;
          ASSERT_TRUE(renderer.extents(extents, isolines)) << file;
          KvGeMatrix3d placement;
          const bool placed = brep.getTransformation(placement);
          KvBrBrepVertexTraverser vertices;
          if (extents.isValidExtents() && vertices.startOnBrep(brep) == kBrOk) {
            const double slack = 1e-6 * (1.0 + (extents.maxPoint - extents.minPoint).length());
            for (; !vertices.isDone(); vertices.advance()) {
              KvGePoint3d p = vertices.currentVertex().position();
              if (placed) p = placement * p;
              EXPECT_TRUE(rendererCorpusWithin(extents, p, slack))
                  << file << ": a vertex outside the extents " << p.x << " " << p.y << " " << p.z
                  << " box " << extents.minPoint.x << " " << extents.minPoint.y << " "
                  << extents.minPoint.z << " / " << extents.maxPoint.x << " "
                  << extents.maxPoint.y << " " << extents.maxPoint.z << " placed " << placed;
            }
          }
          const uint32_t counts[2] = {isolines, isolines};
          for (const uint32_t mode :
               {KvBrepRenderer::kEdges, KvBrepRenderer::kFaceEdges, KvBrepRenderer::kIsolines,
                KvBrepRenderer::kIsolinesGiven}) {
            KvGiBaseVectorizer vectorizer;
            RendererCorpusSink sink;
            vectorizer.outputFace().attachDestination(sink);
            vectorizer.beginDrawing();
            EXPECT_TRUE(renderer.draw(vectorizer.worldDraw(), mode, counts)) << file;
            vectorizer.endDrawing();
            drawn += sink.primitives;
            if (mode == KvBrepRenderer::kIsolinesGiven) isolinePrimitives += sink.primitives;
            // The extents are taken as the given-count isolines and the edges draw: every point
            // of those lies within them (the drawing's own count may place its lines elsewhere).
            const bool bounded =
                mode == KvBrepRenderer::kEdges || mode == KvBrepRenderer::kIsolinesGiven;
            if (bounded && sink.box.isValidExtents() && extents.isValidExtents()) {
              const double slack = 1e-6 * (1.0 + (extents.maxPoint - extents.minPoint).length());
              EXPECT_TRUE(rendererCorpusWithin(extents, sink.box.minPoint, slack) &&
                          rendererCorpusWithin(extents, sink.box.maxPoint, slack))
                  << file << ": drawing outside the extents " << sink.box.minPoint.x << " "
                  << sink.box.minPoint.y << " " << sink.box.minPoint.z << " / "
                  << sink.box.maxPoint.x << " " << sink.box.maxPoint.y << " "
                  << sink.box.maxPoint.z << " box " << extents.minPoint.x << " "
                  << extents.minPoint.y << " " << extents.minPoint.z << " / "
                  << extents.maxPoint.x << " " << extents.maxPoint.y << " "
                  << extents.maxPoint.z;
            }
          }
          shadeCorpusSolid(brep, extents, file, shaded);
          ++here;
        });
        if (here == 0) return;
        solids += here;
        std::cout << "[ corpus   ] " << file << ": " << here << " solids drawn\n";
      });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << solids << " solids, " << drawn << " primitives; shaded on both paths: "
            << shaded.shells << " shells, " << shaded.triangles << " triangles, " << shaded.closed
            << " closed meshes, " << shaded.empty << " renders without a shell\n";
  EXPECT_GT(solids, 0);
  EXPECT_GT(isolinePrimitives, solids) << "the isolines of given counts are drawn";
}

}  // namespace

