#include "KvMdReplayRevolution.h"

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdRevolution.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"

KvMdReplayRevolution::~KvMdReplayRevolution() {
  setOutput(nullptr, false, code_);
  releaseInput();
}

KvMdReplayRevolution* KvMdReplayRevolution::create(
    const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& contours,
    const KvGePoint3d& axisPoint, const KvGeVector3d& axisVector, double startAngle,
    double endAngle, int32_t options, const KvGeTolerance& tolerance) {
  auto* op = new KvMdReplayRevolution();
  op->setInput(const_cast<KvGeSurface*>(&surface), false, contours, false);
  op->axisPoint = axisPoint;
  op->axisVector = axisVector;
  op->startAngle = startAngle;
  op->endAngle = endAngle;
  op->options = options;
  op->tolerance = tolerance;
  return op;
}

void KvMdReplayRevolution::releaseInput() {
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

void KvMdReplayRevolution::setInput(KvGeSurface* surface, bool ownsSurface,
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

void KvMdReplayRevolution::setOutput(KvMdBody* body, bool owned, int32_t code) {
  if (ownsBody_ && body_ != body) delete body_;
  body_ = body;
  ownsBody_ = owned && body;
  code_ = code;
}

void KvMdReplayRevolution::run() {
  if (!surface_) throw KvError(eNotInitializedYet, "Revolution replay has no surface");
  if (surface_->kind() != kPlane) throw KvError(eInvalidInput, "Revolution replay needs a plane");
  KvArray<KvArray<KvGeCurve3d*>> contours;
  for (const KvArray<KvGeCurve3d*>& contour : contours_) {
    KvArray<KvGeCurve3d*> kept;
    for (KvGeCurve3d* curve : contour)
      if (curve) kept.pushBack(curve);
    contours.pushBack(kept);
  }
  setOutput(nullptr, false, code_);
  KvMdRevolution revolution(*surface_, contours, axisPoint, axisVector, startAngle, endAngle,
                            options, tolerance);
  KvMdBody* made = nullptr;
  const KvResult code = revolution.run(made);
  setOutput(made, true, int32_t(code));
}

KvReplay::Verdict KvMdReplayRevolution::validate() {
  KvReplay::Verdict verdict;
  if (code_ != 0) {
    verdict.message.setFormatted(u"Revolution operation failed with code %d", int(code_));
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

KvReplay::Verdict KvMdReplayRevolution::compareOutput(KvJsonData::JNode* first,
                                                 KvJsonData::JNode* second) const {
  if (!second) return KvReplay::Operator::compareOutput(first, second);
  return kvmdCompareReplayResults(first, second, "body", tolerance,
                                  KvMdReplayBodyComparison::kAllChecks);
}

KvReplay::Verdict KvMdReplayRevolution::checkExtra(KvJsonData::JNode* output) {
  return kvmdCheckReplayResult(*this, output, "body", tolerance);
}
