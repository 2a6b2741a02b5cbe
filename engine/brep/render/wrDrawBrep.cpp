#include "wrDrawBrep.h"

#include <cmath>
#include <memory>

#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents2d.h"
#include "KvGeHatchStrokes.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeRegionCutter.h"
#include "KvGeSurface.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "wrCreateSurface.h"
#include "wrEdgeChecks.h"
#include "wrEdgeDrawing.h"
#include "wrFaceTessellator.h"
#include "wrParamDomain.h"
#include "wrSeamCrossings.h"
#include "wrSeamSearch.h"
#include "wrSharedEdgeCache.h"

namespace {

// Deviation type of isolines and of the loops they are cut to.
constexpr int32_t kIsolineDeviation = 3;
// Display flag bits that hide a face.
constexpr uint32_t kHiddenFlags = 0x4 | 0x8;
constexpr double kSameLine = 1e-8;
constexpr double kOutsideRange = 0.01;

bool near(double a, double b) { return std::fabs(a - b) <= kSameLine; }

// A stroke end beyond a bounded side of the range by more than the margin. Unbounded sides bound
// nothing: read as the range's 0 they would take every isoline of an unbounded plane away.
bool outside(double value, const KvGeParamInterval& range) {
  return (range.boundedBelow && value < range.lowerBound - kOutsideRange) ||
         (range.boundedAbove && value > range.upperBound + kOutsideRange);
}

// The face's parameter rectangle as its one loop; false when the envelope is not bounded.
bool setWholeEnvelope(wrFaceTessellator& tessellator, const KvGeSurface& surface) {
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  if (!u.isBounded() || !v.isBounded()) return false;
  while (!tessellator.loops.isEmpty()) tessellator.removeLoop(tessellator.loops.length() - 1);
  const KvArray<KvGePoint2d> rectangle{{u.lowerBound, v.lowerBound}, {u.upperBound, v.lowerBound},
                                       {u.upperBound, v.upperBound}, {u.lowerBound, v.upperBound},
                                       {u.lowerBound, v.lowerBound}};
  tessellator.setLoop(rectangle, 2);
  return true;
}

// The strokes of one family of lines inside the region, drawn by the adapter.
void drawFamily(const KvArray<KvGeLineSeg2d>& segments, const KvArray<int32_t>& loopIds,
                const KvArray<int32_t>& loopTypes, double start, double step, bool constantV,
                wrSurface& surface, KvGiWorldDraw& draw) {
  // A family needs a positive finite step: anything else names no lines, or endless ones.
  if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start)) return;
  KvGeEqualStepHatchStrokes family(start, step);
  KvArray<KvGeLineSeg2d> strokes;
  kvgeCutRegionByLines(segments, loopIds, loopTypes, family, kvgeHatchNormal, false, &strokes,
                       KvGeTolerance{1e-15, 1e-15}, nullptr, nullptr, constantV, false);
  wrDrawBrep::dropStrokesOutsideRange(strokes, surface);
  for (const KvGeLineSeg2d& stroke : strokes) {
    KvGePoint2d p, q;
    stroke.pointAtStart(p);
    stroke.pointAtEnd(q);
    if (constantV)
      surface.drawIsolineAtV(p.y, p.x, q.x, &draw);
    else
      surface.drawIsolineAtU(p.x, p.y, q.y, &draw);
  }
}

}  // namespace

wrDrawBrep::wrDrawBrep(int32_t countU, int32_t countV, bool explicitCounts, bool exactParams) {
  settings_.countU = countU;
  settings_.countV = countV;
  settings_.explicitCounts = explicitCounts ? 1 : 0;
  settings_.exactParams = exactParams ? 1 : 0;
}

void wrDrawBrep::drawIsolines(const KvBrBrep& brep, KvGiWorldDraw* draw) {
  if (!draw) return;
  try {
    KvGiGeometry& geometry = draw->anyGeometry();
    const wrTransformScope transform(brep, &geometry);
    KvArray<KvGePoint3d> points;
    wrSharedEdgeCache cache;
    wrNodePool nodes;
    KvBrBrepFaceTraverser faces;
    if (faces.startOnBrep(brep) != kBrOk) return;
    int32_t faceNumber = 0;
    for (; !faces.isDone(); faces.advance()) {
      ++faceNumber;
      const KvBrFace face = faces.currentFace();
      const std::unique_ptr<wrSurface> surface(wrCreateSurface(face, nullptr));
      if (!surface) continue;
      {
        const wrColorScope color(draw->traits(), face);
        surface->faceSameSense = face.isSameSenseAsSurface() ? 1 : 0;
        surface->edgeCache = &cache;
        surface->wireMode = 1;
        surface->settings = &settings_;
        const bool noU = surface->noIsolinesU(&settings_);
        const bool noV = surface->noIsolinesV(&settings_);
        const bool wanted = (settings_.explicitCounts || settings_.countU != 0) &&
                            (face.entityFlags() & kHiddenFlags) == 0;
        const bool skip = (noU && noV) || !wanted;
        wrFaceTessellator tessellator(surface.get(), &points, nullptr, &nodes);
        wrSeamCrossings seams(surface.get(), &points, nullptr, &nodes);
        const bool vertexOnly = collectFaceLoops(tessellator, *surface, face, *draw, skip);
        bool draws = !skip;
        if (draws && vertexOnly) {
          draws = setWholeEnvelope(tessellator, *surface->geSurface());
        } else if (draws) {
          bool flip = wrFaceSense(surface.get());
          tessellator.prepareLoops(flip, true);
          tessellator.singleLoopSense(flip);
          seams.registerLoops(tessellator);
          if (flip) {
            seams.flipSides();
            tessellator.flipLoopOrientation();
          }
          seams.sortLines();
          // Lines that do not pair up, or a walk that breaks off, leave loops that bound no
          // region: the face is passed over.
          draws = seams.addDomainCorners(tessellator);
          seams.sortLines();
          draws = draws && seams.rebuildLoops(tessellator, false);
        }
        if (draws) {
          tessellator.dropDegenerateLoops();
          tessellator.resetUvExtents();
          draw->traits().assignSelectionMarker(4 * faceNumber + 1);
          drawFaceIsolines(tessellator, *surface, noU, noV, *draw);
        }
        nodes.rewind();
      }
    }
  } catch (...) {
    // The faces drawn so far stay drawn; the rest of the body is left out.
  }
}

bool wrDrawBrep::collectFaceLoops(wrFaceTessellator& tessellator, wrSurface& surface,
                                  const KvBrFace& face, KvGiWorldDraw& draw, bool skipLoops) {
  const double scale = draw.anyGeometry().modelToWorldMatrix().largestAxisScale();
  auto deviationAt = [&](const KvGePoint3d& p) {
    const double d = draw.deviationFor(kIsolineDeviation, p);
    return scale > 0.0 ? d / scale : d;
  };
  const KvGeSurface& geSurface = *surface.geSurface();
  const bool pcurves = allCoedgePcurvesMatch(face, geSurface, scratchCurve_);
  bool loopWithEdges = false, loopWithoutEdges = false;
  KvBrFaceLoopTraverser loops;
  if (loops.startOnFace(face) != kBrOk) return false;
  for (; !loops.isDone(); loops.advance()) {
    const KvBrLoop loop = loops.currentLoop();
    KvBrLoopEdgeTraverser coedges;
    const KvBrErrorStatus status = coedges.startOnLoop(loop);
    if (status == kBrUnsuitableTopology) {
      loopWithoutEdges = true;
      KvGePoint3d p;
      KvBrLoopVertexTraverser vertices;
      if (vertices.startOnLoop(loop) == kBrOk && !vertices.isDone())
        p = vertices.currentVertex().position();
      surface.chordTolerance = deviationAt(p);
      if (skipLoops) {
        surface.sampleVertexLoop(p, nullptr, &settings_);
        continue;
      }
      tessellator.beginLoop();
      KvArray<KvGePoint2d> out;
      surface.sampleVertexLoop(p, &out, &settings_);
      if (!out.isEmpty()) tessellator.appendPolyline(out, nullptr, -1);
      tessellator.closeLoop();
      continue;
    }
    if (status != kBrOk) continue;
    loopWithEdges = true;
    double tolerance = 0.0;
    wrLoopMappingTolerance(coedges, tolerance);
    surface.loopTolerance = tolerance;
    coedges.rewind();
    if (!skipLoops) tessellator.beginLoop();
    for (; !coedges.isDone(); coedges.advance()) {
      const KvBrEdge edge = coedges.currentEdge();
      const std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
      if (!curve) continue;
      const KvGeCurve2d* parameterCurve = nullptr;
      if (pcurves &&
          checkCoedgePcurve(coedges, edge, curve.get(), geSurface, scratchCurve_, nullptr))
        parameterCurve = &scratchCurve_;
      KvGePoint3d start, end;
      if (!edgeEndPoints(edge, &start, &end)) {
        if (!curve->startPointIfBounded(start)) continue;
        end = start;
      }
      surface.chordTolerance = deviationAt(start);
      surface.edgeCache->selectEdge(edge, curve->kind() == kNurbCurve3d);
      KvArray<KvGePoint2d> out;
      surface.sampleEdge(start, end, edge.isSameSenseAsCurve(), coedges.currentCoedgeSense(),
                         curve.get(), parameterCurve, skipLoops ? nullptr : &out);
      if (!skipLoops && !out.isEmpty()) tessellator.appendPolyline(out, nullptr, -1);
    }
    if (!skipLoops) tessellator.closeLoop();
  }
  // A face without any loop is its whole surface, as a face of singular loops only is.
  if (!loopWithEdges && !loopWithoutEdges) return true;
  return !loopWithEdges && loopWithoutEdges && !tessellator.loops.isEmpty() &&
         !tessellator.loops[0].nodes.isEmpty();
}

void wrDrawBrep::drawFaceIsolines(wrFaceTessellator& tessellator, wrSurface& surface,
                                  bool noIsolinesU, bool noIsolinesV, KvGiWorldDraw& draw) {
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> loopIds;
  buildBoundarySegments(segments, loopIds, tessellator);
  if (segments.isEmpty()) return;
  wrGridLines grid;
  if (surface.isolineGrid(nullptr, &grid, &settings_)) {
    KvGeExtents2d box = tessellator.uvExtents();
    const bool computed = std::isfinite(box.minPoint.x) && std::isfinite(box.minPoint.y) &&
                          std::isfinite(box.maxPoint.x) && std::isfinite(box.maxPoint.y);
    if (driverOption == 1 && computed) {
      box.minPoint = KvGePoint2d(box.minPoint.x + 1e-10, box.minPoint.y + 1e-10);
      box.maxPoint = KvGePoint2d(box.maxPoint.x - 1e-10, box.maxPoint.y - 1e-10);
    }
    surface.isolineGrid(&box, &grid, &settings_);
  }
  KvArray<int32_t> loopTypes;
  for (int32_t i = 0; i < tessellator.loops.length(); ++i) loopTypes.pushBack(1);
  if (!noIsolinesU)
    drawFamily(segments, loopIds, loopTypes, grid.uStart, grid.uStep, false, surface, draw);
  if (!noIsolinesV)
    drawFamily(segments, loopIds, loopTypes, grid.vStart, grid.vStep, true, surface, draw);
}

void wrDrawBrep::buildBoundarySegments(KvArray<KvGeLineSeg2d>& segments,
                                       KvArray<int32_t>& loopIds,
                                       wrFaceTessellator& tessellator) {
  segments.clear();
  loopIds.clear();
  for (int32_t k = 0; k < tessellator.loops.length(); ++k) {
    const stLoop2d& loop = tessellator.loops[k];
    int32_t n = loop.nodes.length();
    if (n == 0) continue;
    const KvGePoint2d first = loop.nodes[0]->uv;
    auto sameAsFirst = [&](const KvGePoint2d& p) { return near(p.x, first.x) && near(p.y, first.y); };
    while (n > 1 && sameAsFirst(loop.nodes[n - 1]->uv)) --n;
    if (n <= 2) continue;
    auto emit = [&](const KvGePoint2d& a, const KvGePoint2d& b) {
      segments.pushBack(KvGeLineSeg2d(a, b));
      loopIds.pushBack(k);
    };
    KvGePoint2d start = first, end = loop.nodes[1]->uv;
    for (int32_t i = 2; i < n; ++i) {
      const KvGePoint2d next = loop.nodes[i]->uv;
      const bool alongU = near(start.x, end.x) && near(end.x, next.x);
      const bool alongV = near(start.y, end.y) && near(end.y, next.y);
      if (alongU || alongV) {
        end = next;
        continue;
      }
      emit(start, end);
      start = end;
      end = next;
    }
    emit(start, end);
    emit(end, first);
  }
}

void wrDrawBrep::dropStrokesOutsideRange(KvArray<KvGeLineSeg2d>& strokes, wrSurface& surface) {
  KvGeParamInterval u, v;
  surface.geSurface()->getEnvelope(u, v);
  KvArray<KvGeLineSeg2d> kept;
  for (const KvGeLineSeg2d& stroke : strokes) {
    KvGePoint2d p, q;
    stroke.pointAtStart(p);
    stroke.pointAtEnd(q);
    if (outside(p.x, u) || outside(q.x, u) || outside(p.y, v) || outside(q.y, v)) continue;
    kept.pushBack(stroke);
  }
  strokes = kept;
}
