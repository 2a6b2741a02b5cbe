// The filler's topology completion: the single-vertex loop at the apex of a cone, a boundary
// loop for a face without loops, faces with several outer loops split, and shells whose faces
// fall apart divided into connected groups.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "KvBrTraverser.h"
#include "KvBrepFillerCollector.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLoopOrientation.h"
#include "KvGeNurbConversion.h"

KvResult KvBrepFillerCollector::collectApexLoop(const KvBrLoop& loop,
                                                KvBrepFillerFaceRecord& face) {
  KvBrLoopVertexTraverser vertices;
  if (vertices.startOnLoop(loop) != kBrOk || vertices.isDone()) return eBadApexLoop;
  const KvBrVertex vertex = vertices.currentVertex();
  const KvGePoint3d apex = vertex.position();
  if (vertices.advance() != kBrOk || !vertices.isDone()) return eBadApexLoop;
  KvBrepFillerEdgeRecord edge;
  edge.curve = std::make_shared<KvGeLineSeg3d>(apex, apex);
  edge.startVertex = edge.endVertex = vertexIndex(vertex);
  KvBrepFillerCoedgeRecord coedge;
  coedge.edgeIndex = model.edges.length();
  model.edges.pushBack(edge);
  KvBrepFillerLoop list;
  list.pushBack(coedge);
  face.loops.pushBack(list);
  return eOk;
}

KvResult KvBrepFillerCollector::closeLoopLessFace(KvBrepFillerFaceRecord& face) {
  const KvGeSurface& surface = *face.surface;
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  const KvGeTolerance zero{zeroTolerance, zeroTolerance};
  // A direction bounded by two poles has no boundary either: the latitude of a whole sphere,
  // which the closure test does not count as closed, ends in its poles.
  auto closedIn = [&](bool isU) {
    if (isU ? surface.isClosedInU(zero) : surface.isClosedInV(zero)) return true;
    const KvGeParamInterval& range = isU ? u : v;
    if (!range.isBounded()) return false;
    for (double at : {range.lowerBound, range.upperBound}) {
      std::unique_ptr<KvGeCurve3d> side(surface.isoCurveOverEnvelope(isU, at));
      int32_t type = 0;
      if (!side || !side->isDegenerate(type, KvGeTolerance{1e-10, 1e-10})) return false;
    }
    return true;
  };
  if ((surface.kind() == kSphere || surface.kind() == kTorus) && closedIn(true) && closedIn(false))
    return eOk;
  if (surface.isNormalFlipped() || !u.isBounded() || !v.isBounded()) return eNotApplicable;
  // The iso curve of a fixed u runs along v, and the other way round.
  KvBrepFillerCurve sides[4] = {
      KvBrepFillerCurve(surface.isoCurveOverEnvelope(false, v.lowerBound)),
      KvBrepFillerCurve(surface.isoCurveOverEnvelope(true, u.upperBound)),
      KvBrepFillerCurve(surface.isoCurveOverEnvelope(false, v.upperBound)),
      KvBrepFillerCurve(surface.isoCurveOverEnvelope(true, u.lowerBound)),
  };
  for (const KvBrepFillerCurve& c : sides)
    if (!c) return eNullEdgeCurve;
  if (face.reversed) std::reverse(std::begin(sides), std::end(sides));
  const KvGePoint2d corners[4] = {
      KvGePoint2d(u.lowerBound, v.lowerBound), KvGePoint2d(u.upperBound, v.lowerBound),
      KvGePoint2d(u.upperBound, v.upperBound), KvGePoint2d(u.lowerBound, v.upperBound)};
  KvBrepFillerParamCurve pcurves[4];
  if (!kvbrIsAnalyticSurfaceKind(surface.kind())) {
    for (int32_t i = 0; i < 4; ++i) {
      const KvGeLineSeg2d segment(corners[i], corners[(i + 1) % 4]);
      pcurves[i] = KvBrepFillerParamCurve(kvgeCurve2dToNurbs(&segment, kvgeDefaultTolerance, true));
      const KvResult r = fitParamCurve(surface, *sides[i], pcurves[i]);
      if (r != eOk) return r;
    }
  }
  KvBrepFillerLoop loop;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t degenerateType = 0;
    if (sides[i]->isDegenerate(degenerateType, KvGeTolerance{1e-10, 1e-10})) continue;
    KvBrepFillerCoedgeRecord coedge;
    coedge.reversed = i >= 2;
    coedge.paramCurve = pcurves[i];
    KvBrepFillerBoundaryEdge entry;
    entry.curve = sides[i].get();
    sides[i]->getSamplePoints(7, entry.samples);
    KvGeParamInterval interval;
    sides[i]->getInterval(interval);
    entry.length = interval.isBounded() ? interval.upperBound - interval.lowerBound : -1;
    int32_t best = -1;
    double bestDistance = 0;
    for (auto it = boundaryEdges.lower_bound(entry.length - zeroTolerance);
         it != boundaryEdges.end() && it->first <= entry.length + zeroTolerance; ++it) {
      const KvBrepFillerBoundaryEdge& other = it->second;
      if (other.samples.length() != entry.samples.length()) continue;
      double largest = 0;
      bool match = true;
      for (int32_t k = 0; k < entry.samples.length() && match; ++k) {
        const double d = entry.samples[k].distanceTo(other.samples[k]);
        largest = std::max(largest, d);
        match = d <= zeroTolerance;
      }
      if (match && (best < 0 || largest < bestDistance)) {
        best = other.edgeIndex;
        bestDistance = largest;
      }
    }
    if (best >= 0) {
      coedge.edgeIndex = best;
    } else {
      KvBrepFillerEdgeRecord edge;
      edge.curve = sides[i];
      edge.hasColor = face.hasColor;
      edge.color = face.color;
      coedge.edgeIndex = model.edges.length();
      model.edges.pushBack(edge);
      edgeIndexByKey.emplace(uint64_t(int64_t(intptr_t(sides[i].get()))), coedge.edgeIndex);
      entry.edgeIndex = coedge.edgeIndex;
      boundaryEdges.emplace(entry.length, entry);
    }
    loop.pushBack(coedge);
  }
  face.loops.pushBack(loop);
  return eOk;
}

namespace {

// The loop as a polygon in the surface's parameter space: its parameter curves sampled in loop
// order, or, where a coedge has none, its 3D curve's samples taken onto the surface.
std::vector<KvGePoint2d> fillerLoopPolygon(const KvGeSurface& surface,
                                           const KvBrepFillerModel& model,
                                           const KvBrepFillerLoop& loop) {
  constexpr int32_t kSamples = 16;
  std::vector<KvGePoint2d> polygon;
  for (const KvBrepFillerCoedgeRecord& c : loop) {
    KvArray<KvGePoint2d> points;
    if (c.paramCurve) {
      KvGeParamInterval range;
      c.paramCurve->getInterval(range);
      if (!range.isBounded()) continue;
      for (int32_t i = 0; i < kSamples; ++i)
        points.pushBack(c.paramCurve->evalPoint(
            range.lowerBound + (range.upperBound - range.lowerBound) * i / kSamples));
    } else {
      const KvGeCurve3d* curve = model.edges[c.edgeIndex].curve.get();
      KvGeParamInterval range;
      curve->getInterval(range);
      if (!range.isBounded()) continue;
      for (int32_t i = 0; i < kSamples; ++i)
        points.pushBack(surface.parameterOf(curve->evalPoint(
            range.lowerBound + (range.upperBound - range.lowerBound) * i / kSamples)));
    }
    if (c.reversed)
      for (int32_t i = points.length() - 1; i >= 0; --i)
        polygon.push_back(points[i]);
    else
      for (const KvGePoint2d& q : points)
        polygon.push_back(q);
  }
  return polygon;
}

bool fillerPolygonContains(const std::vector<KvGePoint2d>& polygon, const KvGePoint2d& q) {
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const KvGePoint2d& a = polygon[i];
    const KvGePoint2d& b = polygon[j];
    if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

}  // namespace

KvResult KvBrepFillerCollector::checkOuterLoops(KvBrepFillerFaceRecord& face,
                                                KvBrepFillerShell& shellFaces,
                                                int32_t& outerCount) const {
  // Every loop of the face is classified first: a hole met after the second outer loop belongs
  // with the outer loop that contains it, not in a face of its own (a face of a hole alone would
  // be the hole filled in).
  std::vector<bool> outer;
  outerCount = 0;
  for (const KvBrepFillerLoop& l : face.loops) {
    KvGeLoopOnSurface loop;
    loop.surface = face.surface.get();
    loop.expectedOrientation = face.reversed != 0;
    for (const KvBrepFillerCoedgeRecord& c : l) {
      loop.entries.push_back({c.paramCurve.get(), c.reversed});
      loop.curves.push_back(model.edges[c.edgeIndex].curve.get());
    }
    outer.push_back(kvgeLoopIsOuter(loop, matchTolerance) == 1);
    if (outer.back()) ++outerCount;
  }
  if (outerCount <= 1) return eOk;
  const KvGeSurface& surface = *face.surface;
  // The faces by outer loop, in loop order; the first outer loop stays with this face.
  std::vector<int32_t> outers;
  std::vector<std::vector<KvGePoint2d>> polygons;
  for (int32_t i = 0; i < face.loops.length(); ++i)
    if (outer[size_t(i)]) {
      outers.push_back(i);
      polygons.push_back(fillerLoopPolygon(surface, model, face.loops[i]));
    }
  std::vector<KvArray<KvBrepFillerLoop>> loopsOf(outers.size());
  for (int32_t i = 0; i < face.loops.length(); ++i) {
    size_t owner = 0;
    if (outer[size_t(i)]) {
      owner = size_t(std::find(outers.begin(), outers.end(), i) - outers.begin());
    } else {
      const std::vector<KvGePoint2d> hole = fillerLoopPolygon(surface, model, face.loops[i]);
      // The innermost outer loop holding the hole's first point; the first outer loop when none
      // holds it.
      double smallest = 0;
      bool found = false;
      for (size_t k = 0; k < outers.size() && !hole.empty(); ++k) {
        if (polygons[k].size() < 3 || !fillerPolygonContains(polygons[k], hole.front())) continue;
        double area = 0;
        for (size_t a = 0, b = polygons[k].size() - 1; a < polygons[k].size(); b = a++)
          area += (polygons[k][b].x - polygons[k][a].x) * (polygons[k][b].y + polygons[k][a].y);
        area = std::fabs(area);
        if (!found || area < smallest) owner = k, smallest = area, found = true;
      }
    }
    loopsOf[owner].pushBack(face.loops[i]);
  }
  face.loops = loopsOf[0];
  for (size_t k = 1; k < outers.size(); ++k) {
    KvBrepFillerFaceRecord split;
    split.surface = face.surface;
    split.reversed = face.reversed;
    split.material = face.material;
    split.hasMaterialMapping = face.hasMaterialMapping;
    split.materialMapping = face.materialMapping;
    split.hasColor = face.hasColor;
    split.color = face.color;
    split.loops = loopsOf[k];
    shellFaces.pushBack(split);
  }
  return eOk;
}

void KvBrepFillerCollector::groupFaces(const KvBrepFillerShell& faces,
                                       KvArray<KvBrepFillerShell>& groups) const {
  // Which faces use each edge, so that a face's neighbourhood is found without a search over
  // the whole shell for every coedge.
  std::vector<std::vector<int32_t>> facesOfEdge(size_t(model.edges.length()));
  for (int32_t i = 0; i < faces.length(); ++i)
    for (const KvBrepFillerLoop& loop : faces[i].loops)
      for (const KvBrepFillerCoedgeRecord& c : loop)
        if (c.edgeIndex >= 0 && c.edgeIndex < model.edges.length()) {
          std::vector<int32_t>& users = facesOfEdge[size_t(c.edgeIndex)];
          if (users.empty() || users.back() != i) users.push_back(i);
        }
  std::vector<std::set<int32_t>> sets;
  if (!faces.isEmpty()) sets.push_back({0});
  for (int32_t i = 0; i < faces.length(); ++i) {
    std::set<int32_t> near;
    for (const KvBrepFillerLoop& loop : faces[i].loops)
      for (const KvBrepFillerCoedgeRecord& c : loop)
        if (c.edgeIndex >= 0 && c.edgeIndex < model.edges.length())
          for (int32_t k : facesOfEdge[size_t(c.edgeIndex)])
            near.insert(k);
    // A face without coedges (a whole sphere, a face whose boundary loop could not be made)
    // shares no edge, so it stands alone; leaving it out of every group would lose the face.
    if (near.empty()) near.insert(i);
    int32_t into = -1;
    for (int32_t g = 0; g < int32_t(sets.size());) {
      const bool shares = std::any_of(near.begin(), near.end(),
                                      [&](int32_t k) { return sets[size_t(g)].count(k) != 0; });
      if (!shares) {
        ++g;
        continue;
      }
      if (into < 0) {
        into = g;
        sets[size_t(g)].insert(near.begin(), near.end());
        ++g;
      } else {
        sets[size_t(into)].insert(sets[size_t(g)].begin(), sets[size_t(g)].end());
        sets.erase(sets.begin() + g);
      }
    }
    if (into < 0) sets.push_back(near);
  }
  groups.clear();
  for (const std::set<int32_t>& s : sets) {
    KvBrepFillerShell shell;
    for (int32_t k : s)
      shell.pushBack(faces[k]);
    groups.pushBack(shell);
  }
}
