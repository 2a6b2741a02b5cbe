// The faces of the real solids of the development corpus (never copied into the project) as
// regions of their surfaces: every 3D solid, region and body is read through the solid-model
// document, each face's loops walked through its B-rep views, and each edge's curve projected
// into the face's parameter space (the region construction that moves a region onto a surface).
// The projected edges stay within their edge's tolerance of the 3D curves over 200 samples, and
// the region has an inner point that classifies inside and a non-zero area. Prints per drawing
// the faces checked and those passed over, with the reason. Skipped where the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisEdgeCurve.h"
#include "AcisFaceSurface.h"
#include "AcisFile.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeRegion.h"
#include "KvGeRegionConstructions.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvIBrEntity.h"
#include "KvqAcisViewWalk.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqsolidfaceregionscorpustest {

namespace {

using ACIS::TableRecord;

constexpr int kSamples = 200;

// What one drawing's faces came to.
struct Tally {
  int solids = 0;
  int withoutFaces = 0;
  int faces = 0;
  int checked = 0;
  int failed = 0;
  std::map<std::string, int> passedOver;  // reason, count
  std::map<std::string, int> faults;      // what failed, count
};

using kvq_acis::table;
using kvq_acis::walk;

// The face's boundary as a region of 3D edges (their parameter-space curves still to come), each
// with its edge's tolerance; its loops flagged reversed where they run clockwise in parameter
// space, so that the face's inside winds +1. The reason instead where the face gives no region.
struct FaceEdges {
  KvGeRegion region;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  double smallestTolerance = 1e300;
  std::string passOver;
};

void collectFaceEdges(ACIS::File& file, KvIBrFace* face, const KvGeSurface& surface,
                      FaceEdges& out) {
  const int32_t bound = file.recordCount() + 1;
  TableRecord& record = *table(ACIS::recordOfView(face));
  constexpr size_t kFaceSense = 5;
  // The loops run counter-clockwise about the face's normal, the surface's own one unless the
  // face is reversed; in parameter space that is counter-clockwise unless Su x Sv points against
  // the surface normal.
  const bool clockwise = record.field(kFaceSense).logical != surface.isLeftHanded();
  const std::vector<KvIBrLoop*> loops =
      walk<KvIBrLoop>([&](KvIBrLoop* s, KvIBrLoop*& c) { return face->stepLoop(s, c); }, bound);
  if (loops.empty()) {
    out.passOver = "face without loops (the whole surface)";
    return;
  }
  KvGeRegion& region = out.region;
  for (KvIBrLoop* loop : loops) {
    KvArray<const KvGeCurve2d*> c2;
    KvArray<const KvGeCurve3d*> c3;
    KvArray<KvGeRange> r3;
    KvArray<bool> v3;
    KvArray<double> t3;
    for (KvIBrCoedge* view : walk<KvIBrCoedge>(
             [&](KvIBrCoedge* s, KvIBrCoedge*& c) { return loop->stepCoedge(s, c); }, bound)) {
      KvIBrEdge* edgeView = view->edge();
      if (!edgeView) {
        out.passOver = "coedge without edge";
        return;
      }
      TableRecord& edge = *table(ACIS::recordOfView(edgeView));
      // Curve direction over the edge's interval; the coedge runs along the curve when its own
      // sense and its edge's agree.
      std::unique_ptr<KvGeCurve3d> curve = ACIS::makeEdgeGeCurve(edge, 0);
      if (!curve) {
        out.passOver = ACIS::edgeIsDegenerate(edge) ? "edge on a single point (a pole or apex)"
                                                     : "edge curve of a kind not made here";
        return;
      }
      const double t0 = ACIS::edgeStartParameter(edge);
      const double t1 = ACIS::edgeEndParameter(edge);
      c2.pushBack(nullptr);
      c3.pushBack(curve.get());
      r3.pushBack(KvGeRange{t0, t1});
      v3.pushBack(loop->isCoedgeSameSense(view) != edgeView->isSameSenseAsCurve());
      const double tolerance = ACIS::edgeTolerance(edge);
      t3.pushBack(tolerance);
      out.smallestTolerance = std::min(out.smallestTolerance, tolerance);
      out.curves.push_back(std::move(curve));
    }
    if (c3.isEmpty()) {
      out.passOver = "loop without coedges";
      return;
    }
    region.loopReversed.pushBack(clockwise);
    region.curves2d.pushBack(c2);
    region.curves3d.pushBack(c3);
    region.ranges3d.pushBack(r3);
    region.reversed3d.pushBack(v3);
    region.curveTolerances.pushBack(t3);
  }
}

// How far a projected edge strays over the samples. The projection gives the surface parameters
// of the 3D curve's nearest surface points, and the curve itself may stand off the surface within
// the edge's tolerance: so the image is measured against the nearest surface point of the curve
// point at the same parameter (the projection follows the 3D curve's parametrisation), and that
// point against the curve. Where the ranges differ, the image against the nearest curve point.
struct Gap {
  double image = 0.0;  // image to the curve's surface point (or to the curve)
  double curve = 0.0;  // curve to the surface
};

Gap largestGap(const KvGeSurface& surface, const KvGeCurve2d& curve2d, const KvGeRange& range2d,
               const KvGeCurve3d& curve3d, const KvGeRange& range3d) {
  const bool sameRange = std::fabs(range2d.lowerBound - range3d.lowerBound) <= 1e-9 &&
                         std::fabs(range2d.upperBound - range3d.upperBound) <= 1e-9;
  Gap gap;
  for (int i = 0; i < kSamples; ++i) {
    const double f = i / (kSamples - 1.0);
    const double s = range2d.lowerBound + (range2d.upperBound - range2d.lowerBound) * f;
    const KvGePoint3d on = surface.evalPoint(curve2d.evalPoint(s));
    if (sameRange) {
      const KvGePoint3d point = curve3d.evalPoint(s);
      const KvGePoint3d foot = surface.closestPointTo(point);
      gap.image = std::max(gap.image, on.distanceTo(foot));
      gap.curve = std::max(gap.curve, point.distanceTo(foot));
    } else {
      const KvGeParamInterval within(range3d.lowerBound, range3d.upperBound);
      double t = 0.0;
      gap.image = std::max(gap.image, on.distanceTo(curve3d.closestPointTo(on, t, &within)));
    }
  }
  return gap;
}

// The signed area a loop encloses in parameter space, by the shoelace formula over 32 points of
// each edge in loop direction, counted negatively for a reversed loop.
// Each curve of loop i in loop order: its index, its 2d curve, range, direction and shift.
// Answers whether the loop runs reversed.
template <class Visit>
bool forEachLoopCurve(const KvGeRegion& region, int32_t i, Visit&& visit) {
  const KvGeLoopHandle loop = region.getLoop(i);
  bool reversed = false;
  int32_t m = 0;
  region.getLoopProps(loop, reversed, m);
  for (int32_t k = 0; k < m; ++k) {
    const KvGeCurve2d* c = nullptr;
    KvGeRange r;
    bool back = false;
    KvGeVector2d shift;
    region.getCurveProps2d(loop, k, c, r, back, shift);
    visit(k, *c, r, back, shift);
  }
  return reversed;
}

double shoelaceArea(const KvGeRegion& region, int32_t i) {
  std::vector<KvGePoint2d> points;
  const bool reversed = forEachLoopCurve(
      region, i,
      [&](int32_t, const KvGeCurve2d& c, const KvGeRange& r, bool back, const KvGeVector2d& shift) {
        for (int j = 0; j < 32; ++j) {
          const double f = back ? 1.0 - j / 32.0 : j / 32.0;
          points.push_back(c.evalPoint(r.lowerBound + (r.upperBound - r.lowerBound) * f) + shift);
        }
      });
  double twice = 0.0;
  for (size_t j = 0; j < points.size(); ++j) {
    const KvGePoint2d& a = points[j];
    const KvGePoint2d& b = points[(j + 1) % points.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return reversed ? -twice / 2 : twice / 2;
}

// A region lists its outer loop first (containment stops at a point outside it); the face's
// loops come in any order, so the one enclosing the most positively goes first.
void putOuterLoopFirst(KvGeRegion& region) {
  int32_t outer = 0;
  double most = -1e300;
  for (int32_t i = 0; i < region.curves2d.length(); ++i) {
    const double area = shoelaceArea(region, i);
    if (area > most) most = area, outer = i;
  }
  if (outer == 0) return;
  const auto swap = [outer](auto& nested) {
    if (nested.length() <= outer) return;
    const auto first = nested[0];
    nested.writableAt(0) = nested[outer];
    nested.writableAt(outer) = first;
  };
  swap(region.loopReversed);
  swap(region.curves2d);
  swap(region.ranges2d);
  swap(region.reversed2d);
  swap(region.displacements2d);
  swap(region.curves3d);
  swap(region.ranges3d);
  swap(region.reversed3d);
  swap(region.curveTolerances);
  swap(region.vertexPoints);
  swap(region.vertexTolerances);
}

// The face's surface and loops in parameter space, for a failure's message: each edge's ends in
// loop direction, with the gap to the next edge's start.
std::string describe(const KvGeRegion& region) {
  std::ostringstream s;
  int32_t loops = 0;
  const KvGeSurface* surface = region.getSurface(loops);
  s << "surface kind " << surface->kind() << (surface->isLeftHanded() ? " left-handed" : "");
  for (int32_t i = 0; i < loops; ++i) {
    std::ostringstream curves;
    const bool reversed = forEachLoopCurve(
        region, i,
        [&](int32_t k, const KvGeCurve2d& c, const KvGeRange& r, bool back, const KvGeVector2d& shift) {
          const KvGePoint2d a = c.evalPoint(back ? r.upperBound : r.lowerBound) + shift;
          const KvGePoint2d b = c.evalPoint(back ? r.lowerBound : r.upperBound) + shift;
          curves << " [kind " << region.curves3d[i][k]->kind() << " (" << a.x << ", " << a.y
                 << ") -> (" << b.x << ", " << b.y << ")]";
        });
    s << "\n  loop " << i << (reversed ? " reversed" : "") << ":" << curves.str();
  }
  return s.str();
}

void checkFace(ACIS::File& file, KvIBrFace* face, Tally& tally, const std::string& drawing) {
  ++tally.faces;
  std::unique_ptr<KvGeSurface> surface;
  FaceEdges edges;
  try {
    surface = ACIS::makeFaceGeSurface(*table(ACIS::recordOfView(face)));
    if (!surface) {
      ++tally.passedOver["surface of a kind not made here"];
      return;
    }
    collectFaceEdges(file, face, *surface, edges);
  } catch (const ACIS::ABException& e) {
    ++tally.passedOver["document error " + std::to_string(e.code())];
    return;
  }
  if (!edges.passOver.empty()) {
    ++tally.passedOver[edges.passOver];
    return;
  }
  ++tally.checked;
  bool failed = false;
  const auto fault = [&](const std::string& what, const std::string& detail) {
    failed = true;
    // The first few of a kind say enough; the tally counts them all.
    if (++tally.faults[what] <= 3) ADD_FAILURE() << drawing << ": " << what << ": " << detail;
  };
  const double tolerance = edges.smallestTolerance;
  const KvGeTolerance tol{tolerance, tolerance};
  const KvGeSurface& onto = *surface;
  std::unique_ptr<KvGeRegion> region;
  try {
    // Each edge is projected within its own tolerance, which the region holds.
    region.reset(kvgeRegionOnSurface(&edges.region, surface.release(), true, tol));
  } catch (const KvError& e) {
    fault("projection raises", e.fullText().toAnsi());
    ++tally.failed;
    return;
  }
  if (!region) {
    fault("projection fails", "an edge has no parameter-space curve");
    ++tally.failed;
    return;
  }
  int32_t loops = 0;
  region->getSurface(loops);
  for (int32_t i = 0; i < loops; ++i)
    for (int32_t k = 0; k < region->curves2d[i].length(); ++k) {
      const double allowed = region->curveTolerances[i][k];
      const Gap gap = largestGap(onto, *region->curves2d[i][k], region->ranges2d[i][k],
                                 *region->curves3d[i][k], region->ranges3d[i][k]);
      const auto where = [&] {
        std::ostringstream s;
        s << "loop " << i << " edge " << k << " (curve kind " << region->curves3d[i][k]->kind()
          << ", surface kind " << onto.kind() << ", tolerance " << allowed << ")";
        return s.str();
      };
      if (!(gap.image <= allowed))
        fault("projected edge off its curve", where() + " strays " + std::to_string(gap.image));
      if (!(gap.curve <= allowed))
        fault("3D curve off the surface", where() + " stands off " + std::to_string(gap.curve));
    }
  try {
    // On a closed surface a loop may run round the closed direction, where only the 3d
    // algorithm tells inside from outside.
    region->adjustDisplacements(tol);
    putOuterLoopFirst(*region);
    region->enablePointInRegion3d(true);
    KvGeInnerPointGenerator generator;
    generator.setRegion(region.get()).setTolerances(KvGeTolerance{1e-10, 1e-10}, tol);
    KvGePoint2d inner;
    if (!generator.generateInnerPoint(inner)) {
      fault("no inner point", describe(*region));
    } else {
      KvGeRegionIndicator indicator;
      indicator.setRegion(region.get());
      indicator.setTolerance2d(1e-10);
      indicator.setTolerance(tol);
      const int32_t at = indicator.classifyPoint(inner);
      if (at != KvGeRegionIndicator::kInside) {
        std::ostringstream s;
        s << "(" << inner.x << ", " << inner.y << ") classifies " << at << "; "
          << describe(*region);
        fault("inner point not inside", s.str());
      }
    }
  } catch (const KvError& e) {
    fault("inner point raises", std::string(e.fullText().toAnsi()) + "; " + describe(*region));
  }
  try {
    const double area = region->measureLoops(false, tolerance);
    if (!(std::fabs(area) > 0.0 && std::fabs(area) < 1e300)) {
      std::ostringstream s;
      s << "area " << area << "; " << describe(*region);
      fault("no area", s.str());
    }
  } catch (const KvError& e) {
    fault("area raises", e.fullText().toAnsi());
  }
  if (failed) ++tally.failed;
}

}  // namespace

TEST(KvqSolidFaceRegionsCorpus, EveryFaceProjectsWithinToleranceAndHasAnInnerPoint) {
  KvqServices engine;
  engine.initializeKit();
  int faces = 0;
  const bool corpus = forEachCorpusDrawingWithSolids(engine, [&](const std::string& path,
                                                               KvDbDatabase* database) {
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
      const std::vector<KvIBrFace*> views = walk<KvIBrFace>(
          [&](KvIBrFace* s, KvIBrFace*& cursor) {
            return document.brepFile()->stepFace(s, cursor);
          },
          document.recordCount() + 1);
      // A wire body, or a solid the drawing keeps empty.
      if (views.empty()) ++tally.withoutFaces;
      for (KvIBrFace* face : views)
        checkFace(document, face, tally, file);
    });
    if (tally.solids == 0) return;
    faces += tally.checked;
    std::cout << "[ corpus   ] " << file << ": " << tally.solids << " solids ("
              << tally.withoutFaces << " without faces), " << tally.faces << " faces, "
              << tally.checked << " checked";
    for (const auto& [reason, count] : tally.passedOver)
      std::cout << "; " << count << " passed over: " << reason;
    if (tally.failed > 0) std::cout << "; " << tally.failed << " FAILED";
    for (const auto& [what, count] : tally.faults)
      std::cout << " (" << count << " " << what << ")";
    std::cout << "\n";
  });
  if (!corpus) GTEST_SKIP() << "no development corpus";
  EXPECT_GT(faces, 0);
}

}  // namespace kvqsolidfaceregionscorpustest
