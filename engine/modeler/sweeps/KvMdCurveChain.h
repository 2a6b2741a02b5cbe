// The ordered chains of 3D curves the sweep family works on: each contour of an extrusion,
// revolution or sweep, and the sweep's path.
#ifndef KV_MD_CURVE_CHAIN_H
#define KV_MD_CURVE_CHAIN_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGeMatrix3d;

// A chain either owns every curve it lists (m_ownsCurves) or only the line segments it made
// itself from 3D polylines (m_createdCurves, each also listed in m_curves). A chain that does
// not own its curves refers to its caller's, which must outlive it; the segments are always
// its own, so copies and assignments copy them rather than share them.
struct KvMdCurveChain {
  KvArray<KvGeCurve3d*> m_curves;
  KvArray<KvGeCurve3d*> m_createdCurves;
  KvGeTolerance m_chainTol{1e-10, 1e-10};
  bool m_ownsCurves = false;
  // Composite curves and 3D polylines are split into their pieces when the chain is filled.
  bool m_explode = true;
  // The last curve ends within the equal-point value (strictly) of the first one's start.
  bool m_closed = false;
  // Every curve ends within the equal-point value of the next one's start.
  bool m_connected = false;

  KvMdCurveChain() = default;
  // copy: the chain holds copies of the curves; explode: split composites and 3D polylines.
  KvMdCurveChain(const KvArray<KvGeCurve3d*>& curves, const KvGeTolerance& tol, bool copy,
                 bool explode);
  // The source's curves carried by the matrix. Under the identity the copy keeps the source's
  // ownership and shares the curves it does not own; under any other matrix it owns copies of
  // all. The created segments are copied once each, the copy standing in both lists.
  static KvMdCurveChain transformedCopy(const KvMdCurveChain& source, const KvGeMatrix3d& matrix);
  KvMdCurveChain(const KvMdCurveChain& source);
  KvMdCurveChain(KvMdCurveChain&& source) noexcept;
  KvMdCurveChain& operator=(const KvMdCurveChain& source) { return assign(source); }
  KvMdCurveChain& operator=(KvMdCurveChain&& source) noexcept;
  ~KvMdCurveChain();

  // Deletes what the chain owns, then takes the source's tolerance, flags and curves as a copy
  // under the identity does.
  KvMdCurveChain& assign(const KvMdCurveChain& source);

  // Replaces what the chain held (deleting what it owned) by the curves. KvError_InvalidIndex
  // for an empty chain (none of the input curves gave a piece).
  void fill(const KvArray<KvGeCurve3d*>& curves, const KvGeTolerance& tol, bool copy, bool explode);
  // fill, under the name the callers that reuse a chain know it by.
  void refill(const KvArray<KvGeCurve3d*>& curves, const KvGeTolerance& tol, bool copy,
              bool explode);

  // KvError eInvalidInput "Incorrect index" at or past the count, KvError_InvalidIndex for a
  // negative index.
  KvGeCurve3d* getCurve(int32_t index) const;
  int32_t curvesCount() const { return m_curves.length(); }

 private:
  struct TransformTag {};
  KvMdCurveChain(TransformTag, const KvMdCurveChain& source, const KvGeMatrix3d& matrix);
  void copyFrom(const KvMdCurveChain& source, const KvGeMatrix3d& matrix);
  void appendCurve(KvGeCurve3d* curve, bool copy);
  void deleteOwned();
};

#endif  // KV_MD_CURVE_CHAIN_H
