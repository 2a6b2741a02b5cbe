// The samples of each edge mapped into every face along it. Every insertion and removal goes to
// the edge's samples, its parameters and all its coedge entries at one position, so that the
// faces keep sharing the same vertices. On closed faces the grid mode puts samples on both sides
// of a seam where an edge crosses it, and splits pairs further apart than the face's steps.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "KvBrException.h"
#include "KvBrTraverser.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "wrBrepTopology.h"
#include "wrDrawContext.h"
#include "wrEdgeChecks.h"
#include "wrParamDomain.h"
#include "wrSeamSearch.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kZero = 1e-10;
constexpr double kOnBox = 1e-9;
constexpr double kGridSnap = 1e-6;
constexpr double kSeamMarkingSnap = 1e-9;
constexpr double kSameParameter = 1e-13;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A corner refinement tries the tenths of the way to the neighbouring sample.
constexpr int32_t kCornerTries = 10;
constexpr int32_t kLoopCoedges = 1 << 22;
// A pair is cut at the seam at most on its two sides.
constexpr int32_t kSeamCutsPerPair = 2;

bool near(double value, double bound, double tol) { return std::fabs(value - bound) <= tol; }

bool unmapped(const KvGePoint2d& uv) { return uv.x == kInfinity; }

bool unmappable(const KvGePoint2d& uv) { return uv.x == -kInfinity; }

// The face's parameter box with its degenerate sides.
struct FaceBox {
  explicit FaceBox(wrSurface& surface) {
    surface.geSurface()->getEnvelope(u, v);
    degenerate = surface.isDegenerateSide(15);
    if (degenerate) {
      lowerU = surface.isDegenerateSide(wrSurface::kLowerU) && u.boundedBelow;
      upperU = surface.isDegenerateSide(wrSurface::kUpperU) && u.boundedAbove;
      lowerV = surface.isDegenerateSide(wrSurface::kLowerV) && v.boundedBelow;
      upperV = surface.isDegenerateSide(wrSurface::kUpperV) && v.boundedAbove;
    }
  }

  // The bound of the degenerate side of u the value lies on, lower side first; false for none.
  bool onDegenerateU(double value, double tol, double& bound) const {
    if (lowerU && near(value, u.lowerBound, tol)) return (bound = u.lowerBound), true;
    if (upperU && near(value, u.upperBound, tol)) return (bound = u.upperBound), true;
    return false;
  }
  bool onDegenerateV(double value, double tol, double& bound) const {
    if (lowerV && near(value, v.lowerBound, tol)) return (bound = v.lowerBound), true;
    if (upperV && near(value, v.upperBound, tol)) return (bound = v.upperBound), true;
    return false;
  }
  bool onDegenerateSide(int32_t direction, double value, double tol) const {
    double bound = 0.0;
    return direction == 0 ? onDegenerateU(value, tol, bound) : onDegenerateV(value, tol, bound);
  }
  // Moves a point lying on a degenerate side onto it.
  void snap(KvGePoint2d& p, double tol) const {
    double bound = 0.0;
    if (onDegenerateU(p.x, tol, bound)) p.x = bound;
    if (onDegenerateV(p.y, tol, bound)) p.y = bound;
  }
  const KvGeParamInterval& range(int32_t direction) const { return direction == 0 ? u : v; }

  KvGeParamInterval u, v;
  bool degenerate = false;
  bool lowerU = false, upperU = false, lowerV = false, upperV = false;
};

// At a degenerate side all points of the side are one 3D point: the coordinate along the side is
// free, and each end of the pair takes the other's so that the boundary runs straight into it.
void transferPole(KvGePoint2d& a, KvGePoint2d& b, const FaceBox& box, double tol) {
  double bound = 0.0;
  if (box.onDegenerateU(a.x, tol, bound)) a.y = b.y;
  if (box.onDegenerateV(a.y, tol, bound)) a.x = b.x;
  box.snap(b, tol);
  if (box.onDegenerateU(b.x, tol, bound)) b.y = a.y;
  if (box.onDegenerateV(b.y, tol, bound)) b.x = a.x;
}

double& coordinate(KvGePoint2d& p, int32_t direction) { return direction == 0 ? p.x : p.y; }
double coordinate(const KvGePoint2d& p, int32_t direction) { return direction == 0 ? p.x : p.y; }

KvGePoint2d mapOnto(const wrCoedgeEntry& coedge, double parameter, const KvGePoint3d& point,
                    double tolerance) {
  KvGePoint2d uv;
  coedge.face->surface->edgePointParam(uv, coedge.parameterCurve.get(),
                                       parameter - coedge.parameterShift, point, tolerance);
  return uv;
}

// The state of one edge's walk over one coedge entry.
struct PairWalk {
  wrBrepTopology& topology;
  wrEdgeEntry& entry;
  int32_t coedgeIndex;
  wrSurface& surface;
  const KvGeCurve3d& curve;
  FaceBox box;
  double tolerance;
  double stepU, stepV;
  double edgeStart;
  // Seam cuts of the pair at cutsAt.
  int32_t seamCuts = 0;
  int32_t cutsAt = -1;

  KvArray<KvGePoint2d>& uv() { return entry.coedges.writableAt(coedgeIndex).uv; }
  const wrCoedgeEntry& own() const { return entry.coedges[coedgeIndex]; }

  // Gives every other coedge entry its points for the count samples just inserted at first (into
  // the samples, the parameters and this coedge's points only): a sample standing on the vertex
  // of a neighbour of the block takes the other's own point of that neighbour, any other sample
  // the mapping onto the other's face.
  void fillOthers(int32_t first, int32_t count) {
    const KvArray<KvGePoint3d>& vertices = *topology.sharedVertices;
    const KvGePoint3d& left = vertices[entry.samples[first - 1].vertexIndex];
    const bool hasRight = first + count < entry.samples.length();
    const KvGePoint3d right =
        hasRight ? vertices[entry.samples[first + count].vertexIndex] : KvGePoint3d();
    for (int32_t c = 0; c < entry.coedges.length(); ++c) {
      if (c == coedgeIndex) continue;
      wrCoedgeEntry& other = entry.coedges.writableAt(c);
      // Before the insertion the other's right neighbour stands at first.
      const bool parallel = other.uv.length() + count == entry.samples.length();
      std::vector<KvGePoint2d> points;
      for (int32_t i = first; i < first + count; ++i) {
        const KvGePoint3d& at = vertices[entry.samples[i].vertexIndex];
        KvGePoint2d p(kInfinity, kInfinity);
        if (parallel && at.isEqualTo(left))
          p = other.uv[first - 1];
        else if (parallel && hasRight && at.isEqualTo(right))
          p = other.uv[first];
        else if (other.face != nullptr)
          p = mapOnto(other, entry.parameters[i], at, tolerance);
        points.push_back(p);
      }
      if (first > other.uv.length()) continue;
      for (int32_t i = count - 1; i >= 0; --i)
        other.uv.insertAtIndex(first, points[size_t(i)]);
    }
  }

  // A sample at position with its own new vertex and flag 4; this coedge's point is p.
  void insertCopy(int32_t position, double parameter, KvGePoint3d point, const KvGePoint2d& p) {
    const int32_t index = topology.appendVertex(point);
    entry.samples.insertAtIndex(position, wrEdgeSample{index, wrEdgeSample::kInserted, 0});
    entry.parameters.insertAtIndex(position, parameter);
    uv().insertAtIndex(position, p);
  }

  enum class Step { kAdvance, kAgain, kFail };

  // The seam-crossing and step-gap tests of the pair (f, f + 1) of the grid mode.
  Step gridPair(int32_t& f) {
    KvGePoint2d a = uv()[f], b = uv()[f + 1];
    const double jumps[2] = {surface.seamJumpU(), surface.seamJumpV()};
    int32_t d = -1;
    if (std::fabs(a.x - b.x) > jumps[0])
      d = 0;
    else if (std::fabs(a.y - b.y) > jumps[1])
      d = 1;
    if (d >= 0) {
      const int32_t o = 1 - d;
      if (std::fabs(coordinate(a, o) - coordinate(b, o)) <= jumps[o] && box.degenerate &&
          (box.onDegenerateSide(o, coordinate(a, o), kOnBox) ||
           box.onDegenerateSide(o, coordinate(b, o), kOnBox)))
        return Step::kAdvance;
      // A cut leaves the pair ending on the seam, which the next test passes. A pair cut again
      // means the face's bounds and jumps disagree (outside data can make them so): walking on
      // keeps the walk linear instead of filling the edge with copies up to the sample limit.
      if (cutsAt != f) {
        cutsAt = f;
        seamCuts = 0;
      }
      if (++seamCuts > kSeamCutsPerPair) return Step::kAdvance;
      return seamCrossing(f, d, a, b);
    }
    return stepGap(f, a, b);
  }

  Step seamCrossing(int32_t f, int32_t d, const KvGePoint2d& a, const KvGePoint2d& b) {
    const KvGeParamInterval& range = box.range(d);
    const double period = wrRangePeriod(range);
    double ad = coordinate(a, d), bd = coordinate(b, d);
    const bool aReduced = ad > bd;
    (aReduced ? ad : bd) -= period;
    // A crossing found for another face whose seam runs through the same place lands here as near
    // the seam as the search came: it is this face's crossing too.
    bool aOnSeam = near(ad, range.lowerBound, kWrSeamCrossingReach);
    bool bOnSeam = near(bd, range.lowerBound, kWrSeamCrossingReach);
    if (!aOnSeam && !bOnSeam && surface.geSurface()->isOfKind(kSphere)) {
      const KvGeParamInterval& u = box.u;
      aOnSeam = near(a.x, u.lowerBound, kZero) || near(a.x, u.upperBound, kZero);
      bOnSeam = near(b.x, u.lowerBound, kZero) || near(b.x, u.upperBound, kZero);
    }
    const double lower = range.lowerBound, upper = range.upperBound;
    const double aSide = aReduced ? upper : lower;
    const double bSide = aReduced ? lower : upper;
    if (aOnSeam && bOnSeam) return Step::kAdvance;
    if (aOnSeam) {
      // Only as near the seam as the reach, the end takes its own side's bound exactly, so that
      // its copy across stands on the same seam point.
      coordinate(uv().writableAt(f), d) = aSide;
      KvGePoint2d p = a;
      coordinate(p, d) = bSide;
      insertCopy(f + 1, entry.parameters[f],
                 (*topology.sharedVertices)[entry.samples[f].vertexIndex], p);
      fillOthers(f + 1, 1);
      return Step::kAgain;
    }
    if (bOnSeam) {
      coordinate(uv().writableAt(f + 1), d) = bSide;
      KvGePoint2d p = b;
      coordinate(p, d) = aSide;
      insertCopy(f + 1, entry.parameters[f + 1],
                 (*topology.sharedVertices)[entry.samples[f + 1].vertexIndex], p);
      fillOthers(f + 1, 1);
      return Step::kAgain;
    }
    KvGePoint2d found;
    double t = 0.0;
    KvGePoint3d point;
    const bool startsAboveMiddle = coordinate(a, d) >= (upper + lower) / 2.0;
    if (!wrFindSeamCrossing(d, entry.parameters[f], entry.parameters[f + 1], curve,
                            own().parameterCurve.get(), own().parameterShift, surface, range,
                            startsAboveMiddle, found, t, point, tolerance))
      return Step::kAdvance;
    const KvGeEntityKind kind = KvGeEntityKind(curve.kind());
    if (kind == kCircArc3d || kind == kEllipArc3d) {
      if (near(t, edgeStart, kZero))
        t = edgeStart;
      else
        t += wrPeriodsUpTo(t, edgeStart, kTwoPi) * kTwoPi;
    }
    KvGePoint2d onA = found, onB = found;
    coordinate(onA, d) = aSide;
    coordinate(onB, d) = bSide;
    const int32_t index = topology.appendVertex(point);
    for (const KvGePoint2d& p : {onB, onA}) {
      entry.samples.insertAtIndex(f + 1, wrEdgeSample{index, wrEdgeSample::kInserted, 0});
      entry.parameters.insertAtIndex(f + 1, t);
      uv().insertAtIndex(f + 1, p);
    }
    fillOthers(f + 1, 2);
    return Step::kAgain;
  }

  Step stepGap(int32_t& f, const KvGePoint2d& a, const KvGePoint2d& b) {
    const double du = std::fabs(a.x - b.x), dv = std::fabs(a.y - b.y);
    const bool gapU = stepU > kZero && du > stepU;
    const bool gapV = stepV > kZero && dv > stepV;
    if (!gapU && !gapV) return Step::kAdvance;
    if (box.degenerate && gapU != gapV) {
      const int32_t side = gapV ? 0 : 1;
      if (box.onDegenerateSide(side, coordinate(a, side), kGridSnap) ||
          box.onDegenerateSide(side, coordinate(b, side), kGridSnap))
        return Step::kAdvance;
    }
    const double t0 = entry.parameters[f], t1 = entry.parameters[f + 1];
    const bool sameParameter = std::fabs(t0 - t1) <= kSameParameter;
    if (sameParameter && wrFillsSameParameterGaps(*surface.geSurface())) {
      if (entry.coedges.length() != 1) return Step::kAdvance;
      const double ku = gapU ? std::trunc((du + stepU / 2.0) / stepU) : 0.0;
      const double kv = gapV ? std::trunc((dv + stepV / 2.0) / stepV) : 0.0;
      const double k = std::max(ku, kv);
      if (!(k + 2.0 + entry.samples.length() <= wrBrepTopology::kMaxEdgeSamples))
        return Step::kFail;
      const int32_t count = int32_t(k) + 2;
      const wrEdgeSample copy{entry.samples[f].vertexIndex, wrEdgeSample::kInserted, 0};
      for (int32_t i = count - 1; i >= 0; --i) {
        const double s = double(i) / double(count - 1);
        entry.samples.insertAtIndex(f + 1, copy);
        entry.parameters.insertAtIndex(f + 1, t0);
        uv().insertAtIndex(f + 1, KvGePoint2d(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s));
      }
      f += count;
      return Step::kAgain;
    }
    if (sameParameter) return Step::kFail;
    const double m = (t0 + t1) / 2.0;
    const KvGePoint3d point = curve.evalPoint(m);
    std::vector<KvGePoint2d> mapped;
    mapped.reserve(size_t(entry.coedges.length()));
    for (const wrCoedgeEntry& c : entry.coedges) {
      if (c.face == nullptr) return Step::kAdvance;
      mapped.push_back(mapOnto(c, m, point, tolerance));
      if (unmappable(mapped.back())) return Step::kAdvance;
    }
    for (int32_t c = 0; c < entry.coedges.length(); ++c)
      entry.coedges.writableAt(c).uv.insertAtIndex(f + 1, mapped[size_t(c)]);
    entry.parameters.insertAtIndex(f + 1, m);
    entry.samples.insertAtIndex(
        f + 1, wrEdgeSample{topology.appendVertex(point), wrEdgeSample::kInserted, 0});
    return Step::kAgain;
  }
};

// The geometry raises its error for points it cannot take (no numbers, out of range): one edge
// that makes it do so fails the loop reading as an edge with too many samples does. Running out
// of memory is no answer about the edge and goes on up.
template <class Read>
bool failOnGeometryError(const Read& read) {
  try {
    return read();
  } catch (const KvError& error) {
    if (error.resultCode() == eOutOfMemory) throw;
    return false;
  }
}

}  // namespace

bool wrFillsSameParameterGaps(const KvGeSurface& surface) {
  // The ruled surface's kind, which the kind enumeration leaves without a name.
  constexpr int32_t kRuledSurfaceKind = 84;
  return surface.isOfKind(kNurbSurface) || surface.kind() == kRuledSurfaceKind;
}

void wrEdgeEntry::insertSample(int32_t vertexIndex, const KvGeSurface* callerSurface,
                               int32_t position, double parameter, const KvGePoint2d& uv,
                               const KvGePoint3d& point, double tolerance) {
  samples.insertAtIndex(position, wrEdgeSample{vertexIndex, 0, 0});
  parameters.insertAtIndex(position, parameter);
  for (int32_t c = 0; c < coedges.length(); ++c) {
    wrCoedgeEntry& coedge = coedges.writableAt(c);
    KvGePoint2d p = uv;
    if (coedge.face != nullptr && coedge.face->surface->geSurface() != callerSurface)
      p = mapOnto(coedge, parameter, point, tolerance);
    if (position <= coedge.uv.length()) coedge.uv.insertAtIndex(position, p);
  }
}

void wrEdgeEntry::removeSample(int32_t position) {
  if (position < 0 || position >= samples.length()) return;
  samples.removeAt(position);
  if (position < parameters.length()) parameters.removeAt(position);
  for (int32_t c = 0; c < coedges.length(); ++c) {
    wrCoedgeEntry& coedge = coedges.writableAt(c);
    if (position < coedge.uv.length()) coedge.uv.removeAt(position);
  }
}

bool wrBrepTopology::mapSampleToFace(int32_t b, wrSurface& surface, wrEdgeEntry& entry,
                                     int32_t coedgeIndex, const KvGeCurve2d* parameterCurve,
                                     double shift, const KvGeCurve3d& curve, int32_t* inserted,
                                     double tolerance, double stepU, double stepV,
                                     bool seamMarking) {
  int32_t counter = 0;
  if (inserted != nullptr) *inserted = 0;
  const KvGePoint3d vertex = (*sharedVertices)[entry.samples[b].vertexIndex];
  const double t = entry.parameters[b];
  KvGePoint2d uv;
  surface.edgePointParam(uv, parameterCurve, t - shift, vertex, tolerance);
  entry.coedges.writableAt(coedgeIndex).uv.writableAt(b) = uv;
  if (unmappable(uv)) {
    entry.removeSample(b);
    return true;
  }
  KvGeSurface* ge = surface.geSurface();
  KvGeParamInterval u, v;
  ge->getEnvelope(u, v);
  if (seamMarking) {
    if ((u.boundedBelow && near(uv.x, u.lowerBound, kOnBox)) ||
        (u.boundedAbove && near(uv.x, u.upperBound, kOnBox)) ||
        (v.boundedBelow && near(uv.y, v.lowerBound, kOnBox)) ||
        (v.boundedAbove && near(uv.y, v.upperBound, kOnBox)))
      entry.samples.writableAt(b).flags |= wrEdgeSample::kOnParameterBox;
    return false;
  }
  if (!isDomainCorner(ge, uv, kOnBox)) return false;
  auto mapAt = [&](double at, KvGePoint3d& point) {
    point = curve.evalPoint(at);
    KvGePoint2d p;
    surface.edgePointParam(p, parameterCurve, at - shift, point, tolerance);
    return p;
  };
  if (b > 0) {
    const KvGePoint2d& previous = entry.coedges[coedgeIndex].uv[b - 1];
    const bool nearU = std::fabs(stepU) <= kZero || near(previous.x, u.lowerBound, stepU) ||
                       near(previous.x, u.upperBound, stepU);
    const bool nearV = std::fabs(stepV) <= kZero || near(previous.y, v.lowerBound, stepV) ||
                       near(previous.y, v.upperBound, stepV);
    if (!nearU || !nearV) return false;
    const double t0 = entry.parameters[b - 1];
    const double s = (t - t0) / kCornerTries;
    for (int32_t i = 1; i <= kCornerTries; ++i) {
      const double at = t - double(i) * s;
      if (!(at > t0)) break;
      KvGePoint3d point;
      const KvGePoint2d p = mapAt(at, point);
      if (unmappable(p)) continue;
      entry.insertSample(appendVertex(point), ge, b, at, p, point, tolerance);
      ++b;
      ++counter;
      break;
    }
  }
  bool after = false;
  if (b + 1 < entry.samples.length()) {
    const double t1 = entry.parameters[b + 1];
    const double s = (t1 - t) / kCornerTries;
    for (int32_t i = 1; i <= kCornerTries; ++i) {
      const double at = t + double(i) * s;
      if (!(at < t1)) break;
      KvGePoint3d point;
      const KvGePoint2d p = mapAt(at, point);
      if (unmappable(p)) continue;
      entry.insertSample(appendVertex(point), ge, b + 1, at, p, point, tolerance);
      ++counter;
      after = true;
      break;
    }
  }
  if (inserted != nullptr) *inserted = counter;
  return after;
}

bool wrBrepTopology::sampleLoopEdges(KvBrLoopEdgeTraverser& coedges, const wrDrawContext& context,
                                     wrRenderSettings adapterSettings, wrDeviationSource* renderer,
                                     KvGiCommonDraw* draw) {
  return failOnGeometryError(
      [&] { return sampleLoop(coedges, context, adapterSettings, renderer, draw, false); });
}

bool wrBrepTopology::sampleLoopEdgesExact(KvBrLoopEdgeTraverser& coedges,
                                          const wrDrawContext& context,
                                          wrRenderSettings adapterSettings,
                                          wrDeviationSource* renderer, KvGiCommonDraw* draw) {
  return failOnGeometryError(
      [&] { return sampleLoop(coedges, context, adapterSettings, renderer, draw, true); });
}

bool wrBrepTopology::sampleLoop(KvBrLoopEdgeTraverser& coedges, const wrDrawContext& context,
                                wrRenderSettings adapterSettings, wrDeviationSource* renderer,
                                KvGiCommonDraw* draw, bool seamMarking) {
  if (faceTable == nullptr) return true;
  const KvBrFace loopFace = coedges.ownerLoop().owningFace();
  KvBrFace currentFace = loopFace;
  double tolerance = 0.0;
  wrLoopMappingTolerance(coedges, tolerance);
  coedges.rewind();
  const double snapTolerance = seamMarking ? kSeamMarkingSnap : kGridSnap;
  for (int32_t k = 0; !coedges.isDone() && k < kLoopCoedges; ++k, coedges.advance()) {
    const KvBrEdge edge = coedges.currentEdge();
    const int64_t key = keyOf(edge);
    if (edgeTable.count(key) != 0) continue;
    wrEdgeEntry entry;
    entry.edge = edge;
    const std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
    if (curve) {
      if (seamMarking) {
        KvBrEdgeLoopTraverser users;
        int32_t count = 0;
        bool sameFace = true;
        if (users.startOnEdge(edge) == kBrOk) {
          for (; !users.isDone() && count < kMaxEdgeLoops; ++count, users.advance())
            sameFace = sameFace && users.currentLoop().owningFace().isSameEntity(loopFace);
        }
        entry.seamEdge = count >= 2 && sameFace ? 1 : 0;
      }
      double start = 0.0, end = 0.0;
      edgeParamRange(edge, *curve, start, end);
      entry.curveIsNurbs = curve->kind() == kNurbCurve3d ? 1 : 0;
      double period = 0.0;
      curvePeriod(*curve, &period);
      entry.curvePeriod = period;
      if (!sampleEdge(context, edge, *curve, entry, start, end, adapterSettings, renderer, draw))
        return false;
      closeEdgeSamples(entry);
      KvBrEdgeLoopTraverser users;
      if (!entry.samples.isEmpty() && users.startOnEdge(edge) == kBrOk) {
        for (int32_t l = 0; !users.isDone() && l < kMaxEdgeLoops; ++l, users.advance()) {
          const KvBrFace face = users.currentLoop().owningFace();
          wrFaceEntry* faceEntry = faceTable->find(face);
          if (faceEntry == nullptr) continue;
          wrSurface& surface = *faceEntry->surface;
          KvGeSurface* ge = surface.geSurface();
          const double stepU = surface.maxStepU(true, adapterSettings);
          const double stepV = surface.maxStepV(true, adapterSettings);
          auto coedge = std::make_shared<KvBrLoopEdgeTraverser>();
          if (coedge->startFromEdgeLoop(users) != kBrOk) continue;
          if (!face.isSameEntity(currentFace)) {
            wrLoopMappingTolerance(*coedge, tolerance);
            currentFace = face;
          }
          wrCoedgeEntry use(coedge);
          use.face = faceEntry;
          if (faceEntry->pcurvesUsable &&
              checkCoedgePcurve(*coedge, edge, curve.get(), *ge, *scratchCurve, nullptr)) {
            auto copy = std::make_shared<KvGeNurbCurve2d>(*scratchCurve);
            use.parameterShift = pairShift(*copy, entry.curvePeriod, entry.parameters.first(),
                                           entry.parameters.last());
            use.parameterCurve = copy;
          }
          use.uv.resize(entry.samples.length(), KvGePoint2d(kInfinity, kInfinity));
          entry.coedges.pushBack(use);
          const int32_t c = entry.coedges.length() - 1;
          const KvGeCurve2d* pcurve = entry.coedges[c].parameterCurve.get();
          const double shift = entry.coedges[c].parameterShift;
          PairWalk walk{*this,     entry, c,     surface, *curve, FaceBox(surface),
                        tolerance, stepU, stepV, start};
          while (!walk.uv().isEmpty() && unmapped(walk.uv()[0]))
            mapSampleToFace(0, surface, entry, c, pcurve, shift, *curve, nullptr, tolerance, stepU,
                            stepV, seamMarking);
          if (walk.box.degenerate && !walk.uv().isEmpty())
            walk.box.snap(walk.uv().writableAt(0), snapTolerance);
          for (int32_t f = 0; f + 1 < entry.samples.length();) {
            if (entry.samples.length() > kMaxEdgeSamples) return false;
            bool mapped = false;
            if (unmapped(walk.uv()[f + 1])) {
              int32_t counter = 0;
              const bool changed = mapSampleToFace(f + 1, surface, entry, c, pcurve, shift, *curve,
                                                   &counter, tolerance, stepU, stepV, seamMarking);
              f += counter;
              if (changed) continue;
              mapped = true;
            }
            if (f + 1 >= entry.samples.length()) break;
            if (mapped && walk.box.degenerate) {
              KvArray<KvGePoint2d>& uv = walk.uv();
              KvGePoint2d a = uv[f], b = uv[f + 1];
              transferPole(a, b, walk.box, snapTolerance);
              uv.writableAt(f) = a;
              uv.writableAt(f + 1) = b;
            }
            if (seamMarking) {
              ++f;
              continue;
            }
            const PairWalk::Step step = walk.gridPair(f);
            if (step == PairWalk::Step::kFail) return false;
            if (step == PairWalk::Step::kAdvance) ++f;
          }
        }
      }
    }
    edgeTable.emplace(key, std::move(entry));
  }
  return true;
}

namespace {

// A sample waiting to be appended behind the last one kept, with its point on every coedge.
struct PendingSample {
  wrEdgeSample sample;
  double parameter = 0.0;
  std::vector<KvGePoint2d> uv;
};

bool finitePoint(const KvGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool onParameterBox(const KvGeParamInterval& u, const KvGeParamInterval& v, const KvGePoint2d& uv) {
  return (u.boundedBelow && near(uv.x, u.lowerBound, kOnBox)) ||
         (u.boundedAbove && near(uv.x, u.upperBound, kOnBox)) ||
         (v.boundedBelow && near(uv.y, v.lowerBound, kOnBox)) ||
         (v.boundedAbove && near(uv.y, v.upperBound, kOnBox));
}

}  // namespace

std::vector<wrEdgeEntry*> wrBrepTopology::sharedEdges(const wrFaceEntry& face) {
  std::set<int64_t> keys;
  KvBrFaceLoopTraverser loops;
  if (loops.startOnFace(face.face) != kBrOk) return {};
  for (int32_t l = 0; !loops.isDone() && l < kLoopCoedges; ++l, loops.advance()) {
    KvBrLoopEdgeTraverser coedges;
    if (coedges.startOnLoop(loops.currentLoop()) != kBrOk) continue;
    for (int32_t k = 0; !coedges.isDone() && k < kLoopCoedges; ++k, coedges.advance())
      keys.insert(keyOf(coedges.currentEdge()));
  }
  std::vector<wrEdgeEntry*> shared;
  for (const int64_t key : keys) {
    const auto found = edgeTable.find(key);
    if (found == edgeTable.end()) continue;
    wrEdgeEntry& entry = found->second;
    // The two sides of a face's own seam are cut alike and keep their cuts; an edge of this face
    // alone keeps its cuts too, taken on the surface.
    if (entry.seamEdge || entry.coedges.length() < 2 || entry.samples.length() < 2) continue;
    bool own = false, neighbour = false;
    for (const wrCoedgeEntry& coedge : entry.coedges) {
      own = own || coedge.face == &face;
      neighbour = neighbour || (coedge.face != nullptr && coedge.face != &face);
    }
    if (own && neighbour) shared.push_back(&entry);
  }
  return shared;
}

void wrBrepTopology::splitSharedChords(const wrFaceEntry& face, const wrChordTest& tooLong) {
  for (wrEdgeEntry* shared : sharedEdges(face)) {
    wrEdgeEntry& entry = *shared;
    const int32_t n = entry.samples.length();
    const int32_t coedgeCount = entry.coedges.length();
    std::vector<int32_t> own;
    bool consistent = entry.parameters.length() == n;
    for (int32_t c = 0; c < coedgeCount; ++c) {
      const wrCoedgeEntry& coedge = entry.coedges[c];
      consistent = consistent && coedge.uv.length() == n;
      if (coedge.face == &face) own.push_back(c);
    }
    if (!consistent || own.empty()) continue;
    try {
      const std::unique_ptr<KvGeCurve3d> curve(entry.edge.createCurve());
      if (!curve) continue;
      std::vector<double> tolerances(static_cast<size_t>(coedgeCount), 0.0);
      std::vector<FaceBox> boxes;
      std::vector<KvGeParamInterval> uRanges(static_cast<size_t>(coedgeCount));
      std::vector<KvGeParamInterval> vRanges(static_cast<size_t>(coedgeCount));
      boxes.reserve(size_t(coedgeCount));
      for (int32_t c = 0; c < coedgeCount; ++c) {
        const wrCoedgeEntry& coedge = entry.coedges[c];
        if (coedge.coedge) wrLoopMappingTolerance(*coedge.coedge, tolerances[size_t(c)]);
        wrSurface* surface = coedge.face ? coedge.face->surface : nullptr;
        boxes.emplace_back(*(surface ? surface : entry.coedges[own.front()].face->surface));
        if (surface) surface->geSurface()->getEnvelope(uRanges[size_t(c)], vRanges[size_t(c)]);
      }
      auto record = [&](int32_t i) {
        PendingSample p{entry.samples[i], entry.parameters[i], {}};
        p.uv.reserve(size_t(coedgeCount));
        for (int32_t c = 0; c < coedgeCount; ++c)
          p.uv.push_back(entry.coedges[c].uv[i]);
        return p;
      };
      KvArray<wrEdgeSample> samples;
      KvArray<double> parameters;
      std::vector<KvArray<KvGePoint2d>> uvs(static_cast<size_t>(coedgeCount));
      auto keep = [&](const PendingSample& p) {
        samples.pushBack(p.sample);
        parameters.pushBack(p.parameter);
        for (int32_t c = 0; c < coedgeCount; ++c)
          uvs[size_t(c)].pushBack(p.uv[size_t(c)]);
      };
      PendingSample left = record(0);
      keep(left);
      int32_t added = 0;
      // Like the chord refinement of the sampling, built in one pass: the left half of a split
      // chord first, each half tested again, so a long edge costs no quadratic shifting. Every
      // split adds a sample, and the count stops at the limit.
      std::vector<PendingSample> pending;
      // The sample of the curve at t on every coedge; false where a face cannot map it or it
      // lands on a degenerate side, which leaves the chord whole.
      auto sampleAt = [&](double t, const PendingSample& from, PendingSample& out,
                          KvGePoint3d& point) {
        point = curve->evalPoint(t);
        if (!(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)))
          return false;
        out.parameter = t;
        out.sample = wrEdgeSample{-1, wrEdgeSample::kInserted, 0};
        out.uv.clear();
        for (int32_t c = 0; c < coedgeCount; ++c) {
          const wrCoedgeEntry& coedge = entry.coedges[c];
          KvGePoint2d uv = from.uv[size_t(c)];
          if (coedge.face != nullptr) {
            uv = mapOnto(coedge, t, point, tolerances[size_t(c)]);
            // A point at a pole has no parameters of its own to run the boundary through.
            if (!finitePoint(uv) || boxes[size_t(c)].onDegenerateSide(0, uv.x, kOnBox) ||
                boxes[size_t(c)].onDegenerateSide(1, uv.y, kOnBox))
              return false;
            if (onParameterBox(uRanges[size_t(c)], vRanges[size_t(c)], uv))
              out.sample.flags |= wrEdgeSample::kOnParameterBox;
          }
          out.uv.push_back(uv);
        }
        return true;
      };
      for (int32_t i = 1; i < n; ++i) {
        pending.push_back(record(i));
        while (!pending.empty()) {
          const PendingSample& right = pending.back();
          // The samples kept, those waiting and the edge's own still to come.
          const int32_t room =
              kMaxEdgeSamples - (samples.length() + int32_t(pending.size()) + (n - 1 - i));
          int32_t pieces = 1;
          if (room > 0)
            for (const int32_t c : own) {
              const KvGePoint2d& a = left.uv[size_t(c)];
              const KvGePoint2d& b = right.uv[size_t(c)];
              if (finitePoint(a) && finitePoint(b)) pieces = std::max(pieces, tooLong(a, b));
            }
          // The chord is cut at once into the equal pieces the faces ask for, so an edge whose
          // samples come a little too far apart for the cells beside it gains a few points, not
          // twice its own; as many as the limit leaves room for, two at the least.
          pieces = std::min({pieces, room + 1, kMaxChordPieces});
          const double lo = left.parameter, hi = right.parameter;
          std::vector<PendingSample> cuts;
          std::vector<KvGePoint3d> points;
          if (pieces >= 2) {
            // From the far end, so that the nearest cut waits on top.
            for (int32_t j = pieces - 1; j >= 1; --j) {
              const double t =
                  pieces == 2 ? (lo + hi) / 2.0 : lo + (hi - lo) * (double(j) / pieces);
              PendingSample cut;
              KvGePoint3d point;
              if (!(t > lo && t < hi) || !sampleAt(t, left, cut, point)) {
                cuts.clear();
                break;
              }
              cuts.push_back(std::move(cut));
              points.push_back(point);
            }
          }
          if (!cuts.empty()) {
            added += int32_t(cuts.size());
            for (size_t k = 0; k < cuts.size(); ++k) {
              cuts[k].sample.vertexIndex = appendVertex(points[k]);
              pending.push_back(std::move(cuts[k]));
            }
            continue;
          }
          left = std::move(pending.back());
          pending.pop_back();
          keep(left);
        }
      }
        if (added == 0) continue;
      entry.samples = samples;
      entry.parameters = parameters;
      for (int32_t c = 0; c < coedgeCount; ++c)
        entry.coedges.writableAt(c).uv = uvs[size_t(c)];
    } catch (const KvError& error) {
      // A curve that cannot be evaluated keeps the samples it has.
      if (error.resultCode() == eOutOfMemory) throw;
    }
  }
}
