#include "KvMdReplaySweep.h"

#include <atomic>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdSweep.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"

namespace {

std::atomic<KvMdReplaySweepExtras>& extrasWriter() {
  static std::atomic<KvMdReplaySweepExtras> writer{nullptr};
  return writer;
}

void deleteCurves(KvArray<KvGeCurve3d*>& curves) {
  for (KvGeCurve3d* curve : curves)
    delete curve;
  curves.clear();
}

}  // namespace

KvMdReplaySweepExtras kvmdSetReplaySweepExtras(KvMdReplaySweepExtras writer) {
  return extrasWriter().exchange(writer, std::memory_order_acq_rel);
}

KvMdReplaySweep::KvMdReplaySweep() = default;

KvMdReplaySweep::~KvMdReplaySweep() {
  dropSweep();
  setOutput(nullptr, false, code_);
  setIsolines(KvArray<KvGeCurve3d*>());
  setOwnedRefSurface(nullptr);
  releasePath();
  releaseInput();
}

KvMdReplaySweep* KvMdReplaySweep::create(const KvGeSurface& surface,
                                         const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                         const KvArray<KvGeCurve3d*>& path,
                                         const KvMdSweepSettings& settings, int32_t nSlice,
                                         int32_t nPoint) {
  auto* op = new KvMdReplaySweep();
  op->setInput(const_cast<KvGeSurface*>(&surface), false, contours, false);
  op->setPath(path, false);
  op->settings = settings;
  op->nSlice = nSlice;
  op->nPoint = nPoint;
  op->validSurfClosed = false;
  return op;
}

void KvMdReplaySweep::dropSweep() { sweep_.reset(); }

void KvMdReplaySweep::releaseInput() {
  dropSweep();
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

void KvMdReplaySweep::releasePath() {
  dropSweep();
  if (ownsPath_) deleteCurves(path_);
  path_.clear();
  ownsPath_ = false;
}

void KvMdReplaySweep::setInput(KvGeSurface* surface, bool ownsSurface,
                               const KvArray<KvArray<KvGeCurve3d*>>& contours, bool ownsContours) {
  releaseInput();
  surface_ = surface;
  ownsSurface_ = ownsSurface;
  // Lists of its own, so that the caller's later changes to its lists do not reach the record.
  for (const KvArray<KvGeCurve3d*>& contour : contours) {
    KvArray<KvGeCurve3d*> copy;
    for (KvGeCurve3d* curve : contour)
      copy.pushBack(curve);
    contours_.pushBack(copy);
  }
  ownsContours_ = ownsContours;
}

void KvMdReplaySweep::setPath(const KvArray<KvGeCurve3d*>& path, bool owned) {
  releasePath();
  for (KvGeCurve3d* curve : path)
    path_.pushBack(curve);
  ownsPath_ = owned;
}

void KvMdReplaySweep::setOwnedRefSurface(KvGeSurface* surface) {
  if (refSurface_ == surface) return;
  // The sweep kept a copy of the settings, and with it the surface about to go.
  if (refSurface_) dropSweep();
  if (settings.interpolation.refSurface == refSurface_) settings.interpolation.refSurface = surface;
  delete refSurface_;
  refSurface_ = surface;
}

void KvMdReplaySweep::setOutput(KvMdBody* body, bool owned, int32_t code) {
  // The sweep's accuracy check reads the faces of the body it made.
  if (body_ != body) dropSweep();
  if (ownsBody_ && body_ != body) delete body_;
  body_ = body;
  ownsBody_ = owned && body;
  code_ = code;
}

void KvMdReplaySweep::setIsolines(const KvArray<KvGeCurve3d*>& isolines) {
  for (KvGeCurve3d* curve : isolines_)
    if (!isolines.contains(curve)) delete curve;
  isolines_ = isolines;
}

void KvMdReplaySweep::run() {
  if (!surface_) throw KvError(eNotInitializedYet, "Sweep replay has no surface");
  // The sweep takes every curve it is given; a hole in the record is refused before it starts.
  KvArray<KvArray<KvGeCurve3d*>> contours;
  for (const KvArray<KvGeCurve3d*>& contour : contours_) {
    KvArray<KvGeCurve3d*> curves;
    for (KvGeCurve3d* curve : contour) {
      if (!curve) throw KvError(eIllegalEntityType, "Sweep replay contour holds a null curve");
      curves.pushBack(curve);
    }
    contours.pushBack(curves);
  }
  KvArray<KvGeCurve3d*> path;
  for (KvGeCurve3d* curve : path_) {
    if (!curve) throw KvError(eIllegalEntityType, "Sweep replay path holds a null curve");
    path.pushBack(curve);
  }
  auto sweep = std::make_unique<KvMdSweep>(*surface_, contours, path, settings);
  setOutput(nullptr, false, code_);
  KvMdBody* made = nullptr;
  const KvResult code = sweep->run(made);
  setOutput(made, true, int32_t(code));
  // Set after the body, whose change would drop it.
  sweep_ = std::move(sweep);
  setIsolines(KvArray<KvGeCurve3d*>());
}

KvReplay::Verdict KvMdReplaySweep::validate() {
  KvReplay::Verdict verdict;
  if (code_ != 0) {
    verdict.message.setFormatted(u"Sweep operation failed with code %d", int(code_));
    return verdict;
  }
  if (!body_) {
    // Success without a body leaves nothing to validate: a failure, not a crash.
    verdict.message = u"No body in result.";
    return verdict;
  }
  KvMdValidatorOptions options;
  options.setTolerance(settings.tolerance)
      .setBodyType(settings.createSolid ? kMdSolidBody : kMdSheetBody);
  KvArray<KvMdTopologyValidationError> errors;
  KvString message;
  try {
    // Topology errors fail the sweep as they fail the extrusion: an ok verdict is not printed, so
    // its findings would go unseen.
    verdict.ok = body_->validate(options, &errors);
  } catch (const KvError& e) {
    // A check that cannot even be made (a coedge without its parameter curve) is a finding of
    // the verdict, not the end of the replay.
    verdict.ok = false;
    message = u"Topology validation errors found:\n" + e.fullText() + u"\n";
  }
  if (!verdict.ok && message.isEmpty()) {
    message = u"Topology validation errors found:\n";
    for (const KvMdTopologyValidationError& error : errors) {
      message += error.text();
      message += u"\n";
    }
  }
  if (sweep_) {
    checkAccuracy(verdict.ok, message);
  } else {
    // Without the sweep run here there is no accuracy check to pass: the record alone does not
    // show that the side faces carry the contours. Appended, so the topology findings stay.
    verdict.ok = false;
    message += u"  Sweep operation failed, not created sweeping.\n";
  }
  verdict.message = message;
  return verdict;
}

void KvMdReplaySweep::checkAccuracy(bool& ok, KvString& message) {
  // Fewer than two samples span no side surface: the recording asked for no check.
  if (nSlice < 2) return;
  KvArray<KvString> messages;
  KvArray<KvGeCurve3d*> isolines;
  try {
    sweep_->query(0, nSlice, nPoint, validSurfClosed, &messages, &isolines);
  } catch (const KvError& e) {
    // A check that cannot be made proves nothing: a finding of the verdict, like the others.
    messages.pushBack(e.fullText() + u"\n");
  }
  setIsolines(isolines);
  if (messages.isEmpty()) return;
  ok = false;
  message += u"  Sweep operation target accuracy not reached:\n";
  for (const KvString& text : messages)
    message += text;
}

KvReplay::Verdict KvMdReplaySweep::compareOutput(KvJsonData::JNode* first,
                                                 KvJsonData::JNode* second) const {
  if (!second) return KvReplay::Operator::compareOutput(first, second);
  return kvmdCompareReplayResults(first, second, "body", settings.tolerance,
                                  KvMdReplayBodyComparison::kAllChecks);
}

KvReplay::Verdict KvMdReplaySweep::checkExtra(KvJsonData::JNode* output) {
  return kvmdCheckReplayResult(*this, output, "body", settings.tolerance);
}

KvJsonData::JNode* KvMdReplaySweep::writeInputExtras(KvJsonData::JFile& file,
                                                     KvJsonData::JNode* node) const {
  const KvMdReplaySweepExtras writer = extrasWriter().load(std::memory_order_acquire);
  return writer ? writer(*this, file, node) : node;
}
