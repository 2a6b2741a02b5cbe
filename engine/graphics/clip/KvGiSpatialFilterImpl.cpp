#include "KvGiSpatialFilterImpl.h"

#include <algorithm>
#include <string_view>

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
  KvGiConveyorGeometry& destination = outputs_[to].destination();
  if (&destination != &kvgiEmptyGeometry()) call(destination);
}

#define KVGI_SPATIAL_FILTER_ROUTE(name, params, args)                         \
  void KvGiSpatialFilterImpl::name params {                                   \
    route([&](KvGiConveyorGeometry& g) { g.name args; }, isUnbounded(#name)); \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_SPATIAL_FILTER_ROUTE)
#undef KVGI_SPATIAL_FILTER_ROUTE

void KvGiSpatialFilterImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  KvGiConveyorGeometry& destination = outputs_[kInside].destination();
  if (&destination != &kvgiEmptyGeometry()) destination.extentsProc(corners, transformable);
}
