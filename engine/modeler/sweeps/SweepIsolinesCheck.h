// How faithfully the side surfaces of a sweep carry their contour curves: isolines of each side
// surface, carried back onto the contour curve by the frame alignments between the two, must
// coincide with it. The sweep's accuracy check condenses the records into its counts and
// divergences.
#ifndef SWEEP_ISOLINES_CHECK_H
#define SWEEP_ISOLINES_CHECK_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"

class KvGeSurface;

// One isoline sample compared with one contour curve.
struct SweepIsolineRecord {
  // An aligned isoline coincided with the contour curve, or the contour curve is straight.
  bool matched = false;
  // The largest distance of the last comparison made for this record: +infinity once the
  // comparisons start, 0 while none was made.
  double deviation = 0.0;
  // A NURBS copy of the unaligned isoline last compared; null when none was.
  std::unique_ptr<KvGeCurve3d> isoline;
};

// One row per sample, one record per contour curve.
using SweepIsolineRows = std::vector<std::vector<std::unique_ptr<SweepIsolineRecord>>>;

class SweepIsolinesCheck {
 public:
  // Computes every record: n samples across each side surface's parameter box (n at least 2,
  // else KvError eInvalidInput), m points per curve comparison. surfaces[i] is the side surface of
  // contour[i]; the check takes the surfaces over (it deletes them and empties the list when it
  // is destroyed, or when the construction fails), so the list must outlive it. The contour
  // curves are only read. Lists of different lengths raise KvError eInvalidInput
  // "iSurfaces.size() == iContour.size()", a null contour curve "iContour[i] is null".
  SweepIsolinesCheck(KvArray<KvGeSurface*>& surfaces, const KvArray<const KvGeCurve3d*>& contour,
                     const KvGeTolerance& tol, int32_t n, int32_t m);
  ~SweepIsolinesCheck();
  SweepIsolinesCheck(const SweepIsolinesCheck&) = delete;
  SweepIsolinesCheck& operator=(const SweepIsolinesCheck&) = delete;

  const SweepIsolineRows& rows() const { return rows_; }
  // Hands the rows over and leaves the check with none.
  SweepIsolineRows takeRows();

 private:
  void compute(const KvArray<const KvGeCurve3d*>& contour, const KvGeTolerance& tol, int32_t n,
               int32_t m);
  void releaseSurfaces();

  SweepIsolineRows rows_;
  KvArray<KvGeSurface*>* surfaces_;
};

// The two transformations that take the start frame of curve 1 (its start point, tangent and
// principal normal, each scaled by the curve's length) to that of curve 2, the second with curve
// 2's normal reversed; none when either curve is straight. A curve without a bounded start raises
// KvError eInvalidInput "infinity curve".
KvArray<KvGeMatrix3d> kvmdFrameAlignments(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                          const KvGeTolerance& tol);

#endif  // SWEEP_ISOLINES_CHECK_H
