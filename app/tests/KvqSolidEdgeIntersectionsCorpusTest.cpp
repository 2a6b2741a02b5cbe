// The edges and silhouettes of the real solids of the development corpus (never copied into the
// project): every 3D solid, region and body is read through the solid-model document. For each
// edge between faces on two different surfaces the surfaces intersector, run on the two face
// surfaces, must find a curve (or point) within the edge's tolerance of each of 50 points of the
// edge; for each face the silhouettes seen along x, y and z must be silhouettes, (Su x Sv) . V = 0
// at every sampled point. An edge the intersector leaves undecided is a failure, also where the
// two faces touch along it. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisEdgeCurve.h"
#include "AcisEntity.h"
#include "AcisFaceSurface.h"
#include "AcisFile.h"
#include "AcisStreams.h"
#include "KvArray.h"
#include "KvDbModelerGeometry.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"
#include "KvIBrEntity.h"
#include "KvqAcisViewWalk.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqsolidedgeintersectionscorpustest {

namespace {

using ACIS::TableRecord;

constexpr int kEdgeSamples = 50;
constexpr int kSilhouetteSamples = 25;

using kvq_acis::table;
using kvq_acis::walk;

struct Tally {
  int solids = 0;
  int edges = 0;
  int edgesChecked = 0;
  int facesChecked = 0;
  int pieces = 0;
  std::map<std::string, int> passedOver;  // reason, count
  std::map<std::string, int> faults;      // what failed, count
};

struct FaceGeometry {
  ACIS::ENTITY* surfaceRecord = nullptr;
  std::unique_ptr<KvGeSurface> surface;
};

// The distance from p to the nearest result: a curve over its range, or a point.
double distanceToResults(const KvGeSurfacesIntersector& intersector, const KvGePoint3d& p) {
  double best = 1e300;
  for (const KvGeSurfacesIntersection& r : intersector.results()) {
    if (r.isCurve()) {
      const KvGeParamInterval within(r.curveRange.lowerBound, r.curveRange.upperBound);
      double t = r.curveRange.lowerBound;
      const bool bounded = r.curveRange.lowerBound > -1e99 && r.curveRange.upperBound < 1e99;
      best =
          std::min(best, p.distanceTo(r.curve->closestPointTo(p, t, bounded ? &within : nullptr)));
    } else if (r.isPoint() && std::isfinite(r.uv0.x)) {
      best = std::min(best, p.distanceTo(intersector.surface(0)->evalPoint(r.uv0)));
    }
  }
  return best;
}

void checkEdge(KvIBrEdge* edgeView, const std::map<KvIBrFace*, FaceGeometry>& faces, Tally& tally,
               const std::string& drawing, int32_t bound) {
  ++tally.edges;
  TableRecord& edge = *table(ACIS::recordOfView(edgeView));
  std::vector<KvIBrFace*> sides;
  for (KvIBrCoedge* c : walk<KvIBrCoedge>(
           [&](KvIBrCoedge* s, KvIBrCoedge*& cursor) { return edgeView->stepCoedge(s, cursor); },
           bound)) {
    KvIBrFace* face = c->loop() ? c->loop()->owningFace() : nullptr;
    if (face && std::find(sides.begin(), sides.end(), face) == sides.end()) sides.push_back(face);
  }
  if (sides.size() != 2) {
    ++tally.passedOver[sides.size() < 2 ? "edge on one face (a seam or a free edge)"
                                        : "edge on more than two faces"];
    return;
  }
  const FaceGeometry& f0 = faces.at(sides[0]);
  const FaceGeometry& f1 = faces.at(sides[1]);
  if (!f0.surface || !f1.surface) {
    ++tally.passedOver["face surface of a kind not made here"];
    return;
  }
  if (f0.surfaceRecord == f1.surfaceRecord) {
    ++tally.passedOver["both faces on one surface"];
    return;
  }
  std::unique_ptr<KvGeCurve3d> curve;
  try {
    curve = ACIS::makeEdgeGeCurve(edge, 0);
  } catch (const ACIS::ABException& e) {
    ++tally.passedOver["document error " + std::to_string(e.code())];
    return;
  }
  if (!curve) {
    ++tally.passedOver[ACIS::edgeIsDegenerate(edge) ? "edge on a single point"
                                                    : "edge curve of a kind not made here"];
    return;
  }
  ++tally.edgesChecked;
  const double tolerance = ACIS::edgeTolerance(edge);
  const double t0 = ACIS::edgeStartParameter(edge), t1 = ACIS::edgeEndParameter(edge);
  KvGeUvBox box0, box1;
  f0.surface->getEnvelope(box0);
  f1.surface->getEnvelope(box1);
  KvGeSurfacesIntersector intersector;
  intersector.setSurface(0, f0.surface.get(), kvgeIntersectorRange(box0.u), kvgeIntersectorRange(box0.v));
  intersector.setSurface(1, f1.surface.get(), kvgeIntersectorRange(box1.u), kvgeIntersectorRange(box1.v));
  intersector.setTolerance(KvGeTolerance{1e-10, tolerance});
  std::ostringstream where;
  where << drawing << ": edge between surface kinds " << f0.surface->kind() << " and "
        << f1.surface->kind() << " (curve kind " << curve->kind() << ", tolerance " << tolerance
        << ")";
  if (!intersector.run()) {
    // How the faces meet at the edge's middle, for the message: faces that touch there
    // (normals parallel) are where an intersector is most likely to be left undecided.
    const KvGePoint3d middle = curve->evalPoint(0.5 * (t0 + t1));
    KvArray<KvGeVector3d> d0, d1;
    KvGeVector3d n0, n1;
    f0.surface->evalPoint(f0.surface->paramOf(middle), 1, d0, n0);
    f1.surface->evalPoint(f1.surface->paramOf(middle), 1, d1, n1);
    const double sine = n0.unitCopy().cross(n1.unitCopy()).length();
    if (++tally.faults["intersector undecided"] <= 5)
      ADD_FAILURE() << where.str() << ", normals apart by sine " << sine;
    return;
  }
  bool overlap = false;
  for (const KvGeSurfacesIntersection& r : intersector.results())
    overlap = overlap || r.isOverlap();
  if (overlap) {
    ++tally.passedOver["coincident surfaces"];
    return;
  }
  double worst = 0.0;
  for (int i = 0; i < kEdgeSamples; ++i) {
    const double t = t0 + (t1 - t0) * i / (kEdgeSamples - 1.0);
    worst = std::max(worst, distanceToResults(intersector, curve->evalPoint(t)));
  }
  if (!(worst <= tolerance)) {
    if (++tally.faults["edge off the intersection"] <= 5)
      ADD_FAILURE() << where.str() << ": " << intersector.results().length()
                    << " results, an edge point lies " << worst << " from them";
  }
}

// A silhouette point: on the surface, and (Su x Sv) . V = 0 there (a pole or a lemon's apex,
// where Su x Sv vanishes, holds every direction).
void checkSilhouettes(const FaceGeometry& face, Tally& tally, const std::string& drawing) {
  const KvGeSurface& surface = *face.surface;
  KvGeUvBox box;
  surface.getEnvelope(box);
  constexpr double kTolerance = 1e-6;
  for (const KvGeVector3d& view :
       {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1)}) {
    KvGeSilhouetteBuilder builder;
    builder.setExclude(false)
        .setDirection(view)
        .setTolerance(KvGeTolerance{kTolerance, kTolerance})
        .setSurface(&surface, box, nullptr);
    std::ostringstream where;
    where << drawing << ": surface kind " << surface.kind() << " seen along (" << view.x << ", "
          << view.y << ", " << view.z << ")";
    if (!builder.run()) {
      if (++tally.faults["silhouette run fails"] <= 5) ADD_FAILURE() << where.str();
      continue;
    }
    for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
      ++tally.pieces;
      if (!piece.curve3d) {
        if (++tally.faults["silhouette piece without curve"] <= 5) ADD_FAILURE() << where.str();
        continue;
      }
      const double lo = std::max(piece.range3d.lowerBound, -1e3);
      const double hi = std::min(piece.range3d.upperBound, 1e3);
      double off = 0.0, across = 0.0;
      for (int k = 0; k < kSilhouetteSamples; ++k) {
        const KvGePoint3d p =
            piece.curve3d->evalPoint(lo + (hi - lo) * k / (kSilhouetteSamples - 1.0));
        const KvGePoint2d uv = surface.paramOf(p);
        KvArray<KvGeVector3d> d;
        KvGeVector3d normal;
        const KvGePoint3d q = surface.evalPoint(uv, 1, d, normal);
        off = std::max(off, q.distanceTo(p));
        // At a pole or an apex one derivative vanishes and the normal is undefined.
        const double su = d[0].length(), sv = d[1].length();
        const KvGeVector3d n = d[0].cross(d[1]);
        if (std::min(su, sv) > 1e-6 * std::max(su, sv) && n.length() > 0.0)
          across = std::max(across, std::fabs(n.dotProduct(view)) / n.length());
      }
      // A point within the tolerance of the true silhouette turns the normal by the tolerance
      // times the curvature; the faces here bend no tighter than a radius of 1e-2.
      if (!(off <= 10 * kTolerance) || !(across <= 1e-4)) {
        if (++tally.faults["silhouette off the condition"] <= 5)
          ADD_FAILURE() << where.str() << ": a sample lies " << off << " off the surface, "
                        << across << " across the view";
      }
    }
  }
}

}  // namespace

TEST(KvqSolidEdgeIntersectionsCorpus, EdgesLieOnTheirSurfacesIntersectionAndSilhouettesHold) {
  KvqServices engine;
  engine.initializeKit();
  int edges = 0, faces = 0;
  const bool corpus =
      forEachCorpusDrawingWithSolids(engine, [&](const std::string& path, KvDbDatabase* database) {
        const std::string file = std::filesystem::path(path).filename().string();
        Tally tally;
        forEachSolidEntity(database, [&](const KvDbEntity& entity) {
          const std::vector<uint8_t> data = kvdbModelerDataOf(entity);
          ACIS::File document;
          if (!document.readFromBytes(data.data(), data.size(), nullptr, 1, nullptr, false)) {
            ADD_FAILURE() << file << ": a solid's data do not read";
            return;
          }
          ++tally.solids;
          const int32_t bound = document.recordCount() + 1;
          std::map<KvIBrFace*, FaceGeometry> geometry;
          for (KvIBrFace* face : walk<KvIBrFace>(
                   [&](KvIBrFace* s, KvIBrFace*& cursor) {
                     return document.brepFile()->stepFace(s, cursor);
                   },
                   bound)) {
            FaceGeometry& g = geometry[face];
            TableRecord& record = *table(ACIS::recordOfView(face));
            try {
              g.surfaceRecord = ACIS::linkOf(&record, ACIS::field::kFaceSurface);
              g.surface = ACIS::makeFaceGeSurface(record);
            } catch (const ACIS::ABException& e) {
              ++tally.passedOver["document error " + std::to_string(e.code())];
              continue;
            }
            if (!g.surface) continue;
            ++tally.facesChecked;
            checkSilhouettes(g, tally, file);
          }
          for (KvIBrEdge* edge : walk<KvIBrEdge>(
                   [&](KvIBrEdge* s, KvIBrEdge*& cursor) {
                     return document.brepFile()->stepEdge(s, cursor);
                   },
                   bound))
            checkEdge(edge, geometry, tally, file, bound);
        });
        if (tally.solids == 0) return;
        edges += tally.edgesChecked;
        faces += tally.facesChecked;
        std::cout << "[ corpus   ] " << file << ": " << tally.solids << " solids, " << tally.edges
                  << " edges, " << tally.edgesChecked << " checked against the intersector; "
                  << tally.facesChecked << " faces, " << tally.pieces << " silhouette pieces";
        for (const auto& [reason, count] : tally.passedOver)
          std::cout << "; " << count << " passed over: " << reason;
        for (const auto& [what, count] : tally.faults)
          std::cout << "; " << count << " FAILED: " << what;
        std::cout << "\n";
      });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  EXPECT_GT(edges, 0);
  EXPECT_GT(faces, 0);
  std::cout << "[ corpus   ] " << edges << " edges, " << faces << " faces checked\n";
}

}  // namespace kvqsolidedgeintersectionscorpustest
