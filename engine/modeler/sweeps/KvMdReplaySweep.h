// One sweep along a path as a replay operator ("Sweep"): the profile surface, the contours, the
// path and the sweep settings with the accuracy check's sampling; as output the body made and the
// code. The recording site lends its inputs and the body it hands to its caller.
#ifndef KV_MD_REPLAY_SWEEP_H
#define KV_MD_REPLAY_SWEEP_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvMdOptionRecords.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;

class KvMdReplaySweep : public KvReplay::Operator {
 public:
  KvMdReplaySweep() = default;
  ~KvMdReplaySweep() override;

  // The surface and the curves borrowed (they must outlive the operator), the lists and the
  // settings copied; validSurfClosed false, no body yet and code 255.
  static KvMdReplaySweep* create(const KvGeSurface& surface,
                                 const KvArray<KvArray<KvGeCurve3d*>>& contours,
                                 const KvArray<KvGeCurve3d*>& path,
                                 const KvMdSweepSettings& settings, int32_t nSlice, int32_t nPoint);

  KvString name() const override { return u"Sweep"; }

  // The body is borrowed (owned false) or taken over; the body held before is deleted when it
  // was owned.
  void setOutput(KvMdBody* body, bool owned, int32_t code);

  const KvGeSurface* surface() const { return surface_; }
  const KvArray<KvArray<KvGeCurve3d*>>& contours() const { return contours_; }
  const KvArray<KvGeCurve3d*>& path() const { return path_; }
  KvMdBody* body() const { return body_; }
  bool ownsBody() const { return ownsBody_; }
  int32_t code() const { return code_; }

  KvMdSweepSettings settings{KvGeTolerance{0.0, 0.0}};
  bool validSurfClosed = false;
  int32_t nSlice = 0;
  int32_t nPoint = 0;

 private:
  const KvGeSurface* surface_ = nullptr;
  KvArray<KvArray<KvGeCurve3d*>> contours_;
  KvArray<KvGeCurve3d*> path_;
  KvMdBody* body_ = nullptr;
  bool ownsBody_ = false;
  int32_t code_ = 255;
};

#endif  // KV_MD_REPLAY_SWEEP_H
