#include "KvGiSelectProcImpl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ExClipContext.h"
#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorContext.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiDummyViewport.h"
#include "KvGiPolygonRoutines.h"
#include "KvGiSelectionReactor.h"
#include "KvGsInterfaces.h"

namespace {

constexpr double kDepthTie = 1e-10;

// The viewport a depth-ordered hit is reported with: the drawing's viewport, but with the
// model-to-eye transform the hit's drawable was drawn under.
class ReactorSelectedViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  explicit ReactorSelectedViewport(const KvGiViewport& wrapped) : wrapped_(wrapped) {}
  void hold(std::shared_ptr<const KvGeMatrix3d> transform) { held_ = std::move(transform); }
  KvGeVector3d viewDirection() const override { return wrapped_.viewDirection(); }
  KvGeMatrix3d modelToEyeTransform() const override {
    return held_ ? *held_ : wrapped_.worldToEyeTransform();
  }
  KvGeMatrix3d eyeToModelTransform() const override {
    return held_ ? held_->inverted() : wrapped_.eyeToWorldTransform();
  }
  KvGeMatrix3d worldToEyeTransform() const override { return wrapped_.worldToEyeTransform(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return wrapped_.eyeToWorldTransform(); }
  bool isPerspective() const override { return wrapped_.isPerspective(); }
  KvGePoint3d cameraLocation() const override { return wrapped_.cameraLocation(); }
  KvGePoint3d referencePoint() const override { return wrapped_.referencePoint(); }
  KvGeVector3d upVector() const override { return wrapped_.upVector(); }
  void viewportDcCorners(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const override {
    wrapped_.viewportDcCorners(lowerLeft, upperRight);
  }
  void pixelsPerUnit(const KvGePoint3d& point, KvGePoint2d& pixels,
                     bool withPerspective) const override {
    wrapped_.pixelsPerUnit(point, pixels, withPerspective);
  }
  KvGiContextualColors* contextualColors() const override { return wrapped_.contextualColors(); }

 private:
  const KvGiViewport& wrapped_;
  std::shared_ptr<const KvGeMatrix3d> held_;
};

KvGePoint2d xy(const KvGePoint3d& p) { return KvGePoint2d(p.x, p.y); }

bool boxesOverlap(const KvGePoint2d& a, const KvGePoint2d& b, const KvGeExtents2d& box,
                  double margin) {
  return std::min(a.x, b.x) <= box.maxPoint.x + margin &&
         std::max(a.x, b.x) >= box.minPoint.x - margin &&
         std::min(a.y, b.y) <= box.maxPoint.y + margin &&
         std::max(a.y, b.y) >= box.minPoint.y - margin;
}

bool sameLevel(const KvGiPathNode& a, const KvGiPathNode& b) {
  return a.persistentDrawableId() == b.persistentDrawableId() &&
         a.transientDrawable() == b.transientDrawable();
}

// Level by level the same drawables, and chains of the same length.
bool samePath(const KvGiPathNode* a, const KvGiPathNode* b) {
  for (; a && b; a = a->parent(), b = b->parent())
    if (!sameLevel(*a, *b)) return false;
  return !a && !b;
}

// Where the unbounded line (or the ray, t >= 0) base + t d meets the segment q0-q1; the
// parameter t of the meeting point along d.
bool meetUnbounded(const KvGePoint2d& base, const KvGeVector2d& d, bool ray, const KvGePoint2d& q0,
                   const KvGePoint2d& q1, const KvGeTolerance& tol, double& t) {
  const KvGeVector2d e = q1 - q0;
  const KvGeVector2d w = q0 - base;
  const double dl = d.length(), el = e.length();
  if (dl <= tol.equalVector) return false;
  const double denom = d.x * e.y - d.y * e.x;
  if (std::fabs(denom) <= tol.equalVector * dl * std::max(el, 1e-300)) {
    // Parallel: a meeting only when the edge lies on the line; then its nearer end is met.
    if (std::fabs(d.x * w.y - d.y * w.x) / dl > tol.equalPoint) return false;
    const double t0 = (d.x * w.x + d.y * w.y) / (dl * dl);
    const double t1 = t0 + (d.x * e.x + d.y * e.y) / (dl * dl);
    if (ray && std::max(t0, t1) < -tol.equalPoint / dl) return false;
    t = ray ? std::max(0.0, std::min(t0, t1)) : t0;
    return true;
  }
  t = (w.x * e.y - w.y * e.x) / denom;
  const double s = (w.x * d.y - w.y * d.x) / denom;
  const double sMargin = el > 0 ? tol.equalPoint / el : 0.0;
  if (s < -sMargin || s > 1.0 + sMargin) return false;
  if (ray && t < -tol.equalPoint / dl) return false;
  return true;
}

}  // namespace

// --- saved paths -------------------------------------------------------------------------------

KvGiSelectProcImpl::DepthHit::DepthHit() : depth(DBL_MAX), centreDepth(DBL_MAX) {}

KvGiSelectProcImpl::PathSaverElement::~PathSaverElement() { clear(); }

void KvGiSelectProcImpl::PathSaverElement::clear() {
  children.clear();
  if (!desc.id && desc.drawable) desc.drawable->release();
  desc.drawable = nullptr;
  desc.id = nullptr;
  modelToEye.reset();
}

KvGiSelectProcImpl::PathSaverElement* KvGiSelectProcImpl::PathSaverElement::findChild(
    const KvGiPathNode& level) const {
  for (const auto& child : children)
    if (sameLevel(*child, level)) return child.get();
  return nullptr;
}

KvGiSelectProcImpl::PathSaverElement* KvGiSelectProcImpl::PathSaverElement::addChild(
    const KvGiDrawableDesc& level, const KvGiViewport& viewport) {
  auto element = std::make_unique<PathSaverElement>();
  element->desc.drawable = level.drawable;
  element->desc.id = level.id;
  element->desc.marker = level.marker;
  element->desc.attributes = level.attributes;
  element->desc.flags = level.flags;
  element->desc.hasTransform = level.hasTransform;
  element->desc.modelToWorld = level.modelToWorld;
  if (!level.id && level.drawable) level.drawable->addReference();
  if (!isRoot) {
    element->parentElement = this;
    element->desc.previous = &desc;
  }
  const KvGeMatrix3d modelToEye = viewport.modelToEyeTransform();
  const KvGeMatrix3d worldToEye = viewport.worldToEyeTransform();
  if (!modelToEye.isEqualTo(worldToEye)) {
    if (!children.empty() && children.front()->modelToEye &&
        children.front()->modelToEye->isEqualTo(modelToEye))
      element->modelToEye = children.front()->modelToEye;
    else
      element->modelToEye = std::make_shared<const KvGeMatrix3d>(modelToEye);
  }
  children.push_back(std::move(element));
  return children.back().get();
}

bool KvGiSelectProcImpl::PathSaverElement::hasInChain(uint32_t flag) const {
  for (const PathSaverElement* e = this; e && !e->isRoot; e = e->parentElement)
    if (e->desc.flags & flag) return true;
  return false;
}

// --- the node ----------------------------------------------------------------------------------

KvGiSelectProcImpl::KvGiSelectProcImpl() { root_.isRoot = true; }

KvGiSelectProcImpl::~KvGiSelectProcImpl() = default;

const KvGiDrawableDesc* KvGiSelectProcImpl::currentDesc() const {
  return context_ ? context_->currentDrawableDesc() : nullptr;
}

const KvGiViewport& KvGiSelectProcImpl::viewport() const {
  return context_ ? context_->viewportInfo() : kvgiSharedDummyViewport();
}

int32_t KvGiSelectProcImpl::viewRenderMode() const {
  const KvGsView* view = context_ ? context_->gsView() : nullptr;
  // A context without a view draws plain wireframe: it asks for no depth order.
  return view ? view->mode() : 0;
}

bool KvGiSelectProcImpl::depthOrderWanted() const { return !context_ || viewRenderMode() != 0; }

void KvGiSelectProcImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiSelectProc>::setDrawContext(context);
  attachDrawContext(context);
  if (!context) return;
  const int32_t mode = viewRenderMode();
  if (mode == 0) {
    depthOrdering_ = false;
    setRenderMode(1);
  } else {
    setRenderMode(mode >= 2 ? 3 : mode);
  }
}

void KvGiSelectProcImpl::setSelection(const KvGePoint2d* points, int32_t count, int32_t mode,
                                      KvGiSelectionReactor* reactor) {
  // A count the points cannot back is refused before anything is read or changed.
  if (count < 0 || (count > 0 && !points)) throw KvError(eInvalidIndex);
  mode_ = requestedMode_ = mode;
  reactor_ = reactor;
  rectangle_ = false;
  depthOrdering_ = false;
  // Near the origin the default tolerance would swallow detail the coordinates still hold:
  // their own spacing replaces it there.
  tolerance_ = kvgeDefaultTolerance;
  double largest = 0.0;
  for (int32_t i = 0; i < count; ++i)
    largest = std::max({largest, std::fabs(points[i].x), std::fabs(points[i].y)});
  const double spacing = ExClip::epsilonOf(largest);
  if (spacing < tolerance_.equalVector) tolerance_.equalVector = tolerance_.equalPoint = spacing;
  if (mode == kDepthPick) {
    mode_ = kCrossing;
    if (depthOrderWanted()) {
      depthOrdering_ = true;
      clearDepthHits();
    }
  }
  points_.clear();
  if (count == 2 && mode_ < kFence) {
    KvGePoint2d lo(std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y));
    KvGePoint2d hi(std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y));
    if (mode_ == kWindow) {
      // A quarter pixel, so that what is drawn on the window's border counts as inside it.
      KvGePoint2d density;
      viewport().pixelsPerUnit(KvGePoint3d(0, 0, 0), density, false);
      const double margin = std::fabs(density.x) <= 1e-10 ? 1e-6 : 0.25 / std::fabs(density.x);
      lo = KvGePoint2d(lo.x - margin, lo.y - margin);
      hi = KvGePoint2d(hi.x + margin, hi.y + margin);
    }
    extents_ = KvGeExtents2d(lo, hi);
    points_.pushBack(KvGePoint2d(lo.x, lo.y));
    points_.pushBack(KvGePoint2d(hi.x, lo.y));
    points_.pushBack(KvGePoint2d(hi.x, hi.y));
    points_.pushBack(KvGePoint2d(lo.x, hi.y));
    rectangle_ = true;
  } else if (count == 0) {
    extents_ = KvGeExtents2d();
  } else {
    extents_ = KvGeExtents2d();
    for (int32_t i = 0; i < count; ++i) {
      points_.pushBack(points[i]);
      extents_.minPoint.x = std::min(extents_.minPoint.x, points[i].x);
      extents_.minPoint.y = std::min(extents_.minPoint.y, points[i].y);
      extents_.maxPoint.x = std::max(extents_.maxPoint.x, points[i].x);
      extents_.maxPoint.y = std::max(extents_.maxPoint.y, points[i].y);
    }
  }
  // Whether the reactor answers through the path form decides how window violations are kept.
  pathFormReactor_ = true;
  if (reactor_) {
    const KvGiDrawableDesc empty;
    try {
      pathFormReactor_ = reactor_->selected(empty, viewport()) != KvGiSelectionReactor::kNotImplemented;
    } catch (...) {
      pathFormReactor_ = true;
    }
  }
}

void KvGiSelectProcImpl::selection(KvArray<KvGePoint2d>& points, int32_t& mode) const {
  points = points_;
  mode = depthOrdering_ ? kDepthPick : mode_;
}

void KvGiSelectProcImpl::markSelectable() const {
  if (const KvGiDrawableDesc* desc = currentDesc()) desc->flags |= kHasGeometry | kHasSelectable;
}

uint32_t KvGiSelectProcImpl::callReactor(bool fallBack) {
  const KvGiDrawableDesc* desc = currentDesc();
  if (!reactor_ || !desc) return 0;
  const KvGiPathNode* path = context_->currentPath();
  const uint32_t action = reactor_->selected(path ? *path : *desc, viewport());
  if (action == KvGiSelectionReactor::kNotImplemented && fallBack) reactor_->selected(*desc);
  return action;
}

void KvGiSelectProcImpl::reportHit() {
  if (depthOrdering_) return;
  const KvGiDrawableDesc* desc = currentDesc();
  if (!desc) return;
  if (windowMode()) {
    desc->flags |= kViolatedInDrawable | kViolatedInMarker;
    if (!pathFormReactor_ && !(desc->attributes & 0x6)) desc->flags |= KvGiDrawableDesc::kDecided;
    return;
  }
  const uint32_t action = callReactor(true);
  if (action == KvGiSelectionReactor::kNotImplemented) {
    // The description form cannot ask to skip the rest, and names the drawable, not the primitive
    // that hit: every further hit would report the same drawable again.
    desc->flags |= KvGiDrawableDesc::kDecided;
    return;
  }
  if (action & KvGiSelectionReactor::kSkipDrawable) desc->flags |= KvGiDrawableDesc::kDecided;
  if (action & KvGiSelectionReactor::kStop) desc->flags |= kStopSelection;
}

// --- tests -------------------------------------------------------------------------------------

void KvGiSelectProcImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  testPolyline(count, points);
}

bool KvGiSelectProcImpl::testPolyline(int32_t count, const KvGePoint3d* points) {
  markSelectable();
  if (count <= 0 || !points || points_.isEmpty()) return false;
  const KvGiDrawableDesc* desc = currentDesc();
  if (!depthOrdering_ && desc && (desc->flags & KvGiDrawableDesc::kDecided)) return false;
  const int32_t n = int32_t(points_.length());
  const int32_t edges = closedSelection() && n > 2 ? n : n - 1;
  // A hit ends the test unless depths are collected (then every hit may be the deepest).
  auto hit = [&](double depth) {
    if (depthOrdering_) {
      recordDepthHit(depth, false, false);
      return false;
    }
    reportHit();
    return true;
  };
  for (int32_t i = 0; i + 1 < count; ++i) {
    const KvGePoint2d p0 = xy(points[i]), p1 = xy(points[i + 1]);
    if (!boxesOverlap(p0, p1, extents_, 1e-10)) continue;
    const bool pDegenerate = p0.isEqualTo(p1, tolerance_);
    const KvGeVector2d dp = p1 - p0;
    for (int32_t j = 0; j < edges; ++j) {
      const KvGePoint2d& q0 = points_[j];
      const KvGePoint2d& q1 = points_[(j + 1) % n];
      KvGePoint2d x;
      if (kvgiIntersectSegments2d(p0, p1, q0, q1, tolerance_, &x)) {
        const double along = pDegenerate ? 0.0 : (x - p0).length() / dp.length();
        if (hit(points[i].z + along * (points[i + 1].z - points[i].z))) return true;
        continue;
      }
      if (pDegenerate || q0.isEqualTo(q1, tolerance_)) continue;
      const KvGeVector2d dq = q1 - q0;
      const double cross = (dp.x * dq.y - dp.y * dq.x) / (dp.length() * dq.length());
      if (std::fabs(cross) > tolerance_.equalVector) continue;
      if (kvgiPointNearSegment2d(p1, p0, q0, tolerance_) ||
          kvgiPointNearSegment2d(p1, p0, q1, tolerance_) ||
          kvgiPointNearSegment2d(q1, q0, p0, tolerance_) ||
          kvgiPointNearSegment2d(q1, q0, p1, tolerance_)) {
        if (hit(points[i].z)) return true;
      }
    }
  }
  if (mode_ == kFence || n < 3) return false;
  if (!depthOrdering_) {
    const bool inside =
        kvgiClassifyPointInPolygon2d(xy(points[0]), points_.data(), n, tolerance_) != 0;
    if (inside == windowMode()) return false;
    reportHit();
    return true;
  }
  for (int32_t i = 0; i < count; ++i)
    if (kvgiClassifyPointInPolygon2d(xy(points[i]), points_.data(), n, tolerance_) != 0)
      recordDepthHit(points[i].z, false, false);
  return false;
}

void KvGiSelectProcImpl::triangleOutByIndex(const int32_t indices[3], const KvGeVector3d*) {
  // Indices come from drawing files through the shell's face list.
  for (int k = 0; k < 3; ++k)
    if (indices[k] < 0 || indices[k] >= vertexCount_ || !vertices_) throw KvError(eInvalidIndex);
  const KvGePoint3d& a = vertices_[indices[0]];
  const KvGePoint3d& b = vertices_[indices[1]];
  const KvGePoint3d& c = vertices_[indices[2]];
  struct Flag {
    bool& f;
    explicit Flag(bool& flag) : f(flag) { f = true; }
    ~Flag() { f = false; }
  } flag(triangle_);
  const KvGePoint3d outline[4] = {a, b, c, a};
  // Without depths one report per triangle is enough.
  if (testPolyline(4, outline) && !depthOrdering_) return;
  if (windowMode() || points_.isEmpty()) return;
  const KvGePoint2d corners[3] = {xy(a), xy(b), xy(c)};
  KvGeVector3d normal = (b - a).cross(c - a);
  const double len = normal.length();
  const bool flat = len <= 1e-10 || std::fabs(normal.z / (len > 0 ? len : 1)) <= 1e-10;
  if (len > 0) normal = normal * (1.0 / len);
  auto planeDepth = [&](const KvGePoint2d& p) {
    if (flat) return -1e20;
    return (normal.x * a.x + normal.y * a.y + normal.z * a.z - normal.x * p.x - normal.y * p.y) /
           normal.z;
  };
  for (const KvGePoint2d& p : points_) {
    if (kvgiClassifyPointInPolygon2d(p, corners, 3, kvgeDefaultTolerance) == 0) continue;
    if (!depthOrdering_) {
      reportHit();
      return;
    }
    recordDepthHit(planeDepth(p), false, false);
  }
  if (depthOrdering_ && requestedMode_ == kDepthPick) {
    KvGePoint2d centre(0, 0);
    for (const KvGePoint2d& p : points_) centre = KvGePoint2d(centre.x + p.x, centre.y + p.y);
    centre = KvGePoint2d(centre.x / double(points_.length()), centre.y / double(points_.length()));
    if (kvgiClassifyPointInPolygon2d(centre, corners, 3, kvgeDefaultTolerance) != 0)
      recordDepthHit(planeDepth(centre), false, true);
  }
}

void KvGiSelectProcImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  xlineProc2(p1, p2 - p1);
}

void KvGiSelectProcImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  rayProc2(base, through - base);
}

void KvGiSelectProcImpl::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  unboundedLine(base, direction, false);
}

void KvGiSelectProcImpl::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  unboundedLine(base, direction, true);
}

void KvGiSelectProcImpl::unboundedLine(const KvGePoint3d& base, const KvGeVector3d& direction,
                                       bool ray) {
  markSelectable();
  const int32_t n = int32_t(points_.length());
  const int32_t edges = closedSelection() && n > 2 ? n : n - 1;
  const KvGeVector2d d(direction.x, direction.y);
  for (int32_t j = 0; j < edges; ++j) {
    double t = 0.0;
    if (!meetUnbounded(xy(base), d, ray, points_[j], points_[(j + 1) % n], kvgeDefaultTolerance,
                       t))
      continue;
    if (!depthOrdering_) {
      reportHit();
      return;
    }
    // The signed parameter: a construction line meets the selection behind its base as well,
    // where a distance along the direction would give the depth of a point ahead of it.
    recordDepthHit(base.z + t * direction.z, false, false);
  }
  // Nothing unbounded lies inside a window.
  if (windowMode()) reportHit();
}

bool KvGiSelectProcImpl::testPoints(int32_t count, const KvGePoint3d* points) {
  if (!rectangle_ || count <= 0 || !points) return false;
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d& p = points[i];
    if (p.x < extents_.minPoint.x - 1e-10 || p.x > extents_.maxPoint.x + 1e-10 ||
        p.y < extents_.minPoint.y - 1e-10 || p.y > extents_.maxPoint.y + 1e-10)
      return false;
  }
  if (mode_ == kFence) return false;
  if (!windowMode()) {
    if (depthOrdering_) {
      for (int32_t i = 0; i < count; ++i) recordDepthHit(points[i].z, false, false);
    } else {
      reportHit();
    }
  }
  return true;
}

bool KvGiSelectProcImpl::selectByExtents(const KvGeExtents3d& extents) {
  if (depthOrdering_ || !rectangle_ || pathFormReactor_ || (mode_ != kWindow && mode_ != kCrossing))
    return false;
  if (!extents.isValidExtents()) return false;
  const KvGsView* view = context_ ? context_->gsView() : nullptr;
  KvGeMatrix3d toScreen = view ? view->worldToDeviceMatrix() : KvGeMatrix3d();
  if (context_) toScreen = toScreen * context_->modelToWorldMatrix();
  KvGePoint3d corners[8];
  for (int k = 0; k < 8; ++k) {
    const KvGePoint3d c((k & 1) ? extents.maxPoint.x : extents.minPoint.x,
                        (k & 2) ? extents.maxPoint.y : extents.minPoint.y,
                        (k & 4) ? extents.maxPoint.z : extents.minPoint.z);
    corners[k] = toScreen * c;
  }
  if (!testPoints(8, corners)) return false;
  markSelectable();
  return true;
}

void KvGiSelectProcImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                   int32_t faceListSize, const int32_t* faceList,
                                   const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                   const KvGiVertexData* vertexData) {
  // A shell wholly inside the rectangle is settled by its vertices. A reactor that answers the
  // path form is asked through the faces instead, so that each hit names its sub-entity.
  if (!pathFormReactor_ && testPoints(vertexCount, vertices)) {
    markSelectable();
    return;
  }
  if (renderMode() == 1 && traits_ && (context_->effectiveTraits().drawFlags & kDrawFillByType)) {
    if (!kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) return;
    setVertexList(vertexCount, vertices, vertexData);
    shellWiresOut(faceListSize, faceList, edgeData, faceData);
    setVertexList(0, nullptr, nullptr);
    return;
  }
  KvGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData,
                                    faceData, vertexData);
}

void KvGiSelectProcImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                   const KvGeVector3d& v, const KvChar* characters,
                                   int32_t length, bool raw, const KvGiTextStyle* style,
                                   const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  if (!extrusion && extents && extents[0].x <= extents[1].x && extents[0].y <= extents[1].y &&
      extents[0].z <= extents[1].z) {
    const KvGePoint3d& lo = extents[0];
    const KvGePoint3d& hi = extents[1];
    const KvGePoint3d box[4] = {position + u * lo.x + v * lo.y, position + u * hi.x + v * lo.y,
                                position + u * hi.x + v * hi.y, position + u * lo.x + v * hi.y};
    if (testPoints(4, box)) {
      markSelectable();
      return;
    }
  }
  // The simplifier's own form: quick text becomes its box there, other text goes to textProc.
  KvGiGeometrySimplifier::textProc2(position, u, v, characters, length, raw, style, extrusion,
                                    extents);
}

void KvGiSelectProcImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                  const KvGeVector3d& v, const KvChar* characters,
                                  int32_t length, bool raw, const KvGiTextStyle* style,
                                  const KvGeVector3d* extrusion) {
  if (!context_ || !context_->drawContext().quickTextEnabled() || viewRenderMode() != 0) {
    KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
    return;
  }
  // The simplifier draws quick text as its box only in plain wireframe, which the node's own
  // render mode is not.
  struct Back {
    KvGiGeometrySimplifier& s;
    int32_t mode;
    ~Back() { s.setRenderMode(mode); }
  } back{*this, renderMode()};
  setRenderMode(0);
  KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
}

void KvGiSelectProcImpl::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                         const KvGeVector3d& v, const KvGiRasterImage* image,
                                         int32_t boundaryCount, const KvGePoint2d* boundary,
                                         bool transparency, double brightness, double contrast,
                                         double fade) {
  // Images take part only when the drawing context highlights them (bit 0x2 of its image
  // highlight setting); then their clipped outline is what is selected.
  if (!context_ || !(context_->drawContext().imageHighlightSetting() & 0x2)) return;
  KvGiGeometrySimplifier::rasterImageProc(origin, u, v, image, boundaryCount, boundary,
                                          transparency, brightness, contrast, fade);
}

bool KvGiSelectProcImpl::blockTestProc(int32_t, int32_t, const KvGePoint3d&,
                                       const KvGeBoundBlock3d* block) {
  const KvGiDrawableDesc* desc = currentDesc();
  // A window already violated by the drawable has nothing more to learn from it.
  if (windowMode() && desc && (desc->flags & kViolatedInDrawable)) return true;
  if (!block) return false;
  KvGePoint3d lo, hi;
  block->minMaxCorners(lo, hi);
  const bool apart = lo.x > extents_.maxPoint.x + 1e-10 || hi.x < extents_.minPoint.x - 1e-10 ||
                     lo.y > extents_.maxPoint.y + 1e-10 || hi.y < extents_.minPoint.y - 1e-10;
  if (!apart) return false;
  if (windowMode()) reportHit();
  return true;
}

uint32_t KvGiSelectProcImpl::selected() {
  const KvGiDrawableDesc* desc = currentDesc();
  if (!desc) return 0;
  if (windowMode()) {
    desc->flags |= kViolatedInDrawable | kViolatedInMarker;
    if (pathFormReactor_ || (desc->attributes & 0x6)) return 0;
    desc->flags |= KvGiDrawableDesc::kDecided;
    return 1;
  }
  // A hit the extension found is a hit like any other: dropping it would lose the selection.
  reportHit();
  return 0;
}

void KvGiSelectProcImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                       const KvCmEntityColor* colors,
                                       const KvCmTransparency* transparencies,
                                       const KvGeVector3d* normals,
                                       const KvGeVector3d* extrusions, const intptr_t* markers,
                                       int32_t pointSize) {
  const KvGiDrawableDesc* desc = currentDesc();
  KvRxObjectPtr extension;
  if (desc && desc->id && context_) {
    if (const KvSmartPtr<KvGiDrawable> drawable = context_->drawContext().openDrawable(desc->id))
      extension = drawable->dynamicClass()->getExtension(KvGiDrawableSelectPE::staticClass());
  }
  if (const auto* pe = dynamic_cast<const KvGiDrawableSelectProtocol*>(extension.get())) {
    const KvGeMatrix3d worldToEye = viewport().worldToEyeTransform();
    auto currentPath = [&]() -> const KvGiPathNode& {
      const KvGiPathNode* path = context_->currentPath();
      return path ? *path : *desc;
    };
    savedMarker_ = currentPath().selectionMarker();
    bool markerSetHere = false;
    if (savedMarker_ == 0 && markers && count > 0 && traits_) {
      traits_->assignSelectionMarker(markers[0]);
      savedMarker_ = markers[0];
      markerSetHere = true;
    }
    uint32_t output = 0;
    const bool handled = pe->handlesSelection(currentPath(), output);
    if (handled) {
      markSelectable();
      extensionMarkers_ = markers != nullptr;
      pe->selectPoints(currentPath(), points_.data(), points_.length(), tolerance_, worldToEye,
                       depthOrdering_, *this);
      // The extension's sub-entities were reported by it; the drawable is not selected whole.
      if (windowMode() && extensionMarkers_) desc->flags &= ~kHasSelectable;
    }
    if (traits_ && (markerSetHere || handled))
      traits_->assignSelectionMarker(markerSetHere ? 0 : savedMarker_);
    savedMarker_ = 0;
    extensionMarkers_ = false;
    if (handled) return;
  }
  KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals,
                                        extrusions, markers, pointSize);
}

// --- drawable ends -----------------------------------------------------------------------------

void KvGiSelectProcImpl::commitSelection(uint32_t flags) {
  if (flags & kRecheckDepthOrder) {
    if (requestedMode_ == kDepthPick) depthOrdering_ = depthOrderWanted();
    flags &= ~kRecheckDepthOrder;
    if (!flags) return;
  }
  if (flags & kSelectionEnd) {
    if (depthOrdering_ || pending_.path) reportDepthHits();
    return;
  }
  if (depthOrdering_ || pending_.path) {
    // The drawable's hit is complete: a later drawing of the same path is another hit.
    if (!(flags & kMarkerBoundary)) recordDepthHit(0.0, true, false);
    return;
  }
  const KvGiDrawableDesc* desc = currentDesc();
  if (!desc || !reactor_) return;
  uint32_t& f = desc->flags;
  if ((f & KvGiDrawableDesc::kDecided) && (desc->attributes & 0x6)) return;
  bool touched = (f & kViolatedInDrawable) != 0;
  if (f & kReportAlways) {
    callReactor(true);
    touched = true;
  }
  auto reportCleanSection = [&]() {
    if ((f & kViolatedInMarker) || !(f & kHasSelectable)) return;
    const uint32_t action = callReactor(false);
    if (action != KvGiSelectionReactor::kNotImplemented && (action & KvGiSelectionReactor::kStop))
      f |= kStopSelection;
  };
  if (flags & kMarkerBoundary) {
    if (windowMode()) reportCleanSection();
    f &= ~(kViolatedInMarker | kHasSelectable);
    return;
  }
  if (windowMode()) {
    bool nested = false;
    for (const KvGiDrawableDesc* a = desc->previous; a && !nested; a = a->previous)
      nested = desc->id ? (a->attributes & 0x4) != 0 : a->id != nullptr;
    if (touched || nested) {
      reportCleanSection();
    } else if (f & kHasGeometry) {
      const uint32_t action = callReactor(true);
      if (action != KvGiSelectionReactor::kNotImplemented && (action & KvGiSelectionReactor::kStop))
        f |= kStopSelection;
    }
    if (f & kHasGeometry)
      for (KvGiDrawableDesc* a = desc->previous; a; a = a->previous) a->flags |= kHasGeometry;
  }
  if (touched)
    for (KvGiDrawableDesc* a = desc->previous; a; a = a->previous) a->flags |= kViolatedInDrawable;
}

// --- depth order -------------------------------------------------------------------------------

void KvGiSelectProcImpl::clearDepthHits() {
  root_.clear();
  hits_.clear();
  pending_ = DepthHit();
}

void KvGiSelectProcImpl::recordDepthHit(double depth, bool endOfDrawable, bool atCentre) {
  const KvGiDrawableDesc* desc = currentDesc();
  const KvGiPathNode* current = context_ ? context_->currentPath() : nullptr;
  if (!current) current = desc;
  const intptr_t marker = current ? current->selectionMarker() : 0;
  if (pending_.path && (endOfDrawable || !samePath(desc, pending_.path) ||
                        marker != pending_.marker)) {
    hits_.push_back(pending_);
    pending_ = DepthHit();
  }
  if (endOfDrawable || !desc) return;
  if (triangle_) pending_.flags |= 0x4;
  if (!pending_.path) {
    std::vector<const KvGiDrawableDesc*> chain;
    for (const KvGiDrawableDesc* d = desc; d; d = d->previous) chain.push_back(d);
    PathSaverElement* element = &root_;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      PathSaverElement* child = element->findChild(**it);
      element = child ? child : element->addChild(**it, viewport());
    }
    pending_.path = element;
    pending_.marker = marker;
  }
  // The first depth recorded sets the field; later ones keep the greatest.
  if (!(pending_.flags & 0x1) || depth > pending_.depth) pending_.depth = depth;
  pending_.flags |= 0x1;
  if (atCentre) {
    if (!(pending_.flags & 0x2) || depth > pending_.centreDepth) pending_.centreDepth = depth;
    pending_.flags |= 0x2;
  }
}

void KvGiSelectProcImpl::sortDepthHits() {
  for (size_t i = 0; i < hits_.size(); ++i) hits_[i].sequence = uint32_t(i);
  // Depths within the tie distance of their neighbours form one group in drawing order. Comparing
  // with the tie distance inside the sort would not be an ordering the sort may rely on, so the
  // depths are sorted exactly and the groups put back in drawing order afterwards.
  std::stable_sort(hits_.begin(), hits_.end(),
                   [](const DepthHit& a, const DepthHit& b) { return a.depth > b.depth; });
  for (size_t start = 0; start < hits_.size();) {
    size_t end = start + 1;
    while (end < hits_.size() && hits_[end - 1].depth - hits_[end].depth <= kDepthTie) ++end;
    std::sort(hits_.begin() + std::ptrdiff_t(start), hits_.begin() + std::ptrdiff_t(end),
              [](const DepthHit& a, const DepthHit& b) { return a.sequence < b.sequence; });
    start = end;
  }
  size_t chosen = hits_.size();
  for (size_t i = 0; i < hits_.size(); ++i)
    if ((hits_[i].flags & 0x2) &&
        (chosen == hits_.size() || hits_[i].centreDepth > hits_[chosen].centreDepth))
      chosen = i;
  if (chosen == hits_.size()) return;
  for (size_t i = 0; i < chosen; ++i) {
    if (!(hits_[i].flags & 0x4)) continue;
    std::rotate(hits_.begin() + std::ptrdiff_t(i), hits_.begin() + std::ptrdiff_t(chosen),
                hits_.begin() + std::ptrdiff_t(chosen) + 1);
    break;
  }
}

void KvGiSelectProcImpl::reportDepthHits() {
  if (pending_.path) {
    hits_.push_back(pending_);
    pending_ = DepthHit();
  }
  sortDepthHits();
  if (reactor_) {
    ReactorSelectedViewport wrapper(viewport());
    for (size_t i = 0; i < hits_.size(); ++i) {
      const DepthHit& hit = hits_[i];
      PathSaverElement* element = hit.path;
      if (!element || element->hasInChain(KvGiDrawableDesc::kDecided)) continue;
      bool duplicate = false, tie = false;
      if (i + 1 < hits_.size() && std::fabs(hits_[i + 1].depth - hit.depth) <= kDepthTie) {
        if (samePath(element, hits_[i + 1].path))
          duplicate = true;
        else
          tie = true;
      }
      element->desc.marker = hit.marker;
      wrapper.hold(element->modelToEye);
      const uint32_t action = reactor_->selected(*element, wrapper);
      if (action == KvGiSelectionReactor::kNotImplemented) {
        reactor_->selected(element->desc);
        if (element->hasInChain(kStopSelection) && !tie) break;
        continue;
      }
      if ((action & KvGiSelectionReactor::kSkipDrawable) && !duplicate)
        element->desc.flags |= KvGiDrawableDesc::kDecided;
      if ((action & KvGiSelectionReactor::kStop) && !duplicate) break;
    }
  }
  clearDepthHits();
}
