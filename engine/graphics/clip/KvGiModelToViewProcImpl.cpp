#include "KvGiModelToViewProcImpl.h"

#include <cmath>

#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiXformImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"

KvGiModelToViewProcImpl::KvGiModelToViewProcImpl()
    : xform_(KvRxObjectImpl<KvGiXformImpl>::createObject()), output_(*this) {}

KvGiModelToViewProcImpl::~KvGiModelToViewProcImpl() {
  // The log stream goes before the clipper: its clip space must stop writing to it first.
  closeClipLog();
  if (clipper_) clipper_->clearClipStages();
}

void KvGiModelToViewProcImpl::setDrawContext(KvGiConveyorContext* context) {
  context_ = context;
  if (clipper_) clipper_->setDrawContext(context);
}

KvGiConveyorInput& KvGiModelToViewProcImpl::modelInput() { return xform_->inputSide(); }

void KvGiModelToViewProcImpl::Output::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  if (owner_.isClipping()) {
    owner_.clipper_->outputSide().attachDestination(destination);
    return;
  }
  owner_.xform_->outputSide().attachDestination(destination);
  owner_.second_.attachDestination(destination);
}

void KvGiModelToViewProcImpl::update() {
  const KvGeMatrix3d& m = modelToWorldTransform();
  xform_->setTransform(eyeToOutput_ * worldToEye_ * m);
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

namespace {

// The contours of an extended boundary that bound something; counts that run past the points
// end the list (what came before is kept).
std::vector<std::vector<KvGePoint2d>> contoursOf(const KvGiExtendedClipBoundary& extended) {
  std::vector<std::vector<KvGePoint2d>> loops;
  const KvArray<KvGePoint2d>& points = extended.contourPoints;
  int32_t at = 0;
  for (const int32_t n : extended.contourCounts) {
    if (n < 0 || n > points.length() - at) break;
    if (n >= 3) loops.emplace_back(points.begin() + at, points.begin() + at + n);
    at += n;
  }
  return loops;
}

}  // namespace

void KvGiModelToViewProcImpl::pushClipBoundary(KvGiClipBoundary* boundary,
                                               KvGiAbstractClipBoundary* extended) {
  // Once everything is clipped away, boundaries inside only count the nesting.
  if (isAllClippedAway() || !boundary) {
    clipped_.push_back(isAllClippedAway());
    staged_.push_back(false);
    return;
  }
  ensureClipper();
  // Clip space to output space: the boundary's points are in clip space, reached from the
  // current model space (the block's) through the reference's world at clip time, whose
  // inverse the boundary carries, and the clip transform. The boundary thus follows a reference
  // that moved since it was clipped.
  const KvGeMatrix3d modelToClip =
      boundary->clipSpaceTransform * boundary->inverseBlockTransform.inverted();
  const KvGeMatrix3d clipToOutput =
      eyeToOutput_ * worldToEye_ * modelToWorldTransform() * modelToClip.inverted();
  std::vector<std::vector<KvGePoint2d>> loops;
  if (extended && extended->clipKind() == KvGiAbstractClipBoundary::kViewportExtended)
    loops = contoursOf(static_cast<const KvGiExtendedClipBoundary&>(*extended));
  if (extended && extended->clipKind() == KvGiAbstractClipBoundary::kPlanes)
    clipper_->pushClipBoundary(*boundary, extended, &clipToOutput);
  else if (loops.empty())
    clipper_->pushClipBoundary(*boundary, &clipToOutput);
  else
    // The contours clip together by the even-odd rule, as they are.
    clipper_->pushPolygonStage(loops, {}, KvGiOrthoClipperExImpl::kLoopsMerged, false,
                               &clipToOutput, boundary->clipBack, boundary->backClipZ,
                               boundary->clipFront, boundary->frontClipZ);
  if (clipped_.empty()) {
    // The clipper goes between the transform node and the destination, also when this first
    // boundary leaves nothing visible: its empty target then discards what is drawn.
    KvGiConveyorGeometry& destination = output_.destination();
    clipper_->outputSide().attachDestination(destination);
    clipper_->inputSide().attachSource(xform_->outputSide());
    clipper_->inputSide().attachSource(second_);
  }
  clipped_.push_back(clipper_->isAllClipped());
  staged_.push_back(true);
}

KvGiOrthoClipperExImpl& KvGiModelToViewProcImpl::ensureClipper() {
  if (!clipper_) {
    clipper_ = KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper_->setDrawContext(context_);
    clipper_->setAnalyticClipping(analytic_);
  }
  return *clipper_;
}

bool KvGiModelToViewProcImpl::openClipLog(const KvString& fileName) {
  if (clipLog_) return true;
  // Write access, shared for reading, created anew.
  constexpr uint32_t kWriteAccess = 0x40000000u;
  constexpr uint32_t kShareDenyWrite = 0x20;
  constexpr uint32_t kCreateAlways = 2;
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system || fileName.isEmpty()) return false;
  KvSmartPtr<KvStreamBuf> stream =
      system->createFile(fileName, kWriteAccess, kShareDenyWrite, kCreateAlways);
  if (!stream) return false;
  clipLog_ = stream;
  ensureClipper().startClipLog(clipLog_.get());
  return true;
}

void KvGiModelToViewProcImpl::closeClipLog() {
  if (!clipLog_) return;
  if (clipper_) clipper_->stopClipLog();
  clipLog_ = KvSmartPtr<KvStreamBuf>();
}

void KvGiModelToViewProcImpl::setAnalyticClipping(bool on) {
  analytic_ = on;
  if (clipper_) clipper_->setAnalyticClipping(on);
}

void KvGiModelToViewProcImpl::popClipBoundary() {
  if (clipped_.empty()) throw KvError(eNotApplicable);
  const bool staged = staged_.back();
  clipped_.pop_back();
  staged_.pop_back();
  if (staged) clipper_->popClipStage();
  if (clipped_.empty() && clipper_) {
    clipper_->inputSide().detachSource(xform_->outputSide());
    clipper_->inputSide().detachSource(second_);
    KvGiConveyorGeometry& destination = output_.destination();
    xform_->outputSide().attachDestination(destination);
    second_.attachDestination(destination);
  }
}

int32_t KvGiModelToViewProcImpl::clipStatus(bool reset) {
  if (clipped_.empty() || !clipper_) return 0;
  const int32_t status = clipper_->clipStatus();
  if (reset) clipper_->resetClipStatus();
  return status == 16 ? 2 : (status == 8 ? 1 : 0);
}

void KvGiModelToViewProcImpl::assignDeviationValues(const KvArray<double>& values) {
  modelDeviation_.assignDeviationValues(values);
  eyeDeviation_.assignDeviationValues(values);
}

void KvGiModelToViewProcImpl::assignDeviation(const KvGiDeviation* deviation) {
  modelDeviation_.assignDeviation(deviation);
  eyeDeviation_.assignDeviation(deviation);
}

void KvGiModelToViewProcImpl::setWorldToEyeTransform(const KvGeMatrix3d& matrix) {
  worldToEye_ = matrix;
  eyeToWorldValid_ = false;
  update();
}

const KvGeMatrix3d& KvGiModelToViewProcImpl::eyeToWorldTransform() const {
  if (!eyeToWorldValid_) {
    eyeToWorld_ = worldToEye_.inverted();
    eyeToWorldValid_ = true;
  }
  return eyeToWorld_;
}

namespace {

KvRxObjectPtr constructProcessor() {
  return KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
}

}  // namespace

void kvgiInstallModelToViewProc() {
  if (KvRxClass* c = KvGiModelToViewProc::staticClass()) c->assignConstructor(&constructProcessor);
}
