#include "KvGiModelToViewProcImpl.h"

#include <cmath>

#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiXformImpl.h"

namespace {

class ZeroDeviation : public KvGiDeviation {
 public:
  double deviation(int32_t, const KvGePoint3d&) const override { return 0.0; }
};

const ZeroDeviation kZeroDeviation;

// Whether a boundary of 2-D points encloses no area: fewer than two points, a rectangle of two
// corners without width or height, or a polygon of zero area.
bool enclosesNothing(const KvArray<KvGePoint2d>& points) {
  const int32_t n = points.length();
  if (n < 2) return true;
  if (n == 2)
    return std::fabs(points[0].x - points[1].x) <= 1e-10 ||
           std::fabs(points[0].y - points[1].y) <= 1e-10;
  double area = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = points[i];
    const KvGePoint2d& b = points[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  return std::fabs(area) <= 1e-20;
}

}  // namespace

KvGiModelToViewProcImpl::KvGiModelToViewProcImpl()
    : xform_(KvRxObjectImpl<KvGiXformImpl>::createObject()), output_(*this) {}

KvGiModelToViewProcImpl::~KvGiModelToViewProcImpl() = default;

KvGiConveyorInput& KvGiModelToViewProcImpl::modelInput() { return xform_->inputSide(); }

void KvGiModelToViewProcImpl::Output::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  owner_.xform_->outputSide().attachDestination(destination);
  owner_.second_.attachDestination(destination);
}

void KvGiModelToViewProcImpl::update() {
  const KvGeMatrix3d& m = modelToWorldTransform();
  xform_->setTransform(eyeToOutput_ * m);
}

void KvGiModelToViewProcImpl::setEyeToOutputTransform(const KvGeMatrix3d& matrix) {
  eyeToOutput_ = matrix;
  update();
}

void KvGiModelToViewProcImpl::pushModelTransform(const KvGeMatrix3d& matrix) {
  Entry e;
  e.toWorld = modelToWorldTransform() * matrix;
  e.toModel = e.toWorld.inverted();
  e.identity = e.toWorld.isEqualTo(KvGeMatrix3d(), 0.0);
  stack_.push_back(e);
  update();
}

void KvGiModelToViewProcImpl::popModelTransform() {
  if (stack_.empty()) return;
  stack_.pop_back();
  update();
}

bool KvGiModelToViewProcImpl::isModelTransformIdentity() const {
  return stack_.empty() || stack_.back().identity;
}

const KvGeMatrix3d& KvGiModelToViewProcImpl::modelToWorldTransform() const {
  return stack_.empty() ? KvGeMatrix3d::kIdentity : stack_.back().toWorld;
}

const KvGeMatrix3d& KvGiModelToViewProcImpl::worldToModelTransform() const {
  return stack_.empty() ? KvGeMatrix3d::kIdentity : stack_.back().toModel;
}

void KvGiModelToViewProcImpl::pushClipBoundary(KvGiClipBoundary* boundary,
                                               KvGiAbstractClipBoundary*) {
  // Once everything is clipped away, boundaries inside only count the nesting.
  const bool all = isAllClippedAway() || (boundary && enclosesNothing(boundary->points));
  clipped_.push_back(all);
}

void KvGiModelToViewProcImpl::popClipBoundary() {
  if (!clipped_.empty()) clipped_.pop_back();
}

const KvGiDeviation& KvGiModelToViewProcImpl::modelDeviation() const { return kZeroDeviation; }

const KvGiDeviation& KvGiModelToViewProcImpl::eyeDeviation() const { return kZeroDeviation; }

namespace {

KvRxObjectPtr constructProcessor() { return KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject(); }

}  // namespace

void kvgiInstallModelToViewProc() {
  if (KvRxClass* c = KvGiModelToViewProc::staticClass()) c->assignConstructor(&constructProcessor);
}
