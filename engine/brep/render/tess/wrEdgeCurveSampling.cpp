// The 3D samples of one edge, taken once for every face along it: in the grid mode at fixed
// minimum counts and on the knots of NURBS curves, in the seam-marking mode by chord deviation
// and then by chord length.
#include <cmath>
#include <vector>

#include "KvBrException.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "wrBrepTopology.h"
#include "wrDrawContext.h"
#include "wrEdgeChecks.h"

namespace {

// The count of samples an edge gets in the grid mode when a face along it limits its steps.
constexpr int32_t kGridMinimum = 6;
constexpr int32_t kClosedMinimum = 6;
constexpr int32_t kOpenMinimum = 4;
// 0.9 of a full turn: an arc longer than that is sampled as a closed curve.
constexpr double kNearlyClosedArc = 5.654866776461628;
constexpr double kZero = 1e-10;
// Loops of one edge read for the step limits of its faces.
constexpr int32_t kStepLimitLoops = 100;

bool isArc(const KvGeCurve3d& curve) {
  const KvGeEntityKind kind = KvGeEntityKind(curve.kind());
  return kind == kCircArc3d || kind == kEllipArc3d;
}

// start, the distinct knots inside (start, end), then, for an edge running past the knot range,
// each knot again one knot range on while that stays below end, then end. False when there are
// more than limit.
bool nurbsParameters(const KvGeNurbCurve3d& curve, double start, double end,
                     std::vector<double>& out, size_t limit) {
  KvArray<double> knots;
  curve.knots().getDistinctKnots(knots);
  out.push_back(start);
  for (const double k : knots) {
    if (k > start && k < end) out.push_back(k);
    if (out.size() > limit) return false;
  }
  if (!knots.isEmpty() && knots.last() < end) {
    const double range = knots.last() - knots.first();
    // A knot range of no length would repeat every knot in place.
    if (range > kZero) {
      for (const double k : knots) {
        const double shifted = k + range;
        if (!(shifted < end)) break;
        if (shifted > out.back()) out.push_back(shifted);
        if (out.size() > limit) return false;
      }
    }
  }
  out.push_back(end);
  return out.size() <= limit;
}

}  // namespace

bool wrBrepTopology::edgeFacesHaveNoStepLimit(const KvBrEdge& edge,
                                              wrRenderSettings adapterSettings) {
  if (faceTable == nullptr) return true;
  KvBrEdgeLoopTraverser loops;
  if (loops.startOnEdge(edge) != kBrOk) return true;
  for (int32_t i = 0; !loops.isDone() && i < kStepLimitLoops; ++i) {
    const wrFaceEntry* face = faceTable->find(loops.currentLoop().owningFace());
    loops.advance();
    if (face == nullptr) continue;
    if (std::fabs(face->surface->maxStepU(false, adapterSettings)) > kZero ||
        std::fabs(face->surface->maxStepV(false, adapterSettings)) > kZero)
      return false;
  }
  return true;
}

bool wrBrepTopology::edgeFacesRunStraightAcross(const KvBrEdge& edge, bool* anyCurved) {
  *anyCurved = false;
  if (faceTable == nullptr) return false;
  KvBrEdgeLoopTraverser loops;
  if (loops.startOnEdge(edge) != kBrOk) return false;
  bool any = false;
  for (int32_t i = 0; !loops.isDone(); ++i) {
    if (i >= kStepLimitLoops) return false;
    const wrFaceEntry* face = faceTable->find(loops.currentLoop().owningFace());
    loops.advance();
    const KvGeSurface* surface =
        face != nullptr && face->surface != nullptr ? face->surface->geSurface() : nullptr;
    if (surface == nullptr) return false;
    const int32_t kind = surface->kind();
    if (kind != kPlane && kind != kCylinder && kind != kCone) return false;
    if (kind != kPlane) *anyCurved = true;
    any = true;
  }
  return any;
}

bool wrBrepTopology::sampleEdge(const wrDrawContext& context, const KvBrEdge& edge,
                                const KvGeCurve3d& curve, wrEdgeEntry& entry, double start,
                                double end, wrRenderSettings adapterSettings,
                                wrDeviationSource* renderer, KvGiCommonDraw* draw) {
  constexpr size_t kLimit = size_t(kMaxEdgeSamples);
  auto appendEvaluated = [&](const std::vector<double>& params, int32_t flags) {
    entry.parameters.reserve(entry.parameters.length() + int32_t(params.size()));
    entry.samples.reserve(entry.samples.length() + int32_t(params.size()));
    for (const double t : params) {
      entry.parameters.pushBack(t);
      entry.samples.pushBack(wrEdgeSample{appendVertex(curve.evalPoint(t)), flags, 0});
    }
  };

  if (context.viewDependent == 0) {
    if (curve.kind() == kLineSeg3d) {
      appendEvaluated({start, end}, 0);
      return true;
    }
    int64_t n = kGridMinimum;
    if (edgeFacesHaveNoStepLimit(edge, adapterSettings)) {
      n = context.edgeSegmentCount;
      if (n == 0) {
        KvArray<KvGePoint3d> points;
        KvArray<double> params;
        curve.getSamplePoints(start, end, 0.0, points, &params);
        if (points.length() > kMaxEdgeSamples || params.length() != points.length()) return false;
        if (isArc(curve) && points.length() == 2) {
          appendEvaluated({start, (start + end) / 2.0, end}, 0);
          return true;
        }
        entry.parameters.appendArray(params);
        appendVertices(points, entry.samples);
        return true;
      }
      if (n < kGridMinimum) n = kGridMinimum;
    }
    if (n > kMaxEdgeSamples) return false;
    std::vector<double> params;
    if (curve.kind() == kNurbCurve3d) {
      if (!nurbsParameters(static_cast<const KvGeNurbCurve3d&>(curve), start, end, params, kLimit))
        return false;
      const int64_t m = int64_t(params.size());
      if (m < n) {
        const int64_t e = int64_t(std::floor(double(n - m) / double(m - 1) + 0.5));
        if (m + e * (m - 1) > kMaxEdgeSamples) return false;
        std::vector<double> filled;
        filled.reserve(size_t(m + e * (m - 1)));
        for (int64_t i = 0; i + 1 < m; ++i) {
          const double a = params[size_t(i)];
          const double step = (params[size_t(i) + 1] - a) / double(e + 1);
          filled.push_back(a);
          for (int64_t j = 1; j <= e; ++j)
            filled.push_back(a + double(j) * step);
        }
        filled.push_back(params.back());
        params.swap(filled);
      }
    } else {
      const double step = (end - start) / double(n - 1);
      // Counted, so that a step of no length, of the wrong sign or no number at all still ends.
      for (int64_t i = 0; i + 1 < n; ++i) {
        const double t = start + double(i) * step;
        if (!(t < end - step / 2.0)) break;
        params.push_back(t);
      }
      params.push_back(end);
    }
    appendEvaluated(params, wrEdgeSample::kGrid);
    return true;
  }

  bool nearlyClosed = false;
  if (isArc(curve)) {
    KvGeParamInterval interval;
    curve.getInterval(interval);
    nearlyClosed =
        interval.isBounded() && interval.upperBound - interval.lowerBound > kNearlyClosedArc;
  } else {
    nearlyClosed = curvePeriod(curve, nullptr);
  }
  KvGeLine3d carrier;
  const bool straight = !nearlyClosed && curve.isStraight(carrier);
  // Half the deviation leaves the other half to a face that bends across the edge as well; where
  // none does, a triangle beside a chord strays no further than the chord, and the edge takes the
  // whole deviation.
  bool rimsCurvedFace = false;
  const bool wholeDeviation = !straight && edgeFacesRunStraightAcross(edge, &rimsCurvedFace);
  double tolerance = 1.0;
  if (!straight)
    tolerance = (renderer != nullptr ? renderer->currentDeviation(draw) : context.deviation) /
                (wholeDeviation ? 1.0 : 2.0);
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  curve.getSamplePoints(start, end, tolerance, points, &params);
  if (points.length() > kMaxEdgeSamples || params.length() != points.length()) return false;
  // A closed face is cut into quarters round its axis before its cells are, so a circle round it
  // has chords no wider than its cells (and left whole by the cells' chord test) only when they
  // number at least the multiple of four at or above its need. It takes one more: an odd count
  // puts no sample on the circle's quarter points, where a face that touches the cylinder along
  // a line (a wall it stands against) would find a sample on its own triangles' edges. A coarse
  // circle whose half deviation asks for no more chords than that keeps those instead: the cells
  // cut them no further than they would cut the rounded ones.
  if (wholeDeviation && rimsCurvedFace && nearlyClosed && curve.kind() == kCircArc3d &&
      points.length() > 1) {
    const int32_t rounded = (points.length() - 1 + 3) / 4 * 4 + 1;
    KvArray<KvGePoint3d> halfPoints;
    KvArray<double> halfParams;
    curve.getSamplePoints(start, end, tolerance / 2.0, halfPoints, &halfParams);
    if (halfPoints.length() > 1 && halfPoints.length() - 1 <= rounded &&
        halfParams.length() == halfPoints.length()) {
      points = halfPoints;
      params = halfParams;
    } else if (rounded < kMaxEdgeSamples) {
      // The ends stay the points the sampling gave: the edges beside meet them to the last bit.
      const KvGePoint3d last = points.last();
      const double from = params[0], to = params.last();
      points.resize(rounded + 1);
      params.resize(rounded + 1);
      for (int32_t i = 1; i < rounded; ++i) {
        params.writableAt(i) = from + double(i) * (to - from) / double(rounded);
        points.writableAt(i) = curve.evalPoint(params[i]);
      }
      params.writableAt(rounded) = to;
      points.writableAt(rounded) = last;
    }
  }
  const int32_t minimum = nearlyClosed ? kClosedMinimum : kOpenMinimum;
  if (points.length() < minimum && !straight) {
    points.resize(minimum);
    params.resize(minimum);
    for (int32_t i = 0; i < minimum; ++i) {
      const double t = start + double(i) * (end - start) / double(minimum - 1);
      params.writableAt(i) = t;
      points.writableAt(i) = curve.evalPoint(t);
    }
  }
  entry.parameters.appendArray(params);
  appendVertices(points, entry.samples);
  if (!entry.samples.isEmpty()) {
    entry.samples.writableAt(0).flags = wrEdgeSample::kGrid;
    entry.samples.lastWritable().flags = wrEdgeSample::kGrid;
  }

  // The chord refinement splits every chord longer than the limit at its curve midpoint, the
  // left half first, as inserting the midpoint and testing the shortened pair again would. It is
  // built in one pass, so a long edge costs no quadratic shifting. A limit of no length (the
  // renderer's own default) asks for no refinement: without it the loop would not end.
  const double limit = context.maxEdgeLength;
  if (!(limit > kZero) || entry.samples.length() < 2) return true;
  KvArray<wrEdgeSample> samples;
  KvArray<double> parameters;
  samples.reserve(entry.samples.length());
  parameters.reserve(entry.samples.length());
  samples.pushBack(entry.samples[0]);
  parameters.pushBack(entry.parameters[0]);
  struct Right {
    wrEdgeSample sample;
    double parameter;
  };
  std::vector<Right> pending;
  for (int32_t i = 1; i < entry.samples.length(); ++i) {
    pending.push_back({entry.samples[i], entry.parameters[i]});
    while (!pending.empty()) {
      if (samples.length() + int32_t(pending.size()) > kMaxEdgeSamples) return false;
      const Right& right = pending.back();
      const KvGePoint3d& a = (*sharedVertices)[samples.last().vertexIndex];
      const KvGePoint3d& b = (*sharedVertices)[right.sample.vertexIndex];
      if (a.distanceTo(b) > limit) {
        const double middle = (parameters.last() + right.parameter) / 2.0;
        const int32_t index = appendVertex(curve.evalPoint(middle));
        pending.push_back({wrEdgeSample{index, wrEdgeSample::kInserted, 0}, middle});
        continue;
      }
      samples.pushBack(right.sample);
      parameters.pushBack(right.parameter);
      pending.pop_back();
    }
  }
  entry.samples = samples;
  entry.parameters = parameters;
  return true;
}

void wrBrepTopology::closeEdgeSamples(wrEdgeEntry& entry) {
  if (entry.samples.length() < 3) return;
  const int32_t first = entry.samples[0].vertexIndex;
  wrEdgeSample& last = entry.samples.lastWritable();
  if (first == last.vertexIndex) return;
  const KvGePoint3d& a = sharedVertices->checkedAt(first);
  const KvGePoint3d& b = sharedVertices->checkedAt(last.vertexIndex);
  if (!(a.distanceTo(b) <= kZero)) return;
  // The point the last sample gave up goes again when nothing was appended after it.
  const int32_t released = last.vertexIndex;
  last.vertexIndex = first;
  if (released == sharedVertices->length() - 1) sharedVertices->resize(released);
}
