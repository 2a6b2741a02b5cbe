#include "KvBrepBuilderHandle.h"

#include "KvBrException.h"

// The status travels in a KvBrException, not as a bare status value: only KvError may cross a module
// boundary, and the exception's status() still gives 3021 to a caller that asks.
KvIBrepBuilder& KvBrepBuilderHandle::checked() const {
  if (builder_ == nullptr) throw KvBrException(kBrMissingTopology);
  return *builder_;
}

KvBrepBuilderId KvBrepBuilderHandle::addCoedge(const KvBrepBuilderId& loop,
                                               const KvBrepBuilderId& edge, int32_t reversed,
                                               const KvGeCurve2d* parameterCurve) {
  return checked().addCoedge(loop, edge, reversed != 0, parameterCurve);
}

KvBrepBuilderId KvBrepBuilderHandle::addEdge(const KvGeCurve3d* curve,
                                             const KvBrepBuilderId& start,
                                             const KvBrepBuilderId& end) {
  return checked().addEdge(curve, start, end);
}

KvBrepBuilderId KvBrepBuilderHandle::addEdge(const KvGeCurve3d* curve) {
  return checked().addEdge(curve);
}

KvBrepBuilderId KvBrepBuilderHandle::addVertex(const KvGePoint3d& point) {
  return checked().addVertex(point);
}

KvBrepBuilderId KvBrepBuilderHandle::addFace(const KvGeSurface* surface, int32_t reversed,
                                             const KvBrepBuilderId& shell) {
  return checked().addFace(surface, reversed != 0, shell);
}

KvBrepBuilderId KvBrepBuilderHandle::addLoop(const KvBrepBuilderId& face) {
  return checked().addLoop(face);
}

KvBrepBuilderId KvBrepBuilderHandle::addShell(const KvBrepBuilderId& complex) {
  return checked().addShell(complex);
}

KvBrepBuilderId KvBrepBuilderHandle::addComplex() { return checked().addComplex(); }

void KvBrepBuilderHandle::setTag(const KvBrepBuilderId& element, uint32_t tag) {
  checked().setTag(element, tag);
}

bool KvBrepBuilderHandle::endComplex(const KvBrepBuilderId& complex) {
  return checked().endComplex(complex);
}

bool KvBrepBuilderHandle::endShell(const KvBrepBuilderId& shell) {
  return checked().endShell(shell);
}

bool KvBrepBuilderHandle::endFace(const KvBrepBuilderId& face) { return checked().endFace(face); }

bool KvBrepBuilderHandle::endLoop(const KvBrepBuilderId& loop) { return checked().endLoop(loop); }

void KvBrepBuilderHandle::setFaceMaterial(const KvBrepBuilderId& face, uintptr_t material) {
  checked().setFaceMaterial(face, material);
}

KvResult KvBrepBuilderHandle::setFaceMaterialMapping(const KvBrepBuilderId& face,
                                                     const KvGiMapper& mapping) {
  return checked().setFaceMaterialMapping(face, mapping);
}

KvResult KvBrepBuilderHandle::setEdgeColor(const KvBrepBuilderId& edge,
                                           const KvCmEntityColor& color) {
  return checked().setEdgeColor(edge, color);
}

KvResult KvBrepBuilderHandle::setFaceColor(const KvBrepBuilderId& face,
                                           const KvCmEntityColor& color) {
  return checked().setFaceColor(face, color);
}

KvRxObjectPtr KvBrepBuilderHandle::build() { return checked().build(); }

void KvBrepBuilderHandle::setValidationEnabled(bool on) { checked().setValidationEnabled(on); }

const KvArray<BrepBuilderError>* KvBrepBuilderHandle::validationErrors() const {
  return checked().validationErrors();
}
