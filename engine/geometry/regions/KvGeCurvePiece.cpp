#include "KvGeCurvePiece.h"

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurve2d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"

KvGeCurvePiece::KvGeCurvePiece(const KvGeCurve2d& curve, double lower, double upper)
    : curve_(&curve), lower_(lower), upper_(upper) {
  if (!curve.isOfKind(kNurbCurve2d)) return;
  const auto& nurb = static_cast<const KvGeNurbCurve2d&>(curve);
  // The knot tolerance comes with the definition.
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points2d;
  KvArray<double> weights;
  nurb.getDefinition(degree, rational, periodic, knots, points2d, weights);
  const double tolerance = knots.tolerance();
  // The curve's own definition, viewed only while the part is cut from it: the part owns its
  // arrays.
  KvGeLightNurbCurve whole;
  part_.allocator = &kvgeTheMallocAllocator;
  try {
    whole.setViewOf(nurb);
  } catch (const KvError&) {
    // A curve without a usable definition has no part either: the error below names the range.
  }
  if (!whole.getSubCurve(lower, upper, part_, false, tolerance)) {
    part_.clear();
    throw KvError(eInvalidInput, "Failed to cut NURBS curve on interval [%0.15g; %0.15g]", lower,
                  upper);
  }
}

KvGeExtents2d KvGeCurvePiece::extents() const {
  if (part_.isWellFormed()) return part_.controlPointsExtents2d();
  KvGeExtents2d box;
  KvGeParamInterval range;
  range.tolerance = 1e-12;
  range.lowerBound = lower_;
  range.upperBound = upper_;
  range.boundedBelow = lower_ >= -1e99;
  range.boundedAbove = upper_ <= 1e99;
  curve_->calcExtents(box, &range);
  return box;
}
