#include "KvMdRadialOrdering.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeBranchGraph.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"
#include "KvGeUvBox.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTopology.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvGeRange openAsMarkers(const KvGeParamInterval& range) {
  return KvGeRange{range.boundedBelow ? range.lowerBound : -1e100,
                   range.boundedAbove ? range.upperBound : 1e100};
}

// The face's cut through the point, detached from the intersector; null when there is none.
// fromUpper tells that the curve leaves the point from the upper end of its range.
std::unique_ptr<KvGeCurve3d> sectionThroughPoint(KvMdFace& face, const KvGePlane& plane,
                                                 const KvGePoint3d& point, const KvGeTolerance& tol,
                                                 KvGeRange& range, bool& fromUpper) {
  if (!face.surface) return nullptr;
  KvMdFaceRegionAssembler(&face).assembleFaceRegion();
  const KvMdFaceRegion region(&face);
  KvGeSurfacesIntersector intersector;
  intersector.setSurface(0, &plane, KvGeRange{-1e100, 1e100}, KvGeRange{-1e100, 1e100});
  // The face's parameter box lies within its surface's envelope and holds its region, and unlike
  // an open envelope it bounds the cut.
  const KvGeUvBox& box = face.getUvBox();
  intersector.setSurface(1, face.surface, openAsMarkers(box.u), openAsMarkers(box.v), &region);
  intersector.setTolerance(tol);
  if (!intersector.run() || intersector.results().isEmpty()) return nullptr;
  for (const KvGeSurfacesIntersection& result : intersector.results()) {
    if (!result.isCurve()) continue;
    const double lower = result.curveRange.lowerBound, upper = result.curveRange.upperBound;
    const double dLower = result.curve->evalPoint(lower).distanceTo(point);
    const double dUpper = result.curve->evalPoint(upper).distanceTo(point);
    if (!(std::min(dLower, dUpper) <= tol.equalPoint)) continue;
    fromUpper = dUpper < dLower;
    range = result.curveRange;
    KvGeCurve3d* curve = result.curve;
    intersector.releaseCurve3d(curve);
    return std::unique_ptr<KvGeCurve3d>(curve);
  }
  return nullptr;
}

KvGeVector3d orientedNormalAcross(const KvMdFace& face, const KvGePoint3d& point,
                                  const KvGeVector3d& tangent) {
  const KvGePoint2d uv = face.surface->paramOf(point);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  face.surface->evalPoint(uv, 1, derivatives, normal);
  if (face.reversed) normal = -normal;
  return normal - tangent * normal.dotProduct(tangent);
}

bool turnsWithTangent(const KvMdRadialFaceEntry& entry, const KvGeVector3d& tangent) {
  return entry.direction.cross(entry.normal).dotProduct(tangent) > 0.0;
}

// The edge's 3D curve at the middle of its domain and its unit direction there.
bool edgeMiddle(const KvMdEdge& edge, const KvGeTolerance& tol, KvGePoint3d& point,
                KvGeVector3d& tangent) {
  if (!edge.curve3d) return false;
  const double middle = 0.5 * (edge.domain.lowerBound + edge.domain.upperBound);
  KvArray<KvGeVector3d> derivatives;
  point = edge.curve3d->evaluate(middle, 1, derivatives);
  if (derivatives.isEmpty() || derivatives[0].isNotLongerThan(tol.equalVector)) return false;
  tangent = derivatives[0].unitCopy(tol);
  return true;
}

}  // namespace

bool kvmdOrderFacesAroundEdge(const KvGeTolerance& tol, KvArray<KvMdRadialFaceEntry>& entries,
                              const KvGePoint3d& point, const KvGeVector3d& tangent) {
  const KvGePlane plane(point, tangent);
  KvGeBranchGraph graph;
  KvGeBranchNode* root = graph.addNode(point);
  // The cut curves live until the end of the call, on success and failure alike.
  std::vector<std::unique_ptr<KvGeCurve3d>> sections;
  std::vector<KvMdRadialFaceEntry> filled;
  for (const KvMdRadialFaceEntry& given : entries) {
    KvMdRadialFaceEntry entry = given;
    if (!entry.face) return false;
    KvGeRange range;
    bool fromUpper = false;
    std::unique_ptr<KvGeCurve3d> section =
        sectionThroughPoint(*entry.face, plane, point, tol, range, fromUpper);
    if (!section) return false;
    entry.sectionRange[0] = range.lowerBound;
    entry.sectionRange[1] = range.upperBound;
    entry.normal = orientedNormalAcross(*entry.face, point, tangent);
    const KvGePoint3d far = section->evalPoint(fromUpper ? range.lowerBound : range.upperBound);
    graph.addBranch(section.get(), range.lowerBound, range.upperBound, fromUpper, root,
                    graph.addNode(far));
    sections.push_back(std::move(section));
    filled.push_back(entry);
  }
  const std::vector<KvGeOrderedBranch> order = kvgeOrderBranchesAroundNode(tol, *root, plane);
  KvArray<KvMdRadialFaceEntry> result;
  result.setCapacity(static_cast<int32_t>(order.size()));
  for (const KvGeOrderedBranch& branch : order) {
    KvMdRadialFaceEntry entry = filled[static_cast<size_t>(branch.number)];
    entry.direction = branch.direction;
    entry.angleValue = branch.value;
    entry.section = nullptr;
    result.pushBack(entry);
  }
  entries = result;
  return true;
}

bool kvmdFacesAroundEdgeOrientation(KvMdFace* face, KvMdEdge* edge, const KvGeTolerance& tol,
                                    bool& flag) {
  flag = false;
  if (!edge) return false;
  KvGePoint3d point;
  KvGeVector3d tangent;
  if (!edgeMiddle(*edge, tol, point, tangent)) return false;
  KvArray<KvMdRadialFaceEntry> entries;
  KvMdRadialFaceEntry first;
  first.face = face;
  entries.pushBack(first);
  for (const KvMdCopair& pair : edge->copairs)
    for (int32_t slot = 0; slot < 2; ++slot)
      if (pair[slot]) {
        KvMdRadialFaceEntry entry;
        entry.face = pair[slot]->owningFace();
        entries.pushBack(entry);
      }
  // A failed ordering leaves the entries as given, with zero directions: the flag reads false.
  kvmdOrderFacesAroundEdge(tol, entries, point, tangent);
  if (entries.length() < 3) return false;
  flag = turnsWithTangent(entries.last(), tangent);
  return true;
}

bool kvmdNextFaceAroundEdge(KvMdEdge* edge, const KvArray<KvMdFace*>& faces, KvMdFace*& next,
                            bool& flag, const KvGeTolerance& tol) {
  next = nullptr;
  flag = false;
  if (!edge) return false;
  KvGePoint3d point;
  KvGeVector3d tangent;
  if (!edgeMiddle(*edge, tol, point, tangent)) return false;
  KvArray<KvMdRadialFaceEntry> entries;
  for (KvMdFace* face : faces) {
    KvMdRadialFaceEntry entry;
    entry.face = face;
    entries.pushBack(entry);
  }
  kvmdOrderFacesAroundEdge(tol, entries, point, tangent);
  if (entries.length() <= 2) return false;
  const bool s0 = turnsWithTangent(entries[0], tangent);
  int32_t chosen = -1;
  bool u = false;
  if (s0) {
    chosen = entries.length() - 1;
    u = true;
  } else {
    for (int32_t i = 1; i < entries.length(); ++i)
      if (entries[i].angleValue > tol.equalVector || entries[i].angleValue < -tol.equalVector) {
        chosen = i;
        break;
      }
    if (chosen < 0) return false;
  }
  next = entries[chosen].face;
  flag = u != turnsWithTangent(entries[chosen], tangent);
  return true;
}

namespace {

KvGeParamInterval intervalOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return interval;
}

KvGeVector3d firstDerivative(const KvGeCurve3d& curve, double at) {
  KvArray<KvGeVector3d> derivatives;
  curve.evaluate(at, 1, derivatives);
  return derivatives.isEmpty() ? KvGeVector3d() : derivatives[0];
}

bool chordsCoincide(const KvArray<KvGeCurve3d*>& curves, const std::vector<double>& base,
                    const std::vector<double>& at, const KvGeVector3d& axis, double angularTol) {
  KvArray<KvGeVector3d> chords;
  for (int32_t i = 0; i < curves.length(); ++i)
    chords.pushBack(curves[i]->evalPoint(at[size_t(i)]) - curves[i]->evalPoint(base[size_t(i)]));
  return kvmdHasCoincidentDirections(chords, axis, angularTol);
}

}  // namespace

bool kvmdHasCoincidentDirections(const KvArray<KvGeVector3d>& directions, const KvGeVector3d& axis,
                                 double angularTol) {
  for (int32_t i = 0; i < directions.length(); ++i)
    for (int32_t j = 0; j < directions.length(); ++j) {
      if (i == j) continue;
      double h = kTwoPi - kvgeAngleAboutAxis(directions[i], directions[j], axis);
      while (h >= kTwoPi)
        h -= kTwoPi;
      if (h < angularTol) return true;
    }
  return false;
}

KvArray<KvGeVector3d> kvmdCurveStartDirections(const KvArray<KvGeCurve3d*>& curves,
                                               const KvGeVector3d& axis, double angularTol) {
  // Measured from the start of each interval, which is parameter 0 only for curves that start
  // there.
  KvArray<KvGeVector3d> directions;
  std::vector<double> base, lower, upper;
  for (KvGeCurve3d* curve : curves) {
    if (!curve) throw KvError(eNullPtr, "curve is null");
    const KvGeParamInterval interval = intervalOf(*curve);
    base.push_back(interval.lowerBound);
    lower.push_back(interval.lowerBound);
    upper.push_back(interval.lowerBound + 0.99 * (interval.upperBound - interval.lowerBound));
    directions.pushBack(firstDerivative(*curve, interval.lowerBound));
  }
  if (!kvmdHasCoincidentDirections(directions, axis, angularTol)) return directions;
  std::vector<double> middle(base.size());
  for (int32_t step = 0; step < 20; ++step) {
    for (size_t i = 0; i < middle.size(); ++i)
      middle[i] = 0.5 * (lower[i] + upper[i]);
    if (chordsCoincide(curves, base, middle, axis, angularTol))
      lower = middle;
    else
      upper = middle;
  }
  const KvGeTolerance unitTol{1e-20, 1e-20};
  directions.clear();
  for (int32_t i = 0; i < curves.length(); ++i)
    directions.pushBack(
        (curves[i]->evalPoint(upper[size_t(i)]) - curves[i]->evalPoint(base[size_t(i)]))
            .unitCopy(unitTol));
  return directions;
}

void kvmdOrderCurvesAroundPoint(KvArray<KvGeCurve3d*>& curves,
                                const std::map<const KvGeCurve3d*, KvGeVector3d>& sideDirections,
                                const KvGePoint3d& point, const KvGeVector3d& axis,
                                double angularTol) {
  if (curves.isEmpty()) throw KvError(eInvalidIndex);
  for (KvGeCurve3d* curve : curves) {
    // Before anything is reversed: a bad list leaves the curves as they were.
    if (!curve) throw KvError(eNullPtr, "curve is null");
  }
  for (KvGeCurve3d* curve : curves) {
    const KvGeParamInterval interval = intervalOf(*curve);
    if (curve->evalPoint(interval.lowerBound).distanceTo(point) >
        curve->evalPoint(interval.upperBound).distanceTo(point))
      curve->reverseParam();
  }
  const KvArray<KvGeVector3d> directions = kvmdCurveStartDirections(curves, axis, angularTol);
  struct Keyed {
    double key;
    int32_t index;
  };
  std::vector<Keyed> keyed;
  for (int32_t i = 0; i < curves.length(); ++i)
    keyed.push_back({kTwoPi - kvgeAngleAboutAxis(directions[0], directions[i], axis), i});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  KvArray<KvGeCurve3d*> sorted;
  for (const Keyed& k : keyed)
    sorted.pushBack(curves[k.index]);
  const int32_t firstIndex = keyed.front().index;
  const auto side = sideDirections.find(curves[firstIndex]);
  if (side != sideDirections.end() && !side->second.isNotLongerThan(1e-300)) {
    KvGeVector3d g = side->second;
    g.setLength(10.0 * angularTol);
    const KvGeVector3d& dF = directions[firstIndex];
    const double x = kvgeAngleAboutAxis(directions[0], dF + g, axis) -
                     kvgeAngleAboutAxis(directions[0], dF, axis);
    KvGe::ErrorCondition status = KvGe::kOk;
    const double sign =
        dF.cross(g).sameDirectionWithin(axis, kvgeDefaultTolerance, status) ? 1.0 : -1.0;
    if (sign * x < 0.0) {
      KvGeCurve3d* last = sorted.last();
      sorted.removeAt(sorted.length() - 1);
      sorted.insertAtIndex(0, last);
    }
  }
  curves = sorted;
}
