#include "KvGiOrthoClipperExImpl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "ExClipPolyClip.h"
#include "KvError.h"
#include "KvGePlanarity.h"
#include "KvGiClipBoundary.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiCircleThrough.h"
#include "KvGiEdgeData.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiFaceData.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiGeometryRecorder.h"
#include "KvGiGeometryRecorderTraits.h"
#include "KvGiPolygonRoutines.h"
#include "KvGiRasterImage.h"
#include "KvGiSubEntityTraits.h"

namespace {

// Gives two interval lists back to the clip space when the clipping that filled them ends.
struct ReleasedIntervals {
  ExClip::ClipSpace& space;
  ExClip::ClipIntervalList& a;
  ExClip::ClipIntervalList& b;
  ~ReleasedIntervals() {
    space.releaseIntervals(a);
    space.releaseIntervals(b);
  }
};

double loopArea(const std::vector<KvGePoint2d>& loop) {
  double twice = 0.0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const KvGePoint2d& a = loop[i];
    const KvGePoint2d& b = loop[(i + 1) % loop.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2.0;
}

// Whether the loop lies inside the other: every vertex and edge midpoint of it off the other's
// boundary lies inside, and one at least is off it. A sample of the loop's interior would not do:
// the inside of an outer square around a concentric hole lies inside the hole too, and the outer
// would be counted as nested; loops that cross are nested in neither.
bool loopInside(const std::vector<KvGePoint2d>& loop, const std::vector<KvGePoint2d>& other) {
  double size = 0.0;
  for (const KvGePoint2d& p : other) size = std::fmax(size, std::fmax(std::fabs(p.x), std::fabs(p.y)));
  KvGeTolerance tol = kvgeDefaultTolerance;
  tol.equalPoint = 1e-10 * std::fmax(size, 1.0);
  bool decided = false;
  for (size_t i = 0; i < loop.size(); ++i) {
    const KvGePoint2d& a = loop[i];
    const KvGePoint2d& b = loop[(i + 1) % loop.size()];
    for (const KvGePoint2d& q : {a, KvGePoint2d((a.x + b.x) / 2, (a.y + b.y) / 2)}) {
      // 0 outside, 1 inside, 2 on the other's boundary (which decides nothing).
      const int where = kvgiClassifyPointInPolygon2d(q, other.data(), int32_t(other.size()), tol);
      if (where == 2) continue;
      if (where == 0) return false;
      decided = true;
    }
  }
  // The same outline: neither holds the other.
  return decided;
}

bool finitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

KvGiOrthoClipperExImpl::KvGiOrthoClipperExImpl() = default;

KvGiOrthoClipperExImpl::~KvGiOrthoClipperExImpl() { clearClipStages(true); }

void KvGiOrthoClipperExImpl::Stage::reset() {
  poly = nullptr;
  planes.clear();
  empty = false;
  enabled = true;
  inverted = false;
  loops.clear();
  limits = KvGiClipZLimits{};
  sectionOnly = sections = cutting = false;
  lowerPlane = upperPlane = false;
}

KvGiOrthoClipperExImpl::Stage& KvGiOrthoClipperExImpl::acquireStage() {
  if (freeStages_.empty()) {
    stageRecords_.push_back(std::make_unique<Stage>());
    return *stageRecords_.back();
  }
  Stage* stage = freeStages_.back();
  freeStages_.pop_back();
  return *stage;
}

void KvGiOrthoClipperExImpl::releaseStage(Stage& stage) {
  stage.reset();
  freeStages_.push_back(&stage);
}

void KvGiOrthoClipperExImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiOrthoClipperEx>::setDrawContext(context);
  attachDrawContext(context);
}

void KvGiOrthoClipperExImpl::setDeviation(const KvGiDeviation* deviation) {
  deviation_ = deviation;
  setDeviationSource(deviation);
  if (accumulator_) accumulator_->setDeviation(deviation);
}

void KvGiOrthoClipperExImpl::setDeviation(const KvArray<double>& deviations) {
  deviation_ = nullptr;
  deviationValues_ = deviations;
  setDeviationValues(deviations);
  if (accumulator_) accumulator_->setDeviationValues(deviations);
}

KvGiConveyorGeometry& KvGiOrthoClipperExImpl::target() {
  // A stack that leaves nothing visible keeps its sources on the empty geometry even while the
  // node is switched off: switching off lets geometry bypass the clipping, not the emptiness.
  if (flags_ & kAllClipped) return kvgiEmptyGeometry();
  if ((flags_ & kSwitchedOff) || stages_.empty()) return *destination_;
  // Stages that give the clip space no active shape (disabled, or without any) leave nothing
  // for the node to do.
  const bool active = (space_.flags() & ExClip::ClipSpace::kActiveShapes) != 0;
  return active ? static_cast<KvGiConveyorGeometry&>(*this) : *destination_;
}

void KvGiOrthoClipperExImpl::enableStage(Stage& stage, bool enabled) {
  if (stage.enabled == enabled) return;
  stage.enabled = enabled;
  auto apply = [&](ExClip::ClipShape* shape) {
    if (enabled)
      space_.enableShape(shape);
    else
      space_.disableShape(shape);
  };
  for (ExClip::ClipPlane* p : stage.planes) apply(p);
  if (stage.poly) apply(stage.poly);
}

bool KvGiOrthoClipperExImpl::SideOutput::wanted() const {
  return destination_ != &kvgiEmptyGeometry();
}

void KvGiOrthoClipperExImpl::SideOutput::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  node_.sideOutputChanged(section_, wanted());
}

void KvGiOrthoClipperExImpl::sideOutputChanged(bool section, bool wanted) {
  if (section)
    space_.setSectioning(wanted);
  else
    space_.setCutting(wanted);
  bool changed = false;
  for (Stage& s : stages_)
    if (s.sectionOnly && s.enabled != wanted) {
      enableStage(s, wanted);
      changed = true;
    }
  if (!changed) return;
  updateAllClipped();
  relink();
}

bool KvGiOrthoClipperExImpl::clipStageInfo(int32_t index, int32_t* planes, int32_t* loops,
                                           bool* inverted) const {
  if (index < 0 || index >= numClipStages()) throw KvError(eInvalidIndex);
  const Stage& s = stages_[size_t(index)];
  if (planes) *planes = static_cast<int32_t>(s.planes.size());
  if (loops) *loops = s.poly ? s.poly->contourCount() : 0;
  if (inverted) *inverted = s.poly && s.inverted;
  return true;
}

void KvGiOrthoClipperExImpl::setExtendedBoundary(bool normalise, const std::vector<int32_t>& counts,
                                                 const std::vector<KvGePoint2d>& points,
                                                 const KvGiClipZLimits& limits) {
  std::vector<std::vector<KvGePoint2d>> loops;
  std::vector<int32_t> signs;
  bool negative = false;
  size_t at = 0;
  for (int32_t count : counts) {
    const int64_t n = count < 0 ? -int64_t(count) : int64_t(count);
    if (n > int64_t(points.size() - at)) break;  // a count past the points ends the loops
    loops.emplace_back(points.begin() + std::ptrdiff_t(at),
                       points.begin() + std::ptrdiff_t(at + size_t(n)));
    signs.push_back(count < 0 ? -1 : 1);
    negative = negative || count < 0;
    at += size_t(n);
  }
  const int32_t mode = normalise ? (negative ? kLoopsMergedSigned : kLoopsMerged)
                                 : (negative ? kLoopsSigned : kLoopsNested);
  replaceStages([&] {
    pushPolygonStage(loops, signs, mode, false, nullptr, limits.clipLower, limits.lower,
                     limits.clipUpper, limits.upper);
  });
}

void KvGiOrthoClipperExImpl::setInvertedBoundary(bool inverted,
                                                 const std::vector<KvGePoint2d>& points,
                                                 const KvGiClipZLimits& limits) {
  replaceStages([&] {
    pushPolygonStage({points}, {}, kLoopsOuter, inverted, nullptr, limits.clipLower, limits.lower,
                     limits.clipUpper, limits.upper);
  });
}

void KvGiOrthoClipperExImpl::setExtendedBoundaryRaw(bool normalise, int32_t loopCount,
                                                    const int32_t* counts, int32_t pointCount,
                                                    const KvGePoint2d* points,
                                                    const KvGiClipZLimits& limits) {
  std::vector<int32_t> c;
  if (counts && loopCount > 0) c.assign(counts, counts + loopCount);
  std::vector<KvGePoint2d> p;
  if (points && pointCount > 0) p.assign(points, points + pointCount);
  setExtendedBoundary(normalise, c, p, limits);
}

void KvGiOrthoClipperExImpl::setInvertedBoundaryRaw(bool inverted, int32_t count,
                                                    const KvGePoint2d* points,
                                                    const KvGiClipZLimits& limits) {
  std::vector<KvGePoint2d> p;
  if (points && count > 0) p.assign(points, points + count);
  setInvertedBoundary(inverted, p, limits);
}

void KvGiOrthoClipperExImpl::extendedBoundary(std::vector<int32_t>& counts,
                                              std::vector<KvGePoint2d>& points,
                                              KvGiClipZLimits& limits) const {
  counts.clear();
  points.clear();
  limits = KvGiClipZLimits{};
  if (stages_.empty()) return;
  const Stage& s = stages_.front();
  limits = s.limits;
  if (!s.poly) return;
  for (const auto& loop : s.loops) {
    if (loop.size() < 3) continue;
    counts.push_back(static_cast<int32_t>(loop.size()));
    points.insert(points.end(), loop.begin(), loop.end());
  }
}

void KvGiOrthoClipperExImpl::invertedBoundary(bool& inverted, std::vector<KvGePoint2d>& points,
                                              KvGiClipZLimits& limits) const {
  std::vector<int32_t> counts;
  std::vector<KvGePoint2d> all;
  extendedBoundary(counts, all, limits);
  inverted = isInverted();
  points.assign(all.begin(), all.begin() + std::ptrdiff_t(counts.empty() ? 0 : counts[0]));
}

int32_t KvGiOrthoClipperExImpl::boundaryKind() const {
  if (stages_.empty()) return 0;
  const Stage& s = stages_.front();
  if (s.poly && s.poly->contourCount() > 1) return 2;
  if (s.poly && s.inverted) return 1;
  if (!s.poly && !s.planes.empty()) return 4;
  return 0;
}

bool KvGiOrthoClipperExImpl::isInverted() const {
  return !stages_.empty() && stages_.front().poly && stages_.front().inverted;
}

bool KvGiOrthoClipperExImpl::isExtended() const {
  return !stages_.empty() && stages_.front().poly && stages_.front().poly->contourCount() > 1;
}

bool KvGiOrthoClipperExImpl::isStageEnabled(int32_t index) const {
  if (index < 0 || index >= numClipStages()) throw KvError(eInvalidIndex);
  return stages_[size_t(index)].enabled;
}

bool KvGiOrthoClipperExImpl::isStageSectioning(int32_t index) const {
  if (index < 0 || index >= numClipStages()) throw KvError(eInvalidIndex);
  const Stage& s = stages_[size_t(index)];
  return !s.planes.empty() && s.planes.front()->isSectioning();
}

bool KvGiOrthoClipperExImpl::isStageCutting(int32_t index) const {
  if (index < 0 || index >= numClipStages()) throw KvError(eInvalidIndex);
  const Stage& s = stages_[size_t(index)];
  return !s.planes.empty() && s.planes.front()->isCutting();
}

void KvGiOrthoClipperExImpl::setStageEnabled(int32_t index, bool enabled) {
  if (index < 0 || index >= numClipStages()) throw KvError(eInvalidIndex);
  Stage& s = stages_[size_t(index)];
  if (s.enabled == enabled) return;
  enableStage(s, enabled);
  updateAllClipped();
  relink();
}

bool KvGiOrthoClipperExImpl::clipStagePlanes(int32_t index,
                                             std::vector<KvGiClipPlaneDesc>& planes) const {
  planes.clear();
  // The stage readers answer whether the stage exists rather than raise eInvalidIndex.
  if (index < 0 || index >= numClipStages()) return false;
  const Stage& s = stages_[size_t(index)];
  for (size_t i = 0; i < s.planes.size(); ++i) {
    const ExClip::ClipPlane& plane = *s.planes[i];
    KvGiClipPlaneDesc d;
    d.point = plane.plane().origin;
    d.normal = plane.plane().normal;
    d.clipTolerance = plane.toleranceSetting();
    d.sectionTolerance = plane.sectionToleranceSetting();
    if (i == 0 && s.lowerPlane)
      d.kind = KvGiClipPlaneDesc::kLowerLimit;
    else if (i == (s.lowerPlane ? 1u : 0u) && s.upperPlane)
      d.kind = KvGiClipPlaneDesc::kUpperLimit;
    planes.push_back(d);
  }
  return true;
}

bool KvGiOrthoClipperExImpl::clipStagePolygon2d(int32_t index, std::vector<int32_t>& counts,
                                                std::vector<KvGePoint2d>& points,
                                                KvGePoint3d* origin) const {
  counts.clear();
  points.clear();
  if (origin) *origin = KvGePoint3d(0, 0, 0);
  if (index < 0 || index >= numClipStages()) return false;
  const Stage& s = stages_[size_t(index)];
  if (!s.poly) return true;
  if (origin) *origin = s.poly->toWorld(0, 0, 0);
  std::vector<KvGePoint2d> contour;
  for (int32_t c = 0; c < s.poly->contourCount(); ++c) {
    s.poly->contourPoints(c, contour);
    counts.push_back(static_cast<int32_t>(contour.size()));
    points.insert(points.end(), contour.begin(), contour.end());
  }
  return true;
}

bool KvGiOrthoClipperExImpl::clipStagePolygon(int32_t index, std::vector<int32_t>& counts,
                                              std::vector<KvGePoint3d>& points,
                                              KvGePoint3d* origin) const {
  std::vector<KvGePoint2d> flat;
  const bool exists = clipStagePolygon2d(index, counts, flat, origin);
  points.clear();
  for (const KvGePoint2d& p : flat) points.emplace_back(p.x, p.y, 0.0);
  return exists;
}

void KvGiOrthoClipperExImpl::flushSectionGeometry(bool closedWanted, bool openWanted,
                                                  bool keepCollecting) {
  KvGiConveyorGeometry& to = sectionOutput_.destination();
  const bool wanted = sectionOutput_.wanted();
  ExClip::ClipChainList polygons;
  ExClip::ClipSectionChainList chains;
  struct Release {
    ExClip::ClipChainList& polygons;
    ExClip::ClipSectionChainList& chains;
    ~Release() {
      polygons.clear();
      chains.clear();
    }
  } release{polygons, chains};
  space_.collectSections(wanted, polygons, chains, closedWanted, openWanted, keepCollecting);
  // What was gathered is given out once: kept, the next flush would send it again with what
  // came after it, and the edges of a long drawing would pile up without end.
  for (ExClip::ClipShape* shape = space_.firstShape(); shape; shape = shape->nextShape())
    shape->resetSections(true);
  if (!wanted) return;
  if (!polygons.isEmpty()) {
    // Every vertex of every section polygon in order, a hole's count negative, one normal per
    // loop.
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faces;
    std::vector<KvGeVector3d> normals;
    for (ExClip::ClipChain* ch = polygons.first; ch; ch = ch->next) {
      const int32_t n = ch->vertexCount();
      if (n < 3) continue;  // no face: a shell's face list cannot hold one of under 3 vertices
      faces.push_back((ch->flags & ExClip::ClipChain::kContinuation) ? -n : n);
      for (const ExClip::ClipVertex* v = ch->first; v; v = v->next) {
        faces.push_back(static_cast<int32_t>(vertices.size()));
        vertices.emplace_back(v->x, v->y, v->z);
      }
      ExClip::computeNormal(*ch);
      normals.emplace_back(ch->normal[0], ch->normal[1], ch->normal[2]);
    }
    if (!faces.empty()) {
      KvGiFaceData faceData;
      faceData.normals = normals.data();
      to.shellProc(static_cast<int32_t>(vertices.size()), vertices.data(),
                   static_cast<int32_t>(faces.size()), faces.data(), nullptr, &faceData, nullptr);
    }
  }
  for (ExClip::ClipSectionChain* chain = chains.first; chain; chain = chain->next) {
    std::vector<KvGePoint3d> points;
    for (const ExClip::ClipVertex* v = chain->first; v; v = v->next)
      points.emplace_back(v->x, v->y, v->z);
    const int32_t count = static_cast<int32_t>(points.size());
    if (count < 2) continue;
    if (chain->intervals.isEmpty()) {
      to.polylineProc(count, points.data(), nullptr, nullptr, -1);
      continue;
    }
    emitPolylinePieces(chain->intervals, count, points.data(), nullptr, -1, false, false, to);
  }
}

void KvGiOrthoClipperExImpl::relink() {
  if (stages_.empty())
    flags_ &= ~kClipping;
  else
    flags_ |= kClipping;
  if (deferRelink_) return;
  // The sources are re-pointed only when the route they take changes.
  KvGiConveyorGeometry& to = target();
  const uint32_t route = &to == &kvgiEmptyGeometry()                          ? kLinkedEmpty
                         : &to == static_cast<KvGiConveyorGeometry*>(this) ? kLinkedSelf
                                                                           : 0u;
  if ((flags_ & (kLinkedSelf | kLinkedEmpty)) == route) return;
  flags_ = (flags_ & ~(kLinkedSelf | kLinkedEmpty)) | route;
  updateSources();
}

void KvGiOrthoClipperExImpl::replaceStages(const std::function<void()>& push) {
  struct Deferred {
    KvGiOrthoClipperExImpl& node;
    ~Deferred() {
      node.deferRelink_ = false;
      node.relink();
    }
  } deferred{*this};
  deferRelink_ = true;
  clearClipStages();
  push();
}

void KvGiOrthoClipperExImpl::setClipBoundary(const KvGiClipBoundary* boundary,
                                             const KvGiAbstractClipBoundary* described,
                                             const KvGeMatrix3d* transform) {
  replaceStages([&] {
    if (boundary) pushClipBoundary(*boundary, described, transform);
  });
}

void KvGiOrthoClipperExImpl::updateAllClipped() {
  flags_ &= ~kAllClipped;
  for (const Stage& s : stages_)
    if (s.empty && s.enabled) flags_ |= kAllClipped;
}

namespace {

// The plane through the point with the normal, mapped by the matrix: through three mapped points
// of it, facing the mapped point one normal away. Mapping the normal itself would tilt the plane
// under a scale that differs between axes.
ExClip::ShapePlane mappedPlane(const KvGeMatrix3d& m, const KvGePoint3d& point,
                               const KvGeVector3d& normal) {
  const KvGeVector3d u = normal.anyPerpendicular();
  const KvGeVector3d v = normal.cross(u);
  const KvGePoint3d a = m * point, b = m * (point + u), c = m * (point + v), in = m * (point + normal);
  KvGeVector3d n = (b - a).cross(c - a);
  if ((in - a).dotProduct(n) < 0) n = -n;
  const double length = n.length();
  if (length > 1e-300) n = n * (1.0 / length);
  ExClip::ShapePlane record;
  record.origin = a;
  record.normal = n;
  record.offset = -n.dotProduct(KvGeVector3d(a.x, a.y, a.z));
  return record;
}

}  // namespace

void KvGiOrthoClipperExImpl::setStageFlags(Stage& stage, uint32_t stageFlags) {
  stage.sections = (stageFlags & kStageSections) != 0;
  stage.cutting = (stageFlags & kStageCutting) != 0;
  stage.sectionOnly = (stageFlags & kStageSectionOnly) && (stage.sections || stage.cutting);
  // A stage serving only the section and cutting outputs clips while one of them is wanted.
  stage.enabled = stage.sectionOnly ? sectionOutput_.wanted() || cuttingOutput_.wanted()
                                    : !(stageFlags & kStageDisabled);
}

void KvGiOrthoClipperExImpl::addPlane(Stage& stage, const KvGiClipPlaneDesc& d,
                                      const KvGeMatrix3d& m) {
  const double length = d.normal.length();
  if (!(length > 0) || !std::isfinite(length) || !finitePoint(d.point)) return;
  const ExClip::ShapePlane record = mappedPlane(m, d.point, d.normal * (1.0 / length));
  if (!std::isfinite(record.offset) || !(record.normal.length() > 0)) return;
  ExClip::ClipPlane* plane = space_.createPlane();
  space_.setPlane(plane, record, d.clipTolerance.mode != 0 ? &d.clipTolerance : nullptr);
  if (stage.sections) space_.setShapeSectioning(plane, true, &d.sectionTolerance);
  if (stage.cutting) space_.setShapeCutting(plane, true);
  space_.attachShape(plane);
  if (!stage.enabled) space_.disableShape(plane);
  stage.planes.push_back(plane);
  // The limits come first among a stage's planes, the lower one before the upper one; the
  // limits read back are the heights given, along the stage's own z axis.
  if (d.kind == KvGiClipPlaneDesc::kLowerLimit && stage.planes.size() == 1) {
    stage.lowerPlane = true;
    stage.limits.clipLower = true;
    stage.limits.lower = d.point.z;
  }
  if (d.kind == KvGiClipPlaneDesc::kUpperLimit &&
      stage.planes.size() == (stage.lowerPlane ? 2u : 1u)) {
    stage.upperPlane = true;
    stage.limits.clipUpper = true;
    stage.limits.upper = d.point.z;
  }
}

void KvGiOrthoClipperExImpl::pushPlanesStage(const std::vector<KvGiClipPlaneDesc>& planes,
                                             const KvGeMatrix3d* transform, uint32_t stageFlags) {
  const KvGeMatrix3d m = transform ? *transform : KvGeMatrix3d();
  Stage& stage = acquireStage();
  StageGuard guard{*this, stage};
  setStageFlags(stage, stageFlags);
  for (const KvGiClipPlaneDesc& d : planes) addPlane(stage, d, m);
  stages_.stages.push_back(&stage);
  guard.kept = true;
  updateAllClipped();
  relink();
}

void KvGiOrthoClipperExImpl::pushPolygonStage(const std::vector<std::vector<KvGePoint2d>>& loops,
                                              bool inverted, const KvGeMatrix3d* transform,
                                              bool clipLower, double lower, bool clipUpper,
                                              double upper) {
  pushPolygonStage(loops, {}, kLoopsNested, inverted, transform, clipLower, lower, clipUpper,
                   upper);
}

void KvGiOrthoClipperExImpl::pushPolygonStage(const std::vector<std::vector<KvGePoint2d>>& given,
                                              const std::vector<int32_t>& signs, int32_t loopMode,
                                              bool inverted, const KvGeMatrix3d* transform,
                                              bool clipLower, double lower, bool clipUpper,
                                              double upper,
                                              const KvGiClipPolyTolerances* tolerances) {
  pushLoopsStage(given, signs, loopMode, inverted, transform, clipLower, lower, clipUpper, upper,
                 tolerances, nullptr);
}

void KvGiOrthoClipperExImpl::pushPolygonStage(const std::vector<std::vector<KvGePoint2d>>& loops,
                                              const std::vector<int32_t>& signs, int32_t loopMode,
                                              uint32_t stageFlags, const KvGeMatrix3d* transform,
                                              const std::vector<KvGiClipPlaneDesc>& planes,
                                              const KvGiClipPolyTolerances* tolerances) {
  const StageExtras extras{&planes, stageFlags};
  pushLoopsStage(loops, signs, loopMode, (stageFlags & kStageInverted) != 0, transform, false, 0.0,
                 false, 0.0, tolerances, &extras);
}

void KvGiOrthoClipperExImpl::pushClipStage(const std::vector<std::vector<KvGePoint3d>>& loops,
                                           const std::vector<int32_t>& signs,
                                           const KvGeVector3d* normal, uint32_t stageFlags,
                                           int32_t loopMode, const KvGeMatrix3d* transform,
                                           const std::vector<KvGiClipPlaneDesc>& planes,
                                           const KvGiClipPolyTolerances* tolerances) {
  // The loops are described in a frame whose z axis is the boundary normal (without one, the
  // normal of the first loop that has an area), as 2-D loops of a stage whose transform is
  // that frame.
  const bool given = normal && normal->length() > 1e-300 && std::isfinite(normal->length());
  KvGeVector3d z = given ? *normal : KvGeVector3d(0, 0, 0);
  for (size_t i = 0; i < loops.size() && !(z.length() > 1e-300); ++i) {
    z = kvgeNewellSum(loops[i].data(), int32_t(loops[i].size()));
  }
  if (!(z.length() > 1e-300) || !std::isfinite(z.length())) z = KvGeVector3d(0, 0, 1);
  z = z * (1.0 / z.length());
  KvGePoint3d origin(0, 0, 0);
  for (const auto& l : loops)
    if (!l.empty()) {
      origin = l.front();
      break;
    }
  const KvGeMatrix3d axes = KvGeMatrix3d::ocsToWcsMatrix(z);
  const KvGeVector3d x = KvGeMatrix3d::transformVector(axes, KvGeVector3d(1, 0, 0));
  const KvGeVector3d y = KvGeMatrix3d::transformVector(axes, KvGeVector3d(0, 1, 0));
  const KvGeMatrix3d frame =
      KvGeMatrix3d::translationMatrix(origin - KvGePoint3d(0, 0, 0)) * axes;
  std::vector<std::vector<KvGePoint2d>> flat(loops.size());
  for (size_t i = 0; i < loops.size(); ++i)
    for (const KvGePoint3d& p : loops[i]) {
      const KvGeVector3d d = p - origin;
      flat[i].emplace_back(d.dotProduct(x), d.dotProduct(y));
    }
  const KvGeMatrix3d m = transform ? *transform * frame : frame;
  // Loops told apart by their orientation about the normal need one; without it every loop is
  // an outer loop.
  if (!given && (loopMode == kLoopsOriented || loopMode == kLoopsAlongNormal))
    loopMode = kLoopsOuter;
  pushPolygonStage(flat, signs, loopMode, stageFlags, &m, planes, tolerances);
}

void KvGiOrthoClipperExImpl::pushLoopsStage(const std::vector<std::vector<KvGePoint2d>>& given,
                                            const std::vector<int32_t>& signs, int32_t loopMode,
                                            bool inverted, const KvGeMatrix3d* transform,
                                            bool clipLower, double lower, bool clipUpper,
                                            double upper, const KvGiClipPolyTolerances* tolerances,
                                            const StageExtras* extras) {
  // Two points are the corners of a rectangle; fewer bound nothing.
  std::vector<std::vector<KvGePoint2d>> loops;
  std::vector<int32_t> givenSigns;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::vector<KvGePoint2d>& g = given[i];
    if (g.size() <= 1) continue;
    // A loop with a coordinate read as NaN or infinite bounds nothing (the geometry kernel
    // refuses to map it).
    bool finite = true;
    for (const KvGePoint2d& p : g) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    if (!finite) continue;
    if (g.size() == 2) {
      const double x0 = std::fmin(g[0].x, g[1].x), x1 = std::fmax(g[0].x, g[1].x);
      const double y0 = std::fmin(g[0].y, g[1].y), y1 = std::fmax(g[0].y, g[1].y);
      loops.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    } else {
      loops.push_back(g);
    }
    givenSigns.push_back(i < signs.size() && signs[i] < 0 ? -1 : 1);
  }
  // Which loops are holes, by the mode.
  std::vector<int32_t> sign(loops.size(), 1);
  for (size_t i = 0; i < loops.size(); ++i) {
    switch (loopMode) {
      case kLoopsNested: {
        if (loops.size() < 2) break;
        int containing = 0;
        for (size_t j = 0; j < loops.size(); ++j)
          if (j != i && loopInside(loops[i], loops[j])) ++containing;
        sign[i] = containing % 2 ? -1 : 1;
        break;
      }
      case kLoopsSigned:
      case kLoopsMergedSigned:
        sign[i] = givenSigns[i];
        break;
      case kLoopsOriented:
      case kLoopsAlongNormal:
        // In the stage's plane a loop runs along the z axis when it turns counter-clockwise.
        sign[i] = loopArea(loops[i]) > 1e-10 ? 1 : -1;
        break;
      default:
        break;
    }
  }
  // Merged modes first make the loops a clean set of outers and holes in their plane: by the
  // even-odd rule over all of them (5), or folded in order, each loop united with what came
  // before when it is of the first loop's kind and taken away when not (6). A hole's count is
  // negative in both.
  const bool mergeMode = loopMode == kLoopsMerged || loopMode == kLoopsMergedSigned;
  if (mergeMode && !loops.empty()) {
    ExClip::ClipChainList chains;
    for (size_t i = 0; i < loops.size(); ++i) {
      std::vector<double> c;
      for (const KvGePoint2d& p : loops[i]) c.insert(c.end(), {p.x, p.y});
      ExClip::ClipChain* chain =
          space_.appendChain(chains, c.data(), static_cast<int32_t>(loops[i].size()), 2,
                             ExClip::ClipChain::kClosednessKnown | ExClip::ClipChain::kClosed);
      if (givenSigns[i] < 0) chain->flags |= ExClip::ClipChain::kContinuation;
    }
    const KvGeVector3d axis(0, 0, 1);
    bool normalized = false;
    try {
      normalized = space_.normalizePolygons(
          chains,
          loopMode == kLoopsMerged ? ExClip::ClipSpace::kNormalizeEvenOdd
                                   : ExClip::ClipSpace::kNormalizeSequential,
          false, &axis);
    } catch (const KvError&) {
      normalized = false;
    }
    loops.clear();
    sign.clear();
    if (normalized)
      for (const ExClip::ClipChain* ch = chains.first; ch; ch = ch->next) {
        std::vector<KvGePoint2d> loop;
        for (const ExClip::ClipVertex* v = ch->first; v; v = v->next) loop.emplace_back(v->x, v->y);
        if (loop.size() < 3) continue;
        loops.push_back(std::move(loop));
        sign.push_back(ch->flags & ExClip::ClipChain::kContinuation ? -1 : 1);
      }
    chains.clear();
  }
  // The region is where outers (counter-clockwise) outnumber holes (clockwise): overlapping
  // outers unite, a hole cuts only the outers around it and an island inside a hole counts
  // again. The merged loops, outers and holes that do not cross, are what the polygon shape
  // holds.
  std::vector<std::vector<KvGePoint2d>> merged;
  bool mergedOk = false;
  // One loop is read by the even-odd rule as it is: a loop that crosses itself keeps both of its
  // lobes. Merged loops (a clean set already) still go through the count, so a set of holes
  // alone keeps nothing.
  if (loops.size() == 1 && !mergeMode) {
    merged = loops;
    mergedOk = true;
  } else if (!loops.empty()) {
    ExClip::ClipChainList chains;
    for (size_t i = 0; i < loops.size(); ++i) {
      std::vector<KvGePoint2d> loop = loops[i];
      if ((loopArea(loop) > 0) != (sign[i] > 0)) std::reverse(loop.begin(), loop.end());
      std::vector<double> c;
      for (const KvGePoint2d& p : loop) c.insert(c.end(), {p.x, p.y});
      space_.appendChain(chains, c.data(), static_cast<int32_t>(loop.size()), 2,
                         ExClip::ClipChain::kClosednessKnown | ExClip::ClipChain::kClosed);
    }
    ExClip::PolyClip* clip = space_.polyClip();
    try {
      mergedOk = clip && clip->simplifyChains(chains, ExClip::kFillPositive);
    } catch (const KvError&) {
      mergedOk = false;
    }
    if (mergedOk)
      for (const ExClip::ClipChain* ch = chains.first; ch; ch = ch->next) {
        std::vector<KvGePoint2d> loop;
        for (const ExClip::ClipVertex* v = ch->first; v; v = v->next) loop.emplace_back(v->x, v->y);
        if (loop.size() >= 3) merged.push_back(std::move(loop));
      }
    chains.clear();
  }
  // A merge that fails leaves the loops as they came when the mode did not ask for the merge;
  // a mode that did gets no polygon (nothing is visible unless it is inverted).
  if (!mergedOk && !mergeMode) merged = loops;
  // Without a loop of two points or more (none given, or every one too short and the mode not
  // one that merges) there is no boundary at all: the stage is its planes.
  const bool planesOnly = loops.empty() && (!mergeMode || given.empty());
  pushMergedStage(merged, inverted && !planesOnly, transform, clipLower, lower, clipUpper, upper,
                  tolerances, planesOnly, extras);
}

void KvGiOrthoClipperExImpl::pushMergedStage(const std::vector<std::vector<KvGePoint2d>>& loops,
                                             bool inverted, const KvGeMatrix3d* transform,
                                             bool clipLower, double lower, bool clipUpper,
                                             double upper,
                                             const KvGiClipPolyTolerances* tolerances,
                                             bool planesOnly, const StageExtras* extras) {
  const KvGeMatrix3d m = transform ? *transform : KvGeMatrix3d();
  Stage& stage = acquireStage();
  StageGuard guard{*this, stage};
  if (extras) setStageFlags(stage, extras->flags);
  stage.inverted = inverted;
  stage.loops = loops;
  stage.limits = KvGiClipZLimits{clipLower, lower, clipUpper, upper};
  double area = 0.0;
  bool anyLoop = false;
  for (const auto& loop : loops) {
    if (loop.size() < 3) continue;
    std::vector<KvGePoint3d> pts;
    for (const KvGePoint2d& p : loop)
      pts.push_back(m * KvGePoint3d(p.x, p.y, 0.0));
    const KvGePoint3d o = m * KvGePoint3d(0, 0, 0);
    const KvGeVector3d axis = (m * KvGePoint3d(0, 0, 1)) - o;
    if (!stage.poly) {
      stage.poly = space_.createPoly();
      if (tolerances) {
        // The tolerance block is derived when the polygon is set: the settings go first.
        ExClip::ToleranceSetting section = tolerances->sectionTolerance;
        if (section.mode < 0 || section.mode > 3) section.mode = 0;
        space_.setShapeTolerance(stage.poly, tolerances->clipTolerance, &section);
      }
      space_.attachShape(stage.poly);
    }
    ExClip::PolygonDefinition def;
    def.count = static_cast<int32_t>(pts.size());
    def.points = pts.data();
    def.extrusion = axis;
    if (space_.setPoly(stage.poly, def, inverted ? 1 : 0)) {
      anyLoop = true;
      area += std::fabs(loopArea(loop));
    }
  }
  // Lobes of a loop that crosses itself cancel in its signed area: what the loops enclose by
  // the even-odd rule is measured instead.
  if (anyLoop && area <= 1e-20 && space_.polyClip()) {
    ExClip::ClipChainList chains;
    for (const auto& loop : loops) {
      if (loop.size() < 3) continue;
      std::vector<double> c;
      for (const KvGePoint2d& p : loop) c.insert(c.end(), {p.x, p.y});
      space_.appendChain(chains, c.data(), static_cast<int32_t>(loop.size()), 2);
    }
    try {
      if (space_.polyClip()->simplifyChains(chains, ExClip::kFillEvenOdd))
        for (const ExClip::ClipChain* ch = chains.first; ch; ch = ch->next) {
          std::vector<KvGePoint2d> ring;
          for (const ExClip::ClipVertex* v = ch->first; v; v = v->next) ring.emplace_back(v->x, v->y);
          area += loopArea(ring);
        }
    } catch (const KvError&) {
      // Nothing measurable: the boundary keeps nothing.
    }
    area = std::fabs(area);
    chains.clear();
  }
  // A boundary without area keeps nothing (an inverted one keeps everything).
  const bool noArea = !anyLoop || area <= 1e-20;
  if (noArea && stage.poly) {
    space_.detachShape(stage.poly, true);
    stage.poly = nullptr;
  }
  stage.empty = noArea && !inverted && !planesOnly;
  // A boundary whose prism the shapes already active leave nothing of makes nothing visible.
  if (!stage.empty && !inverted && stage.poly && !stages_.empty() &&
      !space_.checkPrism(stage.poly))
    stage.empty = true;
  // Nor does one whose loops lie wholly outside the boundaries already active (swept the same
  // way) though its bounding rectangle reaches into them: its loops, clipped by those, keep
  // nothing.
  if (!stage.empty && !inverted && stage.poly && !stages_.empty()) {
    std::vector<ExClip::ClipPoly*> earlier;
    for (const Stage& s : stages_)
      if (s.enabled && s.poly &&
          s.poly->sweepAxis().cross(stage.poly->sweepAxis()).length() <= 1e-10)
        earlier.push_back(s.poly);
    if (!earlier.empty()) {
      ExClip::ClipChainList chains;
      for (const auto& loop : loops) {
        if (loop.size() < 3) continue;
        std::vector<double> c;
        for (const KvGePoint2d& p : loop) {
          const KvGePoint3d w = m * KvGePoint3d(p.x, p.y, 0.0);
          c.insert(c.end(), {w.x, w.y, w.z});
        }
        // Every loop as an outer: what matters is whether anything of them survives.
        space_.appendChain(chains, c.data(), static_cast<int32_t>(loop.size()), 3,
                           ExClip::ClipChain::kClosednessKnown | ExClip::ClipChain::kClosed);
      }
      for (ExClip::ClipPoly* poly : earlier) {
        if (chains.isEmpty()) break;
        ExClip::ClipChainList kept;
        ExClip::ClipCounters counters;
        poly->clipPolygons(chains, kept, counters);
        chains.clear();
        kept.transferAll(chains);
      }
      double left = 0.0;
      for (ExClip::ClipChain* ch = chains.first; ch; ch = ch->next) {
        ExClip::computeArea(*ch);
        left += ch->area;
      }
      chains.clear();
      if (left <= 1e-20) stage.empty = true;
    }
  }
  auto addLimit = [&](double z, double sign) {
    // The kept side of z = limit, mapped into clipping space. A limit read as NaN or infinite
    // (or mapped by a transform that is not) makes no plane: the clip space refuses one, and
    // the stage would be left half built.
    if (!std::isfinite(z)) return;
    // Through the stage's origin rather than its first boundary point: the same plane z = limit.
    const ExClip::ShapePlane record =
        mappedPlane(m, KvGePoint3d(0, 0, z), KvGeVector3d(0, 0, sign));
    if (!std::isfinite(record.offset) || !(record.normal.length() > 0.5) ||
        !std::isfinite(record.normal.length()))
      return;
    ExClip::ClipPlane* plane = space_.createPlane();
    space_.setPlane(plane, record);
    space_.attachShape(plane);
    stage.planes.push_back(plane);
    (sign > 0 ? stage.lowerPlane : stage.upperPlane) = true;
  };
  if (clipLower) addLimit(lower, 1.0);
  if (clipUpper) addLimit(upper, -1.0);
  if (clipLower && clipUpper && upper < lower) stage.empty = true;
  // Nothing lies above an infinite lower limit or below an infinite upper one.
  if ((clipLower && lower == HUGE_VAL) || (clipUpper && upper == -HUGE_VAL)) stage.empty = true;
  if (extras && extras->planes)
    for (const KvGiClipPlaneDesc& d : *extras->planes) addPlane(stage, d, m);
  if (!stage.enabled && stage.poly) space_.disableShape(stage.poly);
  stages_.stages.push_back(&stage);
  guard.kept = true;
  updateAllClipped();
  relink();
}

void KvGiOrthoClipperExImpl::pushClipBoundary(const KvGiClipBoundary& boundary,
                                              const KvGeMatrix3d* transform) {
  std::vector<std::vector<KvGePoint2d>> loops(1);
  const KvArray<KvGePoint2d>& p = boundary.points;
  for (int32_t i = 0; i < p.length(); ++i) loops[0].push_back(p[i]);
  pushPolygonStage(loops, {}, kLoopsOuter, false, transform, boundary.clipBack,
                   boundary.backClipZ, boundary.clipFront, boundary.frontClipZ);
}

void KvGiOrthoClipperExImpl::pushClipBoundary(const KvGiClipBoundary& boundary,
                                              const KvGiAbstractClipBoundary* described,
                                              const KvGeMatrix3d* transform) {
  const int32_t kind = described ? described->clipKind() : KvGiAbstractClipBoundary::kPlain;
  const bool lower = boundary.clipBack, upper = boundary.clipFront;
  const double lowerZ = boundary.backClipZ, upperZ = boundary.frontClipZ;
  if (kind == KvGiAbstractClipBoundary::kInverted) {
    const auto& inverted = static_cast<const KvGiInvertedClipBoundary&>(*described);
    std::vector<std::vector<KvGePoint2d>> loops(1);
    for (int32_t i = 0; i < inverted.invertedPolygon.length(); ++i)
      loops[0].push_back(inverted.invertedPolygon[i]);
    pushPolygonStage(loops, {}, kLoopsOuter, true, transform, lower, lowerZ, upper, upperZ);
    return;
  }
  // Kind 3 has the contours of an extended boundary, merged before they clip; only a
  // description that holds them (an extended boundary answering 3) can be read as one.
  const auto* contours = dynamic_cast<const KvGiExtendedClipBoundary*>(described);
  if ((kind == KvGiAbstractClipBoundary::kViewportExtended || kind == kMergedExtended) &&
      contours) {
    const KvGiExtendedClipBoundary& extended = *contours;
    std::vector<std::vector<KvGePoint2d>> loops;
    std::vector<int32_t> signs;
    bool negative = false;
    const int32_t total = extended.contourPoints.length();
    int32_t at = 0;
    for (int32_t c = 0; c < extended.contourCounts.length(); ++c) {
      const int32_t count = extended.contourCounts[c];
      const int32_t n = count < 0 ? -count : count;
      // Counts come from drawings: a contour running past the points ends the list.
      if (count == std::numeric_limits<int32_t>::min() || n > total - at) break;
      loops.emplace_back();
      for (int32_t i = 0; i < n; ++i) loops.back().push_back(extended.contourPoints[at + i]);
      signs.push_back(count < 0 ? -1 : 1);
      negative = negative || count < 0;
      at += n;
    }
    const int32_t mode = kind == kMergedExtended ? (negative ? kLoopsMergedSigned : kLoopsMerged)
                                                 : (negative ? kLoopsSigned : kLoopsNested);
    pushPolygonStage(loops, signs, mode, false, transform, lower, lowerZ, upper, upperZ);
    return;
  }
  if (kind != KvGiAbstractClipBoundary::kPlanes) {
    pushClipBoundary(boundary, transform);
    return;
  }
  const auto& planar = static_cast<const KvGiPlanesClipBoundary&>(*described);
  std::vector<KvGiClipPlaneDesc> planes;
  const KvGePoint2d base =
      boundary.points.length() > 0 ? boundary.points[0] : KvGePoint2d(0.0, 0.0);
  if (lower) {
    KvGiClipPlaneDesc d;
    d.point = KvGePoint3d(base.x, base.y, lowerZ);
    d.normal = KvGeVector3d(0, 0, 1);
    d.kind = KvGiClipPlaneDesc::kLowerLimit;
    planes.push_back(d);
  }
  if (upper) {
    KvGiClipPlaneDesc d;
    d.point = KvGePoint3d(base.x, base.y, upperZ);
    d.normal = KvGeVector3d(0, 0, -1);
    d.kind = KvGiClipPlaneDesc::kUpperLimit;
    planes.push_back(d);
  }
  const int32_t pairs = std::min(planar.planePoints.length(), planar.planeNormals.length());
  for (int32_t i = 0; i < pairs; ++i) {
    KvGiClipPlaneDesc d;
    d.point = planar.planePoints[i];
    d.normal = planar.planeNormals[i];
    if (planar.section && (planar.section->flags & KvGiPlanesClipBoundary::kSectionToleranceGiven))
      d.sectionTolerance = ExClip::ToleranceSetting{planar.section->tolerance, 1};
    planes.push_back(d);
  }
  uint32_t flags = 0;
  if (planar.section) flags |= kStageSections;
  if (planar.cut) flags |= kStageCutting;
  const bool alsoClips =
      (planar.section && (planar.section->flags & KvGiPlanesClipBoundary::kAlsoClips)) ||
      (planar.cut && (planar.cut->flags & KvGiPlanesClipBoundary::kAlsoClips));
  if (flags && !alsoClips) flags |= kStageSectionOnly;
  pushPlanesStage(planes, transform, flags);
}

bool KvGiOrthoClipperExImpl::popClipStage() {
  if (stages_.empty()) return false;
  Stage& s = stages_.back();
  if (s.poly) space_.detachShape(s.poly, true);
  for (ExClip::ClipPlane* p : s.planes)
    space_.detachShape(p, true);
  stages_.stages.pop_back();
  releaseStage(s);
  updateAllClipped();
  relink();
  return true;
}

void KvGiOrthoClipperExImpl::clearClipStages(bool release) {
  while (!stages_.empty())
    popClipStage();
  if (!release) return;
  releaseScratch();
  freeStages_.clear();
  stageRecords_.clear();
  // Every shape has left with its stage; what the space still pools (section data, chain
  // records) goes too. Its sectioning and cutting switches stay with the outputs.
  space_.reset(false);
}

void KvGiOrthoClipperExImpl::releaseScratch() {
  std::vector<uint8_t>().swap(states_);
}

void KvGiOrthoClipperExImpl::enable() {
  if (!(flags_ & kSwitchedOff)) return;
  flags_ &= ~kSwitchedOff;
  relink();
}

void KvGiOrthoClipperExImpl::disable() {
  if (flags_ & kSwitchedOff) return;
  flags_ |= kSwitchedOff;
  relink();
}

void KvGiOrthoClipperExImpl::setMemoryLimit(uint32_t kind, uint32_t bytes) {
  if (kind != 0) throw KvError(eInvalidIndex);
  budget_ = std::max<uint32_t>(bytes / kMemoryUnit, kMinimumBudget);
}

uint32_t KvGiOrthoClipperExImpl::memoryLimit(uint32_t kind) const {
  if (kind != 0) throw KvError(eInvalidIndex);
  return budget_ * kMemoryUnit;
}

int32_t KvGiOrthoClipperExImpl::clipStatus() const {
  if ((flags_ & kSomeSplit) || ((flags_ & kSomeRemoved) && (flags_ & kSomePassed))) return 8;
  if (flags_ & kSomeRemoved) return 16;
  return 0;
}

namespace {

ExClip::OrientedBox orientedBoxOf(const KvGeBoundBlock3d& block) {
  ExClip::OrientedBox box;
  block.getBaseAndSides(box.corner, box.edges[0], box.edges[1], box.edges[2]);
  return box;
}

// Inside, outside (also where cutting takes it) or crossing, as the queries answer.
int32_t visibilityOf(int answer) {
  if (answer == 1) return 1;
  return answer == 0 || answer == 2 ? -1 : 0;
}

}  // namespace

int32_t KvGiOrthoClipperExImpl::checkPointVisibility(const KvGePoint3d& point) {
  if (stages_.empty()) return 1;
  if (flags_ & kAllClipped) return -1;
  return visibilityOf(space_.checkPoint(point, cutting()));
}

// Precise, so that a box near a corner of a boundary is not taken for one across it; where a
// cutting shape takes the box it is as hidden as one outside.
int32_t KvGiOrthoClipperExImpl::checkExtentsVisibility(const KvGeExtents3d& extents) {
  if (stages_.empty()) return 1;
  if (flags_ & kAllClipped) return -1;
  using Space = ExClip::ClipSpace;
  const uint32_t flags = Space::kCheckPrecise | (cutting() ? Space::kCheckAllowCut : 0u);
  return visibilityOf(space_.checkExtents(extents, flags));
}

int32_t KvGiOrthoClipperExImpl::checkSphereVisibility(const KvGePoint3d& centre, double radius) {
  if (stages_.empty()) return 1;
  if (flags_ & kAllClipped) return -1;
  ExClip::Sphere sphere;
  sphere.centre = centre;
  sphere.radius = radius;
  return visibilityOf(space_.checkSphere(sphere, 1));
}

int32_t KvGiOrthoClipperExImpl::checkBoundBlockVisibility(const KvGeBoundBlock3d& block) {
  if (stages_.empty()) return 1;
  if (flags_ & kAllClipped) return -1;
  return visibilityOf(space_.checkOrientedBox(orientedBoxOf(block), 1));
}

void KvGiOrthoClipperExImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& status) {
  if (stages_.empty()) return;
  if (flags_ & kAllClipped) {
    status |= kBlockHidden;
    return;
  }
  const int answer = space_.checkOrientedBox(orientedBoxOf(block), 1);
  if (answer == 0 || answer == 2)
    status |= kBlockHidden;
  else if (answer != 1)
    status |= kBlockCrossing;
}

bool KvGiOrthoClipperExImpl::plineHasArcs(const KvGiPolyline& polyline, uint32_t firstSegment,
                                          uint32_t endSegment) const {
  const int32_t vertices = polyline.vertexCount();
  if (vertices < 2) return false;
  const int64_t segments = polyline.isClosedChain() ? vertices : vertices - 1;
  const int64_t end = endSegment == 0 ? segments : std::min<int64_t>(endSegment, segments);
  for (int64_t i = firstSegment; i < end; ++i)
    if (polyline.segmentType(int32_t(i)) == KvGiPolyline::kArc) return true;
  return false;
}

bool KvGiOrthoClipperExImpl::perSegmentOutput() const {
  // The simplifier draws the segments one by one under the same rule, so the exact path gives
  // the markers the tessellation would; without a context there are no traits to take them.
  return context_ && !context_->drawContext().isPlotOutput() &&
         (context_->drawContextFlags() & 0x40);
}

void KvGiOrthoClipperExImpl::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                       uint32_t firstSegment, uint32_t endSegment) {
  if (droppedAtEntry()) return;
  auto sendWhole = [&](KvGiConveyorGeometry& to) {
    to.plineProc(polyline, transform, firstSegment, endSegment);
  };
  const bool wide = polyline.hasVertexWidths() || std::fabs(polyline.constantWidth()) > 1e-10 ||
                    std::fabs(polyline.thickness()) > 1e-10;
  // Arcs are found by walking the segment kinds whether or not the extents test is off: the
  // walk gives what the accumulator would report, without measuring.
  if (wide || plineHasArcs(polyline, firstSegment, endSegment)) {
    clipSpeculatively(
        [&] { KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment); },
        [&] { sendWhole(*destination_); }, true);
    return;
  }
  // The vertices of the segments asked for, in three dimensions: on the polyline's plane at its
  // elevation, then through the transform; a closed polyline drawn whole ends where it starts.
  const int32_t vertexCount = polyline.vertexCount();
  if (vertexCount <= 0) return;
  const bool closed = polyline.isClosedChain();
  const int64_t segments = closed ? vertexCount : vertexCount - 1;
  const int64_t last = endSegment == 0 ? segments : std::min<int64_t>(endSegment, segments);
  if (int64_t(firstSegment) > last) return;
  KvGeMatrix3d m = KvGeMatrix3d::ocsToWcsMatrix(polyline.normal());
  if (transform) m = *transform * m;
  const double elevation = polyline.elevation();
  std::vector<KvGePoint3d> points;
  points.reserve(size_t(last - int64_t(firstSegment)) + 1);
  for (int64_t i = firstSegment; i <= last; ++i) {
    KvGePoint2d p;
    polyline.point2dAt(int32_t(i % vertexCount), p);
    points.push_back(m * KvGePoint3d(p.x, p.y, elevation));
  }
  KvGeVector3d normal = polyline.normal();
  if (transform) {
    normal = KvGeMatrix3d::transformVector(*transform, KvGeVector3d(1, 0, 0))
                 .cross(KvGeMatrix3d::transformVector(*transform, KvGeVector3d(0, 1, 0)));
    const double length = normal.length();
    if (length > 1e-10) normal = normal * (1.0 / length);
  }
  const WholeSender whole = sendWhole;
  clipPolyline(static_cast<int32_t>(points.size()), points.data(), &normal,
               intptr_t(firstSegment) + 1, true, perSegmentOutput(), &whole);
}

int KvGiOrthoClipperExImpl::classify(int32_t count, const KvGePoint3d* points) {
  states_.assign(static_cast<size_t>(count), 0);
  const int r = space_.checkPoints(count, points, states_.data(), false);
  // Vertices kept by a region that is not convex (an inverted boundary's outside polygon, an
  // L-shaped clip) say nothing of the edges between them: such input is clipped in full.
  if (r == 1 && count > 1 && !space_.keepsConvexRegion()) return -1;
  return r == 1 ? 1 : (r == 0 ? 0 : -1);
}

void KvGiOrthoClipperExImpl::emitPolylinePieces(const ExClip::ClipIntervalList& list,
                                                int32_t count, const KvGePoint3d* points,
                                                const KvGeVector3d* normal, intptr_t marker,
                                                bool markerPerPiece, bool perSegment,
                                                KvGiConveyorGeometry& to) {
  std::vector<KvGePoint3d> piece;
  for (const ExClip::ClipInterval* i = list.first; i; i = i->next) {
    piece.clear();
    const int32_t s0 = i->start ? i->start->segment : 0;
    const int32_t s1 = i->end ? i->end->segment : count - 2;
    piece.push_back(i->start ? ExClip::ClipSpace::polylinePoint(points, *i->start) : points[0]);
    for (int32_t k = s0 + 1; k <= s1; ++k)
      piece.push_back(points[k]);
    piece.push_back(i->end ? ExClip::ClipSpace::polylinePoint(points, *i->end) : points[count - 1]);
    if (perSegment) {
      // Each segment of the piece after the traits take the marker of the segment it lies in.
      for (size_t k = 0; k + 1 < piece.size(); ++k) {
        if (context_) {
          context_->traits().assignSelectionMarker(marker + s0 + intptr_t(k));
          if (context_->drawContextFlags() & 0x80) context_->flushTraits();
        }
        to.polylineProc(2, &piece[k], nullptr, nullptr, -1);
      }
      continue;
    }
    const intptr_t m = markerPerPiece && marker >= 0 ? marker + s0 : marker;
    to.polylineProc(static_cast<int32_t>(piece.size()), piece.data(), normal, nullptr, m);
  }
}

void KvGiOrthoClipperExImpl::clipPolyline(int32_t count, const KvGePoint3d* points,
                                          const KvGeVector3d* normal, intptr_t marker,
                                          bool markerPerPiece, bool perSegment,
                                          const WholeSender* sendWhole) {
  if (count < 1 || !points) return;
  for (int32_t i = 0; i < count; ++i)
    if (!finitePoint(points[i])) return;  // nothing sensible to draw of it
  const bool cut = cutting();
  // Unchanged, the primitive goes on as it came.
  auto whole = [&](KvGiConveyorGeometry& to) {
    if (sendWhole)
      (*sendWhole)(to);
    else
      to.polylineProc(count, points, normal, nullptr, marker);
  };
  if (count == 1) {
    const int answer = space_.checkPoint(points[0], cut);
    if (answer == 1) {
      flags_ |= kSomePassed;
      whole(*destination_);
    } else {
      flags_ |= kSomeRemoved;
      if (answer == 2) whole(cutTarget());
    }
    return;
  }
  // The vertices are classified in place of a measured extents pre-test: the same outcome for a
  // polyline, without replaying it into the accumulator.
  if (classify(count, points) == 1) {
    flags_ |= kSomePassed;
    whole(*destination_);
    return;
  }
  ExClip::ClipIntervalList in, removed;
  const ReleasedIntervals release{space_, in, removed};
  const bool pieces = space_.clipPolyline(count - 1, points, in, cut ? &removed : nullptr);
  if (!pieces) {
    if (!in.isEmpty()) {
      flags_ |= kSomePassed;
      whole(*destination_);
    } else {
      flags_ |= kSomeRemoved;
      if (!removed.isEmpty()) whole(cutTarget());
    }
    return;
  }
  flags_ |= kSomeSplit;
  emitPolylinePieces(in, count, points, normal, marker, markerPerPiece, perSegment, *destination_);
  emitPolylinePieces(removed, count, points, normal, marker, markerPerPiece, perSegment,
                     cutTarget());
}

void KvGiOrthoClipperExImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                          const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                          intptr_t baseMarker) {
  if (count <= 0 || !points) return;
  if (droppedAtEntry()) return;
  if (extrusion && !extrusion->isNotLongerThan(1e-10)) {
    clipExtrudedPolyline(count, points, normal, *extrusion, baseMarker);
    return;
  }
  clipPolyline(count, points, normal, baseMarker, true);
}

void KvGiOrthoClipperExImpl::clipExtrudedPolyline(int32_t count, const KvGePoint3d* points,
                                                  const KvGeVector3d* normal,
                                                  const KvGeVector3d& extrusion,
                                                  intptr_t baseMarker) {
  if (count <= 0 || !points) return;
  if (!finitePoint(KvGePoint3d(0, 0, 0) + extrusion)) return;
  for (int32_t i = 0; i < count; ++i)
    if (!finitePoint(points[i])) return;  // nothing sensible to draw of it
  if (count == 1) {
    // One point swept is a segment; what is left of it goes on as plain segments.
    const KvGePoint3d segment[2] = {points[0], points[0] + extrusion};
    if (classify(2, segment) == 1) {
      flags_ |= kSomePassed;
      destination_->polylineProc(1, points, normal, &extrusion, baseMarker);
      return;
    }
    ExClip::ClipIntervalList in, removed;
    const ReleasedIntervals release{space_, in, removed};
    const bool pieces = space_.clipPolyline(1, segment, in, cutting() ? &removed : nullptr);
    if (!pieces) {
      if (!in.isEmpty()) {
        flags_ |= kSomePassed;
        destination_->polylineProc(1, points, normal, &extrusion, baseMarker);
      } else {
        flags_ |= kSomeRemoved;
        if (!removed.isEmpty()) cutTarget().polylineProc(1, points, normal, &extrusion, baseMarker);
      }
      return;
    }
    flags_ |= kSomeSplit;
    auto emit = [&](const ExClip::ClipIntervalList& list, KvGiConveyorGeometry& to) {
      for (const ExClip::ClipInterval* i = list.first; i; i = i->next) {
        const KvGePoint3d piece[2] = {
            i->start ? ExClip::ClipSpace::polylinePoint(segment, *i->start) : segment[0],
            i->end ? ExClip::ClipSpace::polylinePoint(segment, *i->end) : segment[1]};
        to.polylineProc(2, piece, nullptr, nullptr, baseMarker);
      }
    };
    emit(in, *destination_);
    emit(removed, cutTarget());
    return;
  }
  // The band the polyline sweeps: one quadrilateral per segment, the bottom points first and the
  // swept ones after them. The upright edge a face shares with the next face is drawn by the
  // next face only, so every edge of the band is drawn once; a closed band shares its last
  // upright edge with its first face too.
  const int32_t n = count;
  const bool closed = n >= 4 && points[n - 1].isEqualTo(points[0]);
  std::vector<KvGePoint3d> vertices(points, points + n);
  for (int32_t i = 0; i < n; ++i) vertices.push_back(points[i] + extrusion);
  if (classify(static_cast<int32_t>(vertices.size()), vertices.data()) == 1) {
    flags_ |= kSomePassed;
    destination_->polylineProc(count, points, normal, &extrusion, baseMarker);
    return;
  }
  std::vector<int32_t> faceList;
  std::vector<uint8_t> visibility;
  for (int32_t i = 0; i + 1 < n; ++i) {
    faceList.insert(faceList.end(), {4, i, i + 1, n + i + 1, n + i});
    const bool shared = i + 2 < n || closed;
    visibility.insert(visibility.end(), {kvgiEdgeVisible,
                                         shared ? kvgiEdgeInvisible : kvgiEdgeVisible,
                                         kvgiEdgeVisible, kvgiEdgeVisible});
  }
  KvGiEdgeData edges;
  edges.setVisibility(visibility.data());
  // Shaded modes want the band smooth across its joints: each point takes the mean of the normals
  // of the segments that meet there (the ends of a closed band meet each other).
  std::vector<KvGeVector3d> normals;
  KvGiVertexData vertexData;
  const int32_t mode = renderMode();
  if (mode == 4 || mode == 6) {
    auto unit = [](KvGeVector3d v) {
      const double length = v.length();
      return length > 1e-300 ? v * (1.0 / length) : v;
    };
    std::vector<KvGeVector3d> faceNormals;
    for (int32_t i = 0; i + 1 < n; ++i)
      faceNormals.push_back(unit((points[i + 1] - points[i]).cross(extrusion)));
    normals.resize(size_t(2 * n));
    for (int32_t i = 0; i < n; ++i) {
      KvGeVector3d sum;
      if (i > 0) sum += faceNormals[size_t(i - 1)];
      if (i + 1 < n) sum += faceNormals[size_t(i)];
      if (closed && (i == 0 || i == n - 1))
        sum = faceNormals.front() + faceNormals.back();
      normals[size_t(i)] = normals[size_t(n + i)] = unit(sum);
    }
    vertexData.normals = normals.data();
  }
  bool taken = false;
  const bool sent = clipShell(static_cast<int32_t>(vertices.size()), vertices.data(),
                              static_cast<int32_t>(faceList.size()), faceList.data(), &edges,
                              nullptr, normals.empty() ? nullptr : &vertexData, nullptr, 0,
                              &taken);
  if (!sent) destination_->polylineProc(count, points, normal, &extrusion, baseMarker);
  if (taken) cutTarget().polylineProc(count, points, normal, &extrusion, baseMarker);
}

void KvGiOrthoClipperExImpl::emitUnboundedPieces(const ExClip::ClipIntervalList& list,
                                                 const KvGePoint3d& base,
                                                 const KvGeVector3d& direction, bool twoPoint,
                                                 KvGiConveyorGeometry& to) {
  // Rays and lines leave in the form they came in: two points one direction apart, or a point
  // and the direction.
  auto ray = [&](const KvGePoint3d& from, const KvGeVector3d& d) {
    if (twoPoint)
      to.rayProc(from, from + d);
    else
      to.rayProc2(from, d);
  };
  // A piece bounded at both ends is a line segment; one open end keeps it a ray.
  for (const ExClip::ClipInterval* i = list.first; i; i = i->next) {
    const bool hasStart = i->start != nullptr;
    const bool hasEnd = i->end != nullptr;
    if (hasStart && hasEnd) {
      const KvGePoint3d pts[2] = {
          ExClip::ClipSpace::xlinePoint(base, direction, i->start->parameter),
          ExClip::ClipSpace::xlinePoint(base, direction, i->end->parameter)};
      to.polylineProc(2, pts, nullptr, nullptr, -1);
    } else if (hasStart) {
      ray(ExClip::ClipSpace::xlinePoint(base, direction, i->start->parameter), direction);
    } else if (hasEnd) {
      ray(ExClip::ClipSpace::xlinePoint(base, direction, i->end->parameter), -direction);
    } else if (twoPoint) {
      to.xlineProc(base, base + direction);
    } else {
      to.xlineProc2(base, direction);
    }
  }
}

void KvGiOrthoClipperExImpl::clipUnbounded(const KvGePoint3d& base, const KvGeVector3d& direction,
                                           bool ray, const KvGePoint3d* through) {
  if (!finitePoint(base) || !std::isfinite(direction.length()) || direction.length() == 0.0) return;
  ExClip::ClipIntervalList in, removed;
  ExClip::ClipIntervalList* cut = cutting() ? &removed : nullptr;
  const bool pieces = ray ? space_.clipRay(base, direction, in, cut)
                          : space_.clipXline(base, direction, in, cut);
  auto whole = [&](KvGiConveyorGeometry& to) {
    if (ray && through)
      to.rayProc(base, *through);
    else if (ray)
      to.rayProc2(base, direction);
    else if (through)
      to.xlineProc(base, *through);
    else
      to.xlineProc2(base, direction);
  };
  if (!pieces) {
    if (!in.isEmpty()) {
      flags_ |= kSomePassed;
      whole(*destination_);
    } else {
      flags_ |= kSomeRemoved;
      if (!removed.isEmpty()) whole(cutTarget());
    }
  } else {
    flags_ |= kSomeSplit;
    emitUnboundedPieces(in, base, direction, through != nullptr, *destination_);
    emitUnboundedPieces(removed, base, direction, through != nullptr, cutTarget());
  }
  space_.releaseIntervals(in);
  space_.releaseIntervals(removed);
}

void KvGiOrthoClipperExImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  if (droppedAtEntry()) return;
  clipUnbounded(p1, p2 - p1, false, &p2);
}

void KvGiOrthoClipperExImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  if (droppedAtEntry()) return;
  clipUnbounded(base, through - base, true, &through);
}

void KvGiOrthoClipperExImpl::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  if (droppedAtEntry()) return;
  clipUnbounded(base, direction, false);
}

void KvGiOrthoClipperExImpl::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  if (droppedAtEntry()) return;
  clipUnbounded(base, direction, true);
}

void KvGiOrthoClipperExImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  clipPolyline(count, points, nullptr, -1);
}

void KvGiOrthoClipperExImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                         const KvGeVector3d* normal,
                                         const KvGeVector3d* extrusion) {
  if (count <= 0 || !points) return;
  if (droppedAtEntry()) return;
  // A closing point repeating the first adds nothing to the area.
  while (count > 1 && points[count - 1].isEqualTo(points[0])) --count;
  if (count < 3) {
    polylineProc(count, points, normal, extrusion, -1);
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    if (!finitePoint(points[i])) return;  // nothing sensible to draw of it
  const bool extruded = extrusion && finitePoint(KvGePoint3d(0, 0, 0) + *extrusion) &&
                        !extrusion->isNotLongerThan(1e-10);
  // A polygon is a face; extruded, a closed prism: its base, one side per edge and its top in
  // reverse order. Each upright edge is drawn by one side only (the edge back to the side's first
  // point), the base and top edges by the caps.
  std::vector<KvGePoint3d> vertices(points, points + count);
  std::vector<int32_t> faceList;
  std::vector<uint8_t> visibility;
  faceList.push_back(count);
  for (int32_t i = 0; i < count; ++i) faceList.push_back(i);
  if (extruded) {
    for (int32_t i = 0; i < count; ++i) vertices.push_back(points[i] + *extrusion);
    visibility.assign(size_t(count), kvgiEdgeVisible);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = (i + 1) % count;
      faceList.insert(faceList.end(), {4, i, j, count + j, count + i});
      visibility.insert(visibility.end(),
                        {kvgiEdgeInvisible, kvgiEdgeInvisible, kvgiEdgeInvisible, kvgiEdgeVisible});
    }
    faceList.push_back(count);
    for (int32_t i = count - 1; i >= 0; --i) faceList.push_back(count + i);
    visibility.insert(visibility.end(), size_t(count), kvgiEdgeVisible);
  }
  if (classify(static_cast<int32_t>(vertices.size()), vertices.data()) == 1) {
    flags_ |= kSomePassed;
    destination_->polygonProc(count, points, normal, extrusion);
    return;
  }
  KvGiEdgeData edges;
  if (extruded) edges.setVisibility(visibility.data());
  bool sent;
  bool taken = false;
  {
    // The rebuilt shell still fills as the polygon it was.
    KvGiSubEntityTraits* traits = simplifierTraits();
    KvGiDrawFlagsRestorer restore(traits);
    if (traits && !(traits->getDrawFlags() & kDrawPolygonPassing))
      traits->assignDrawFlags(traits->getDrawFlags() | kDrawPolygonPassing);
    sent = clipShell(static_cast<int32_t>(vertices.size()), vertices.data(),
                     static_cast<int32_t>(faceList.size()), faceList.data(),
                     extruded ? &edges : nullptr, nullptr, nullptr, nullptr, 0, &taken);
  }
  if (!sent) destination_->polygonProc(count, points, normal, extrusion);
  if (taken) cutTarget().polygonProc(count, points, normal, extrusion);
}

void KvGiOrthoClipperExImpl::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                            const KvGeVector3d* normal) {
  polygonProc(count, points, normal, nullptr);
}

void KvGiOrthoClipperExImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                      const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                      const KvGiVertexData* vertexData) {
  if (!vertices || !kvgiMeshSizeIsValid(rows, columns)) return;
  if (droppedAtEntry()) return;
  const int64_t n = int64_t(rows) * columns;
  if (classify(static_cast<int32_t>(n), vertices) == 1) {
    flags_ |= kSomePassed;
    destination_->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
    return;
  }
  // Each cell is a face of four vertices; its edges carry the mesh's own numbers (row edges,
  // then column edges), and the edges it shares with the cell above and the cell to the left
  // are numbered past the mesh's edge count so that each is drawn once.
  const int64_t cells = int64_t(rows - 1) * (columns - 1);
  if (cells <= 0) return;
  if (cells * 5 > INT32_MAX) return;  // no face list can describe it
  const int32_t rowEdges = rows * (columns - 1);
  const int32_t edgeCount = rowEdges + columns * (rows - 1);
  std::vector<int32_t> faceList, edgeNumbers;
  faceList.reserve(size_t(cells) * 5);
  edgeNumbers.reserve(size_t(cells) * 4);
  auto rowEdge = [&](int32_t r, int32_t c) { return r * (columns - 1) + c; };
  auto columnEdge = [&](int32_t r, int32_t c) { return rowEdges + c * (rows - 1) + r; };
  for (int32_t r = 0; r + 1 < rows; ++r)
    for (int32_t c = 0; c + 1 < columns; ++c) {
      const int32_t i = r * columns + c;
      faceList.insert(faceList.end(), {4, i, i + 1, i + columns + 1, i + columns});
      edgeNumbers.push_back(rowEdge(r, c) + (r > 0 ? edgeCount : 0));
      edgeNumbers.push_back(columnEdge(r, c + 1));
      edgeNumbers.push_back(rowEdge(r + 1, c));
      edgeNumbers.push_back(columnEdge(r, c) + (c > 0 ? edgeCount : 0));
    }
  // Shaded modes want the pieces smooth: a mesh that brings no normals gets them from its quads
  // before it is cut, so the pieces carry the normals of the whole mesh.
  KvGiVertexData computed;
  std::vector<KvGeVector3d> normals;
  const KvGiVertexData* carried = vertexData;
  if (needsVertexNormals(vertexData)) {
    if (vertexData) computed = *vertexData;
    kvgiMeshVertexNormals(rows, columns, vertices, normals);
    computed.normals = normals.data();
    computed.orientation = -1;
    carried = &computed;
  }
  bool taken = false;
  if (!clipShell(static_cast<int32_t>(n), vertices, static_cast<int32_t>(faceList.size()),
                 faceList.data(), edgeData, faceData, carried, &edgeNumbers, edgeCount, &taken))
    destination_->meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
  if (taken) cutTarget().meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void KvGiOrthoClipperExImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                       int32_t faceListSize, const int32_t* faceList,
                                       const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                       const KvGiVertexData* vertexData) {
  // A face list from a file is checked before anything reads through it.
  if (!vertices || !faceList || !kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList))
    return;
  if (droppedAtEntry()) return;
  if (classify(vertexCount, vertices) == 1) {
    flags_ |= kSomePassed;
    destination_->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                            vertexData);
    return;
  }
  bool taken = false;
  if (!clipShell(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData,
                 nullptr, 0, &taken))
    destination_->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                            vertexData);
  if (taken)
    cutTarget().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                          vertexData);
}

namespace {

KvRxObjectPtr constructClipper() { return KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject(); }

}  // namespace

void kvgiInstallOrthoClipperEx() {
  if (KvRxClass* c = KvGiOrthoClipperEx::staticClass()) c->assignConstructor(&constructClipper);
}

bool KvGiOrthoClipperExImpl::analyticCurveAllowed(const KvGeVector3d* extrusion) const {
  if (!(flags_ & kAnalytic)) return false;
  if (extrusion && !extrusion->isNotLongerThan(1e-10)) return false;
  // A filled curve is an area: the simplifier makes its face, which is clipped as a face.
  bool drawEdges = true, secondary = false;
  return !decideFill(drawEdges, secondary);
}

KvGiOrthoClipperExImpl::CurveOutcome KvGiOrthoClipperExImpl::clipCurve(const KvGeCurve3d& curve) {
  ExClip::ClipCurveRef probe;
  if (!ExClip::prepareCurveRef(probe, curve)) return CurveOutcome::kNotClipped;
  ExClip::ClipIntervalList in, removed;
  const bool pieces = space_.clipCurve(curve, in, cutting() ? &removed : nullptr, true);
  const ReleasedIntervals release{space_, in, removed};
  auto emit = [&](const ExClip::ClipIntervalList& list, KvGiConveyorGeometry& to) {
    for (const ExClip::ClipInterval* i = list.first; i; i = i->next) {
      std::unique_ptr<KvGeCurve3d> made(ExClip::ClipSpace::makeCurvePiece(curve, *i));
      if (!made) continue;
      if (made->isOfKind(kCircArc3d)) {
        const KvGeCircArc3d& arc = static_cast<const KvGeCircArc3d&>(*made);
        KvGePoint3d start;
        arc.pointAtStart(start);
        to.circArcProc(arc.center(), arc.radius(), arc.normal(), start - arc.center(),
                       arc.endAng() - arc.startAng(), 0, nullptr);
      } else if (made->isOfKind(kEllipArc3d)) {
        to.ellipArcProc(static_cast<const KvGeEllipArc3d&>(*made), nullptr, 0, nullptr);
      } else if (made->isOfKind(kNurbCurve3d)) {
        to.nurbsProc(static_cast<const KvGeNurbCurve3d&>(*made));
      }
    }
  };
  if (!pieces) {
    if (!in.isEmpty()) {
      flags_ |= kSomePassed;
      return CurveOutcome::kWhole;
    }
    flags_ |= kSomeRemoved;
    // Wholly in what a cutting shape takes away: the cutting output gets it as a piece of its
    // own kind.
    emit(removed, cutTarget());
    return CurveOutcome::kDone;
  }
  flags_ |= kSomeSplit;
  emit(in, *destination_);
  emit(removed, cutTarget());
  return CurveOutcome::kDone;
}

void KvGiOrthoClipperExImpl::circleProc(const KvGePoint3d& center, double radius,
                                        const KvGeVector3d& normal,
                                        const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  if (analyticCurveAllowed(extrusion) && radius > 0 && normal.length() > 0) {
    const KvGeCircArc3d circle(center, normal, radius);
    switch (clipCurve(circle)) {
      case CurveOutcome::kWhole:
        destination_->circleProc(center, radius, normal, extrusion);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively(
      [&] { KvGiGeometrySimplifier::circleProc(center, radius, normal, extrusion); },
      [&] { destination_->circleProc(center, radius, normal, extrusion); }, true);
}

void KvGiOrthoClipperExImpl::circleProc2(const KvGePoint3d& center, double radius,
                                         const KvGeVector3d& normal,
                                         const KvGeVector3d& startVector,
                                         const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  if (analyticCurveAllowed(extrusion) && radius > 0 && normal.length() > 0 &&
      startVector.length() > 0) {
    const KvGeCircArc3d circle(center, normal, startVector, radius);
    switch (clipCurve(circle)) {
      case CurveOutcome::kWhole:
        destination_->circleProc2(center, radius, normal, startVector, extrusion);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively(
      [&] { KvGiGeometrySimplifier::circleProc2(center, radius, normal, startVector, extrusion); },
      [&] { destination_->circleProc2(center, radius, normal, startVector, extrusion); }, true);
}

void KvGiOrthoClipperExImpl::circArcProc(const KvGePoint3d& center, double radius,
                                         const KvGeVector3d& normal,
                                         const KvGeVector3d& startVector, double sweepAngle,
                                         int32_t arcType, const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  // Only open arcs: a closed chord or sector is an area bounded by more than the arc.
  if (arcType == 0 && analyticCurveAllowed(extrusion) && radius > 0 && normal.length() > 0 &&
      startVector.length() > 0 && std::isfinite(sweepAngle) && sweepAngle != 0.0) {
    // A negative sweep runs the other way about the normal: the same points about -normal.
    const KvGeVector3d n = sweepAngle < 0 ? normal * -1.0 : normal;
    const KvGeCircArc3d arc(center, n, startVector, radius, 0.0, std::fabs(sweepAngle));
    switch (clipCurve(arc)) {
      case CurveOutcome::kWhole:
        destination_->circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                                  extrusion);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively(
      [&] {
        KvGiGeometrySimplifier::circArcProc(center, radius, normal, startVector, sweepAngle,
                                            arcType, extrusion);
      },
      [&] {
        destination_->circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                                  extrusion);
      }, true);
}

void KvGiOrthoClipperExImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                           const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  if (analyticCurveAllowed(extrusion) && kvgiPointsSpanCircle(p1, p2, p3)) {
    KvGeCircArc3d circle;
    circle.set(p1, p2, p3);
    // The whole circle, parameter 0 at the first point.
    circle.set(circle.center(), circle.normal(), circle.refVec(), circle.radius(), 0.0,
               2.0 * std::numbers::pi);
    switch (clipCurve(circle)) {
      case CurveOutcome::kWhole:
        destination_->circle3ptProc(p1, p2, p3, extrusion);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively([&] { KvGiGeometrySimplifier::circle3ptProc(p1, p2, p3, extrusion); },
                    [&] { destination_->circle3ptProc(p1, p2, p3, extrusion); }, true);
}

void KvGiOrthoClipperExImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                            const KvGePoint3d& p3, int32_t arcType,
                                            const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  // Only open arcs, as for the centre form.
  if (arcType == 0 && analyticCurveAllowed(extrusion) && kvgiPointsSpanCircle(p1, p2, p3)) {
    KvGeCircArc3d arc;
    arc.set(p1, p2, p3);
    switch (clipCurve(arc)) {
      case CurveOutcome::kWhole:
        destination_->circArc3ptProc(p1, p2, p3, arcType, extrusion);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively(
      [&] { KvGiGeometrySimplifier::circArc3ptProc(p1, p2, p3, arcType, extrusion); },
      [&] { destination_->circArc3ptProc(p1, p2, p3, arcType, extrusion); }, true);
}

void KvGiOrthoClipperExImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                          const KvGeVector3d& v, const KvGiMetafile* metafile,
                                          bool dependsOnViewport, bool dependsOnLayers) {
  destination_->metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
}

void KvGiOrthoClipperExImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  destination_->extentsProc(corners, transformable);
}

void KvGiOrthoClipperExImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                          int32_t arcType, const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  // A closed arc whose end is its start has a chord of no length: its outline is the arc alone.
  bool plain = analyticCurveAllowed(extrusion);
  if (plain && arcType != 0) {
    KvGePoint3d s, e;
    arc.pointAtStart(s);
    arc.pointAtEnd(e);
    plain = arcType == 2 && s.isEqualTo(e);
  }
  if (plain && endPoints) {
    // End points that are not the arc's own describe a different outline.
    KvGePoint3d s, e;
    arc.pointAtStart(s);
    arc.pointAtEnd(e);
    plain = s.distanceTo(endPoints[0]) <= 1e-10 && e.distanceTo(endPoints[1]) <= 1e-10;
  }
  if (plain) {
    switch (clipCurve(arc)) {
      case CurveOutcome::kWhole:
        destination_->ellipArcProc(arc, endPoints, arcType, extrusion);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively(
      [&] { KvGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion); },
      [&] { destination_->ellipArcProc(arc, endPoints, arcType, extrusion); }, true);
}

void KvGiOrthoClipperExImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                           const KvCmEntityColor* colors,
                                           const KvCmTransparency* transparencies,
                                           const KvGeVector3d* normals,
                                           const KvGeVector3d* extrusions, const intptr_t* markers,
                                           int32_t pointSize) {
  if (count <= 0 || !points) return;
  if (droppedAtEntry()) return;
  if (extrusions) {
    clipExtrudedPoints(count, points, colors, transparencies, normals, extrusions, markers,
                       pointSize);
    return;
  }
  states_.assign(static_cast<size_t>(count), 1);
  const int answer = space_.checkPoints(count, points, states_.data(), cutting());
  if (answer == 0 || answer == 2) {
    flags_ |= kSomeRemoved;
    if (answer == 2)
      cutTarget().polypointProc(count, points, colors, transparencies, normals, nullptr, markers,
                                pointSize);
    return;
  }
  if (answer == 1) {
    flags_ |= kSomePassed;
    destination_->polypointProc(count, points, colors, transparencies, normals, nullptr, markers,
                                pointSize);
    return;
  }
  flags_ |= kSomeSplit;
  // The visible points and those in the cut part, each set in the order the points came.
  for (const uint8_t state : {uint8_t(1), uint8_t(2)}) {
    std::vector<KvGePoint3d> keptPoints;
    std::vector<KvCmEntityColor> keptColors;
    std::vector<KvCmTransparency> keptTransparencies;
    std::vector<KvGeVector3d> keptNormals;
    std::vector<intptr_t> keptMarkers;
    for (int32_t i = 0; i < count; ++i) {
      if (states_[size_t(i)] != state) continue;
      keptPoints.push_back(points[i]);
      if (colors) keptColors.push_back(colors[i]);
      if (transparencies) keptTransparencies.push_back(transparencies[i]);
      if (normals) keptNormals.push_back(normals[i]);
      if (markers) keptMarkers.push_back(markers[i]);
    }
    if (keptPoints.empty()) continue;
    KvGiConveyorGeometry& to = state == 1 ? *destination_ : cutTarget();
    to.polypointProc(static_cast<int32_t>(keptPoints.size()), keptPoints.data(),
                     colors ? keptColors.data() : nullptr,
                     transparencies ? keptTransparencies.data() : nullptr,
                     normals ? keptNormals.data() : nullptr, nullptr,
                     markers ? keptMarkers.data() : nullptr, pointSize);
  }
}

void KvGiOrthoClipperExImpl::clipExtrudedPoints(int32_t count, const KvGePoint3d* points,
                                                const KvCmEntityColor* colors,
                                                const KvCmTransparency* transparencies,
                                                const KvGeVector3d* normals,
                                                const KvGeVector3d* extrusions,
                                                const intptr_t* markers, int32_t pointSize) {
  // Each point swept along its extrusion is a segment: what is left of it goes on as points
  // starting where the visible pieces start, extruded as far as each piece reaches; what a
  // cutting shape takes away goes to the cutting output the same way.
  struct Set {
    std::vector<KvGePoint3d> points;
    std::vector<KvGeVector3d> extrusions;
    std::vector<KvCmEntityColor> colors;
    std::vector<KvCmTransparency> transparencies;
    std::vector<KvGeVector3d> normals;
    std::vector<intptr_t> markers;
  } kept, removed;
  const bool cutOn = cutting();
  bool cut = false, allKept = true;
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d segment[2] = {points[i], points[i] + extrusions[i]};
    if (!finitePoint(segment[0]) || !finitePoint(segment[1])) {
      allKept = false;  // nothing sensible to draw of it
      continue;
    }
    auto keep = [&](Set& set, const KvGePoint3d& from, const KvGePoint3d& to) {
      set.points.push_back(from);
      set.extrusions.push_back(to - from);
      if (colors) set.colors.push_back(colors[i]);
      if (transparencies) set.transparencies.push_back(transparencies[i]);
      if (normals) set.normals.push_back(normals[i]);
      if (markers) set.markers.push_back(markers[i]);
    };
    auto keepPieces = [&](Set& set, const ExClip::ClipIntervalList& list) {
      for (const ExClip::ClipInterval* piece = list.first; piece; piece = piece->next)
        keep(set,
             piece->start ? ExClip::ClipSpace::polylinePoint(segment, *piece->start) : segment[0],
             piece->end ? ExClip::ClipSpace::polylinePoint(segment, *piece->end) : segment[1]);
    };
    ExClip::ClipIntervalList in, away;
    const bool pieces = space_.clipPolyline(1, segment, in, cutOn ? &away : nullptr);
    if (!pieces) {
      if (!in.isEmpty())
        keep(kept, segment[0], segment[1]);
      else {
        allKept = false;
        if (!away.isEmpty()) keep(removed, segment[0], segment[1]);
      }
    } else {
      cut = true;
      keepPieces(kept, in);
      keepPieces(removed, away);
    }
    space_.releaseIntervals(in);
    space_.releaseIntervals(away);
  }
  auto send = [&](const Set& set, KvGiConveyorGeometry& to) {
    if (set.points.empty()) return;
    to.polypointProc(static_cast<int32_t>(set.points.size()), set.points.data(),
                     colors ? set.colors.data() : nullptr,
                     transparencies ? set.transparencies.data() : nullptr,
                     normals ? set.normals.data() : nullptr, set.extrusions.data(),
                     markers ? set.markers.data() : nullptr, pointSize);
  };
  if (!cut && allKept) {
    flags_ |= kSomePassed;
    destination_->polypointProc(count, points, colors, transparencies, normals, extrusions,
                                markers, pointSize);
    return;
  }
  if (kept.points.empty()) {
    flags_ |= kSomeRemoved;
    send(removed, cutTarget());
    return;
  }
  flags_ |= kSomeSplit;
  send(kept, *destination_);
  send(removed, cutTarget());
}

void KvGiOrthoClipperExImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                           const KvGeVector3d& step) {
  if (count <= 0 || !finitePoint(start) || !std::isfinite(step.length())) return;
  if (droppedAtEntry()) return;
  const KvGePoint3d line[] = {start, start + step * static_cast<double>(count - 1)};
  const bool cut = cutting();
  if (count == 1 || step.length() == 0.0) {
    const int answer = space_.checkPoint(start, cut);
    if (answer == 1) {
      flags_ |= kSomePassed;
      destination_->rowOfDotsProc(count, start, step);
    } else {
      flags_ |= kSomeRemoved;
      if (answer == 2) cutTarget().rowOfDotsProc(count, start, step);
    }
    return;
  }
  ExClip::ClipIntervalList in, removed;
  const bool pieces = space_.clipPolyline(1, line, in, cut ? &removed : nullptr);
  // A piece's ends are parameters along the whole row; a dot counts as in a piece that ends on
  // it, within the rounding of those parameters (a slack relative to the row, not one spacing of
  // doubles at the first dot, which loses dots that lie on the boundary). A count of at most
  // that of the row cannot leave the 32-bit range.
  const double last = static_cast<double>(count - 1);
  const double slack = 1e-9 * (1.0 + last);
  std::vector<std::pair<double, double>> keptDots;
  auto keptDot = [&](double k) {
    for (const auto& r : keptDots)
      if (k >= r.first && k <= r.second) return true;
    return false;
  };
  auto emit = [&](const ExClip::ClipIntervalList& list, KvGiConveyorGeometry& to, bool kept) {
    for (const ExClip::ClipInterval* i = list.first; i; i = i->next) {
      const double t0 = i->start ? i->start->parameter : 0.0;
      const double t1 = i->end ? i->end->parameter : 1.0;
      double k0 = std::max(0.0, std::ceil(t0 * last - slack));
      double k1 = std::min(last, std::floor(t1 * last + slack));
      if (kept) {
        keptDots.emplace_back(k0, k1);
      } else {
        // A dot on the cut itself is drawn once, on the kept side.
        while (k0 <= k1 && keptDot(k0)) k0 += 1;
        while (k1 >= k0 && keptDot(k1)) k1 -= 1;
      }
      if (k0 > k1) continue;
      to.rowOfDotsProc(static_cast<int32_t>(k1 - k0) + 1, start + step * k0, step);
    }
  };
  if (!pieces) {
    if (!in.isEmpty()) {
      flags_ |= kSomePassed;
      destination_->rowOfDotsProc(count, start, step);
    } else {
      flags_ |= kSomeRemoved;
      if (!removed.isEmpty()) cutTarget().rowOfDotsProc(count, start, step);
    }
  } else {
    flags_ |= kSomeSplit;
    emit(in, *destination_, true);
    emit(removed, cutTarget(), false);
  }
  space_.releaseIntervals(in);
  space_.releaseIntervals(removed);
}

void KvGiOrthoClipperExImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  if (droppedAtEntry()) return;
  const int32_t n = curve.numControlPoints();
  KvGeExtents3d hull = KvGeExtents3d::kInvalid;
  bool usable = n > 0;
  for (int32_t i = 0; i < n && usable; ++i) {
    const KvGePoint3d p = curve.controlPointAt(i);
    usable = finitePoint(p);
    hull.include(p);
  }
  if (usable) {
    const int answer = space_.checkExtents(hull, 1);
    if (answer == 1) {
      flags_ |= kSomePassed;
      destination_->nurbsProc(curve);
      return;
    }
    if (answer == 0) {
      flags_ |= kSomeRemoved;
      return;
    }
    // Cut in its own parameter space, each piece a spline of its own.
    switch ((flags_ & kAnalytic) ? clipCurve(curve) : CurveOutcome::kNotClipped) {
      case CurveOutcome::kWhole:
        destination_->nurbsProc(curve);
        return;
      case CurveOutcome::kDone:
        return;
      case CurveOutcome::kNotClipped:
        break;
    }
  }
  clipSpeculatively([&] { KvGiGeometrySimplifier::nurbsProc(curve); },
                    [&] { destination_->nurbsProc(curve); }, true);
}

template <class Whole>
int KvGiOrthoClipperExImpl::extentsTest(const Whole& whole, bool precise) {
  if (!accumulator_) {
    // Made here on first use, not through the class factory at construction: the class lives in
    // this library, so creating it cannot fail for want of registration.
    accumulator_ = KvRxObjectImpl<KvGiExtAccumImpl>::createObject();
    if (deviation_ || deviationValues_.length() == 0)
      accumulator_->setDeviation(deviation_);
    else
      accumulator_->setDeviationValues(deviationValues_);
  }
  accumulator_->setDrawContext(context_);
  accumulator_->setExtents(KvGeExtents3d::kInvalid);
  {
    struct Restore {
      KvGiConveyorGeometry*& destination;
      KvGiConveyorGeometry* was;
      ~Restore() { destination = was; }
    } restore{destination_, destination_};
    destination_ = &accumulator_->geometry();
    whole();
  }
  KvGeExtents3d box;
  if (!accumulator_->getExtents(box)) return -1;
  return space_.checkExtents(box, (precise ? 1u : 0u) | (cutting() ? 4u : 0u));
}

template <class Tessellate, class Whole>
void KvGiOrthoClipperExImpl::clipSpeculatively(const Tessellate& tessellate, const Whole& whole,
                                               bool pretest, bool precise) {
  if (speculating_) {
    // No recorder of its own per level: a nested primitive's tessellation joins the running
    // recording, so it comes out tessellated when the outer one is cut, never whole.
    tessellate();
    return;
  }
  if (pretest && !(flags_ & kNoExtentsTest)) {
    switch (extentsTest(whole, precise)) {
      case 1:
        flags_ |= kSomePassed;
        whole();
        return;
      case 0:
        flags_ |= kSomeRemoved;
        return;
      case 2: {
        flags_ |= kSomeRemoved;
        KvGiConveyorGeometry* was = destination_;
        destination_ = &cutTarget();
        try {
          whole();
        } catch (...) {
          destination_ = was;
          throw;
        }
        destination_ = was;
        return;
      }
      default:
        break;
    }
  }
  // kNoExtentsTest is left as it is while the pieces come back: polylines and faces are judged
  // by their vertices, never measured, so there is no pre-test for them to skip.
  constexpr uint32_t kOutcome = kSomeRemoved | kSomePassed | kSomeSplit;
  const uint32_t before = flags_ & kOutcome;
  flags_ &= ~kOutcome;
  // Traits the tessellation sets (fill and draw flags around its faces, flushes) go into the
  // recording with the pieces, so a replay gives each piece the traits it was made under. What
  // cutting shapes take away of the pieces is kept aside the same way: it goes to the cutting
  // output only once the pieces are played on.
  KvGiGeometryRecorderTraits recorder(context_);
  std::unique_ptr<KvGiGeometryRecorderTraits> cutRecorder;
  if (cutting()) cutRecorder = std::make_unique<KvGiGeometryRecorderTraits>(context_);
  {
    struct Restore {
      KvGiOrthoClipperExImpl& node;
      KvGiConveyorGeometry* destination;
      KvGiConveyorContext* context;
      KvGiSubEntityTraits* traits;
      uint32_t before;
      bool done = false;
      ~Restore() {
        node.destination_ = destination;
        node.context_ = context;
        node.traits_ = traits;
        node.cutTarget_ = nullptr;
        node.speculating_ = false;
        // Left by an exception: the status stays what it was.
        if (!done) node.flags_ = (node.flags_ & ~kOutcome) | before;
      }
    } restore{*this, destination_, context_, traits_, before};
    destination_ = &recorder;
    cutTarget_ = cutRecorder.get();
    if (context_) {
      context_ = &recorder;
      traits_ = &recorder.subEntityTraits();
    }
    speculating_ = true;
    tessellate();
    restore.done = true;
  }
  const uint32_t got = flags_ & kOutcome;
  flags_ = (flags_ & ~kOutcome) | before;
  const bool played = (got & kSomeSplit) || ((got & kSomeRemoved) && (got & kSomePassed));
  if (played) {
    flags_ |= kSomeSplit;
    recorder.toStart();
    KvGiGeometryRecorderTraitsReader(&recorder, destination_, context_)
        .replay(uint32_t(recorder.size()));
  } else if (got & kSomePassed) {
    flags_ |= kSomePassed;
    whole();
  } else {
    flags_ |= kSomeRemoved;
  }
  // Only what cutting shapes took of the drawing goes to the cutting output, not the whole
  // primitive: one that a plain boundary removed is no cut geometry.
  if (cutRecorder && !(got == kSomePassed) && cutRecorder->size() > 0) {
    cutRecorder->toStart();
    KvGiGeometryRecorderTraitsReader(cutRecorder.get(), &cuttingOutput_.destination(), context_)
        .replay(uint32_t(cutRecorder->size()));
  }
}

void KvGiOrthoClipperExImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                      const KvGeVector3d& v, const KvChar* characters,
                                      int32_t length, bool raw, const KvGiTextStyle* style,
                                      const KvGeVector3d* extrusion) {
  if (flags_ & kTextUnclipped) {
    flags_ |= kSomePassed;
    destination_->textProc(position, u, v, characters, length, raw, style, extrusion);
    return;
  }
  if (droppedAtEntry()) return;
  clipSpeculatively(
      [&] {
        KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style,
                                         extrusion);
      },
      [&] { destination_->textProc(position, u, v, characters, length, raw, style, extrusion); },
      true);
}

void KvGiOrthoClipperExImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                       const KvGeVector3d& v, const KvChar* characters,
                                       int32_t length, bool raw, const KvGiTextStyle* style,
                                       const KvGeVector3d* extrusion,
                                       const KvGePoint3d* extents) {
  if (flags_ & kTextUnclipped) {
    flags_ |= kSomePassed;
    destination_->textProc2(position, u, v, characters, length, raw, style, extrusion, extents);
    return;
  }
  if (droppedAtEntry()) return;
  clipSpeculatively(
      [&] {
        KvGiGeometrySimplifier::textProc2(position, u, v, characters, length, raw, style,
                                          extrusion, extents);
      },
      [&] {
        destination_->textProc2(position, u, v, characters, length, raw, style, extrusion,
                                extents);
      },
      true);
}

void KvGiOrthoClipperExImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                       const KvGeVector3d& v, int32_t shapeNumber,
                                       const KvGiTextStyle* style,
                                       const KvGeVector3d* extrusion) {
  if (droppedAtEntry()) return;
  clipSpeculatively(
      [&] { KvGiGeometrySimplifier::shapeProc(position, u, v, shapeNumber, style, extrusion); },
      [&] { destination_->shapeProc(position, u, v, shapeNumber, style, extrusion); }, true,
      false);
}

void KvGiOrthoClipperExImpl::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                             int32_t faceListSize, const int32_t* faceList,
                                             const uint8_t* pointTypes,
                                             const KvGiFaceData* faceData) {
  if (droppedAtEntry()) return;
  clipSpeculatively(
      [&] {
        KvGiGeometrySimplifier::ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList,
                                                pointTypes, faceData);
      },
      [&] {
        destination_->ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList, pointTypes,
                                      faceData);
      },
      true, false);
}

void KvGiOrthoClipperExImpl::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                      const KvGeMatrix3d* transform) {
  if (droppedAtEntry()) return;
  clipSpeculatively([&] { KvGiGeometrySimplifier::edgeProc(curves, transform); },
                    [&] { destination_->edgeProc(curves, transform); }, true);
}

void KvGiOrthoClipperExImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                            const KvGiPointCloudFilter* filter) {
  if (droppedAtEntry()) return;
  clipSpeculatively([&] { KvGiGeometrySimplifier::pointCloudProc(cloud, filter); },
                    [&] { destination_->pointCloudProc(cloud, filter); }, true);
}

void KvGiOrthoClipperExImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                             const KvGeVector3d& v, const KvGiRasterImage* image,
                                             int32_t boundaryCount, const KvGePoint2d* boundary,
                                             bool transparency, double brightness,
                                             double contrast, double fade) {
  if (droppedAtEntry()) return;
  auto whole = [&] {
    destination_->rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                  brightness, contrast, fade);
  };
  if (!image || (boundaryCount > 0 && !boundary)) {
    KvGiGeometrySimplifier::rasterImageProc(origin, u, v, image, boundaryCount, boundary,
                                            transparency, brightness, contrast, fade);
    return;
  }
  const double w = image->widthPixels(), h = image->heightPixels();
  // Image coordinates (x right, y down, pixel centres at halves) to the world and back.
  auto toWorld = [&](const KvGePoint2d& p) {
    return origin + u * (p.x + 0.5) + v * (h - 0.5 - p.y);
  };
  const double uu = u.dotProduct(u), uv = u.dotProduct(v), vv = v.dotProduct(v);
  const double det = uu * vv - uv * uv;
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return;  // no plane to draw in
  auto toImage = [&](const KvGePoint3d& p) {
    const KvGeVector3d d = p - origin;
    const double du = d.dotProduct(u), dv = d.dotProduct(v);
    const double a = (du * vv - dv * uv) / det, b = (dv * uu - du * uv) / det;
    return KvGePoint2d(a - 0.5, h - 0.5 - b);
  };
  std::vector<KvGePoint2d> outline;
  if (boundaryCount <= 0) {
    outline = {{0, 0}, {0, h}, {w, h}, {w, 0}};
  } else if (boundaryCount == 2) {
    outline = {{boundary[0].x, boundary[0].y}, {boundary[0].x, boundary[1].y},
               {boundary[1].x, boundary[1].y}, {boundary[1].x, boundary[0].y}};
  } else {
    outline.assign(boundary, boundary + boundaryCount);
  }
  std::vector<KvGePoint3d> world;
  for (const KvGePoint2d& p : outline) {
    world.push_back(toWorld(p));
    if (!finitePoint(world.back())) return;
  }
  if (world.size() < 3) return;
  if (classify(static_cast<int32_t>(world.size()), world.data()) == 1) {
    flags_ |= kSomePassed;
    whole();
    return;
  }
  std::vector<double> c;
  for (const KvGePoint3d& p : world) c.insert(c.end(), {p.x, p.y, p.z});
  ExClip::ClipChainList list;
  space_.appendChain(list, c.data(), static_cast<int32_t>(world.size()), 3,
                     ExClip::ClipChain::kClosednessKnown | ExClip::ClipChain::kClosed);
  space_.splitAtBridges(list, kvgeDefaultTolerance);
  ExClip::ClipChainList removed;
  const bool changed = space_.clipPolygons(list, cutting() ? &removed : nullptr);
  // Each outer with its holes becomes one boundary: the holes bridged into it.
  auto emit = [&](ExClip::ClipChainList& pieces, KvGiConveyorGeometry& to) {
    while (!pieces.isEmpty()) {
      ExClip::ClipChainList run;
      pieces.transfer(pieces.first, run);
      while (pieces.first && (pieces.first->flags & ExClip::ClipChain::kContinuation))
        pieces.transfer(pieces.first, run);
      space_.bridgeHoles(run, kvgeDefaultTolerance);
      const ExClip::ClipChain* outer = run.first;
      std::vector<KvGePoint2d> pieceBoundary;
      for (const ExClip::ClipVertex* p = outer ? outer->first : nullptr; p; p = p->next)
        pieceBoundary.push_back(toImage(KvGePoint3d(p->x, p->y, p->z)));
      if (pieceBoundary.size() >= 3)
        to.rasterImageProc(origin, u, v, image, static_cast<int32_t>(pieceBoundary.size()),
                           pieceBoundary.data(), transparency, brightness, contrast, fade);
      run.clear();
    }
  };
  if (list.isEmpty()) {
    flags_ |= kSomeRemoved;
    if (changed) {
      emit(removed, cutTarget());
      return;
    }
    // Taken whole by a cutting shape: the image goes to the cutting output as it came.
    const bool taken = !removed.isEmpty();
    removed.clear();
    if (taken)
      cutTarget().rasterImageProc(origin, u, v, image, boundaryCount, boundary, transparency,
                                  brightness, contrast, fade);
    return;
  }
  if (!changed) {
    flags_ |= kSomePassed;
    list.clear();
    removed.clear();
    whole();
    return;
  }
  flags_ |= kSomeSplit;
  emit(list, *destination_);
  // What cutting planes took goes to the cutting output as images of the same picture.
  emit(removed, cutTarget());
}

namespace {

// The attribute arrays of a rebuilt shell, each filled only when the input has it.
struct ShellAttributes {
  std::vector<int16_t> edgeColors;
  std::vector<KvCmEntityColor> edgeTrueColors;
  std::vector<KvGiObjectId> edgeLayers, edgeLinetypes;
  std::vector<intptr_t> edgeMarkers;
  std::vector<uint8_t> edgeVisibility;
  std::vector<int16_t> faceColors;
  std::vector<KvCmEntityColor> faceTrueColors;
  std::vector<KvGiObjectId> faceLayers, faceMaterials;
  std::vector<intptr_t> faceMarkers;
  std::vector<uint8_t> faceVisibility;
  std::vector<KvGeVector3d> faceNormals;
  std::vector<KvCmTransparency> faceTransparencies;
  std::vector<KvGePoint2d> faceFillOrigins;
  std::vector<KvGeVector2d> faceFillDirections;
  std::vector<KvGeVector3d> vertexNormals;
  std::vector<KvCmEntityColor> vertexTrueColors;
  std::vector<KvGePoint3d> vertexCoords;
};

// The input edge that both ends of an output edge lie on, or -1.
int32_t sharedEdge(const ExClip::ClipVertex& a, const ExClip::ClipVertex& b) {
  if (!a.data || !b.data) return -1;
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= 2; ++k)
      if (a.data->index[i] >= 0 && a.data->index[i] == b.data->index[k]) return a.data->index[i];
  return -1;
}

}  // namespace

bool KvGiOrthoClipperExImpl::clipShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                       int32_t faceListSize, const int32_t* faceList,
                                       const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                       const KvGiVertexData* vertexData,
                                       const std::vector<int32_t>* edgeNumbers,
                                       int32_t duplicateBase, bool* takenWhole) {
  if (takenWhole) *takenWhole = false;
  const KvGiEdgeData noEdges;
  const KvGiEdgeData& ed = edgeData ? *edgeData : noEdges;
  const KvGiFaceData* fd = faceData;
  const KvGiVertexData* vd = vertexData;
  // A shell being rebuilt: what clipping keeps, and what cutting shapes take away.
  struct Built {
    std::vector<KvGePoint3d> vertices;
    std::vector<int32_t> faces;
    std::vector<int32_t> shared;
    ShellAttributes out;
    bool boundaryEdge = false;
  };
  Built kept, cutAway;
  kept.shared.assign(static_cast<size_t>(vertexCount), -1);
  cutAway.shared.assign(static_cast<size_t>(vertexCount), -1);

  // Where a run of faces starts in the face list: its position, its first face and the first
  // edge (or edge-number slot) of that face.
  struct Cursor {
    int32_t position = 0, face = 0, edge = 0;
  };
  // Turns faces into chains from the cursor on, each tagged with its face; with a budget, stops
  // after the face (with its holes) that brings the vertices loaded to it.
  auto load = [&](Cursor& at, int32_t endPosition, uint32_t budget, ExClip::ClipChainList& list) {
    uint32_t loaded = 0;
    while (at.position < endPosition) {
      bool first = true;
      do {
        const int32_t n = faceList[at.position];
        const int32_t m = n < 0 ? -n : n;
        if (m >= 3) {
          ExClip::ClipChain* chain = space_.newChain();
          chain->flags = ExClip::ClipChain::kClosednessKnown | ExClip::ClipChain::kClosed |
                         (first ? 0u : ExClip::ClipChain::kContinuation);
          chain->tag = static_cast<uint32_t>(at.face);
          for (int32_t k = 0; k < m; ++k) {
            const int32_t vi = faceList[at.position + 1 + k];
            ExClip::ClipVertex* v =
                space_.newVertex(vertices[vi].x, vertices[vi].y, vertices[vi].z);
            ExClip::ClipVertexData* d = space_.vertexDataPool().acquire();
            d->index[0] = vi;
            if (edgeNumbers) {
              d->index[1] = (*edgeNumbers)[size_t(at.edge + (k + m - 1) % m)];
              d->index[2] = (*edgeNumbers)[size_t(at.edge + k)];
            } else {
              d->index[1] = at.edge + (k + m - 1) % m;
              d->index[2] = at.edge + k;
            }
            if (vd && vd->normals) {
              d->flags |= ExClip::ClipVertexData::kHasNormal;
              d->normal[0] = vd->normals[vi].x;
              d->normal[1] = vd->normals[vi].y;
              d->normal[2] = vd->normals[vi].z;
            }
            if (vd && vd->trueColors) {
              // Only a colour given as red, green and blue has those values; any other is black.
              const KvCmEntityColor& c = vd->trueColors[vi];
              const bool rgb = c.isByColor();
              d->flags |= ExClip::ClipVertexData::kHasColor;
              d->color[0] = rgb ? c.red() : 0.0f;
              d->color[1] = rgb ? c.green() : 0.0f;
              d->color[2] = rgb ? c.blue() : 0.0f;
              d->color[3] = 255.0f;
            }
            if (vd && vd->mappingCoords) {
              d->flags |= ExClip::ClipVertexData::kHasTexture;
              d->texture[0] = vd->mappingCoords[vi].x;
              d->texture[1] = vd->mappingCoords[vi].y;
              d->texture[2] = vd->mappingCoords[vi].z;
            }
            ExClip::assignRef(v->data, d);
            chain->appendVertex(v);
          }
          list.append(chain);
          first = false;
        }
        at.edge += m;
        at.position += m + 1;
        loaded += static_cast<uint32_t>(m);
      } while (at.position < endPosition && faceList[at.position] < 0);
      ++at.face;
      if (budget && loaded >= budget) break;
    }
  };
  // Appends the chains to the rebuilt shell: input vertices shared, their attributes carried,
  // edges along the boundary invisible, face attributes from each outer chain's face.
  auto rebuild = [&](const ExClip::ClipChainList& list, Built& b) {
    for (const ExClip::ClipChain* ch = list.first; ch; ch = ch->next) {
      const int32_t count = ch->vertexCount();
      if (count < 3) continue;
      const bool hole = (ch->flags & ExClip::ClipChain::kContinuation) != 0;
      const int32_t face = static_cast<int32_t>(ch->tag);
      b.faces.push_back(hole ? -count : count);
      for (const ExClip::ClipVertex* v = ch->first; v; v = v->next) {
        const int32_t input = v->data ? v->data->index[0] : -1;
        // Placements of one input vertex share one output vertex whatever the size of the face
        // list, not only in lists of more than 7 entries: a small shell is not made larger.
        if (input >= 0 && b.shared[size_t(input)] >= 0) {
          b.faces.push_back(b.shared[size_t(input)]);
        } else {
          const int32_t index = static_cast<int32_t>(b.vertices.size());
          if (input >= 0) b.shared[size_t(input)] = index;
          b.faces.push_back(index);
          b.vertices.emplace_back(v->x, v->y, v->z);
          const bool has = v->data != nullptr;
          const uint32_t f = has ? v->data->flags : 0;
          if (vd && vd->normals)
            b.out.vertexNormals.push_back((f & ExClip::ClipVertexData::kHasNormal)
                                            ? KvGeVector3d(v->data->normal[0], v->data->normal[1],
                                                           v->data->normal[2])
                                            : KvGeVector3d(0, 0, 1));
          if (vd && vd->trueColors) {
            KvCmEntityColor c;
            if (f & ExClip::ClipVertexData::kHasColor)
              c.assignRgb(static_cast<uint8_t>(std::lround(v->data->color[0])),
                          static_cast<uint8_t>(std::lround(v->data->color[1])),
                          static_cast<uint8_t>(std::lround(v->data->color[2])));
            else
              c.assignRgb(0, 0, 0);
            b.out.vertexTrueColors.push_back(c);
          }
          if (vd && vd->mappingCoords)
            b.out.vertexCoords.push_back((f & ExClip::ClipVertexData::kHasTexture)
                                           ? KvGePoint3d(v->data->texture[0], v->data->texture[1],
                                                         v->data->texture[2])
                                           : KvGePoint3d(0, 0, 0));
        }
      }
      for (const ExClip::ClipVertex* v = ch->first; v; v = v->next) {
        const ExClip::ClipVertex& w = v->next ? *v->next : *ch->first;
        int32_t e = sharedEdge(*v, w);
        if (e < 0) b.boundaryEdge = true;
        // An edge drawn by a neighbouring face: its attributes, hidden here.
        const bool duplicate = edgeNumbers && e >= duplicateBase;
        if (duplicate) e -= duplicateBase;
        if (ed.colors()) b.out.edgeColors.push_back(e >= 0 ? ed.colors()[e] : int16_t(7));
        // The foreground method (0xC5) is never stored in this colour model: it is index 7.
        if (ed.trueColors())
          b.out.edgeTrueColors.push_back(e >= 0 ? ed.trueColors()[e]
                                              : KvCmEntityColor((uint32_t(KvCmEntityColor::kByACI) << 24) | 7u));
        if (ed.layers()) b.out.edgeLayers.push_back(e >= 0 ? ed.layers()[e] : nullptr);
        if (ed.linetypes()) b.out.edgeLinetypes.push_back(e >= 0 ? ed.linetypes()[e] : nullptr);
        if (ed.selectionMarkers())
          b.out.edgeMarkers.push_back(e >= 0 ? ed.selectionMarkers()[e] : intptr_t(0));
        // Every edge gets a visibility: an edge along the boundary is no edge of the shape.
        b.out.edgeVisibility.push_back(e < 0 || duplicate
                                         ? kvgiEdgeInvisible
                                         : (ed.visibility() ? ed.visibility()[e] : kvgiEdgeVisible));
        if (duplicate) b.boundaryEdge = true;
      }
      if (!hole && fd) {
        if (fd->colors) b.out.faceColors.push_back(fd->colors[face]);
        if (fd->trueColors) b.out.faceTrueColors.push_back(fd->trueColors[face]);
        if (fd->layers) b.out.faceLayers.push_back(fd->layers[face]);
        if (fd->selectionMarkers) b.out.faceMarkers.push_back(fd->selectionMarkers[face]);
        if (fd->visibility) b.out.faceVisibility.push_back(fd->visibility[face]);
        if (fd->normals) b.out.faceNormals.push_back(fd->normals[face]);
        if (fd->materials) b.out.faceMaterials.push_back(fd->materials[face]);
        if (fd->transparencies) b.out.faceTransparencies.push_back(fd->transparencies[face]);
        if (fd->fillOrigins) b.out.faceFillOrigins.push_back(fd->fillOrigins[face]);
        if (fd->fillDirections) b.out.faceFillDirections.push_back(fd->fillDirections[face]);
      }
    }
  };
  // The faces of a run of batches that clipping left alone, put into the output as they are
  // once it turns out the shell is not visible as a whole.
  auto copyUnchanged = [&](Cursor from, int32_t endPosition) {
    ExClip::ClipChainList list;
    load(from, endPosition, 0, list);
    rebuild(list, kept);
    list.clear();
  };

  // Batches of about the budget's vertices keep the chain records in use bounded whatever the
  // shell's size; the output keeps the input's face order.
  bool anyChanged = false, anyKept = false, anyRemoved = false, outputStarted = false;
  // Chains loaded, and chains that cutting shapes took whole from a batch they did not change.
  size_t loadedChains = 0, takenChains = 0;
  Cursor at, unchangedFrom;
  bool unchangedPending = false;
  while (at.position < faceListSize) {
    const Cursor batchStart = at;
    ExClip::ClipChainList list;
    load(at, faceListSize, budget_, list);
    if (list.isEmpty()) continue;
    for (const ExClip::ClipChain* ch = list.first; ch; ch = ch->next) ++loadedChains;
    ExClip::ClipChainList removed;
    const bool changed = space_.clipPolygons(list, cutting() ? &removed : nullptr);
    if (!changed)
      for (const ExClip::ClipChain* ch = removed.first; ch; ch = ch->next) ++takenChains;
    if (!removed.isEmpty()) rebuild(removed, cutAway);
    removed.clear();
    if (changed || (!list.isEmpty() && anyRemoved)) {
      // Cut, or kept after something was removed: what clipping kept goes in as it is now,
      // after the batches kept whole before it.
      if (unchangedPending) copyUnchanged(unchangedFrom, batchStart.position);
      unchangedPending = false;
      rebuild(list, kept);
      outputStarted = true;
      anyChanged = anyChanged || changed;
      anyKept = anyKept || !changed;
    } else if (!list.isEmpty()) {
      anyKept = true;
      if (outputStarted) {
        rebuild(list, kept);
      } else if (!unchangedPending) {
        unchangedPending = true;
        unchangedFrom = batchStart;
      }
    } else {
      anyRemoved = true;
      if (unchangedPending) copyUnchanged(unchangedFrom, batchStart.position);
      unchangedPending = false;
      outputStarted = outputStarted || anyKept;
    }
    list.clear();
  }
  const bool changed = anyChanged || (anyKept && anyRemoved);
  auto ptr = [](const auto& v) { return v.empty() ? nullptr : v.data(); };
  auto emit = [&](Built& b, KvGiConveyorGeometry& to) {
    ShellAttributes& out = b.out;
    KvGiEdgeData edges;
    edges.setColors(ptr(out.edgeColors));
    edges.setTrueColors(ptr(out.edgeTrueColors));
    edges.setLayers(ptr(out.edgeLayers));
    edges.setLinetypes(ptr(out.edgeLinetypes));
    edges.setSelectionMarkers(ptr(out.edgeMarkers));
    if (edgeData || b.boundaryEdge) edges.setVisibility(ptr(out.edgeVisibility));
    KvGiFaceData faces;
    if (fd) {
      faces.colors = ptr(out.faceColors);
      faces.trueColors = ptr(out.faceTrueColors);
      faces.layers = ptr(out.faceLayers);
      faces.selectionMarkers = ptr(out.faceMarkers);
      faces.visibility = ptr(out.faceVisibility);
      faces.normals = ptr(out.faceNormals);
      faces.materials = ptr(out.faceMaterials);
      faces.transparencies = ptr(out.faceTransparencies);
      faces.fillOrigins = ptr(out.faceFillOrigins);
      faces.fillDirections = ptr(out.faceFillDirections);
    }
    KvGiVertexData verts;
    if (vd) {
      verts.normals = ptr(out.vertexNormals);
      verts.orientation = vd->orientation;
      verts.trueColors = ptr(out.vertexTrueColors);
      verts.mappingCoords = ptr(out.vertexCoords);
    }
    to.shellProc(static_cast<int32_t>(b.vertices.size()), b.vertices.data(),
                 static_cast<int32_t>(b.faces.size()), b.faces.data(),
                 (edgeData || b.boundaryEdge) ? &edges : nullptr, fd ? &faces : nullptr,
                 vd ? &verts : nullptr);
  };
  // What cutting shapes took away goes to the cutting output as a shell of its own, after what
  // is kept.
  const bool anyLeft = changed ? !kept.faces.empty() : anyKept;
  if (!anyLeft) {
    flags_ |= kSomeRemoved;
    // Taken whole by cutting shapes, face by face: the caller sends the primitive to the
    // cutting output as it came.
    if (takenWhole && !anyChanged && takenChains > 0 && takenChains == loadedChains) {
      *takenWhole = true;
      return true;
    }
    if (!cutAway.faces.empty()) emit(cutAway, cutTarget());
    return true;
  }
  if (!changed) {
    flags_ |= kSomePassed;
    return false;
  }
  flags_ |= kSomeSplit;
  emit(kept, *destination_);
  if (!cutAway.faces.empty()) emit(cutAway, cutTarget());
  return true;
}
