// The public face of a sweep: contours on a surface carried along a path of curves, giving a
// solid with caps or a sheet of side faces, and afterwards the check of how closely the side
// faces carry the contours. One object serves one run: construct, run, take the body the run
// hands out, check if wanted, destroy.
#ifndef KV_MD_SWEEP_H
#define KV_MD_SWEEP_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvResult.h"
#include "KvString.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdReplaySweep;
class KvMdSweepImpl;
class KvMdSweepSettings;

class KvMdSweep {
 public:
  // The surface and the settings are copied; the contours (one curve list each) and the path
  // curves are the caller's and must outlive the object. The solid flag and the tolerance come
  // from the settings. The sweep's input errors (an empty path or first contour:
  // KvError_InvalidIndex; a null contour or path curve: eInvalidInput) are raised here. When the
  // recorder wants "Sweep", the recording begins here and ends with run.
  KvMdSweep(const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& contours,
            const KvArray<KvGeCurve3d*>& path, const KvMdSweepSettings& settings);
  ~KvMdSweep();
  KvMdSweep(const KvMdSweep&) = delete;
  KvMdSweep& operator=(const KvMdSweep&) = delete;

  // 0 with the new body in out, which the caller owns; otherwise the failure's code and a null
  // body. A second run answers eInvalidInput.
  KvResult run(KvMdBody*& out);

  // The sweep's query: the accuracy check of the run's side faces (KvMdSweepImpl::checkAccuracy).
  // failures is emptied first (the curves it held are not deleted: they are the caller's), then
  // receives the isolines that did not match, owned by the caller. 3 when the target accuracy was
  // missed.
  int32_t query(int32_t reserved, int32_t n, int32_t m, bool reportClosed,
                KvArray<KvString>* messages, KvArray<KvGeCurve3d*>* failures) const;

 private:
  // Declared before the implementation, which refers to it for its whole life.
  std::unique_ptr<KvMdSweepSettings> settings_;
  std::unique_ptr<KvMdSweepImpl> impl_;
  std::unique_ptr<KvMdReplaySweep> replay_;
};

#endif  // KV_MD_SWEEP_H
