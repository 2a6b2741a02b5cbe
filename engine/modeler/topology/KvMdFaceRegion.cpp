#include "KvMdFaceRegion.h"

#include <memory>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticalUtils.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents2d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvMdFaceRegionHook.h"
#include "KvMdTopology.h"

namespace {

const KvMdLoop* handleLoop(const KvGeLoopHandle& handle) {
  const auto* element = static_cast<const KvMdTopology*>(handle.object);
  if (!element || element->type() != kMdLoop) throw KvError(eNullPtr, "loop pointer is null");
  return static_cast<const KvMdLoop*>(element);
}

const KvMdCoedge* handleCoedge(const KvGeLoopHandle& handle, int32_t index) {
  const KvMdCoedge* coedge = handleLoop(handle)->coedges.checkedAt(index);
  if (!coedge) throw KvError(eNullPtr, "coedge pointer is null");
  return coedge;
}

const KvMdEdge* coedgeEdge(const KvMdCoedge* coedge) {
  if (!coedge->edge) throw KvError(eNullPtr, "edge pointer is null");
  return coedge->edge;
}

KvGeRange rangeOf(const KvGeParamInterval& interval) {
  return {interval.boundedBelow ? interval.lowerBound : -1e100,
          interval.boundedAbove ? interval.upperBound : 1e100};
}

}  // namespace

KvMdFaceRegion::KvMdFaceRegion(const KvMdFace* regionFace) : face(regionFace) {
  if (!face || !face->surface) return;
  for (int32_t direction = 0; direction < 2; ++direction) {
    double value = 0.0;
    if (kvgeIsSurfacePeriodic(direction == 0, face->surface, 1e-10, &value) && value > 0.0)
      periods[direction] = value;
  }
}

const KvGeSurface* KvMdFaceRegion::getSurface(int32_t& loopCount) const {
  loopCount = face->loops.length();
  return face->surface;
}

KvGeLoopHandle KvMdFaceRegion::getLoop(int32_t index) const {
  const KvMdTopology* loop = face->loops.checkedAt(index);
  return {loop, index};
}

void KvMdFaceRegion::getLoopProps(const KvGeLoopHandle& loop, bool& reversed,
                                  int32_t& edgeCount) const {
  const KvMdLoop* l = handleLoop(loop);
  // The cached answer is the face's own; computing it changes nothing the region reads.
  reversed = const_cast<KvMdFace*>(face)->isUvOrientationReversed();
  edgeCount = l->coedges.length();
}

void KvMdFaceRegion::getCurveProps2d(const KvGeLoopHandle& loop, int32_t edge,
                                     const KvGeCurve2d*& curve, KvGeRange& range, bool& reversed,
                                     KvGeVector2d& displacement) const {
  const KvMdCoedge* coedge = handleCoedge(loop, edge);
  curve = coedge->curve2d;
  range = rangeOf(coedge->domain);
  reversed = coedge->reversed;
  displacement = KvGeVector2d(coedge->periodShiftU ? coedge->periodShiftU * periods[0] : 0.0,
                              coedge->periodShiftV ? coedge->periodShiftV * periods[1] : 0.0);
}

void KvMdFaceRegion::getCurveProps3d(const KvGeLoopHandle& loop, int32_t edge,
                                     const KvGeCurve3d*& curve, KvGeRange& range, bool& reversed,
                                     double* tolerance) const {
  const KvMdCoedge* coedge = handleCoedge(loop, edge);
  const KvMdEdge* e = coedgeEdge(coedge);
  double deviation = 0.0;
  e->curveForTolerance(0.0, curve, deviation);
  range = rangeOf(e->domain);
  reversed = e->reversed != coedge->isSecondInCopair();
  if (tolerance) *tolerance = deviation;
}

void KvMdFaceRegion::getVertexProps(const KvGeLoopHandle& loop, int32_t vertex,
                                    KvGePoint3d& point, double* tolerance) const {
  const KvMdLoop* l = handleLoop(loop);
  const KvMdCoedge* coedge = handleCoedge(loop, vertex == l->coedges.length() ? 0 : vertex);
  const KvMdEdge* e = coedgeEdge(coedge);
  const KvMdVertex* v = coedge->isSecondInCopair() ? e->end : e->start;
  if (!v) throw KvError(eNullPtr, "vertex pointer is null");
  point = v->point;
  if (tolerance) *tolerance = v->tolerance == -1.0 ? 0.0 : v->tolerance;
}

bool KvMdFaceRegion::isSeamless() const { return face->seamless; }

void KvMdFaceRegion::getParamExtents(KvGeExtents2d& extents) const {
  extents = KvGeExtents2d();
  // The loops' boxes apply the coedges' period shifts, which must be current first.
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(face));
  if (!face->seamless && face->loops.isEmpty())
    throw KvError(eGeneralModelingFailure, "Face with no loops");
  const int32_t count = face->seamless ? face->loops.length() : 1;
  for (int32_t i = 0; i < count; ++i) {
    const KvMdLoop* l = face->loops[i];
    if (!l) continue;
    const KvGeExtents2d box = l->getUvBox();
    if (!box.isValidExtents()) continue;
    extents.include(box.minPoint);
    extents.include(box.maxPoint);
  }
}

void KvMdFaceRegion::getEdgeExtents(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const {
  extents = KvGeExtents3d();
  for (const KvMdLoop* l : face->loops) {
    if (!l) continue;
    const KvGeExtents3d box = l->getExtents(transform);
    if (box.isValidExtents()) extents.includeExtents(box);
  }
}

void KvMdFaceRegion::getUvBox(KvGeUvBox& box, KvGeUvBox* tightBox) const {
  if (tightBox) {
    KvGeAnalyticalUtils::getUvBox(box, *this, tightBox);
    return;
  }
  box = const_cast<KvMdFace*>(face)->getUvBox();
}

void KvMdFaceRegion::getExtents3d(KvGeExtents3d& extents, const KvGeMatrix3d* transform) const {
  extents = face->getExtents(transform);
}

void KvMdFaceRegion::adjustDisplacements(const KvGeTolerance&) {
  // The region reads the face live, so assembling the face updates what the region answers.
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(face));
}

bool kvmdFaceWrapsClosedDirection(const KvMdFace* face) {
  return face && face->seamless && face->surface &&
         (face->surface->isClosedInU() || face->surface->isClosedInV());
}

// The inputs a model-space region was built from, as its copy of the face took them, with a few
// points of each curve so that a curve changed in place shows; and what building it found from
// them: the period shifts it settled and its parameter extents.
struct KvMdModelSpaceRegionCache {
  const KvGeSurface* surface = nullptr;
  KvArray<bool> loopReversed;
  KvArray<KvArray<const KvGeCurve2d*>> curves2d;
  KvArray<KvArray<KvGeRange>> ranges2d;
  KvArray<KvArray<bool>> reversed2d;
  KvArray<KvArray<KvGeVector2d>> displacements2d;
  KvArray<KvArray<const KvGeCurve3d*>> curves3d;
  KvArray<KvArray<KvGeRange>> ranges3d;
  KvArray<KvArray<bool>> reversed3d;
  KvArray<KvArray<double>> curveTolerances;
  KvArray<KvArray<KvGePoint3d>> vertexPoints;
  KvArray<KvArray<double>> vertexTolerances;
  std::vector<double> curvePoints;

  KvArray<KvArray<KvGeVector2d>> adjustedDisplacements;
  bool displacementsAdjusted = false;
  KvGeExtents2d extents;
  // The region indicator's outer-loop answers by parameter tolerance, filled as indicators ask.
  mutable std::vector<std::pair<double, bool>> outerLoopAnswers;
};

namespace {

bool sameRange(const KvGeRange& a, const KvGeRange& b) {
  return a.lowerBound == b.lowerBound && a.upperBound == b.upperBound;
}

template <class T, class Same>
bool sameNested(const KvArray<KvArray<T>>& a, const KvArray<KvArray<T>>& b, Same same) {
  if (a.length() != b.length()) return false;
  for (int32_t i = 0; i < a.length(); ++i) {
    const KvArray<T>& x = a[i];
    const KvArray<T>& y = b[i];
    if (x.length() != y.length()) return false;
    for (int32_t j = 0; j < x.length(); ++j)
      if (!same(x[j], y[j])) return false;
  }
  return true;
}

template <class T>
bool sameNested(const KvArray<KvArray<T>>& a, const KvArray<KvArray<T>>& b) {
  return sameNested(a, b, [](const T& x, const T& y) { return x == y; });
}

bool samePoint3d(const KvGePoint3d& a, const KvGePoint3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool sameVector2d(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x == b.x && a.y == b.y; }

// Points of every curve over its range, at its ends and a third of the way along (a reversed
// curve moves that one); false when a curve cannot be evaluated, and then nothing is kept.
bool sampleCurves(const KvGeRegion& region, std::vector<double>& out) {
  out.clear();
  constexpr double kFractions[3] = {0.0, 1.0 / 3.0, 1.0};
  const auto bounded = [](const KvGeRange& r) {
    return r.lowerBound >= -1e99 && r.upperBound <= 1e99;
  };
  try {
    for (int32_t i = 0; i < region.curves2d.length(); ++i)
      for (int32_t j = 0; j < region.curves2d[i].length(); ++j) {
        const KvGeCurve2d* curve = region.curves2d[i][j];
        if (!curve || region.ranges2d.length() <= i || region.ranges2d[i].length() <= j) continue;
        const KvGeRange& r = region.ranges2d[i][j];
        if (!bounded(r)) continue;
        for (double f : kFractions) {
          const KvGePoint2d p = curve->evalPoint(r.lowerBound + f * (r.upperBound - r.lowerBound));
          out.push_back(p.x);
          out.push_back(p.y);
        }
      }
    for (int32_t i = 0; i < region.curves3d.length(); ++i)
      for (int32_t j = 0; j < region.curves3d[i].length(); ++j) {
        const KvGeCurve3d* curve = region.curves3d[i][j];
        if (!curve || region.ranges3d.length() <= i || region.ranges3d[i].length() <= j) continue;
        const KvGeRange& r = region.ranges3d[i][j];
        if (!bounded(r)) continue;
        for (double f : kFractions) {
          const KvGePoint3d p = curve->evalPoint(r.lowerBound + f * (r.upperBound - r.lowerBound));
          out.push_back(p.x);
          out.push_back(p.y);
          out.push_back(p.z);
        }
      }
  } catch (const KvError&) {
    return false;
  }
  return true;
}

bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// The copy answers as its parameter extents the box the kernel finds for it in model space, which
// spans the closed direction's period and reaches the poles the face covers: searches that start
// from the extents (a ray's crossings) would otherwise look only along the open loops' curves.
// Finding that box costs far more than copying the face, and faces are asked for it again and
// again while nothing about them changes: what was found is kept on the face with the copied
// inputs, and a later copy whose inputs are the same takes it instead of searching again.
class ModelSpaceFaceRegion : public KvGeRegion {
 public:
  explicit ModelSpaceFaceRegion(const KvMdFace* face) {
    setFrom(KvMdFaceRegion(face), false);
    enablePointInRegion3d(true);
    std::vector<double> points;
    const bool sampled = sampleCurves(*this, points);
    const KvMdModelSpaceRegionCache* kept = face->modelSpaceCache.get();
    if (sampled && kept && matches(*kept, points)) {
      displacements2d = kept->adjustedDisplacements;
      displacementsAdjusted = kept->displacementsAdjusted;
      extents_ = kept->extents;
      kept_ = face->modelSpaceCache;
      return;
    }
    auto fresh = std::make_shared<KvMdModelSpaceRegionCache>();
    if (sampled) {
      keepInputs(*fresh, std::move(points));
      kept_ = fresh;
    }
    findExtents();
    if (!sampled) {
      face->modelSpaceCache.reset();
      return;
    }
    fresh->adjustedDisplacements = displacements2d;
    fresh->displacementsAdjusted = displacementsAdjusted;
    fresh->extents = extents_;
    face->modelSpaceCache = std::move(fresh);
  }

  void getParamExtents(KvGeExtents2d& extents) const override { extents = extents_; }

  // The answer depends on the loops alone, which are those the kept record was found from.
  bool knownOuterLoopAnswer(double t2, bool& answer) const override {
    if (!kept_) return false;
    for (const auto& [tolerance, known] : kept_->outerLoopAnswers)
      if (tolerance == t2) {
        answer = known;
        return true;
      }
    return false;
  }
  void keepOuterLoopAnswer(double t2, bool answer) const override {
    if (kept_) kept_->outerLoopAnswers.emplace_back(t2, answer);
  }

 private:
  void findExtents() {
    KvGeRegionInterface::getParamExtents(extents_);
    if (!extents_.isValidExtents()) return;
    KvGeUvBox box;
    KvGeAnalyticalUtils::getUvBox(box, *this, nullptr);
    if (!box.u.isBounded() || !box.v.isBounded()) return;
    extents_.include(KvGePoint2d(box.u.lowerBound, box.v.lowerBound));
    extents_.include(KvGePoint2d(box.u.upperBound, box.v.upperBound));
  }

  bool matches(const KvMdModelSpaceRegionCache& kept, const std::vector<double>& points) const {
    return kept.surface == surface && sameNested(kept.curves2d, curves2d) &&
           sameNested(kept.ranges2d, ranges2d, sameRange) &&
           sameNested(kept.reversed2d, reversed2d) &&
           sameNested(kept.displacements2d, displacements2d, sameVector2d) &&
           sameNested(kept.curves3d, curves3d) &&
           sameNested(kept.ranges3d, ranges3d, sameRange) &&
           sameNested(kept.reversed3d, reversed3d) &&
           sameNested(kept.curveTolerances, curveTolerances) &&
           sameNested(kept.vertexPoints, vertexPoints, samePoint3d) &&
           sameNested(kept.vertexTolerances, vertexTolerances) && sameLoops(kept) &&
           sameValues(kept.curvePoints, points);
  }

  bool sameLoops(const KvMdModelSpaceRegionCache& kept) const {
    if (kept.loopReversed.length() != loopReversed.length()) return false;
    for (int32_t i = 0; i < loopReversed.length(); ++i)
      if (kept.loopReversed[i] != loopReversed[i]) return false;
    return true;
  }

  void keepInputs(KvMdModelSpaceRegionCache& kept, std::vector<double>&& points) const {
    kept.surface = surface;
    kept.loopReversed = loopReversed;
    kept.curves2d = curves2d;
    kept.ranges2d = ranges2d;
    kept.reversed2d = reversed2d;
    kept.displacements2d = displacements2d;
    kept.curves3d = curves3d;
    kept.ranges3d = ranges3d;
    kept.reversed3d = reversed3d;
    kept.curveTolerances = curveTolerances;
    kept.vertexPoints = vertexPoints;
    kept.vertexTolerances = vertexTolerances;
    kept.curvePoints = std::move(points);
  }

  KvGeExtents2d extents_;
  // Null when the face's curves could not be sampled: nothing is kept then.
  std::shared_ptr<const KvMdModelSpaceRegionCache> kept_;
};

}  // namespace

std::unique_ptr<KvGeRegion> kvmdModelSpaceRegion(const KvMdFace* face) {
  if (!kvmdFaceWrapsClosedDirection(face)) return nullptr;
  // The copy takes the coedges' period shifts as they stand: bring them up to date first.
  kvmdAssembleFaceRegion(const_cast<KvMdFace*>(face));
  return std::make_unique<ModelSpaceFaceRegion>(face);
}
