#include "KvGeCurvePiece.h"

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"

KvGeCurvePiece::KvGeCurvePiece(const KvGeCurve2d& curve, double lower, double upper)
    : curve_(&curve), lower_(lower), upper_(upper) {
  if (!curve.isOfKind(kNurbCurve2d)) return;
  const auto& nurb = static_cast<const KvGeNurbCurve2d&>(curve);
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points2d;
  KvArray<double> weights;
  nurb.getDefinition(degree, rational, periodic, knots, points2d, weights);
  // The whole definition in space, borrowed by a light curve only while the part is cut from it:
  // the part owns its own arrays.
  std::vector<double> knotValues(size_t(knots.length()));
  for (int32_t i = 0; i < knots.length(); ++i)
    knotValues[size_t(i)] = knots[i];
  std::vector<KvGePoint3d> points(size_t(points2d.length()));
  for (int32_t i = 0; i < points2d.length(); ++i)
    points[size_t(i)] = KvGePoint3d(points2d[i].x, points2d[i].y, 0.0);
  const bool weighted = rational && weights.length() == points2d.length();
  std::vector<double> weightValues(weighted ? size_t(weights.length()) : 0);
  for (size_t i = 0; i < weightValues.size(); ++i)
    weightValues[i] = weights[int32_t(i)];
  KvGeLightNurbCurve whole;
  whole.set(knotValues.data(), int32_t(knotValues.size()), points.data(), int32_t(points.size()),
            weighted ? weightValues.data() : nullptr);
  if (!whole.isValid() || !whole.extractSubCurve(lower, upper, part_, knots.tolerance())) {
    part_.release();
    throw KvError(eInvalidInput, "Failed to cut NURBS curve on interval [%0.15g; %0.15g]", lower,
                  upper);
  }
}

KvGeExtents2d KvGeCurvePiece::extents() const {
  KvGeExtents2d box;
  if (part_.isValid()) {
    for (int32_t i = 0; i < part_.numPoints(); ++i)
      box.include(KvGePoint2d(part_.points()[i].x, part_.points()[i].y));
    return box;
  }
  KvGeParamInterval range;
  range.tolerance = 1e-12;
  range.lowerBound = lower_;
  range.upperBound = upper_;
  range.boundedBelow = lower_ >= -1e99;
  range.boundedAbove = upper_ <= 1e99;
  curve_->calcExtents(box, &range);
  return box;
}
