#include "KvMdSweep.h"

#include "KvGeReplayHooks.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplaySweep.h"
#include "KvMdSweepImpl.h"

KvMdSweep::KvMdSweep(const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& contours,
                     const KvArray<KvGeCurve3d*>& path, const KvMdSweepSettings& settings)
    : settings_(std::make_unique<KvMdSweepSettings>(settings)) {
  // A sweep has no direction of its own: the path gives it.
  const KvMdSweepImpl::KvMdSweepBaseData data(surface, contours, KvGeVector3d(0.0, 0.0, 0.0),
                                              settings_->createSolid, settings_->tolerance);
  impl_ = std::make_unique<KvMdSweepImpl>(data, path, *settings_);
  if (kvReplayShouldRecord("Sweep", nullptr)) {
    replay_.reset(KvMdReplaySweep::create(surface, contours, path, *settings_, 0, 0));
    kvReplayBegin(replay_.get());
  }
}

KvMdSweep::~KvMdSweep() {
  // A recording begun but never ended must not stay on the recorder's stack.
  if (replay_) kvReplayAbandon(replay_.get());
}

KvResult KvMdSweep::run(KvMdBody*& out) {
  const KvResult code = impl_->run(out);
  if (replay_) {
    // The body is the caller's: the record only looks at it.
    // A failed run records no body: out may still hold what the caller passed in.
    replay_->setOutput(code == eOk ? out : nullptr, false, code);
    kvReplayEnd(replay_.get());
    replay_.reset();
  }
  return code;
}

int32_t KvMdSweep::query(int32_t reserved, int32_t n, int32_t m, bool reportClosed,
                         KvArray<KvString>* messages, KvArray<KvGeCurve3d*>* failures) const {
  if (failures) failures->clear();
  return impl_->checkAccuracy(reserved, n, m, reportClosed, messages, failures);
}
