#include "KvMdReplaySweep.h"

#include "KvMdTopology.h"

KvMdReplaySweep::~KvMdReplaySweep() { setOutput(nullptr, false, code_); }

KvMdReplaySweep* KvMdReplaySweep::create(const KvGeSurface& surface,
                                         const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                         const KvArray<KvGeCurve3d*>& path,
                                         const KvMdSweepSettings& settings, int32_t nSlice,
                                         int32_t nPoint) {
  auto* op = new KvMdReplaySweep();
  op->surface_ = &surface;
  // Lists of its own, so that the caller's later changes to its lists do not reach the record.
  for (const KvArray<KvGeCurve3d*>& contour : contours) {
    KvArray<KvGeCurve3d*> copy;
    for (KvGeCurve3d* curve : contour)
      copy.pushBack(curve);
    op->contours_.pushBack(copy);
  }
  for (KvGeCurve3d* curve : path)
    op->path_.pushBack(curve);
  op->settings = settings;
  op->nSlice = nSlice;
  op->nPoint = nPoint;
  return op;
}

void KvMdReplaySweep::setOutput(KvMdBody* body, bool owned, int32_t code) {
  if (ownsBody_ && body_ != body) delete body_;
  body_ = body;
  ownsBody_ = owned && body;
  code_ = code;
}
