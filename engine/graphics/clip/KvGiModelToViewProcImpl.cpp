#include "KvGiModelToViewProcImpl.h"

#include <cmath>
#include <limits>
#include <utility>

#include "KvError.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiClipBoundary.h"
#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiContext.h"
#include "KvGiModuleClasses.h"
#include "KvGiConveyorContext.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiXformImpl.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvThreadRegistry.h"

KvGiModelToViewProcImpl::KvGiModelToViewProcImpl()
    : xform_(KvRxObjectImpl<KvGiXformImpl>::createObject()),
      second_(KvRxObjectImpl<KvGiXformImpl>::createObject()),
      outputXform_(KvRxObjectImpl<KvGiXformImpl>::createObject()),
      output_(*this) {}

KvGiConveyorInput& KvGiModelToViewProcImpl::secondInput() { return second_->inputSide(); }

KvGiModelToViewProcImpl::~KvGiModelToViewProcImpl() {
  // The log stream goes before the clipper: its clip space must stop writing to it first.
  closeClipLog();
  if (clipper_) {
    // The clipper's outputs must not point into connectors about to go.
    if (sectionAttached_) sectionConnector_->inputSide().detachSource(clipper_->sectionOutput());
    if (cutAttached_) cutConnector_->inputSide().detachSource(clipper_->cuttingOutput());
    sectionConnector_->setOutput(nullptr);
    cutConnector_->setOutput(nullptr);
    clipper_->clearClipStages(true);
  }
}

void KvGiModelToViewProcImpl::setDrawContext(KvGiConveyorContext* context) {
  context_ = context;
  xform_->setDrawContext(context);
  second_->setDrawContext(context);
  outputXform_->setDrawContext(context);
  if (clipper_) {
    clipper_->setDrawContext(context);
    sectionConnector_->setDrawContext(context);
    cutConnector_->setDrawContext(context);
  }
}

KvGiConveyorInput& KvGiModelToViewProcImpl::modelInput() { return xform_->inputSide(); }

void KvGiModelToViewProcImpl::Output::attachDestination(KvGiConveyorGeometry& destination) {
  destination_ = &destination;
  if (owner_.isClipping()) {
    owner_.outputXform_->outputSide().attachDestination(destination);
    return;
  }
  owner_.xform_->outputSide().attachDestination(destination);
  owner_.second_->outputSide().attachDestination(destination);
}

void KvGiModelToViewProcImpl::update() {
  const KvGeMatrix3d& m = modelToWorldTransform();
  if (!isClipping()) {
    xform_->setTransform(eyeToOutput_ * worldToEye_ * m);
    second_->setTransform(eyeToOutput_);
    return;
  }
  // The second input brings eye space: into the clipping space from there.
  KvGeMatrix3d worldToClipping;
  if (!clippingSpaceTransforms(worldToClipping, outputTransform_)) return;
  // Into the world the model goes by its own transform (world space: worldToClipping is the
  // identity), not by eye-to-world times model-to-eye, which only adds rounding.
  xform_->setTransform(worldToClipping * m);
  switch (clippingSpace_) {
    case kEyeSpace:
      second_->setTransform(KvGeMatrix3d::kIdentity);
      break;
    case kWorldSpace:
      second_->setTransform(eyeToWorldTransform());
      break;
    default:
      second_->setTransform(eyeToOutput_);
      break;
  }
  outputXform_->setTransform(outputTransform_);
}

bool KvGiModelToViewProcImpl::clippingSpaceTransforms(KvGeMatrix3d& worldToClipping,
                                                      KvGeMatrix3d& clippingToOutput) const {
  switch (clippingSpace_) {
    case kEyeSpace:
      worldToClipping = worldToEye_;
      clippingToOutput = eyeToOutput_;
      return true;
    case kWorldSpace:
      worldToClipping = KvGeMatrix3d::kIdentity;
      clippingToOutput = eyeToOutput_ * worldToEye_;
      return true;
    case kOutputSpace:
      worldToClipping = eyeToOutput_ * worldToEye_;
      clippingToOutput = KvGeMatrix3d::kIdentity;
      return true;
    default:
      return false;
  }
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
  eyeToModelValid_ = false;
  update();
}

void KvGiModelToViewProcImpl::popModelTransform() {
  if (stack_.empty()) throw KvError_InvalidIndex();
  stack_.pop_back();
  eyeToModelValid_ = false;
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
// end the list (what came before is kept). A negative count marks a hole, which the even-odd
// merge makes of a contour inside another anyway.
std::vector<std::vector<KvGePoint2d>> contoursOf(const KvGiExtendedClipBoundary& extended) {
  std::vector<std::vector<KvGePoint2d>> loops;
  const KvArray<KvGePoint2d>& points = extended.contourPoints;
  int32_t at = 0;
  for (const int32_t count : extended.contourCounts) {
    if (count == std::numeric_limits<int32_t>::min()) break;
    const int32_t n = count < 0 ? -count : count;
    if (n > points.length() - at) break;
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
    outputs_.emplace_back();
    return;
  }
  ensureClipper();
  // Clip space to output space: the boundary's points are in clip space, reached from the
  // current model space (the block's) through the reference's world at clip time, whose
  // inverse the boundary carries, and the clip transform. The boundary thus follows a reference
  // that moved since it was clipped.
  const KvGeMatrix3d modelToClip =
      boundary->clipSpaceTransform * boundary->inverseBlockTransform.inverted();
  // Into the space the clipper works in: from the clip space to the world, then on.
  const KvGeMatrix3d clipToWorld = modelToWorldTransform() * modelToClip.inverted();
  KvGeMatrix3d worldToClipping;
  KvGeMatrix3d clippingToOutput;
  // In a space the processor does not know the boundary goes to the clipper as it is.
  const KvGeMatrix3d clipToOutput = clippingSpaceTransforms(worldToClipping, clippingToOutput)
                                        ? worldToClipping * clipToWorld
                                        : KvGeMatrix3d::kIdentity;
  std::vector<std::vector<KvGePoint2d>> loops;
  if (extended && extended->clipKind() == KvGiAbstractClipBoundary::kViewportExtended)
    loops = contoursOf(static_cast<const KvGiExtendedClipBoundary&>(*extended));
  if (extended && extended->clipKind() == KvGiAbstractClipBoundary::kPlanes)
    clipper_->pushClipBoundary(*boundary, extended, &clipToOutput);
  else if (loops.empty())
    clipper_->pushClipBoundary(*boundary, &clipToOutput);
  else
    // The contours clip together by the even-odd rule, as they are, rather than by the
    // clipper's nesting or signs; contours that bound nothing leave the record's own polygon.
    clipper_->pushPolygonStage(loops, {}, KvGiOrthoClipperExImpl::kLoopsMerged, false,
                               &clipToOutput, boundary->clipBack, boundary->backClipZ,
                               boundary->clipFront, boundary->frontClipZ);
  if (clipped_.empty()) {
    // The clipper goes between the transform node and the destination, also when this first
    // boundary leaves nothing visible: its empty target then discards what is drawn.
    clipper_->inputSide().attachSource(xform_->outputSide());
    clipper_->inputSide().attachSource(second_->outputSide());
    outputXform_->outputSide().attachDestination(output_.destination());
    // What the clipper tessellates is in the clipping space, eye space unless asked otherwise:
    // the eye deviation answers the view's world deviation there.
    clipper_->setDeviation(&eyeDeviation_);
  }
  clipped_.push_back(clipper_->isAllClipped());
  update();
  staged_.push_back(true);
  outputs_.emplace_back();
  if (clipped_.back() || !extended || extended->clipKind() != KvGiAbstractClipBoundary::kPlanes)
    return;
  const auto& planar = static_cast<const KvGiPlanesClipBoundary&>(*extended);
  if (!planar.sectionOutput && !planar.cutOutput) return;
  // Working beside other threads, the processor writes into outputs of its own.
  const bool own = kvrxActiveThreads().activeCount.load() >= 2;
  auto take = [&](const KvRxObjectPtr& given, bool section, KvRxObjectPtr& hold) {
    if (!given) return static_cast<KvGiClippedGeometryOutput*>(nullptr);
    hold = own ? given->duplicate() : given;
    // An output of another kind is refused also when it is not a copy: used as it is, it would
    // be drawn through as what it is not. The boundary stays entered, so leaving it still works.
    const bool kind = section ? dynamic_cast<KvGiSectionGeometryOutput*>(hold.get()) != nullptr
                              : dynamic_cast<KvGiCuttedGeometryOutput*>(hold.get()) != nullptr;
    auto* output = kind ? dynamic_cast<KvGiClippedGeometryOutput*>(hold.get()) : nullptr;
    if (!output) {
      const KvRxClass* found = hold ? hold->dynamicClass() : nullptr;
      hold = KvRxObjectPtr();
      throw KvError_NotThatKindOfClass(found, section ? KvGiSectionGeometryOutput::staticClass()
                                                      : KvGiCuttedGeometryOutput::staticClass());
    }
    return output;
  };
  Outputs taken;
  taken.section = take(planar.sectionOutput, true, taken.sectionHold);
  taken.cut = take(planar.cutOutput, false, taken.cutHold);
  Outputs& entry = outputs_.back();
  entry = std::move(taken);
  if (entry.section || entry.cut) installSectionOutputs(entry.section, entry.cut);
}

void KvGiModelToViewProcImpl::flushSections() {
  clipper_->flushSectionGeometry(sectionConnector_->wantsSectionPolygons(),
                                 sectionConnector_->wantsSectionOutlines(), true);
}

void KvGiModelToViewProcImpl::installSectionOutputs(KvGiClippedGeometryOutput* section,
                                                    KvGiClippedGeometryOutput* cut) {
  // What the output going has gathered goes to it first, also when no output follows it (the
  // sections of the last boundary left would be lost otherwise).
  if (sectionOutputsActive() && activeSection_ && sectionAttached_) flushSections();
  activeSection_ = section;
  activeCut_ = cut;
  sectionConnector_->setOutput(section);
  cutConnector_->setOutput(cut);
  applySectionOutputs();
}

void KvGiModelToViewProcImpl::applySectionOutputs() {
  auto on = [&](KvGiClippedGeometryOutput* output) {
    if (!sectionOutputsEnabled_ || !output) return false;
    output->refreshEnabled();
    return output->isEnabled();
  };
  const bool sectionOn = on(activeSection_);
  const bool cutOn = on(activeCut_);
  if (sectionOn != sectionAttached_) {
    if (sectionOn) {
      sectionConnector_->inputSide().attachSource(clipper_->sectionOutput());
    } else {
      if (activeSection_) flushSections();
      sectionConnector_->inputSide().detachSource(clipper_->sectionOutput());
    }
    sectionAttached_ = sectionOn;
  }
  if (cutOn != cutAttached_) {
    if (cutOn)
      cutConnector_->inputSide().attachSource(clipper_->cuttingOutput());
    else
      cutConnector_->inputSide().detachSource(clipper_->cuttingOutput());
    cutAttached_ = cutOn;
  }
}

void KvGiModelToViewProcImpl::enableSectionOutputs(bool on) {
  if (on == sectionOutputsEnabled_) return;
  sectionOutputsEnabled_ = on;
  if (clipper_ && (activeSection_ || activeCut_)) applySectionOutputs();
}

bool KvGiModelToViewProcImpl::sectionOutputsActive() const {
  return sectionOutputsEnabled_ && (activeSection_ || activeCut_);
}

KvGiOrthoClipperExImpl& KvGiModelToViewProcImpl::ensureClipper() {
  // Made, with its connectors, at the first boundary (or clip log) rather than with the
  // processor: a processor that never clips pays nothing for them.
  if (!clipper_) {
    clipper_ = KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject();
    clipper_->setDrawContext(context_);
    clipper_->setAnalyticClipping(analytic_);
    for (KvSmartPtr<KvGiClippedGeometryConnectorImpl>* connector :
         {&sectionConnector_, &cutConnector_}) {
      *connector = KvRxObjectImpl<KvGiClippedGeometryConnectorImpl>::createObject();
      (*connector)->setUpstream(&clipper_->clippedGeometryOutputInterface());
      (*connector)->setDrawContext(context_);
      outputXform_->inputSide().attachSource((*connector)->outputSide());
    }
    outputXform_->inputSide().attachSource(clipper_->outputSide());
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
  // The outputs the boundary installed give way to those of the nearest boundary before it
  // that brought some.
  const Outputs& leaving = outputs_.back();
  const bool s = activeSection_ && activeSection_ == leaving.section;
  const bool c = activeCut_ && activeCut_ == leaving.cut;
  if (s || c) {
    KvGiClippedGeometryOutput* section = nullptr;
    KvGiClippedGeometryOutput* cut = nullptr;
    for (size_t i = outputs_.size() - 1; i-- > 0;) {
      if (s && !section) section = outputs_[i].section;
      if (c && !cut) cut = outputs_[i].cut;
    }
    installSectionOutputs(section, cut);
  }
  clipped_.pop_back();
  staged_.pop_back();
  if (staged) clipper_->popClipStage();
  outputs_.pop_back();
  if (clipped_.empty() && clipper_) {
    clipper_->inputSide().detachSource(xform_->outputSide());
    clipper_->inputSide().detachSource(second_->outputSide());
    KvGiConveyorGeometry& destination = output_.destination();
    xform_->outputSide().attachDestination(destination);
    second_->outputSide().attachDestination(destination);
    update();
  }
}

void KvGiModelToViewProcImpl::resetClipStatus() {
  if (isClipping() && clipper_) clipper_->resetClipStatus();
}

int32_t KvGiModelToViewProcImpl::clipStatus(bool ignoreBoundaries, bool reset) {
  if (ignoreBoundaries || clipped_.empty() || !clipper_) return 0;
  // Stages that only section or cut take nothing out of the view.
  bool clips = false;
  for (int32_t i = 0; i < clipper_->numClipStages() && !clips; ++i)
    clips = !clipper_->isStageSectioning(i) && !clipper_->isStageCutting(i);
  if (!clips) return 0;
  const int32_t status = clipper_->clipStatus();
  if (reset) clipper_->resetClipStatus();
  return status == 16 ? 2 : (status == 8 ? 1 : 0);
}

void KvGiModelToViewProcImpl::assignDeviationValues(const KvArray<double>& values) {
  modelDeviation_.assignDeviationValues(values);
  eyeDeviation_.assignDeviationValues(values);
  worldDeviation_ = &ownDeviation_;
}

void KvGiModelToViewProcImpl::assignDeviation(const KvGiDeviation* deviation) {
  modelDeviation_.assignDeviation(deviation);
  eyeDeviation_.assignDeviation(deviation);
  worldDeviation_ = deviation ? deviation : &ownDeviation_;
}

void KvGiModelToViewProcImpl::setWorldToEyeTransform(const KvGeMatrix3d& matrix) {
  worldToEye_ = matrix;
  eyeToWorldValid_ = false;
  eyeToModelValid_ = false;
  update();
}

void KvGiModelToViewProcImpl::assignWorldToEyeFrame(const KvGePoint3d& origin,
                                                    const KvGeVector3d& xAxis,
                                                    const KvGeVector3d& yAxis,
                                                    const KvGeVector3d& zAxis) {
  KvGeMatrix3d eyeToWorld;
  eyeToWorld.makeFromOriginAndAxes(origin, xAxis, yAxis, zAxis);
  worldToEye_ = eyeToWorld.inverted();
  // The frame is the inverse already: it stands, rather than the inverse of the inverse, also
  // for the second input's way into the world.
  eyeToWorld_ = eyeToWorld;
  eyeToWorldValid_ = true;
  eyeToModelValid_ = false;
  update();
}

const KvGeMatrix3d& KvGiModelToViewProcImpl::eyeToModel() const {
  if (!eyeToModelValid_) {
    eyeToModel_ = modelToEye().inverted();
    eyeToModelValid_ = true;
  }
  return eyeToModel_;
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
