#include "KvGiClippedGeometryConnectorImpl.h"

#include <cmath>
#include <cstdlib>

#include "KvError.h"
#include "KvGiConveyorContext.h"
#include "KvGiFaceData.h"
#include "KvGiSubEntityTraitsToData.h"

void kvgiCopyMaskedTraits(const KvGiSubEntityTraits& from, KvGiSubEntityTraits& to,
                          uint32_t mask) {
  if (mask & 0x1) to.assignTrueColor(from.getTrueColor());
  if (mask & 0x2) to.assignLayer(from.getLayer());
  if (mask & 0x4) to.assignLineType(from.getLineType());
  if (mask & 0x8) to.assignFillType(from.getFillType());
  if (mask & 0x10) to.assignLineWeight(from.getLineWeight());
  if (mask & 0x20) to.assignLineTypeScale(from.getLineTypeScale());
  if (mask & 0x40) to.assignThickness(from.getThickness());
  if (mask & 0x80) to.assignPlotStyle(from.getPlotStyleType(), from.getPlotStyleId());
  if (mask & 0x100) to.assignMaterial(from.getMaterial());
  if (mask & 0x200) to.assignMapper(from.getMapper());
  if (mask & 0x400) to.assignVisualStyle(from.getVisualStyle());
  if (mask & 0x800) to.assignTransparency(from.getTransparency());
  if (mask & 0x1000) to.assignDrawFlags(from.getDrawFlags());
  if (mask & 0x200000) to.assignLockFlags(from.getLockFlags());
  if (mask & 0x2000) to.assignSelectionGeom(from.getSelectionGeom());
  if (mask & 0x4000) to.assignShadowFlags(from.getShadowFlags());
  if (mask & 0x8000) to.assignSectionable(from.getSectionable());
  if (mask & 0x10000) to.assignSelectionFlags(from.getSelectionFlags());
  if (mask & 0x20000) to.assignSecondaryTrueColor(from.getSecondaryTrueColor());
  if (mask & 0x40000) to.assignLineStyleModifiers(from.getLineStyleModifiers());
  if (mask & 0x80000) to.assignFill(from.getFill());
  if (mask & 0x400000) to.assignAuxData(from.getAuxData().get());
}

// --- the outputs --------------------------------------------------------------------------------

KvGiClippedGeometryOutput::~KvGiClippedGeometryOutput() = default;

KvGiClippedGeometryOutput::ClippedGeometryOutputInterface& KvGiClippedGeometryOutput::source()
    const {
  if (!source_) throw KvError(eInvalidContext);
  return *source_;
}

void KvGiClippedGeometryOutput::refreshEnabled() {
  KvGiConveyorContext* context = source().conveyorContext();
  if (!enableQuery_) return;
  if (enableQuery_->takesPart(*this, context))
    flags_ |= kEnabled;
  else
    flags_ &= ~kEnabled;
}

void KvGiClippedGeometryOutput::applyTraitOverrides(KvGiConveyorContext* context) {
  if (!overrideMask_ || !context) return;
  KvGiSubEntityTraits& traits = context->traits();
  KvGiSubEntityTraitsToData saved(savedTraits_);
  kvgiCopyMaskedTraits(traits, saved, overrideMask_);
  const KvGiSubEntityTraitsToData wanted(overrideTraits_);
  kvgiCopyMaskedTraits(wanted, traits, overrideMask_);
  context->flushTraits();
}

void KvGiClippedGeometryOutput::restoreTraits(KvGiConveyorContext* context) {
  if (!overrideMask_ || !context) return;
  const KvGiSubEntityTraitsToData saved(savedTraits_);
  kvgiCopyMaskedTraits(saved, context->traits(), overrideMask_);
}

void KvGiClippedGeometryOutput::copySettings(const KvGiClippedGeometryOutput* other) {
  if (!other) throw KvError(eInvalidInput);
  enableQuery_ = other->enableQuery_;
  flags_ = other->flags_;
  overrideMask_ = other->overrideMask_;
  overrideTraits_ = other->overrideTraits_;
}

KvGiClippedGeometryOutput::Overriding::Overriding(KvGiClippedGeometryOutput& output)
    : output_(output),
      context_(output.source().conveyorContext()),
      target_(output.source().destinationGeometry()) {
  output_.applyTraitOverrides(context_);
}

KvGiClippedGeometryOutput::Overriding::~Overriding() { output_.restoreTraits(context_); }

#define KVGI_OUTPUT_FORWARD(name, parameters, arguments) \
  void KvGiClippedGeometryOutput::name parameters {      \
    const Overriding scope(*this);                       \
    scope.target().name arguments;                       \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_OUTPUT_FORWARD)
#undef KVGI_OUTPUT_FORWARD

void KvGiClippedGeometryOutput::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  source().destinationGeometry().boundaryBlockProc(block, flags);
}

KvGiSectionGeometryOutputImpl::KvGiSectionGeometryOutputImpl() {
  setFlags(flags() | kWantsSectionPolygons);
}

void KvGiSectionGeometryOutputImpl::assignFrom(const KvRxObject* other) {
  const auto* section = dynamic_cast<const KvGiSectionGeometryOutputImpl*>(other);
  if (!section) throw KvError(eInvalidInput);
  copySettings(section);
}

void KvGiSectionGeometryOutputImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                              int32_t faceListSize, const int32_t* faceList,
                                              const KvGiEdgeData* edgeData,
                                              const KvGiFaceData* faceData,
                                              const KvGiVertexData* vertexData) {
  const Overriding scope(*this);
  if (!(flags() & kShellsAsOutlines)) {
    scope.target().shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData,
                             vertexData);
    return;
  }
  if (!vertices || !faceList || vertexCount <= 0) return;
  const double thickness = scope.context() ? scope.context()->traits().getThickness() : 0.0;
  const bool thick = std::fabs(thickness) > 1e-10;
  int32_t loop = 0;
  for (int32_t i = 0; i < faceListSize; ++loop) {
    const int32_t n = std::abs(faceList[i]);
    // A face list read from a file may run past its end or name vertices that are not there.
    if (n == 0 || n > faceListSize - i - 1) return;
    outlinePoints_.clear();
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = faceList[i + 1 + k];
      if (v < 0 || v >= vertexCount) return;
      outlinePoints_.push_back(vertices[v]);
    }
    outlinePoints_.push_back(outlinePoints_.front());
    const KvGeVector3d* normal = faceData && faceData->normals ? &faceData->normals[loop] : nullptr;
    KvGeVector3d extrusion;
    if (normal && thick) extrusion = *normal * thickness;
    scope.target().polylineProc(n + 1, outlinePoints_.data(), normal,
                                normal && thick ? &extrusion : nullptr, -1);
    i += n + 1;
  }
}

void KvGiCuttedGeometryOutputImpl::assignFrom(const KvRxObject* other) {
  const auto* cut = dynamic_cast<const KvGiCuttedGeometryOutputImpl*>(other);
  if (!cut) throw KvError(eInvalidInput);
  copySettings(cut);
}

// --- the connector ------------------------------------------------------------------------------

KvGiClippedGeometryConnectorImpl::KvGiClippedGeometryConnectorImpl() = default;

KvGiClippedGeometryConnectorImpl::~KvGiClippedGeometryConnectorImpl() { letOutputGo(); }

void KvGiClippedGeometryConnectorImpl::letOutputGo() {
  // An output left pointing at this connector would send its next primitive into freed memory.
  if (output_ && output_->sourceInterface() == this) output_->setSourceInterface(nullptr);
  output_ = nullptr;
  held_ = nullptr;
}

void KvGiClippedGeometryConnectorImpl::setOutput(KvGiClippedGeometryOutput* output) {
  if (output != output_) {
    letOutputGo();
    if (output) {
      held_ = KvRxObjectPtr(&output->object());
      output_ = output;
    }
  }
  if (output_) {
    output_->setSourceInterface(this);
    if (output_->isSection())
      flags_ |= kOutputIsSection;
    else
      flags_ &= ~kOutputIsSection;
  } else {
    flags_ &= ~kOutputIsSection;
  }
  selectRoute();
}

void KvGiClippedGeometryConnectorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiClippedGeometryConnector>::setDrawContext(context);
  context_ = context;
  selectRoute();
}

void KvGiClippedGeometryConnectorImpl::setUpstream(ClippedGeometryOutputInterface* upstream) {
  upstream_ = upstream;
  selectRoute();
}

void KvGiClippedGeometryConnectorImpl::setBypassAuxOutput(bool on) {
  flags_ = on ? (flags_ | kBypass) : (flags_ & ~kBypass);
  selectRoute();
}

void KvGiClippedGeometryConnectorImpl::setDropAll(bool on) {
  flags_ = on ? (flags_ | kDropAll) : (flags_ & ~kDropAll);
  selectRoute();
}

bool KvGiClippedGeometryConnectorImpl::wantsSectionPolygons() const {
  if (flags_ & kOutputIsSection)
    return (output_->flags() & KvGiClippedGeometryOutput::kWantsSectionPolygons) != 0;
  return hasOutput();
}

bool KvGiClippedGeometryConnectorImpl::wantsSectionOutlines() const {
  if (flags_ & kOutputIsSection)
    return (output_->flags() & KvGiClippedGeometryOutput::kWantsSectionOutlines) != 0;
  return hasOutput();
}

void KvGiClippedGeometryConnectorImpl::selectRoute() {
  if (flags_ & kDropAll)
    route_ = kToNothing;
  else if (!(flags_ & kBypass) && output_ && context_)
    route_ = kToOutput;
  else
    route_ = kToDestination;
}

KvGiConveyorGeometry& KvGiClippedGeometryConnectorImpl::destinationGeometry() {
  return upstream_ ? upstream_->destinationGeometry() : *destination_;
}

KvGiConveyorContext* KvGiClippedGeometryConnectorImpl::conveyorContext() {
  return upstream_ ? upstream_->conveyorContext() : context_;
}

KvGiConveyorGeometry& KvGiClippedGeometryConnectorImpl::PassToDestination::geometry() const {
  switch (owner_.route_) {
    case kToNothing:
      return kvgiEmptyGeometry();
    case kToOutput:
      return owner_.output_ ? static_cast<KvGiConveyorGeometry&>(*owner_.output_)
                            : kvgiEmptyGeometry();
    case kToDestination:
      break;
  }
  return *owner_.destination_;
}

#define KVGI_PASS_FORWARD(name, parameters, arguments)                              \
  void KvGiClippedGeometryConnectorImpl::PassToDestination::name parameters { \
    geometry().name arguments;                                                      \
  }
KVGI_CONVEYOR_PRIMITIVES(KVGI_PASS_FORWARD)
#undef KVGI_PASS_FORWARD

void KvGiClippedGeometryConnectorImpl::PassToDestination::boundaryBlockProc(KvGeBoundBlock3d& block,
                                                                          uint32_t& flags) {
  geometry().boundaryBlockProc(block, flags);
}

namespace {

KvRxObjectPtr constructConnector() {
  return KvRxObjectImpl<KvGiClippedGeometryConnectorImpl>::createObject();
}
KvRxObjectPtr constructSectionOutput() {
  return KvRxObjectImpl<KvGiSectionGeometryOutputImpl>::createObject();
}
KvRxObjectPtr constructCutOutput() {
  return KvRxObjectImpl<KvGiCuttedGeometryOutputImpl>::createObject();
}

}  // namespace

void kvgiInstallClippedGeometryClasses() {
  if (KvRxClass* c = KvGiClippedGeometryConnector::staticClass())
    c->assignConstructor(&constructConnector);
  if (KvRxClass* c = KvGiSectionGeometryOutput::staticClass())
    c->assignConstructor(&constructSectionOutput);
  if (KvRxClass* c = KvGiCuttedGeometryOutput::staticClass())
    c->assignConstructor(&constructCutOutput);
}
