#include "KvMdReplayExtrusion.h"

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvMdExtrusion.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"

KvMdReplayExtrusion::~KvMdReplayExtrusion() {
  setOutput(nullptr, false, code_);
  releaseInput();
}

KvMdReplayExtrusion* KvMdReplayExtrusion::create(const KvGeSurface& surface,
                                                 const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                                 const KvGeVector3d& direction, double depthMin,
                                                 double depthMax, bool createSolid,
                                                 bool createRuled, const KvGeTolerance& tolerance) {
  auto* op = new KvMdReplayExtrusion();
  op->setInput(const_cast<KvGeSurface*>(&surface), false, contours, false);
  op->direction = direction;
  op->depthMin = depthMin;
  op->depthMax = depthMax;
  op->createSolid = createSolid;
  op->createRuled = createRuled;
  op->tolerance = tolerance;
  return op;
}

void KvMdReplayExtrusion::releaseInput() {
  if (ownsSurface_) delete surface_;
  surface_ = nullptr;
  ownsSurface_ = false;
  if (ownsContours_)
    for (const KvArray<KvGeCurve3d*>& contour : contours_)
      for (KvGeCurve3d* curve : contour)
        delete curve;
  contours_.clear();
  ownsContours_ = false;
}

void KvMdReplayExtrusion::setInput(KvGeSurface* surface, bool ownsSurface,
                                   const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                   bool ownsContours) {
  releaseInput();
  surface_ = surface;
  ownsSurface_ = ownsSurface;
  // A list of its own, so that the caller's later changes to its lists do not reach the record.
  for (const KvArray<KvGeCurve3d*>& contour : contours) {
    KvArray<KvGeCurve3d*> copy;
    for (KvGeCurve3d* curve : contour)
      copy.pushBack(curve);
    contours_.pushBack(copy);
  }
  ownsContours_ = ownsContours;
}

void KvMdReplayExtrusion::setOutput(KvMdBody* body, bool owned, int32_t code) {
  if (ownsBody_ && body_ != body) delete body_;
  body_ = body;
  ownsBody_ = owned && body;
  code_ = code;
}

void KvMdReplayExtrusion::run() {
  if (!surface_) throw KvError(eNotInitializedYet, "Extrusion replay has no surface");
  KvArray<KvArray<KvGeCurve3d*>> contours;
  for (const KvArray<KvGeCurve3d*>& contour : contours_) {
    KvArray<KvGeCurve3d*> kept;
    for (KvGeCurve3d* curve : contour)
      if (curve) kept.pushBack(curve);
    contours.pushBack(kept);
  }
  setOutput(nullptr, false, code_);
  KvMdExtrusion extrusion(*surface_, contours, direction, depthMin, depthMax, createSolid,
                          createRuled ? 1 : 0, tolerance);
  KvMdBody* made = nullptr;
  const KvResult code = extrusion.run(made);
  setOutput(made, true, int32_t(code));
}

KvReplay::Verdict KvMdReplayExtrusion::validate() {
  KvReplay::Verdict verdict;
  if (code_ != 0) {
    verdict.message.setFormatted(u"Extrusion operation failed with code %d", int(code_));
    return verdict;
  }
  if (!body_) {
    // Success without a body leaves nothing to validate: a failure, not a crash.
    verdict.message = u"No body in result.";
    return verdict;
  }
  KvMdValidatorOptions options;
  options.setTolerance(tolerance).setCheckCoEdgeCurves(false).setCheckRegion(false);
  KvArray<KvMdTopologyValidationError> errors;
  verdict.ok = body_->validate(options, &errors);
  if (!verdict.ok) {
    KvString message(u"Topology validation errors found:\n");
    for (const KvMdTopologyValidationError& error : errors) {
      message += error.text();
      message += u"\n";
    }
    verdict.message = message;
  }
  return verdict;
}

KvReplay::Verdict KvMdReplayExtrusion::compareOutput(KvJsonData::JNode* first,
                                                 KvJsonData::JNode* second) const {
  if (!second) return KvReplay::Operator::compareOutput(first, second);
  return kvmdCompareReplayResults(first, second, "body", tolerance,
                                  KvMdReplayBodyComparison::kAllChecks);
}

KvReplay::Verdict KvMdReplayExtrusion::checkExtra(KvJsonData::JNode* output) {
  return kvmdCheckReplayResult(*this, output, "body", tolerance);
}
