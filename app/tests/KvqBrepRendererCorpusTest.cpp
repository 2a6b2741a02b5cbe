// Every region, 3D solid and body of the development corpus (never copied into the project)
// drawn by the B-rep renderer through the access handles: its edges once and loop by loop and
// its isolines, without error; its extents, taken with four isolines each way, hold every vertex
// of its data and every point of the edges and of the four isolines each way it draws.
// Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepRendererImpl.h"
#include "KvDbModelerGeometry.h"
#include "KvGeExtents3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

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

TEST(KvqBrepRendererCorpus, EverySolidDrawsItsEdgesAndIsolinesWithinItsExtents) {
  KvqServices engine;
  engine.initializeKit();
  kvgi_pipeline_test::Runtime runtime;
  int64_t solids = 0, drawn = 0, isolinePrimitives = 0;
  const bool corpus =
      forEachReadableCorpusDrawing(engine, [&](const std::string& path, KvDbDatabase* database) {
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
          ++here;
        });
        if (here == 0) return;
        solids += here;
        std::cout << "[ corpus   ] " << file << ": " << here << " solids drawn\n";
      });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  std::cout << "[ corpus   ] " << solids << " solids, " << drawn << " primitives\n";
  EXPECT_GT(solids, 0);
  EXPECT_GT(isolinePrimitives, solids) << "the isolines of given counts are drawn";
}

}  // namespace
