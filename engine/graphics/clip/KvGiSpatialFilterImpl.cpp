#include "KvGiSpatialFilterImpl.h"

#include <algorithm>
#include <string_view>

#include "KvGeNurbCurve3d.h"
#include "KvGiConveyorContext.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {
// Construction lines and rays have no extents: they may cross any box.
constexpr bool isUnbounded(std::string_view name) {
  return name == "xlineProc" || name == "rayProc" || name == "xlineProc2" || name == "rayProc2";
}
}  // namespace

KvGiSpatialFilterImpl::KvGiSpatialFilterImpl() {
  KvRxClass* c = KvGiExtAccum::staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  KvRxObjectPtr made = c->newInstance();
  accumulator_ = KvSmartPtr<KvGiExtAccum>::fromObject(made.get());
  if (!accumulator_) kvThrowError(eNotInitializedYet);
}

KvGiSpatialFilterImpl::~KvGiSpatialFilterImpl() = default;

void KvGiSpatialFilterImpl::attachSource(KvGiConveyorOutput& source) {
  sources_.push_back(&source);
  source.attachDestination(*this);
}

void KvGiSpatialFilterImpl::detachSource(KvGiConveyorOutput& source) {
  const auto it = std::find(sources_.begin(), sources_.end(), &source);
  if (it != sources_.end()) sources_.erase(it);
}

void KvGiSpatialFilterImpl::setBox(const KvGeExtents2d& box, bool clipLower, double lower,
                                   bool clipUpper, double upper) {
  box_ = box;
  clipLower_ = clipLower;
  lower_ = lower;
  clipUpper_ = clipUpper;
  upper_ = upper;
}

void KvGiSpatialFilterImpl::box(KvGeExtents2d& box, bool& clipLower, double& lower, bool& clipUpper,
                                double& upper) const {
  box = box_;
  clipLower = clipLower_;
  lower = lower_;
  clipUpper = clipUpper_;
  upper = upper_;
}

KvGiSpatialFilterImpl::Route KvGiSpatialFilterImpl::classify(const KvGeExtents3d& e) const {
  const KvGePoint3d& a = e.minPoint;
  const KvGePoint3d& b = e.maxPoint;
  if (!(a.x <= b.x && a.y <= b.y && a.z <= b.z)) return kOutside;
  bool inX = true, inY = true, outX = false, outY = false;
  if (box_.isValidExtents()) {
    const KvGePoint2d& lo = box_.minPoint;
    const KvGePoint2d& hi = box_.maxPoint;
    inX = a.x >= lo.x && b.x <= hi.x;
    inY = a.y >= lo.y && b.y <= hi.y;
    outX = hi.x < a.x || b.x < lo.x;
    outY = hi.y < a.y || b.y < lo.y;
  }
  const bool inZ = (!clipLower_ || a.z >= lower_) && (!clipUpper_ || b.z <= upper_);
  const bool outZ = (clipUpper_ && upper_ < a.z) || (clipLower_ && b.z < lower_);
  if (inX && inY && inZ) return kInside;
  if (!outX && !outY && !outZ) return kIntersecting;
  return kOutside;
}

bool KvGiSpatialFilterImpl::hasConveyorFlag(uint32_t mask) const {
  const KvGiConveyorContext* context = drawContext();
  return context && (context->drawContextFlags() & mask) != 0;
}

void KvGiSpatialFilterImpl::setDrawContext(KvGiConveyorContext* context) {
  accumulator_->setDrawContext(context);
  attachDrawContext(context);
}

void KvGiSpatialFilterImpl::setDeviation(const KvGiDeviation* deviation) {
  setDeviationSource(deviation);
}

void KvGiSpatialFilterImpl::setDeviation(const KvArray<double>& values) {
  setDeviationValues(values);
}

void KvGiSpatialFilterImpl::routeTo(Route to, const auto& call) {
  KvGiConveyorGeometry& destination = outputs_[to].destination();
  if (&destination != &kvgiEmptyGeometry()) call(destination);
}

template <class Call>
void KvGiSpatialFilterImpl::route(Call&& call, bool unbounded) {
  Route to = kInside;
  if (unbounded) {
    to = kIntersecting;
  } else if (isActive()) {
    accumulator_->setExtents(KvGeExtents3d());
    call(accumulator_->geometry());
    KvGeExtents3d extents;
    to = accumulator_->getExtents(extents) ? classify(extents) : kOutside;
  }
  routeTo(to, call);
}

#define KVGI_SPATIAL_FILTER_ROUTE(name, params, args)                           \
  void KvGiSpatialFilterImpl::name params {                                     \
    if (handledHere args) return;                                               \
    route([&](KvGiConveyorGeometry& g) { g.name args; }, isUnbounded(#name));   \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_SPATIAL_FILTER_ROUTE)
#undef KVGI_SPATIAL_FILTER_ROUTE

// Asked to tessellate them, the filter lets the simplifier break lightweight polylines, text and
// shapes down: the pieces come back through the filter's own polylines and polygons and are
// measured and routed one by one, so a long outline crossing the box is cut into what lies in
// it and what does not.
bool KvGiSpatialFilterImpl::handledHere(const KvGiPolyline& polyline,
                                        const KvGeMatrix3d* transform, uint32_t firstSegment,
                                        uint32_t endSegment) {
  if (!isActive() || !hasConveyorFlag(0x1)) return false;
  KvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, endSegment);
  return true;
}

bool KvGiSpatialFilterImpl::handledHere(const KvGePoint3d& position, const KvGeVector3d& u,
                                        const KvGeVector3d& v, const KvChar* characters,
                                        int32_t length, bool raw, const KvGiTextStyle* style,
                                        const KvGeVector3d* extrusion) {
  if (!isActive() || !hasConveyorFlag(0x4)) return false;
  KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
  return true;
}

bool KvGiSpatialFilterImpl::handledHere(const KvGePoint3d& position, const KvGeVector3d& u,
                                        const KvGeVector3d& v, int32_t shapeNumber,
                                        const KvGiTextStyle* style,
                                        const KvGeVector3d* extrusion) {
  if (!isActive() || !hasConveyorFlag(0x8)) return false;
  KvGiGeometrySimplifier::shapeProc(position, u, v, shapeNumber, style, extrusion);
  return true;
}

// A curve is inside its control polygon's box: only a curve that box leaves undecided is
// tessellated.
bool KvGiSpatialFilterImpl::handledHere(const KvGeNurbCurve3d& curve) {
  if (!isActive() || !hasConveyorFlag(0x2)) return false;
  const int32_t count = curve.numControlPoints();
  if (count <= 0) return true;
  KvGeExtents3d block;
  for (int32_t i = 0; i < count; ++i) block.include(curve.controlPointAt(i));
  const Route to = classify(block);
  if (to == kIntersecting)
    KvGiGeometrySimplifier::nurbsProc(curve);
  else
    routeTo(to, [&](KvGiConveyorGeometry& g) { g.nurbsProc(curve); });
  return true;
}

// Text with its box is measured by the box, mapped onto the text's plane, and routed whole;
// without a usable box it is text like any other.
bool KvGiSpatialFilterImpl::handledHere(const KvGePoint3d& position, const KvGeVector3d& u,
                                        const KvGeVector3d& v, const KvChar* characters,
                                        int32_t length, bool raw, const KvGiTextStyle* style,
                                        const KvGeVector3d* extrusion,
                                        const KvGePoint3d* extents) {
  const bool boxed = extents && extents[0].x <= extents[1].x && extents[0].y <= extents[1].y &&
                     extents[0].z <= extents[1].z;
  if (!boxed) {
    textProc(position, u, v, characters, length, raw, style, extrusion);
    return true;
  }
  if (!isActive()) return false;
  const KvGePoint3d& lo = extents[0];
  const KvGePoint3d& hi = extents[1];
  const KvGePoint3d corners[4] = {position + u * lo.x + v * lo.y, position + u * hi.x + v * lo.y,
                                  position + u * hi.x + v * hi.y, position + u * lo.x + v * hi.y};
  KvGeVector3d normal;
  if (extrusion) normal = extrusion->unitCopy();
  accumulator_->setExtents(KvGeExtents3d());
  accumulator_->geometry().polygonProc(4, corners, extrusion ? &normal : nullptr, extrusion);
  KvGeExtents3d measured;
  const Route to = accumulator_->getExtents(measured) ? classify(measured) : kOutside;
  routeTo(to, [&](KvGiConveyorGeometry& g) {
    g.textProc2(position, u, v, characters, length, raw, style, extrusion, extents);
  });
  return true;
}

// A block announced for what follows says nothing about where the geometry lies in the box.
void KvGiSpatialFilterImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  routeTo(kIntersecting, [&](KvGiConveyorGeometry& g) { g.boundaryBlockProc(block, flags); });
}

void KvGiSpatialFilterImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  KvGiConveyorGeometry& destination = outputs_[kInside].destination();
  if (&destination != &kvgiEmptyGeometry()) destination.extentsProc(corners, transformable);
}
